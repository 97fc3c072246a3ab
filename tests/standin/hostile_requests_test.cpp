// Requests an attacker (or a client gone wrong) sends the whole stand-in on
// loopback: each gets a clear answer at a cost in proportion to its size,
// and nothing the server writes back or keeps holds any part of the
// password the request carried.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "authorizer/endpoints.h"
#include "authorizer/operations.h"
#include "standin/stand_in.h"
#include "standin/trial_stand_in.h"
#include "tests/standin/contract_calls.h"
#include "tests/standin/raw_tls_client.h"
#include "tests/support/scoped_env.h"

namespace standintest {
namespace {

namespace fs = std::filesystem;

const std::string kServicePath(authorizer::ServicePath);
// Sent by the client; in UTF-8 unless a case says otherwise.
const std::string kPassword = "\xC3\xA9Qz7Wk9\xC3\xB1Xv";

std::string Envelope(const std::string& in0, const std::string& in1, const std::string& prolog = {})
{
    return prolog +
           "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
           "<ns1:executarSolicitacao xmlns:ns1=\"http://service.datasus.org/\"><in0>" +
           in0 + "<nuCnpj>12345678000195</nuCnpj></in0><in1>" + in1 +
           "<usuarioFarmacia>farmacia01</usuarioFarmacia><usuarioVendedor>12345678909</usuarioVendedor></in1>"
           "</ns1:executarSolicitacao></e:Body></e:Envelope>";
}

std::string Credentials(const std::string& password = kPassword)
{
    return "<senhaFarmacia>" + password + "</senhaFarmacia><senhaVendedor>v</senhaVendedor>";
}

std::string Lines(const std::string& items) { return "<arrMedicamentoDTO>" + items + "</arrMedicamentoDTO>"; }

std::string Latin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3 && i + 1 < utf8.size()) out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        else out += static_cast<char>(c);
    }
    return out;
}

std::string Hex(unsigned char c)
{
    static const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// The forms in which a part of the password could be written back: any
// four characters of it in the clear (UTF-8 or Latin-1), any two of its
// bytes as libxml2 quotes bytes, any of its characters as a reference.
std::vector<std::string> PasswordForms()
{
    std::vector<std::string> forms;
    for (const std::string& encoded : {kPassword, Latin1(kPassword)}) {
        for (std::size_t i = 0; i + 4 <= encoded.size(); ++i) forms.push_back(encoded.substr(i, 4));
        for (std::size_t i = 0; i + 1 < encoded.size(); ++i)
            forms.push_back(Hex(static_cast<unsigned char>(encoded[i])) + " " +
                            Hex(static_cast<unsigned char>(encoded[i + 1])));
    }
    for (const char* reference : {"&#233;", "&#xE9;", "&#241;", "&#xF1;", "&#81;&#122;"}) forms.push_back(reference);
    return forms;
}

std::string FirstLeak(const std::string& text)
{
    for (const std::string& form : PasswordForms())
        if (text.find(form) != std::string::npos) return form;
    return {};
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Each case under both readings: the service stack's and the lenient one.
class HostileRequests : public testing::TestWithParam<authorizer::Strictness> {
protected:
    HostileRequests()
    {
        standin::StandInOptions options;
        options.port = 0;
        options.certificateFolder = dir_.path() / "certificados";
        options.accounts = standin::Trial().accounts;
        options.exchangeFolder = dir_.path() / "registro";
        options.threads = 2;
        options.reading = GetParam();
        options.onCallLine = [this](std::string_view line) {
            const std::lock_guard lock(mutex_);
            lines_ += std::string(line) + "\n";
        };
        standIn_.emplace(options);
    }

    static bool AsStack() { return GetParam() == authorizer::Strictness::AsServiceStack; }

    Response Post(const std::string& body)
    {
        RawClient client(standIn_->Port());
        EXPECT_TRUE(client.Handshake()) << client.LastError();
        EXPECT_TRUE(client.Send(standintest::Post(kServicePath, body)));
        const auto response = client.Read();
        EXPECT_TRUE(response);
        return response ? *response : Response{};
    }

    // Everything the server wrote: the log's lines and every record file.
    std::string Written()
    {
        std::string all;
        {
            const std::lock_guard lock(mutex_);
            all = lines_;
        }
        if (fs::exists(dir_.path() / "registro"))
            for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "registro"))
                if (entry.is_regular_file()) all += Contents(entry.path());
        return all;
    }

    testsupport::TempDir dir_;
    std::mutex mutex_;
    std::string lines_;
    std::optional<standin::StandIn> standIn_;
};

