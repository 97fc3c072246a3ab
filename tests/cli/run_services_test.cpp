// The terminal program's choices and fields, as the window's would be.
#include <gtest/gtest.h>

#include "core/run/test_catalog.h"
#include "cli/run_services.h"
#include "base/abort_signal.h"

namespace {

using quintaro::cli::ChoicesOf;
using quintaro::cli::RunOptions;

// Buyers and medicines are numbered from 1 in RunOptions, and ChoicesOf turns each number into the
// text the run uses. Number 2 for both gives CPF 777.777.773-43 and barcode 7899095201781, so
// reordering either list changes what a number selects and fails here.
TEST(CliChoices, BuyerAndMedicineInTheWindowsOrder)
{
    const struct {
        int number;
        const char* cpf;
        const char* barcode;
    } cases[] = {
        {1, "555.555.553-93", "7899095201484"}, {2, "777.777.773-43", "7899095201781"},
        {3, "888.888.882-92", "7898331960390"}, {4, "888.888.887-05", "7896523206486"},
        {5, "999.999.994-84", "7899095200067"},
    };
    for (const auto& c : cases) {
        RunOptions options;
        options.buyer = c.number;
        options.medicine = c.number;
        // Set explicitly, so the expectations below do not hang on what RunOptions starts with.
        options.tlsVersions = {tls::Version::TLS11};
        options.sendTimeOfDay = true;
        const quintaro::RunChoices choices = ChoicesOf(options);
        EXPECT_EQ(choices.buyerCpf, c.cpf);
        EXPECT_EQ(choices.barcode, c.barcode);
        EXPECT_EQ(choices.tlsVersions, options.tlsVersions);
        EXPECT_TRUE(choices.sendTimeOfDay);
    }
}

TEST(CliChoices, TheMedicineCaptionsAreTheWindowsByteForByte)
{
    // The array counts from 0 while the medicine option counts from 1, so [0] is the caption of
    // medicine 1 and begins with that medicine's barcode. The trailing space and the uneven
    // spacing ("25MG", "25 MG") are part of the text compared.
    EXPECT_EQ(quintaro::kTestMedicineCaptions[0], "7899095201484 GLICEFOR 850 MG COM CT 03 BL X 10 ");
    EXPECT_EQ(quintaro::kTestMedicineCaptions[1], "7899095201781 GLICAMIN 5 MG COM CT 02 BL X 15 ");
    EXPECT_EQ(quintaro::kTestMedicineCaptions[2], "7898331960390 LABOPRIL 25MG COMP CX 3 BL X 10 ");
    EXPECT_EQ(quintaro::kTestMedicineCaptions[3], "7896523206486 METFORMED 500 MG CT 2 BL X 15 ");
    EXPECT_EQ(quintaro::kTestMedicineCaptions[4], "7899095200067 CAPOX 25 MG COMP. CT 02 BL X 15 ");
}

TEST(CliServices, EachPhaseReadsTheFieldsAsTheyStoodAtStart)
{
    // The snapshot is const behind the shared pointer, so no holder can change it through that
    // pointer between phases.
    const auto fields = std::make_shared<const quintaro::Credentials>(
        quintaro::Credentials{"12.345.678/0001-95", "farmacia", "SenhaF", "123.456.789-01", "SenhaV"});
    RunOptions options;
    const quintaro::RunServices services = quintaro::cli::TerminalRunServices(options, fields, "/nonexistent/x.ini", "/");
    EXPECT_FALSE(services.saveFields);  // nothing is written without --salvar
    const base::AbortSignal abort;
    const quintaro::Credentials phase = services.readFields(abort);
    EXPECT_EQ(phase.cnpj, "12.345.678/0001-95");
    EXPECT_EQ(phase.pharmacyLogin, "farmacia");
    EXPECT_EQ(phase.pharmacyPassword, "SenhaF");
    EXPECT_EQ(phase.sellerCpf, "123.456.789-01");
    EXPECT_EQ(phase.sellerPassword, "SenhaV");

    options.save = true;
    // The services are built anew because the first ones were made while save was off. Only the
    // presence of the callback is checked; it is not called.
    EXPECT_TRUE(quintaro::cli::TerminalRunServices(options, fields, "/nonexistent/x.ini", "/").saveFields);
}

} // namespace
