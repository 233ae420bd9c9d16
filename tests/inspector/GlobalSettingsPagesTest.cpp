#include "SettingsPagesFixture.h"

#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "inspector/SelectedImageExport.h"
#include "inspector/SelectedIsoColorSettings.h"
#include "inspector/SelectedLanguageSettings.h"
#include "inspector/SelectedPrintSettings.h"

namespace {

using Records = std::vector<SEventRecord>;

class GlobalPages : public SettingsPagesTest {
protected:
    void TearDown() override
    {
        CSelectedIsoColorSettings::SetDataRangeSource(nullptr);
        SettingsPagesTest::TearDown();
    }
    template <class Page>
    void Show()
    {
        std::unique_ptr<CObject> made(Page::GetThisClass()->CreateObject());
        frame.SetSelectedObject(std::unique_ptr<CSelectedObject>(static_cast<CSelectedObject*>(made.release())));
    }
    void SetLineMode(std::int32_t mode)
    {
        UpdateIsoColorSettings([mode](SIsoColorSettings& s) { s.line_mode = mode; });
    }
};

TEST_F(GlobalPages, PagesAreMadeByClassName)
{
    for (const char* name : {"CSelectedIsoColorSettings", "CSelectedLanguageSettings", "CSelectedPrintSettings",
                             "CSelectedImageExport"}) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        ASSERT_NE(cls, nullptr) << name;
        std::unique_ptr<CObject> page(cls->CreateObject());
        EXPECT_NE(dynamic_cast<CSelectedObject*>(page.get()), nullptr) << name;
    }
}

TEST_F(GlobalPages, IsoQuantityIntervalAndDisplayEdits)
{
    SetLineMode(1); // kinks
    SetIsoLimits(0, 0, 9);
    Show<CSelectedIsoColorSettings>();
    EXPECT_EQ(frame.pane.GetCaption(), "Isolines");
    SEventLog<CGlobalSettingChangedEvent> events;

    // The quantity already current: nothing posted, nothing written.
    RemoveFile("settings");
    Choose(334, u"Kinks (cross)");
    EXPECT_FALSE(FileExists("settings"));

    // A radius type while kinks are shown: stored and saved, no event.
    Click(340);
    EXPECT_EQ(GetIsoColorSettings().show_convex, 0);
    EXPECT_TRUE(FileExists("settings"));

    // The automatic interval from the data range of the selection.
    Click(339); // no iso map: nothing
    CSelectedIsoColorSettings::SetDataRangeSource([] { return SIsoDataRange{0.3, 7.6}; });
    Click(339);
    EXPECT_EQ(GetIsoMin(), 0.0);
    EXPECT_EQ(GetIsoMax(), 8.0);

    // Invert: a quantity whose not-inverted flag is 1 stores top-down 0 when ticked.
    SetIsoModeSetting(true, 4);
    Choose(334, u"Radius (cross)");
    Idle(); // the rows follow the posted change
    EXPECT_EQ(Ticked(349), 0);
    Click(349);
    EXPECT_FALSE(GetIsoModeSetting());
    Click(341); // a radius quantity shows a radius type at once
    Choose(352, u"Top");
    EXPECT_EQ(GetIsoColorSettings().placement, 3);
    Choose(352, u"Top");
    Idle();
    EXPECT_EQ(events.seen, (Records{{2, 0}, {0, 0}, {1, 0}, {0, 0}}));

    // Rows follow the settings (the event refreshes them): a quantity without stored limits
    // shows 0 and 0.
    SetLineMode(10);
    UpdateIsoColorSettings([](SIsoColorSettings& s) { s.limits.erase(10); });
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY);
    Idle();
    EXPECT_EQ(Shown(334), "Width");
    EXPECT_EQ(Number(335), 0.0);
    EXPECT_EQ(Number(336), 0.0);
    EXPECT_EQ(Number(337), 0.3);
    EXPECT_EQ(Number(338), 7.6);
    EXPECT_EQ(Shown(352), "Top");

    // A quantity outside the table: the unit reads "NN".
    SetLineMode(40);
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY);
    Idle();
    EXPECT_EQ(RowAs<CNumberWithUnitProp>(335)->m_unit, "NN");
}

TEST_F(GlobalPages, LanguageMarginsAndImageSize)
{
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 9; });
    Show<CSelectedLanguageSettings>();
    EXPECT_TRUE(RadioSet(353)); // "System Language"
    RemoveFile("settings");
    Click(355);
    EXPECT_EQ(GetGlobalSettings().language, 2);
    EXPECT_TRUE(FileExists("settings"));

    Show<CSelectedPrintSettings>();
    ASSERT_TRUE(Type(326, u"12.7"));
    EXPECT_EQ(GetPrintSettings().top, 12);
    RemoveFile("print_settings");
    CPropertyItem other(CString(u"other"), PropertyValue(1.0), CString(), 999);
    frame.GetSelectedObject()->OnPropertyChanged(&other);
    EXPECT_TRUE(FileExists("print_settings")); // written for any row

    Show<CSelectedImageExport>();
    EXPECT_FALSE(Type(330, u"5000")); // refused by the row
    EXPECT_EQ(GetImageExportSettings().width, 1920);
    ASSERT_TRUE(Type(331, u"1000.9"));
    EXPECT_EQ(GetImageExportSettings().height, 1000);
    Click(332);
    EXPECT_EQ(GetImageExportSettings().fitcontent, 1);
}

} // namespace
