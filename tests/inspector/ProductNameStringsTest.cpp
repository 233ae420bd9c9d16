// The names of rolled products, in the binary that holds the settings pages too: the ids they
// once shared with the 3D export page's texts gave the sheet's templates titles such as
// "Impression / Surface only 1: 1".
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
}
