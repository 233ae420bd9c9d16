/*
 * Checks the formatting of a time in seconds as local text. The fixture pins the time zone to UTC
 * around each test and then restores the caller's setting, so the expected texts hold on any
 * machine. The tests cover locale independence, the length limit and times that have no calendar
 * form.
 */
#include "foundation/TimeFormat.h"

#include "platform/InvalidArgException.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace {

// Runs the test in a fixed time zone so that local times are known.
class TimeFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            m_oldTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_oldTz)
            ::setenv("TZ", m_oldTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means that TZ was not set at all, in which case TearDown removes it rather than
    // setting it to an empty text.
    std::optional<std::string> m_oldTz;
};

} // namespace

TEST_F(TimeFormatTest, FormatsLocalTimeInTheCLocale)
{
    const std::int64_t t = 1709622489; // 2024-03-05 07:08:09 UTC, a Tuesday
    const struct {
        const char16_t* format;
        const char16_t* expected;
    } cases[] = {
        {u"%Y-%m-%d %H:%M:%S", u"2024-03-05 07:08:09"},
        {u"%A, %d. %B %Y", u"Tuesday, 05. March 2024"},
        {u"", u""},
    };
    const char* old = std::setlocale(LC_TIME, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_TIME, "de_DE.UTF-8"); // must not matter
    for (const auto& c : cases)
        EXPECT_EQ(FormatTime(t, CString(c.format)), c.expected);
    std::setlocale(LC_TIME, saved.c_str());
}

TEST_F(TimeFormatTest, WithoutFormatOrTooLongTheTextIsEmpty)
{
    EXPECT_EQ(FormatTime(0), u"");
    // 127 characters is the longest result; one more gives an empty text, not a shortened one.
    EXPECT_EQ(FormatTime(0, CString(std::u16string(127, u'x'))), CString(std::u16string(127, u'x')));
    EXPECT_EQ(FormatTime(0, CString(std::u16string(128, u'x'))), u"");
}

TEST_F(TimeFormatTest, TimeWithoutLocalFormRaisesInvalidArgument)
{
    // The year of this time is far too large for the int that holds it in a tm.
    EXPECT_THROW(FormatTime(std::numeric_limits<std::int64_t>::max(), CString(u"%Y")), CInvalidArgException);
}
