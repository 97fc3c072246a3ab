// Which proxy an https exchange goes through, read from the environment by
// libcurl's rules: the variables in their order, and no_proxy's entries.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/proxy_environment.h"

namespace {

using net::HttpsProxyFor;
using net::NoProxyNames;
using base::ProxyChoice;

// Each row is a complete fake environment, so the machine's own settings never reach the result.
// Read against the rows, the three expected strings are the proxy address, the variable that
// supplied it, and the no_proxy variable that ruled a proxy out.
TEST(ProxyEnvironment, VariablesAreReadInLibcurlsOrder)
{
    const std::string proxy = "http://proxy.exemplo:3128";
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
        // An empty pair of braces means nothing was chosen by any variable. An https_proxy set to
        // empty also gives no address but still names the variable, so the two outcomes compare as
        // different.
        ProxyChoice expected;
    } cases[] = {
        {"none set", {}, {}},
        {"https_proxy", {{"https_proxy", proxy}, {"all_proxy", "http://outro:1"}}, {proxy, "https_proxy", ""}},
        {"HTTPS_PROXY when https_proxy is not set", {{"HTTPS_PROXY", proxy}, {"ALL_PROXY", "http://outro:1"}},
         {proxy, "HTTPS_PROXY", ""}},
        {"https_proxy before HTTPS_PROXY", {{"https_proxy", proxy}, {"HTTPS_PROXY", "http://outro:1"}},
         {proxy, "https_proxy", ""}},
        {"all_proxy", {{"all_proxy", proxy}, {"ALL_PROXY", "http://outro:1"}}, {proxy, "all_proxy", ""}},
        {"ALL_PROXY", {{"ALL_PROXY", proxy}}, {proxy, "ALL_PROXY", ""}},
        {"http_proxy is for http only", {{"http_proxy", proxy}, {"HTTP_PROXY", proxy}}, {}},
        {"an empty https_proxy means none and hides all_proxy", {{"https_proxy", ""}, {"all_proxy", proxy}},
         {"", "https_proxy", ""}},
        {"no_proxy names the host", {{"https_proxy", proxy}, {"no_proxy", "exemplo.gov.br"}},
         {"", "", "no_proxy"}},
        {"NO_PROXY names the host", {{"https_proxy", proxy}, {"NO_PROXY", "*"}}, {"", "", "NO_PROXY"}},
        {"no_proxy hides NO_PROXY", {{"https_proxy", proxy}, {"no_proxy", "outro"}, {"NO_PROXY", "*"}},
         {proxy, "https_proxy", ""}},
        {"no_proxy naming another host", {{"all_proxy", proxy}, {"no_proxy", "outro.gov.br"}},
         {proxy, "all_proxy", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns null for a variable that is absent and an empty string for one set to nothing,
        // as getenv does. The row where an empty https_proxy hides all_proxy depends on that
        // difference. The returned pointer stays valid because the row's map is not changed during
        // the call.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(HttpsProxyFor("autorizador.exemplo.gov.br", lookup), c.expected);
    }
}

TEST(ProxyEnvironment, NoProxyEntriesNameHostsDomainsAndNetworks)
{
    const struct {
        const char* list;
        const char* host;
        bool names;
    } cases[] = {
        {"*", "autorizador.saude.gov.br", true},
        {"*,outro", "autorizador.saude.gov.br", false},  // "*" only counts alone
        {"", "autorizador.saude.gov.br", false},
        {"autorizador.saude.gov.br", "autorizador.saude.gov.br", true},
        {"AUTORIZADOR.Saude.gov.br", "autorizador.saude.gov.br", true},
        {"saude.gov.br", "autorizador.saude.gov.br", true},
        {".saude.gov.br", "autorizador.saude.gov.br", true},
        {"saude.gov.br.", "autorizador.saude.gov.br.", true},
        {"ude.gov.br", "autorizador.saude.gov.br", false},  // a suffix that is no domain
        {"outro.gov.br, saude.gov.br", "autorizador.saude.gov.br", true},
        {"outro.gov.br saude.gov.br", "autorizador.saude.gov.br", true},
        {"outro.gov.br,,", "autorizador.saude.gov.br", false},
        {"localhost,127.0.0.1", "127.0.0.1", true},
        {"127.0.0.0/8", "127.0.0.1", true},
        {"10.0.0.0/8", "127.0.0.1", false},
        {"127.0.0.2", "127.0.0.1", false},
        {"::1", "[::1]", true},
        {"::1", "::1", true},
        {"fe80::/10", "[fe80::1]", true},
        {"127.0.0.1", "localhost", false},
    };
    for (const auto& c : cases) {
        // Many rows share one host, so the trace needs the list as well to tell which one failed.
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(NoProxyNames(c.list, c.host), c.names);
    }
}

} // namespace