TEST_P(HostileRequests, NoPartOfAPasswordGoesBackOrIntoTheRecord)
{
    const std::string references = "&#81;&#122;&#55;&#87;&#107;&#57;&#88;&#118;";
    const struct {
        const char* name;
        std::string body;
        const char* says;      // part of the fault's text, in the stand-in's own words
        const char* stackSays; // the whole text under the stack's reading; null: the own words there too
    } cases[] = {
        {"Latin-1 without a declaration", Latin1(Envelope("", Credentials())), "codificação", nullptr},
        {"in a number field", Envelope(Lines("<i><qtPrescrita>" + kPassword + "</qtPrescrita></i>"), Credentials()),
         "qtPrescrita de MedicamentoDTO", "java.lang.NumberFormatException: For input string in qtPrescrita"},
        {"in a number field as references",
         Envelope(Lines("<i><qtPrescrita>" + references + "</qtPrescrita></i>"), Credentials()), "qtPrescrita",
         "java.lang.NumberFormatException: For input string in qtPrescrita"},
        {"in a date field", Envelope("<dtEmissaoReceita>" + kPassword + "</dtEmissaoReceita>", Credentials()),
         "dtEmissaoReceita de SolicitacaoDTO", "java.lang.NumberFormatException: Invalid date/time"},
        {"as an entity", Envelope("", Credentials("&Qz7Wk9Xv;")), "entidade", nullptr},
        {"in a tag that does not close", Envelope("", Credentials()).substr(0, 300) + "</" + kPassword + ">",
         "bem formado", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Response response = Post(c.body);
        EXPECT_EQ(response.status, 500);
        if (AsStack() && c.stackSays) {
            EXPECT_NE(response.body.find(std::string("<faultstring>") + c.stackSays + "</faultstring>"),
                      std::string::npos)
                << response.body;
        } else {
            EXPECT_NE(response.body.find("Requisição inválida: "), std::string::npos) << response.body;
            EXPECT_NE(response.body.find(c.says), std::string::npos) << response.body;
        }
        EXPECT_EQ(FirstLeak(response.body), "") << response.body;
    }
    // A password in an href names nothing: the lenient reading reads the
    // call and refuses it; the stack's makes the record holding it nil.
    const Response href = Post(Envelope("", "<senhaFarmacia href=\"#" + kPassword + "\"/>"));
    EXPECT_EQ(href.status, AsStack() ? 500 : 200);
    EXPECT_EQ(FirstLeak(href.body), "") << href.body;
    standIn_.reset(); // the record files are whole
    EXPECT_EQ(FirstLeak(Written()), "");
}

// Each hostile request of about a MiB costs no more than a plain one of
// that size, and is answered with no more than ten or so times its size.
TEST_P(HostileRequests, NoRequestCostsMoreThanItsSize)
{
    std::string attributes;
    for (int i = 0; i < 90'000 && attributes.size() < 900'000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    std::string dangling, empty;
    for (int i = 0; i < 74'000; ++i) dangling += "<i href=\"#x\"/>";
    for (int i = 0; i < 100'000; ++i) empty += "<i/>";
    const std::string credentials = Credentials("errada");
    const std::string plain = Envelope("<dnaEstacao>" + std::string(1'000'000, 'x') + "</dnaEstacao>", credentials);
    const struct {
        const char* name;
        std::string body;
        int status;
        int stackStatus; // the stack's reading makes a record holding an href to nothing nil
    } cases[] = {
        {"many attributes", Envelope(Lines("<i" + attributes + "/>"), credentials), 500, 500},
        {"references to nothing", Envelope(Lines(dangling), credentials), 200, 500},
        {"empty lines", Envelope(Lines(empty), credentials), 200, 200},
        {"one text node of a MiB", Envelope("<nuCpf>" + std::string(1'000'000, '9') + "</nuCpf>", credentials), 200,
         200},
    };
    double plainSeconds = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = ProcessCpuSeconds();
        EXPECT_EQ(Post(plain).status, 200);
        plainSeconds = std::min(plainSeconds, ProcessCpuSeconds() - start);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.body.size(), std::size_t{1} << 20);
        const double start = ProcessCpuSeconds();
        const Response response = Post(c.body);
        const double seconds = ProcessCpuSeconds() - start;
        EXPECT_EQ(response.status, AsStack() ? c.stackStatus : c.status) << response.body.substr(0, 500);
        EXPECT_LT(response.body.size(), 12 * c.body.size() + (64 << 10));
        // Records made of empty elements cost some forty times a text's
        // bytes (each is read, written to the record and echoed); what
        // grows with the square of the count costs seconds.
        EXPECT_LT(seconds, 60 * plainSeconds + 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, HostileRequests,
                         testing::Values(authorizer::Strictness::AsServiceStack, authorizer::Strictness::Lenient),
                         [](const testing::TestParamInfo<authorizer::Strictness>& info) {
                             return info.param == authorizer::Strictness::Lenient ? "Lenient" : "AsServiceStack";
                         });

// The contract, telling when it has begun on large bodies.
class WatchedContract : public standin::CallHandler {
public:
    WatchedContract() : contract_(standin::MakeContractHandler(TrialSettings())) {}

    standin::HandledCall Handle(std::string_view body) override
    {
        if (body.size() > (64 << 10)) {
            const std::lock_guard lock(mutex_);
            ++large_;
            begun_.notify_all();
        }
        return contract_->Handle(body);
    }

    bool WaitForLarge(int count)
    {
        std::unique_lock lock(mutex_);
        return begun_.wait_for(lock, std::chrono::minutes(2), [&] { return large_ >= count; });
    }

private:
    std::unique_ptr<standin::CallHandler> contract_;
    std::mutex mutex_;
    std::condition_variable begun_;
    int large_ = 0;
};

// With ten of the costliest requests in flight, a pre-authorization on its
// own connection is answered in less time than one of them takes alone.
TEST(HostileLoad, TenOfTheWorstRequestsHoldUpNoOtherCall)
{
    testsupport::TempDir dir;
    standin::StandInOptions options;
    options.port = 0;
    options.certificateFolder = dir.path() / "certificados";
    options.threads = 2;
    auto watched = std::make_unique<WatchedContract>();
    WatchedContract& contract = *watched;
    const standin::StandIn standIn(options, std::move(watched));
    ServiceOptions service;
    service.address = standIn.Url();
    service.caFile = standIn.CaFile().string();

    std::string empty;
    for (int i = 0; i < 100'000; ++i) empty += "<i/>";
    const std::string worst = standintest::Post(kServicePath, Envelope(Lines(empty), Credentials("errada")));
    const auto send = [&] {
        RawClient client(standIn.Port());
        return client.Handshake() && client.Send(worst) && client.Read().has_value();
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(send());
    const auto alone = std::chrono::steady_clock::now() - started;

    std::vector<std::jthread> hostile;
    for (int i = 0; i < 10; ++i) hostile.emplace_back([&] { EXPECT_TRUE(send()); });
    // The first alone, then two of the ten: every thread that takes them is busy.
    ASSERT_TRUE(contract.WaitForLarge(3));
    const auto before = std::chrono::steady_clock::now();
    const auto granted = RequestAuthorization(PreAuthorization(), TrialCredentials(), service);
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->inAutorizacaoSolicitacao, "00S") << granted->descMensagemErro;
    EXPECT_LT(took, alone) << std::chrono::duration<double>(took).count() << " s beside them, one of them alone "
                           << std::chrono::duration<double>(alone).count() << " s";
}

} // namespace
} // namespace standintest
