#include "foundation/VersionInfo.h"

#include "platform/Version.h"

#include <gtest/gtest.h>

TEST(VersionInfo, KeysOfTheVersionRecord)
{
    EXPECT_EQ(GetVersionString(u"ProductVersion"), CString(TOLMIR_PRODUCT_VERSION));
    EXPECT_EQ(GetVersionString(u"FileVersion"), CString(TOLMIR_FILE_VERSION));
    EXPECT_EQ(GetVersionString(u"ProductName"), u"Tolmir");
    EXPECT_FALSE(GetVersionString(u"CompanyName").IsEmpty());
    EXPECT_FALSE(GetVersionString(u"FileDescription").IsEmpty());
    EXPECT_EQ(GetVersionString(u"LegalCopyright"), u"");
    EXPECT_EQ(GetVersionString(u""), u"");
}

TEST(VersionInfo, ProductVersionUsesPoints)
{
    CString expected(TOLMIR_PRODUCT_VERSION);
    expected.Replace(u',', u'.');
    EXPECT_EQ(GetProductVersion(), expected);
    EXPECT_EQ(GetProductVersion().Find(u','), -1);
    EXPECT_EQ(&GetProductVersion(), &GetProductVersion()); // computed once
}
