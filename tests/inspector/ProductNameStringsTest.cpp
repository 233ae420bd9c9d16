// The names of rolled products and the texts of the settings pages live in one string table:
// with both registered (as in the program), each keeps its own texts.
#include "foundation/StringTable.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include "testsupport/TechnologyPlan.h"

#include <gtest/gtest.h>

TEST(ProductNameStrings, ProductNamesAndExportPageTextsKeepTheirOwnTexts)
{
    const auto plan = testsupport::RoundOvalRoundPlan();
    EXPECT_EQ(plan->GetLastProduct()->FormatName(false).ToUtf8(), "Finished Product");
    EXPECT_EQ(plan->GetLastProduct()->FormatName(true).ToUtf8(), "FP");
    EXPECT_EQ(plan->GetProduct(1)->FormatName(false).ToUtf8(), "Pass 1");
    EXPECT_EQ(plan->GetProduct(0)->FormatName(false).ToUtf8(), "Billet");
    // The 3D export page's options under the ids the names once shared.
    EXPECT_EQ(LoadResString(31201).ToUtf8(), "Quarter top right");
    EXPECT_EQ(LoadResString(31204).ToUtf8(), "Impression / Surface only");
    EXPECT_EQ(LoadResString(31208).ToUtf8(), "Delete front face");
}
