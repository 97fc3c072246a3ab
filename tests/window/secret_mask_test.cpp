// The search that keeps passwords out of what came from outside: every form
// a peer may use, each character escaped its own way, is masked whole and
// nothing around it; the forms the program's own writers produce are among
// them; a password of one or two characters is left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "core/secrets/secret_mask.h"
#include "authorizer/endpoints.h"
#include "authorizer/records.h"
#include "soap/message_writer.h"
#include "soap/xml_indent.h"
#include "tests/core/password_forms.h"

namespace {

using quintaro::kSecretMark;
using quintaro::SecretMask;
using testing::HasSubstr;

const std::vector<std::string> kPasswords = {
    "a\"b&c",
    "vend\"eco&<2",
    "q'u>o]]>t%e+s\\l/h",
    "\xC3\xA7\xC3\xA3o \xC3\x91" "and\xC3\xBA \xF0\x9F\x99\x82",  // "ção Ñandú" and an emoji
    "abc",
};

std::string WithoutForms(const std::string& text, const std::string& password)
{
    const std::string form = passwordforms::FormIn(text, {password});
    return form.empty() ? std::string() : "holds the form [" + form + "]: " + text;
}

TEST(SecretMask, EveryFormAPeerMayUseIsMaskedWholeAndNothingAroundIt)
{
    for (const std::string& password : kPasswords) {
        SecretMask mask;
        mask.Add(password);
        for (const std::string& form : passwordforms::Forms(password)) {
            if (form.find('\0') != std::string::npos) continue;  // UTF-16: no text the program reads is
            SCOPED_TRACE(form);
            EXPECT_EQ(mask.Apply("antes " + form + " depois"), std::string("antes ") + kSecretMark + " depois");
            EXPECT_EQ(mask.Apply(form + form), std::string(kSecretMark) + kSecretMark);
        }
        // One character short is no password.
        const std::string partial = password.substr(0, password.size() - 1);
        EXPECT_EQ(mask.Apply("[" + partial + "]"), "[" + partial + "]");
    }
}

TEST(SecretMask, TheFormsTheProgramsOwnWritersProduceAreMasked)
{
    for (const std::string& password : kPasswords) {
        SCOPED_TRACE(password);
        SecretMask mask;
        mask.Add(password);

        // The request writer's escaping, in a field that is no secret.
        authorizer::UsuarioFarmaciaDTO user;
        user.usuarioFarmacia = password;
        const std::string request =
            soap::WriteRequest("executarEstorno", authorizer::ServiceNamespace,
                               {{"in0", authorizer::EstornoDTO::Table(), nullptr},
                                {"in1", authorizer::UsuarioFarmaciaDTO::Table(), &user}})
                .wire;
        const std::string maskedRequest = mask.Apply(request);
        EXPECT_THAT(maskedRequest, HasSubstr(std::string(">") + kSecretMark + "</usuarioFarmacia>"));
        EXPECT_EQ(WithoutForms(maskedRequest, password), "");

        // The indenter's, in a text and in an attribute.
        const std::string reference = passwordforms::XmlForms(password)[2];  // decimal: fit for both
        const auto indented = soap::IndentedXml("<r a=\"" + reference + "\"><t>" + reference + "</t></r>");
        ASSERT_TRUE(indented);
        const std::string maskedIndented = mask.Apply(*indented);
        EXPECT_THAT(maskedIndented, HasSubstr(std::string("a=\"") + kSecretMark + "\""));
        EXPECT_THAT(maskedIndented, HasSubstr(std::string("<t>") + kSecretMark + "</t>"));
        EXPECT_EQ(WithoutForms(maskedIndented, password), "");

        // The JSON writer's.
        const std::string json =
            QJsonDocument(QJsonObject{{"message", QString::fromStdString(password)}}).toJson().toStdString();
        const std::string maskedJson = mask.Apply(json);
        EXPECT_THAT(maskedJson, HasSubstr(std::string("\"") + kSecretMark + "\""));
        EXPECT_EQ(WithoutForms(maskedJson, password), "");
    }
}

TEST(SecretMask, APasswordOfOneOrTwoCharactersIsLeftAlone)
{
    SecretMask mask;
    for (const char* password : {"x", "ab", "\xC3\xA9\xC3\xA7", "", "xyz"}) mask.Add(password);
    // Two characters of four bytes are still two characters.
    const std::string text = "x ab \xC3\xA9\xC3\xA7 e&#120;ab&#x78;";
    EXPECT_EQ(mask.Apply(text), text);
    EXPECT_EQ(mask.Apply("<xyz> x&#x79;z"), std::string("<") + kSecretMark + "> " + kSecretMark);
}

TEST(SecretMask, TheLongerOfTwoPasswordsIsMaskedWhole)
{
    SecretMask mask;
    mask.Add("senha");
    mask.Add("senha&longa");
    EXPECT_EQ(mask.Apply("a senha&amp;longa e a senha"), std::string("a ") + kSecretMark + " e a " + kSecretMark);
}

} // namespace
