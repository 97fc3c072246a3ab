// Checks on the settings file as it lies on the disk: whole, holding the
// values of known saves, and no password in the clear in or near it.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/secrets/password_protection.h"
#include "tests/core/settings_fixtures.h"
#include "tests/tools/sample_fields.h"

namespace settingstest {

// Whole: exactly the section and the five keys in their order, one line
// each, as the program writes the file. Every value is the value of one of
// the sample sets, the passwords stored protected and unprotected with key.
inline testing::AssertionResult HoldsOneOfTheSets(const std::string& text, const std::optional<quintaro::SecretKey>& key,
                                                  std::initializer_list<int> sets)
{
    using Field = std::string quintaro::Credentials::*;
    const struct {
        const char* name;
        Field field;
        bool password;
    } keys[] = {
        {"CNPJ", &quintaro::Credentials::cnpj, false},
        {"LoginFarmacia", &quintaro::Credentials::pharmacyLogin, false},
        {"SenhaFarmacia", &quintaro::Credentials::pharmacyPassword, true},
        {"LoginVendedor", &quintaro::Credentials::sellerCpf, false},
        {"SenhaVendedor", &quintaro::Credentials::sellerPassword, true},
    };
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return testing::AssertionFailure() << "no line end after the last line:\n" << text;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != 6 || lines[0] != "[DadosSolicitacao]")
        return testing::AssertionFailure() << "not the section and five keys:\n" << text;

    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::string prefix = std::string(keys[i].name) + "=";
        const std::string& line = lines[i + 1];
        if (line.rfind(prefix, 0) != 0) return testing::AssertionFailure() << "expected " << prefix << " in line " << i + 2 << ":\n" << text;
        const std::string stored = line.substr(prefix.size());
        const std::string value = keys[i].password ? quintaro::UnprotectPassword(key, stored) : stored;
        if (keys[i].password && value == stored) return testing::AssertionFailure() << keys[i].name << " is stored in the clear";
        bool known = false;
        for (const int set : sets) known = known || value == savetest::SampleFields(set).*keys[i].field;
        if (!known) return testing::AssertionFailure() << keys[i].name << " holds a value of no save: " << value;
    }
    return testing::AssertionSuccess();
}

// The temporary files of saves beside the settings file in folder.
inline std::vector<std::filesystem::path> TempFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> temps;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".Quintaro.ini.")) temps.push_back(entry.path());
    return temps;
}

// The forms in which a password could lie on the disk: its bytes, UTF-16 in
// either byte order, and Base64 at each of the three alignments it can have
// inside a longer Base64 text (only the characters made of its bits alone).
inline std::vector<std::string> ClearForms(const std::string& password)
{
    std::string le;
    std::string be;
    for (const char c : password) {
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    std::vector<std::string> forms{password, le, be};
    for (std::size_t before = 0; before < 3; ++before) {
        const std::string bytes = std::string(before, '\0') + password;
        std::string base64(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        const std::size_t first = (8 * before + 5) / 6;
        const std::size_t end = 8 * bytes.size() / 6;
        forms.push_back(base64.substr(first, end - first));
    }
    return forms;
}

// The clear forms of every password of the sample sets.
inline std::vector<std::string> SamplePasswordForms()
{
    std::vector<std::string> forms;
    for (int set = 0; set < 4; ++set)
        for (const std::string& password : {savetest::SampleFields(set).pharmacyPassword, savetest::SampleFields(set).sellerPassword})
            for (std::string& form : ClearForms(password)) forms.push_back(std::move(form));
    return forms;
}

inline bool HoldsAnyOf(const std::string& bytes, const std::vector<std::string>& forms)
{
    for (const std::string& form : forms)
        if (bytes.find(form) != std::string::npos) return true;
    return false;
}

// The files under each folder, at any depth, that hold a password of the
// sample sets in a clear form.
inline std::vector<std::string> FilesWithClearPasswords(const std::vector<std::filesystem::path>& folders)
{
    const std::vector<std::string> forms = SamplePasswordForms();
    std::vector<std::string> found;
    for (const auto& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && HoldsAnyOf(ReadText(entry.path()), forms)) found.push_back(entry.path().string());
    return found;
}

} // namespace settingstest
