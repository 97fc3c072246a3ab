// The whole stand-in as the program meets it: its own CA made on first start
// and reused, a sale approved for the program's own client, the line and the
// record of that call, the description at ?wsdl, the user's own certificate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "authorizer/operations.h"
#include "standin/stand_in.h"
#include "tests/standin/contract_calls.h"
#include "tests/standin/raw_tls_client.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"

namespace standintest {
namespace {

namespace fs = std::filesystem;

// Held as a std::string so the tests can join it with + to literals and other strings.
const std::string kServicePath(ServicePath);

// Reads the file byte for byte. A file that cannot be opened gives an empty string, not an error.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at tabs. An empty field in the middle is kept, but an empty one at the very end is lost:
// "a\t\tb" gives three fields, "a\t" gives one.
std::vector<std::string> FieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

standin::StandInOptions Options(const fs::path& folder)
{
    standin::StandInOptions options;
    options.port = 0;
    options.certificateFolder = folder / "certificados";
    options.accounts = standin::Trial().accounts;
    options.threads = 2;
    return options;
}

ServiceOptions Reaching(const standin::StandIn& standIn)
{
    ServiceOptions service;
    service.address = standIn.Url();
    service.caFile = standIn.CaFile().string();
    return service;
}

// Makes one real call and then compares three views of it: the reply, the tab-separated line and
// the record file.
TEST(StandIn, ApprovesTheProgramsOwnCallAndSaysSo)
{
    testsupport::TempDir dir;
    std::mutex mutex;
    std::vector<std::string> lines;
    standin::StandInOptions options = Options(dir.path());
    options.exchangeFolder = dir.path() / "registro";
    options.onCallLine = [&](std::string_view line) {
        const std::lock_guard lock(mutex);
        lines.emplace_back(line);
    };
    std::optional<AutorizacaoDTO> granted;
    {
        const standin::StandIn standIn(options);
        EXPECT_EQ(standIn.Url(), "https://127.0.0.1:" + std::to_string(standIn.Port()) + kServicePath);
        EXPECT_EQ(standIn.CaFile(), dir.path() / "certificados" / "ca.pem");
        granted = RequestAuthorization(PreAuthorization(), TrialCredentials(), Reaching(standIn));
    }
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->inAutorizacaoSolicitacao, "00S") << granted->descMensagemErro;
    ASSERT_FALSE(granted->nuAutorizacao.empty());

    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> fields = FieldsOf(lines[0]);
    // An assertion, as the indexing below needs all seven fields. Fields 0 and 5 are left
    // unchecked.
    ASSERT_EQ(fields.size(), 7u) << lines[0];
    EXPECT_EQ(fields[1], "executarSolicitacao");
    EXPECT_EQ(fields[2], kCnpj);
    EXPECT_EQ(fields[3], granted->nuAutorizacao);
    EXPECT_EQ(fields[4], "00S");
    EXPECT_EQ(fields[6], granted->descMensagemErro);

    std::vector<fs::path> records;
    for (const auto& entry : fs::directory_iterator(dir.path() / "registro")) records.push_back(entry.path());
    ASSERT_EQ(records.size(), 1u);
    const std::string record = Contents(records[0]);
    // The mask has to be there, so a record that merely dropped the passwords would not pass.
    EXPECT_NE(record.find("********"), std::string::npos) << record;
    EXPECT_NE(record.find(granted->nuAutorizacao), std::string::npos) << record;
    // Neither password, anywhere in what was kept.
    for (const std::string& password : {TrialCredentials().senhaFarmacia, TrialCredentials().senhaVendedor}) {
        // An empty password would be found at position 0 of any text, and the check below would
        // then fail for a misleading reason.
        ASSERT_FALSE(password.empty());
        EXPECT_EQ(record.find(password), std::string::npos) << record;
    }
}

TEST(StandIn, KeepsItsCaAcrossStarts)
{
    testsupport::TempDir dir;
    const standin::StandInOptions options = Options(dir.path());
    std::string ca;
    {
        const standin::StandIn first(options);
        ca = Contents(first.CaFile());
    }
    const standin::StandIn second(options);
    EXPECT_EQ(Contents(second.CaFile()), ca);
    const auto granted = RequestAuthorization(PreAuthorization(), TrialCredentials(), Reaching(second));
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->inAutorizacaoSolicitacao, "00S");
}

