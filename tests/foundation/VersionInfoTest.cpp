#include "foundation/VersionInfo.h"

#include "platform/Version.h"

#include <gtest/gtest.h>
#include <string>

// The record follows the project version; the product version shown to users uses points.
TEST(VersionInfo, RecordKeysAndProductVersion)
{
    const std::string numbers = std::to_string(TOLMIR_VERSION_MAJOR) + "," + std::to_string(TOLMIR_VERSION_MINOR) + ","
        + std::to_string(TOLMIR_VERSION_PATCH) + ",0";
    const struct {
        const char16_t* key;
        bool anyText; // any non-empty text, else exactly `expected`
        std::string expected;
    } cases[] = {
        {u"ProductVersion", false, numbers},
        {u"FileVersion", false, numbers},
        {u"ProductName", false, "Tolmir"},
        {u"CompanyName", true, ""},
        {u"FileDescription", true, ""},
        {u"LegalCopyright", false, ""}, // not a key of the record
        {u"", false, ""},
    };
    for (const auto& c : cases) {
        const CString value = GetVersionString(CString(c.key));
        SCOPED_TRACE(CString(c.key).ToUtf8());
        if (c.anyText)
            EXPECT_FALSE(value.IsEmpty());
        else
            EXPECT_EQ(value.ToUtf8(), c.expected);
    }

    std::string points = numbers;
    for (char& ch : points)
        if (ch == ',')
            ch = '.';
    EXPECT_EQ(GetProductVersion().ToUtf8(), points);
}
