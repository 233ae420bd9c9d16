/*
 * Checks the text and fields of CSTEPException built with a file position and built from a message
 * alone; messages are compared literally, so a change of wording, spacing or punctuation fails
 * here.
 */
#include "exchange/step/STEPException.h"

#include <gtest/gtest.h>

TEST(STEPException, MessageNamesFilePositionAndText)
{
    const CSTEPException e(7, CSTEPException::kP21, "w\xC3\xA4lze.stp", 12, 7, "Unexpected char.");
    // The format puts its own period after the text, so a text that already ends in one shows two.
    EXPECT_EQ(e.GetErrorMessage(), "Error reading STEP file w\xC3\xA4lze.stp at line 12 in column 7: Unexpected char..");
    EXPECT_STREQ(e.what(), e.GetErrorMessage().c_str());
    EXPECT_STREQ(e.File(), "step_p21");
    // Code() stays 0 although the constructor's first argument is 7.
    EXPECT_EQ(e.Code(), 0);
    EXPECT_EQ(DescribeException(e), CString(e.GetErrorMessage()));

    const CSTEPException copy(e);
    EXPECT_EQ(copy.GetErrorMessage(), e.GetErrorMessage());
    EXPECT_EQ(copy.StepLine(), 12u);
}

TEST(STEPException, PositionsPrintAsUnsigned32Bit)
{
    // All 64 bits are set; the message keeps the low 32, which print as 4294967295.
    const std::uint64_t all = ~std::uint64_t(0);
    const CSTEPException unopened(1, CSTEPException::kStep, "/x/a.stp", all, all, "Could not open file for reading.");
    EXPECT_EQ(unopened.GetErrorMessage(),
              "Error reading STEP file /x/a.stp at line 4294967295 in column 4294967295: Could not open file for reading..");
    EXPECT_EQ(unopened.StepLine(), all); // the position itself keeps 64 bits

    const CSTEPException beyond(1, CSTEPException::kP21, "a.stp", (std::uint64_t(1) << 32) + 5, 3, "m");
    EXPECT_EQ(beyond.GetErrorMessage(), "Error reading STEP file a.stp at line 5 in column 3: m.");
}

TEST(STEPException, WithoutPositionComesFromTheEvaluator)
{
    const CSTEPException e(3, "Could not find STEP root pointer.");
    // The empty file name leaves two spaces before "at", and line and column print as 0.
    EXPECT_EQ(e.GetErrorMessage(), "Error reading STEP file  at line 0 in column 0: Could not find STEP root pointer..");
    EXPECT_STREQ(e.File(), "step_evaluator");
    EXPECT_TRUE(e.StepFileName().empty());

    // A base message given by the thrower becomes what(); the shown text stays the formatted one.
    const CSTEPException based(3, "m", CString(u"Basis"));
    EXPECT_STREQ(based.what(), "Basis");
    EXPECT_EQ(based.GetErrorMessage(), "Error reading STEP file  at line 0 in column 0: m.");
}
