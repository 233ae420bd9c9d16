#include "SettingsPagesFixture.h"

#include "foundation/settings/AutosaveInterval.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "inspector/SelectedAutosaveSettings.h"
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
                             "CSelectedImageExport", "CSelectedAutosaveSettings"}) {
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

// The autosave interval in minutes: a value from 0 (off) to a day is taken and handed on in
// seconds; anything else is refused with its message and changes nothing.
TEST_F(GlobalPages, AutosaveIntervalTakesMinutesAndRefusesWhatLiesOutside)
{
    std::vector<std::int32_t> told;
    SetAutosaveIntervalListener([&told](std::int32_t seconds) { told.push_back(seconds); });
    ASSERT_TRUE(SetAutosaveInterval(300));
    told.clear();
    Show<CSelectedAutosaveSettings>();
    EXPECT_EQ(frame.pane.GetCaption(), "Autosave");
    const std::uint64_t row = CSelectedAutosaveSettings::ROW_INTERVAL;
    EXPECT_EQ(Number(row), 5.0);
    auto* number = RowAs<CNumberWithUnitProp>(row);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->FormatValue().ToUtf8(), "5 min");
    EXPECT_NE(number->m_refusal.ToUtf8().find("from 0 (off) to 1440"), std::string::npos);

    EXPECT_TRUE(Type(row, u"2.5"));
    EXPECT_TRUE(Type(row, u"0"));
    EXPECT_TRUE(Type(row, u"1440"));
    EXPECT_EQ(told, (std::vector<std::int32_t> {150, 0, 86400}));
    for (const char16_t* bad : {u"-1", u"1440.1", u"ten", u"nan", u""}) {
        number->m_editStartValue = number->GetNumber();
        EXPECT_FALSE(Type(row, bad)) << CString(bad).ToUtf8();
    }
    EXPECT_EQ(told.size(), 3u) << "nothing refused reaches the setting";
    EXPECT_EQ(GetAutosaveInterval(), 86400);
    EXPECT_FALSE(SetAutosaveInterval(-5));
    EXPECT_FALSE(SetAutosaveInterval(kAutosaveMaxSeconds + 1));
    EXPECT_EQ(GetAutosaveInterval(), 86400);
    SetAutosaveIntervalListener(nullptr);
    SetAutosaveInterval(kAutosaveDefaultSeconds);
}
