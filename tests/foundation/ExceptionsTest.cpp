#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, CopyKeepsEveryFieldAndCatchingByBaseKeepsTheOverride)
{
    const CArchive2Exception thrown(2, 77);
    try {
        throw thrown;
    } catch (const CExceptionBase& e) {
        EXPECT_EQ(e.GetErrorMessage(), "An input/output error occured.");
        EXPECT_STREQ(e.what(), ""); // the archive's own message is empty
        EXPECT_EQ(e.Code(), 0);
        EXPECT_EQ(e.Line(), 77);
        EXPECT_STREQ(e.File(), "serialize");
    }
}

TEST(Exceptions, ArchiveKindTexts)
{
    const struct {
        std::int32_t kind;
        const char* text;
    } cases[] = {
        {1, "The file contains invalid content."},
        {2, "An input/output error occured."},
        {3, "Encoded data inside the archive could not be decoded."},
        {0, "Unknown error."},
        {9, "Unknown error."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CArchive2Exception(c.kind).GetErrorMessage(), c.text) << c.kind;
}

TEST(Exceptions, SourceFilesAndMessagesOfTheFamily)
{
    const CMemoryAllocateException pool;
    EXPECT_STREQ(pool.File(), "FixedMemoryPool");
    EXPECT_EQ(pool.Line(), 13);
    EXPECT_EQ(pool.GetErrorMessage(), "");

    const sarvo::CClipboardException clipboard(3);
    EXPECT_STREQ(clipboard.File(), "clipboard");
    EXPECT_EQ(clipboard.Kind(), 3);

    const CMassDisException massDis("empty", 4);
    EXPECT_STREQ(massDis.File(), "Massenverteilung");
    EXPECT_EQ(massDis.Kind(), 4);

    const CSTEPException step(CString(u"w\u00e4lze.stp"), 12, 7, CString("missing ';'"));
    EXPECT_EQ(step.GetErrorMessage(), "Error reading STEP file w\xC3\xA4lze.stp at line 12 in column 7: missing ';'.");
    EXPECT_STREQ(step.what(), step.GetErrorMessage().c_str());
}

TEST(Exceptions, WideMessagesAreConvertedToNarrow)
{
    const CExceptionBase e(CString(u"Fl\u00e4che"), 5, 10, "file");
    EXPECT_EQ(e.GetErrorMessage(), "Fl\xC3\xA4" "che");
    EXPECT_EQ(e.Code(), 5);
    const CExceptionBase defaults;
    EXPECT_EQ(defaults.Line(), -1);
    EXPECT_STREQ(defaults.File(), "???");
}
