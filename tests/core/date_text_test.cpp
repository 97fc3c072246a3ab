// The station tool's date text: day and month in two digits and the year in
// four, in the order a Brazilian reads them, with the separator of the
// operator's own date format.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/text/date_text.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono;

TEST(DateText, DayMonthAndYearInFixedWidths)
{
    const struct {
        year_month_day date;
        const char* text;
    } cases[] = {
        {2026y / December / 18d, "18/12/2026"},
        {2024y / February / 29d, "29/02/2024"},  // leap day
        {2000y / January / 1d, "01/01/2000"},
        {9999y / December / 31d, "31/12/9999"},
        {999y / March / 5d, "05/03/0999"},      // a year under 1000 keeps four digits
    };
    const testsupport::ScopedLocale plain("C");
    for (const auto& c : cases) EXPECT_EQ(quintaro::FormatDateDDMMYYYY(local_days{c.date}), c.text) << c.text;
}

TEST(DateText, TheSeparatorIsTheLocalesOwn)
{
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {{"pt_BR.UTF-8", "18/12/2026"}, {"de_DE.UTF-8", "18.12.2026"}};
    for (const auto& c : cases) {
        const testsupport::ScopedLocale locale(c.locale);
        if (!locale.available()) {
            ADD_FAILURE() << c.locale << " is not installed here (scripts/setup makes it)";
            continue;
        }
        EXPECT_EQ(quintaro::FormatDateDDMMYYYY(local_days{2026y / December / 18d}), c.text) << c.locale;
    }
}

} // namespace