TEST(StandIn, ServesTheServicesDescriptionAtItsAddress)
{
    testsupport::TempDir dir;
    const standin::StandIn standIn(Options(dir.path()));
    RawClient client(standIn.Port());
    ClientTls tls;
    tls.caFile = standIn.CaFile();
    ASSERT_TRUE(client.Handshake(tls)) << client.LastError();
    const std::string host = "127.0.0.1:" + std::to_string(standIn.Port());
    ASSERT_TRUE(client.Send("GET " + kServicePath + "?wsdl HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // The port is chosen at run time, so the location can match only if the address is filled in
    // for this instance.
    EXPECT_NE(response->body.find("location=\"" + standIn.Url() + "\""), std::string::npos) << response->body;
    EXPECT_NE(response->body.find(std::string(kDescribedServiceName)), std::string::npos);
}

TEST(StandIn, ServesTheUsersOwnCertificate)
{
    testsupport::TempDir dir;
    const auto files = testsupport::TestPki::Get().Files(testsupport::TestCert::Localhost);
    standin::StandInOptions options = Options(dir.path());
    options.certificate = files.cert;
    options.key = files.key;
    const standin::StandIn standIn(options);
    EXPECT_EQ(standIn.CaFile(), files.cert);
    EXPECT_FALSE(fs::exists(dir.path() / "certificados"));
    const auto granted = RequestAuthorization(PreAuthorization(), TrialCredentials(), Reaching(standIn));
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->inAutorizacaoSolicitacao, "00S");

    options.key.reset();
    // Braces matter here: standin::StandIn(options) as a statement would declare a new variable
    // called options. A certificate without its key must be refused at construction.
    EXPECT_THROW(standin::StandIn{options}, std::runtime_error);
}

// XDG_STATE_HOME for one scope.
class ScopedStateHome {
public:
    // A null value unsets the variable. The old value is copied into a string first, since setenv
    // may invalidate the pointer getenv returned.
    explicit ScopedStateHome(const char* value)
    {
        if (const char* old = std::getenv("XDG_STATE_HOME")) previous_ = old;
        if (value) ::setenv("XDG_STATE_HOME", value, 1);
        else ::unsetenv("XDG_STATE_HOME");
    }
    ~ScopedStateHome()
    {
        // An empty previous_ means the variable was not set, which differs from set to "": the
        // first is unset again, the second restored as "".
        if (previous_) ::setenv("XDG_STATE_HOME", previous_->c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
    }
    ScopedStateHome(const ScopedStateHome&) = delete;
    ScopedStateHome& operator=(const ScopedStateHome&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(StandIn, KeepsItsCertificatesInTheUsersStateFolder)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path inHome = fs::path(home) / ".local" / "state" / "quintaro" / "autorizador";
    // Only an absolute path is taken from the variable. Unset, empty and relative values all lead
    // to the folder under HOME.
    const struct {
        const char* stateHome;
        fs::path folder;
    } cases[] = {
        {"/var/lib/estado", "/var/lib/estado/quintaro/autorizador"},
        {nullptr, inHome},
        {"", inHome},
        // A relative one is ignored.
        {"estado", inHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateHome ? c.stateHome : "(unset)");
        // Restored at the end of each pass, so no case sees the value of the one before.
        const ScopedStateHome state(c.stateHome);
        EXPECT_EQ(standin::DefaultCertificateFolder(), c.folder);
    }
}

} // namespace
} // namespace standintest
