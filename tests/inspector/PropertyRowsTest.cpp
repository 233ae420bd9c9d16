/*
 * Checks the property grid and its kinds of rows without a window: clicks are points in a made-up
 * value column, and typed text goes straight to a row. A row takes or refuses an entry, keeps its
 * old value when it refuses, and reports a user's change through the grid to one handler, while a
 * value set by code is not reported. Rows belong to the grid or to their parent row, and the grid
 * finds them by data id. The later tests hold that lookup, the hot row and sub-rows made on demand
 * to the same answers while rows come and go.
 */
#include "inspector/PropertyGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Limits that no finite number exceeds. The lower one has to be lowest(), since min() is the
// smallest positive double.
constexpr double kOpenLow = std::numeric_limits<double>::lowest();
constexpr double kOpenHigh = std::numeric_limits<double>::max();

// A grid whose change notifications are recorded by data id.
struct RowsFixture : ::testing::Test {
    CPropertyGrid grid;
    std::vector<std::uint64_t> changed;
    RowsFixture()
    {
        // Records ids instead of pointers, so the record can still be read after the rows are
        // deleted.
        grid.SetChangeHandler([this](CPropertyItem* row) { changed.push_back(row->GetData()); });
    }
    // The grid takes ownership; the same pointer comes back with its own type, so a test can reach
    // the members of that kind of row.
    template <class T>
    T* Add(T* row)
    {
        grid.AddProperty(row);
        return row;
    }
};

// A value column 100 px wide and 20 px high at x 50.
const SGridRect kValue{50, 0, 150, 20};

// Text ids are looked up in the string table by the factories. A row made with a parent is
// attached to it at once and belongs to it, so only the group is added to the grid here.
TEST_F(RowsFixture, FactoriesMakeTheirRowsWithTextsValuesAndIds)
{
    CPropertyItem* group = Add(CPropertyGrid::AddGroup(31244, nullptr));
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(group->GetName(), "Custom color");
    EXPECT_EQ(group->GetData(), 0u);

    CPropertyItem* named = CPropertyGrid::AddValueNamed(CString(u"Pass 3"), group, 0x30005);
    CPropertyItem* plain = CPropertyGrid::AddValue(0, 0, CString(u"text"), 4, group);
    CNumberWithUnitProp* number = CPropertyGrid::AddNumberWithUnit(31245, 30366, 12.26, 31339, 11, group, 0, 100, 0);
    CColorProp* color = CPropertyGrid::AddColor(31243, 30364, SGridRgb{0xFF}, 9, group);
    CCheckboxProperty* check = CPropertyGrid::AddCheckbox(31246, 0, 12901, 2, 19, group);
    CHeaderProperty* header = CPropertyGrid::AddHeader(30593, 0, group);
    CFullButtonProperty* full = CPropertyGrid::AddFullButton(0, 0, 30060, 40, group);
    // This factory is given only the button row's value; the name, the button text and the data id
    // 265 are its own.
    CSingleButtonProperty* single = CPropertyGrid::AddSingleButton(CString(u"1.1.2026"), {}, group);

    EXPECT_EQ(named->GetName(), "Pass 3");
    EXPECT_TRUE(named->IsGroup());
    // A string id of 0 gives the empty text.
    EXPECT_TRUE(plain->GetName().IsEmpty());
    EXPECT_TRUE(plain->GetDescription().IsEmpty());
    EXPECT_EQ(number->GetDescription(), "Name of the selected surface");
    EXPECT_EQ(number->FormatValue(), "12.3 mm"); // one decimal from the factory
    EXPECT_EQ(number->m_step, 0.1);
    EXPECT_EQ(color->m_otherText, "Other ...");
    EXPECT_EQ(check->GetState(), 2);
    EXPECT_EQ(check->m_label, " ");
    EXPECT_FALSE(header->IsAllowEdit());
    EXPECT_EQ(header->GetData(), 0u);
    EXPECT_EQ(full->m_buttonText, "Today");
    EXPECT_EQ(single->GetName(), "Date of creation");
    EXPECT_EQ(single->GetData(), 265u);
    EXPECT_EQ(single->m_buttonText, "Today");

    // Sub-rows of a row in the grid are found by data id.
    for (CPropertyItem* row : std::vector<CPropertyItem*>{named, plain, number, color, check, full, single})
        EXPECT_EQ(grid.FindItemByData(row->GetData()), row);
    CPropertyGrid::RemoveAllSubItems(header); // a row without sub-rows: nothing
    // Emptying the group also takes its rows out of the lookup, which is why id 9 of the colour
    // row is no longer found.
    CPropertyGrid::RemoveAllSubItems(group);
    EXPECT_EQ(group->GetSubItemsCount(), 0);
    EXPECT_EQ(grid.FindItemByData(9), nullptr);
}

TEST_F(RowsFixture, OptionRowsKeepFirstOfRepeatedTextsAndFindByKey)
{
    // The first and third entries share a text id. An option is known by its text, so the third is
    // dropped as a whole and key 103 leads nowhere.
    const SPropertyOption options[] = {{30649, 0, 0, 101, 0}, {30856, 1, 1, 102, 0}, {30649, 2, 2, 103, 0}};
    CComboBoxExProp* combo = Add(CPropertyGrid::AddComboBox(31019, 0, options, 1, 26, 903, 48, nullptr));
    ASSERT_EQ(combo->GetOptionCount(), 2); // the repeated "Circle" is left out, with its image and key
    EXPECT_EQ(combo->GetKey(0), 101u);
    EXPECT_EQ(combo->GetKey(1), 102u);
    EXPECT_EQ(combo->FormatValue(), "Oval");
    EXPECT_EQ(CPropertyGrid::FindOptionIndex(combo), 1);
    EXPECT_EQ(combo->CurrentImage(), 1);

    CPropertyGrid::SelectOptionByData(combo, 101);
    EXPECT_EQ(combo->FormatValue(), "Circle");
    CPropertyGrid::SelectOptionByData(combo, 999); // unknown key: unchanged
    EXPECT_EQ(combo->FormatValue(), "Circle");
    // The result tells whether the option was added, not where: "Lens" gives 1 but becomes option
    // 2, as the choice further down shows.
    EXPECT_EQ(CPropertyGrid::AddOptionWithData(combo, CString(u"Circle"), 5, 0, 7), 0);
    EXPECT_EQ(CPropertyGrid::AddOptionWithData(combo, CString(u"Lens"), 5, 0, 7), 1);

    // A value that is none of the options: index -1 and no image.
    combo->SetValue(CString(u"Hexagon"));
    EXPECT_EQ(CPropertyGrid::FindOptionIndex(combo), -1);
    EXPECT_EQ(combo->CurrentImage(), -1);

    combo->ChooseOption(2);
    EXPECT_EQ(combo->FormatValue(), "Lens");
    // Only the choice through ChooseOption is reported; selecting by key and setting the value
    // before it were silent.
    EXPECT_EQ(changed, std::vector<std::uint64_t>{26});

    // The cross-section choice is preset by the low four bits of the type code.
    CCrossSectionProperty section(CString(u"Type"), 0x15, CString());
    // 0x15 has the low four bits 5, which select "Rectangle"; its image number, 6, is a different
    // count.
    EXPECT_EQ(section.GetOptionCount(), 7);
    EXPECT_EQ(section.FormatValue(), "Rectangle");
    EXPECT_EQ(section.GetData(), 26u);
    EXPECT_EQ(section.CurrentImage(), 6);
}

// Without a parent the factory makes the group row itself and returns the last radio row, from
// which the group and the other rows are reached.
TEST_F(RowsFixture, RadioRowsSyncTheirGroupAndIgnoreTheSetRow)
{
    const SPropertyOption options[] = {{30649, -1, 0, 11, 0}, {30856, -1, 0, 12, 30366}, {30708, -1, 0, 13, 0}};
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(31019, 30151, options, 26, nullptr);
    ASSERT_NE(last, nullptr);
    auto* group = dynamic_cast<CRadioButtonExProp*>(last->GetParent());
    ASSERT_NE(group, nullptr);
    // Adding the group hands all three radio rows to the grid with it.
    grid.AddProperty(group);
    EXPECT_EQ(group->GetData(), 26u);
    EXPECT_TRUE(group->IsExpanded());
    ASSERT_EQ(last->GetGroup().size(), 3u);
    // Only the first row carries the name given for the whole set, so it is not repeated down the
    // list; the descriptions belong to the single options.
    EXPECT_EQ(group->GetSubItem(0)->GetName(), "Type");
    EXPECT_TRUE(group->GetSubItem(1)->GetName().IsEmpty());
    EXPECT_EQ(group->GetSubItem(1)->GetDescription(), "Name of the selected surface");

    // Sets the row with key 12, clears the others and updates the group's value, without reporting
    // a change.
    CPropertyGrid::SyncRadioGroup(last, 12);
    auto* second = static_cast<CRadioButtonProperty*>(group->GetSubItem(1));
    EXPECT_TRUE(second->IsSet());
    EXPECT_FALSE(last->IsSet());
    EXPECT_EQ(group->FormatValue(), "Oval");

    EXPECT_FALSE(second->OnEdit(SGridPoint{60, 5}, kValue)); // already set: nothing
    EXPECT_TRUE(changed.empty());
    // A click on a row that is not set moves the mark and reports that row's own key, 13, not the
    // group's id 26.
    last->OnEdit(SGridPoint{60, 5}, kValue);
    EXPECT_EQ(changed, std::vector<std::uint64_t>{13});
    EXPECT_TRUE(last->IsSet());
    EXPECT_FALSE(second->IsSet());
    EXPECT_EQ(group->FormatValue(), "Lens");

    // With a parent, the parent keeps its name, description and data id.
    CPropertyItem* parent = Add(CPropertyGrid::AddValueNamed(CString(u"Mode"), nullptr, 77));
    CPropertyGrid::AddRadioButtons(31019, 30151, options, 26, parent);
    EXPECT_EQ(parent->GetName(), "Mode");
    EXPECT_EQ(parent->GetData(), 77u);
    EXPECT_EQ(parent->GetSubItemsCount(), 3);
    // With no options there is no last row to return, so the result is null.
    EXPECT_EQ(CPropertyGrid::AddRadioButtons(0, 0, {}, 1, nullptr), nullptr);
}

TEST_F(RowsFixture, NumberRowFormatsAndFiltersItsText)
{
    struct Case {
        double value;
        std::int32_t decimals;
        std::uint32_t unit;
        const char* text;
    };
    // With one decimal a trailing ".0" is dropped: 100 stays "100" and -1.04 rounds to "-1". With
    // three decimals the zeros are kept, as in "0.500 %".
    for (const Case& c : {Case{12.26, 1, 31339, "12.3 mm"}, Case{100, 1, 0, "100"}, Case{0.5, 3, 31342, "0.500 %"},
                          Case{-1.04, 1, 31334, "-1 °"}}) {
        CNumberWithUnitProp* row = CPropertyGrid::AddNumberWithUnit(0, 0, c.value, c.unit, 1, nullptr, kOpenLow,
                                                                    kOpenHigh, 0);
        // This row never enters a grid, so the test has to own it.
        std::unique_ptr<CPropertyItem> owner(row);
        row->m_decimals = c.decimals;
        EXPECT_EQ(row->FormatValue(), c.text) << c.value;
    }

    struct Chars {
        double lower;
        std::int32_t integerOnly;
        const char* allowed;
    };
    // The minus sign is offered only when the lower limit is below zero, the point only when
    // fractions are allowed; the exponent characters stay in both cases.
    for (const Chars& c : {Chars{-5, 0, "0123456789+eE.-"}, Chars{0, 0, "0123456789+eE."}, Chars{-1, 1, "0123456789+eE-"},
                           Chars{0, 1, "0123456789+eE"}}) {
        CNumberWithUnitProp row(CString(), 1, CString(), CString(), 1, c.lower, 10, 0);
        row.m_integerOnly = c.integerOnly;
        EXPECT_EQ(row.GetAllowedChars(), c.allowed) << c.lower << " " << c.integerOnly;
    }
}

TEST_F(RowsFixture, NumberRowClicksToggleTheBoxOrOpenTheEditor)
{
    // The check zone ends at value start + row height + 1 (x < 71); the spin buttons are the
    // right 40 px (x >= 110).
    struct Case {
        std::int32_t state;
        std::int32_t x;
        bool editor;
        std::int32_t stateAfter;
        bool notified;
    };
    // State 0 has no box, so a click at 55 opens the editor. State 1 has a box and an editor, with
    // 70 the last pixel of the box. State 2 still toggles in the box but opens no editor beside
    // it. A click at 120 belongs to the spin buttons.
    for (const Case& c : {Case{1, 70, false, 2, true}, Case{2, 52, false, 1, true}, Case{1, 71, true, 1, false},
                          Case{2, 80, false, 2, false}, Case{0, 55, true, 0, false}, Case{0, 120, false, 0, false}}) {
        changed.clear();
        auto* row = Add(CPropertyGrid::AddNumberWithUnit(0, 0, 3, 0, 8, nullptr, 0, 10, c.state));
        EXPECT_EQ(row->OnEdit(SGridPoint{c.x, 5}, kValue), c.editor) << c.state << " at " << c.x;
        EXPECT_EQ(row->m_checkState, c.stateAfter) << c.state << " at " << c.x;
        EXPECT_EQ(changed.size(), c.notified ? 1u : 0u) << c.state << " at " << c.x;
        // Each case uses id 8 again, so the old row has to go first.
        grid.RemoveAll();
    }
}

// Both limits are inside the range, and blanks around the number are ignored. 1e999 is too large
// for a double, and it is refused like "nan" and plain letters.
TEST_F(RowsFixture, NumberRowRefusesOutOfLimitAndNonFiniteEntries)
{
    auto* row = Add(CPropertyGrid::AddNumberWithUnit(0, 0, 4, 31339, 8, nullptr, -1, 10, 0));
    struct Case {
        const char* text;
        bool taken;
        double value;
    };
    for (const Case& c : {Case{"7.5", true, 7.5}, Case{" 10 ", true, 10}, Case{"-1", true, -1}, Case{"10.01", false, 4},
                          Case{"1e999", false, 4}, Case{"-1e999", false, 4}, Case{"nan", false, 4},
                          Case{"abc", false, 4}, Case{"", false, 4}, Case{"1e1", true, 10}}) {
        // Back to 4 before each case, so that a refused entry shows as 4 and not as the value
        // taken before it.
        row->SetValue(4.0);
        ASSERT_TRUE(row->OnEdit(SGridPoint{60, 5}, kValue));
        EXPECT_EQ(row->GetEditText(), "4"); // without the unit
        EXPECT_EQ(row->OnUpdateValue(CString(c.text)), c.taken) << c.text;
        // Ending the edit after a refusal must not store the text after all.
        row->OnEndEdit();
        EXPECT_EQ(row->GetNumber(), c.value) << c.text;
    }
}

TEST_F(RowsFixture, SpinStepsWithinInclusiveLimitsByHalves)
{
    auto* row = Add(CPropertyGrid::AddNumberWithUnit(0, 0, 0.8, 0, 8, nullptr, 0.5, 1.0, 0));
    row->m_step = 0.25;
    // The spin buttons share the right 40 px of the column: 115 lies in the left half and steps
    // down, 145 in the right half and steps up.
    const SGridPoint down{115, 5}, up{145, 5};
    // A step that would pass the limit is dropped, not cut to the limit: 0.8 + 0.25 = 1.05 leaves
    // 0.8 and reports nothing.
    row->OnLButtonDown(up, kValue); // 1.05 would leave the range
    EXPECT_EQ(row->GetNumber(), 0.8);
    EXPECT_TRUE(changed.empty());
    row->OnLButtonDown(down, kValue);
    EXPECT_DOUBLE_EQ(row->GetNumber(), 0.55);
    // 0.55 - 0.25 = 0.30 is below 0.5, so the value stays.
    row->RepeatStep(); // held: the same direction again, stopped by the limit
    EXPECT_DOUBLE_EQ(row->GetNumber(), 0.55);
    // 0.75 and 0.25 are exact in binary, so the sum is exactly 1.0 and can be compared without a
    // tolerance.
    row->SetValue(0.75);
    row->OnLButtonDown(up, kValue);
    EXPECT_EQ(row->GetNumber(), 1.0); // the upper limit itself is inside
    // One report for the step to 0.55 and one for the step to 1.0; setting the value by code gave
    // none.
    EXPECT_EQ(changed.size(), 2u);
    // A disabled row shows no spin buttons and does not step.
    row->Enable(false);
    row->OnLButtonDown(down, kValue);
    EXPECT_EQ(row->GetNumber(), 1.0);
}

TEST_F(RowsFixture, CheckboxClicksCycleToTickedOrUnticked)
{
    // State 2 goes to unticked like state 1, so a click never leads back to 2.
    for (auto [before, after] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 0}}) {
        changed.clear();
        auto* row = Add(CPropertyGrid::AddCheckbox(0, 0, 0, before, 20, nullptr));
        // No point means the row was activated from the keyboard, which toggles it as a click
        // does.
        EXPECT_FALSE(row->OnEdit(std::nullopt, kValue));
        EXPECT_EQ(row->GetState(), after);
        EXPECT_EQ(changed, std::vector<std::uint64_t>{20});
        row->SetValue(true);
        // A bool is stored as the number 1, so the row's value keeps one type whichever way it is
        // set.
        EXPECT_EQ(row->GetValue(), PropertyValue(std::int32_t{1}));
        grid.RemoveAll();
    }
}

TEST_F(RowsFixture, PairRowReadsDecimalsAndRefusesOutOfRangeParts)
{
    std::vector<std::int32_t> clicks;
    // The limits are given as height from 1 to 50, then width from 2 to 80. The pair keeps no
    // numbers of its own: its text is made from the two sub-rows added next.
    auto* pair = Add(new CDoublePairButtonProp(CString(u"Size"), [&clicks](std::int32_t i) { clicks.push_back(i); },
                                               SDoublePairLimits{1, 50, 2, 80}));
    CPropertyGrid::AddValue(0, 0, 10.0, 0, pair);
    CPropertyGrid::AddValue(0, 0, 20.0, 0, pair);
    EXPECT_EQ(pair->FormatValue(), "10.0, 20.0");

    struct Case {
        const char* text;
        bool taken;
        const char* message;
    };
    // Both parts must pass before either is stored: "12, 80.5" has a good height, yet the pair
    // stays at 12.5 and 30. A missing second part fails as a width out of range, and a good entry
    // clears the message.
    for (const Case& c : {Case{"12.5, 30", true, ""}, Case{"0.5, 30", false, "Height value must be between 1 and 50."},
                          Case{"12, 80.5", false, "Width value must be between 2 and 80."},
                          Case{"1e999, 30", false, "Height value must be between 1 and 50."},
                          Case{"12", false, "Width value must be between 2 and 80."}}) {
        EXPECT_EQ(pair->OnUpdateValue(CString(c.text)), c.taken) << c.text;
        EXPECT_EQ(pair->GetLastMessage(), c.message) << c.text;
    }
    EXPECT_EQ(pair->FormatValue(), "12.5, 30.0");

    // Buttons 18 px on low rows, 32 px from 32 px on, starting 1 px into the value column.
    EXPECT_EQ(CDoublePairButtonProp::ButtonWidth(31), 18);
    EXPECT_EQ(CDoublePairButtonProp::ButtonWidth(32), 32);
    // The row is 20 px high, so the buttons are 18 px wide and begin at 51: the first covers 51 to
    // 68, the second 69 to 86, and 87 is already past both.
    pair->ClickButtonAt(SGridPoint{51, 5}, kValue);
    pair->ClickButtonAt(SGridPoint{86, 5}, kValue);
    pair->ClickButtonAt(SGridPoint{87, 5}, kValue); // past the second button
    // Switched off, the buttons ignore a click that hit the first one a moment ago.
    pair->m_buttonsEnabled = false;
    pair->ClickButtonAt(SGridPoint{51, 5}, kValue);
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(RowsFixture, ButtonRowsReportTheirButtons)
{
    std::vector<std::int32_t> clicks;
    auto* multi = Add(new CMultiButtonProperty(CString(u"Do"), {CString(u"A"), CString(u"B")},
                                               [&clicks](std::int32_t i) { clicks.push_back(i); }, CString(), 31));
    // Two buttons: [52, 98) and [102, 148); between them -1, still notified.
    for (std::int32_t x : {60, 99, 147})
        EXPECT_FALSE(multi->OnEdit(SGridPoint{x, 5}, kValue));
    EXPECT_FALSE(multi->OnEdit(std::nullopt, kValue)); // the keyboard does nothing
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{0, -1, 1}));
    // A click between the buttons reports the row as well, so a change handler cannot take it that
    // a button was hit.
    EXPECT_EQ(changed, (std::vector<std::uint64_t>{31, 31, 31}));

    auto* full = Add(CPropertyGrid::AddFullButton(0, 0, 0, 32, nullptr));
    EXPECT_FALSE(full->OnEdit(SGridPoint{60, 5}, kValue));
    EXPECT_EQ(changed.back(), 32u);

    auto* slider = Add(new CSliderProp(CString(), 40, CString(), 33));
    slider->OnSliderMoved(40); // unchanged: no notification
    // The position is cut to the slider's upper end, 100, and reported once.
    slider->OnSliderMoved(140);
    EXPECT_EQ(slider->GetPosition(), 100);
    EXPECT_EQ(changed.back(), 33u);
    // Three reports from the button row, one from the full button and one from the slider.
    EXPECT_EQ(changed.size(), 5u);

    CFileProp file(CString(), true, CString(), CString(u"Text (*.txt)|*.txt||"), CString(), 1);
    // The closing "||" of the filter is taken off; the bars between its parts stay.
    EXPECT_EQ(file.GetFilter(), "Text (*.txt)|*.txt");
}

TEST_F(RowsFixture, VertexCellsTakeFiniteNumbersOnly)
{
    // The numbers are shown with few digits, which is why 1e6 appears as 1E+06.
    auto* vertex = Add(new CVertexProperty(CString(u"P"), SPropertyVertex{1.5, -2, 1e6}, CString(), 41));
    EXPECT_EQ(vertex->FormatValue(), "1.5;-2;1E+06");
    struct Case {
        std::int32_t x;
        const char* text;
        bool taken;
        SPropertyVertex after;
    };
    // The vertex is not reset between the cases, so each expected value builds on the last one
    // taken. The points 55, 90 and 140 lie in the x, y and z cells. Text after the number, as in
    // "4x", refuses the whole entry.
    for (const Case& c : {Case{55, "1e3", true, {1000, -2, 1e6}}, Case{90, "abc", false, {1000, -2, 1e6}},
                          Case{90, "1e999", false, {1000, -2, 1e6}}, Case{90, "4x", false, {1000, -2, 1e6}},
                          Case{140, "-0.25", true, {1000, -2, -0.25}}}) {
        ASSERT_TRUE(vertex->OnEdit(SGridPoint{c.x, 5}, kValue)) << c.text;
        EXPECT_EQ(vertex->OnUpdateValue(CString(c.text)), c.taken) << c.text;
        EXPECT_EQ(vertex->GetVertex(), c.after) << c.text;
    }
    // Only the two entries that were taken are reported.
    EXPECT_EQ(changed.size(), 2u);
    // Cells count from 1 and 0 means outside. A third of the 100 px column is about 33 px, so the
    // second cell begins at 83; the right edge, 150, is already outside.
    EXPECT_EQ(CVertexProperty::CellAt(SGridPoint{82, 5}, kValue), 1);
    EXPECT_EQ(CVertexProperty::CellAt(SGridPoint{83, 5}, kValue), 2);
    EXPECT_EQ(CVertexProperty::CellAt(SGridPoint{150, 5}, kValue), 0);
}

TEST_F(RowsFixture, VertexPopupKeepsUntouchedCoordinatesExactly)
{
    // Values with more digits than a short text can show, so writing back a coordinate from its
    // text would change it and the exact comparison would fail.
    const SPropertyVertex start{0.1234567891234, 1.0 / 3.0, -7.25e-5};
    auto* vertex = Add(new CVertexProperty(CString(u"P"), start, CString(), 41));
    auto popup = std::make_unique<CVertexPopupModel>(*vertex);
    EXPECT_FALSE(popup->SetText(0, CString(u""))); // incomplete: nothing applied
    EXPECT_FALSE(popup->SetText(0, CString(u"2x")));
    EXPECT_TRUE(changed.empty());
    // Only x has been typed, so y and z have to keep their stored bits.
    EXPECT_TRUE(popup->SetText(0, CString(u"2")));
    EXPECT_EQ(vertex->GetVertex(), (SPropertyVertex{2, start.y, start.z}));
    // Goes back to the vertex the popup was opened with, and is reported as a change like the edit
    // before it.
    EXPECT_TRUE(popup->Reset());
    EXPECT_EQ(vertex->GetVertex(), start);
    EXPECT_EQ(changed.size(), 2u);

    // The row leaves the grid while the popup is open: the popup applies nothing afterwards.
    grid.RemoveAll();
    // The popup outlives its row here, so it has to learn that the row has gone instead of keeping
    // a pointer to it.
    EXPECT_EQ(popup->GetRow(), nullptr);
    EXPECT_FALSE(popup->SetText(1, CString(u"5")));
}

TEST_F(RowsFixture, FindItemByDataGivesTheFirstRowInGridOrder)
{
    CPropertyItem* a = Add(CPropertyGrid::AddValueNamed(CString(u"a"), nullptr, 1));
    CPropertyItem* b = Add(CPropertyGrid::AddValueNamed(CString(u"b"), nullptr, 2));
    // Lies two levels down, below a group with id 0, and still comes before the row under b,
    // because everything under a precedes b in the grid.
    CPropertyItem* deep = CPropertyGrid::AddValue(0, 0, 1.0, 5, CPropertyGrid::AddValueNamed(CString(), a, 0));
    CPropertyItem* later = CPropertyGrid::AddValue(0, 0, 1.0, 5, b);
    EXPECT_EQ(grid.FindItemByData(5), deep);
    EXPECT_EQ(grid.FindItemByData(0), nullptr); // groups with id 0 are not found
    // Deleting a takes its sub-rows along, so id 5 has to pass on to the next row that holds it.
    grid.DeleteProperty(a);
    EXPECT_EQ(grid.FindItemByData(5), later);
    EXPECT_EQ(grid.FindItemByData(1), nullptr);
    // A changed id must reach the lookup too: the old one finds nothing and the new one finds this
    // row.
    later->SetData(6);
    EXPECT_EQ(grid.FindItemByData(5), nullptr);
    EXPECT_EQ(grid.FindItemByData(6), later);
    // Emptied whole, the grid finds none of the old ids, and new rows under them are found.
    CPropertyGrid::AddValue(0, 0, 1.0, 7, b);
    grid.RemoveAll();
    for (std::uint64_t id : {2, 6, 7})
        EXPECT_EQ(grid.FindItemByData(id), nullptr) << id;
    CPropertyItem* fresh = Add(CPropertyGrid::AddValueNamed(CString(u"c"), nullptr, 6));
    EXPECT_EQ(grid.FindItemByData(6), fresh);
}

// Writes each mouse call down with the row's tag. The log is held by reference, so it must live as
// long as calls can reach the row.
struct CMouseLog : CMouseEventProperty {
    CMouseLog(std::vector<std::string>& log, const char* name)
        : CMouseEventProperty(CString(name), CString(), CString(), 0), m_log(log), m_tag(name)
    {
    }
    void OnMouseEnter() override { m_log.push_back(m_tag + " enter"); }
    void OnMouseLeave() override { m_log.push_back(m_tag + " leave"); }
    void OnMouseMove(SGridPoint p) override { m_log.push_back(m_tag + " move " + std::to_string(p.x)); }
    void OnLButtonDown(SGridPoint p, const SGridRect&) override { m_log.push_back(m_tag + " down " + std::to_string(p.x)); }
    void OnLButtonUp(SGridPoint p) override { m_log.push_back(m_tag + " up " + std::to_string(p.x)); }
    std::vector<std::string>& m_log;
    std::string m_tag;
};

TEST_F(RowsFixture, HotRowFollowsTheMouseAndNeverDangles)
{
    std::vector<std::string> log;
    auto* a = Add(new CMouseLog(log, "a"));
    auto* plain = Add(CPropertyGrid::AddValue(0, 0, 1.0, 3, nullptr));
    auto* b = Add(new CMouseLog(log, "b"));
    grid.TrackMouse(a, SGridPoint{60, 1});
    grid.TrackMouse(a, SGridPoint{61, 1});
    // A row that takes no mouse events does not become hot, but it still ends the hot state of the
    // row before it.
    grid.TrackMouse(plain, SGridPoint{62, 1});
    EXPECT_EQ(grid.GetHotRow(), nullptr);
    grid.TrackMouse(b, SGridPoint{63, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a move 60", "a move 61", "a leave", "b enter", "b move 63"}));

    // Clicks reach a mouse row only in its value area.
    log.clear();
    // The second argument says whether the point is in the value area and the last one whether the
    // button went down; the first call is outside and reaches nothing.
    grid.MouseButton(b, false, SGridPoint{10, 1}, kValue, true);
    grid.MouseButton(b, true, SGridPoint{70, 1}, kValue, true);
    grid.MouseButton(b, true, SGridPoint{71, 1}, kValue, false);
    grid.MouseButton(plain, true, SGridPoint{71, 1}, kValue, true);
    EXPECT_EQ(log, (std::vector<std::string>{"b down 70", "b up 71"}));

    grid.DeleteProperty(b);
    EXPECT_EQ(grid.GetHotRow(), nullptr);
    // A hot sub-row that leaves with its group leaves no hot row either.
    grid.TrackMouse(a, SGridPoint{60, 1});
    log.clear();
    {
        CPropertyItem* group = Add(CPropertyGrid::AddGroup(0, nullptr));
        auto* c = static_cast<CMouseLog*>(group->AddSubItem(std::make_unique<CMouseLog>(log, "c")));
        grid.TrackMouse(c, SGridPoint{60, 1});
        // The hot row goes with its group and is not told that the mouse left, so the log below
        // has no "c leave".
        grid.DeleteProperty(group);
    }
    EXPECT_EQ(grid.GetHotRow(), nullptr);
    // Leaving the grid with no hot row calls nobody.
    grid.TrackMouse(nullptr, SGridPoint{0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"a leave", "c enter", "c move 60"}));
}

// Rows of a long list share their texts; a row given its own text keeps it and leaves the
// others and the shared text as they were, also when handed the shared text itself.
TEST(PropertyRows, SharedTextsShowOnEveryRowUntilARowGetsItsOwn)
{
    const auto name = std::make_shared<const CString>(u"X-Position");
    const auto description = std::make_shared<const CString>(u"X-Position of this point.");
    CPropertyItem a(CString(u"own a"), 1.0, CString(u"own description"), 1);
    CPropertyItem b(CString(), 2.0, CString(), 2);
    // A null text leaves the row's own as it is, so only the description is shared here.
    a.ShareTexts(nullptr, description);
    b.ShareTexts(name, description);
    EXPECT_EQ(a.GetName(), CString(u"own a"));
    EXPECT_EQ(a.GetDescription(), *description);
    EXPECT_EQ(b.GetName(), *name);
    EXPECT_EQ(b.GetDescription(), *description);

    // The new name is made from the shared one but stored in the row, so the shared text must not
    // grow the " 2".
    b.SetName(b.GetName() + CString(u" 2"));
    a.SetDescription(a.GetDescription()); // the shared text itself, copied before it is let go
    EXPECT_EQ(b.GetName(), CString(u"X-Position 2"));
    EXPECT_EQ(b.GetDescription(), *description);
    EXPECT_EQ(a.GetDescription(), CString(u"X-Position of this point."));
    EXPECT_EQ(*name, CString(u"X-Position"));
    EXPECT_EQ(name.use_count(), 1); // b holds its own name now
}

// The index by data id against a plain walk: rows added and deleted in a scattered order, ids
// crowded into runs and shared by several rows, every id looked up after every change.
TEST(PropertyRows, FindByDataAgreesWithAWalkThroughAddsAndDeletes)
{
    CPropertyGrid grid;
    std::vector<CPropertyItem*> rows;
    // All rows sit at the top level in the order they were added, so the first match here is the
    // first in grid order too.
    const auto walk = [&rows](std::uint64_t data) -> CPropertyItem* {
        for (CPropertyItem* r : rows)
            if (r->GetData() == data)
                return r;
        return nullptr;
    };
    // A fixed seed gives the same steps in every run, so a failing step can be repeated. It must
    // not be 0, from which these shifts and xors never get away.
    std::uint32_t s = 12345u;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int step = 0; step < 600; ++step) {
        // Two steps in three add a row, so the list grows while deletes go on, and with only 97
        // common ids many rows soon share one. The far ids all have 1 in their low 32 bits, so a
        // lookup that dropped the high half would mix them up with id 1.
        if (rows.empty() || next() % 3 != 0) {
            // Ids in runs (the page's row ids) and now and then one far away or a repeat.
            const std::uint64_t data = next() % 5 == 0 ? (std::uint64_t(next()) << 32) + 1 : 1 + next() % 97;
            rows.push_back(grid.AddProperty(std::make_unique<CPropertyItem>(CString(u"r"), 0.0, CString(), data)));
        } else {
            const std::size_t k = next() % rows.size();
            // The grid frees the row here, so its pointer leaves the list before the checks below
            // read the list again.
            ASSERT_TRUE(grid.DeleteProperty(rows[k]));
            rows.erase(rows.begin() + std::ptrdiff_t(k));
        }
        for (const CPropertyItem* r : rows)
            ASSERT_EQ(grid.FindItemByData(r->GetData()), walk(r->GetData())) << "step " << step;
        // Covers the ids that no row holds at the moment, for which both sides have to give null.
        for (std::uint64_t data = 1; data <= 97; ++data)
            ASSERT_EQ(grid.FindItemByData(data), walk(data)) << "step " << step;
    }
}

// The ids of the rows the grid announced, in order.
struct SRowLog : IPropertyGridListener {
    std::vector<std::uint64_t> added;
    std::vector<std::uint64_t> removed;
    void OnRowAdded(CPropertyItem& row) override { added.push_back(row.GetData()); }
    // Called while the row still exists, so its id can be read.
    void OnRowRemoving(CPropertyItem& row) override { removed.push_back(row.GetData()); }
    void OnRowChanged(CPropertyItem&) override {}
    void OnRedraw(bool) override {}
    void CommitPendingEdit(bool) override {}
};

// Sub-rows 101 and 102, counting the runs.
std::function<void(CPropertyItem&)> TwoRows(int& made)
{
    // The counter is held by reference, so it must outlive the builder, which may run much later
    // or not at all.
    return [&made](CPropertyItem& group) {
        ++made;
        for (std::uint64_t id : {101u, 102u})
            CPropertyGrid::AddValue(0, 0, static_cast<double>(id), id, &group);
    };
}

TEST(PropertyRows, WaitingSubRowsAreMadeOnceByTheirFirstRead)
{
    struct SRead {
        const char* what;
        std::function<CPropertyItem*(CPropertyGrid&, CPropertyItem&)> read;
    };
    // Three ways to a waiting row: asking for the count, taking a sub-row directly and looking up
    // an id. Each has to start the builder by itself, so each gets a fresh grid.
    const SRead reads[] = {
        {"count", [](CPropertyGrid&, CPropertyItem& g) { return g.GetSubItemsCount() == 2 ? g.GetSubItem(1) : nullptr; }},
        {"sub-row", [](CPropertyGrid&, CPropertyItem& g) { return g.GetSubItem(1); }},
        {"id", [](CPropertyGrid& grid, CPropertyItem&) { return grid.FindItemByData(102); }},
    };
    for (const SRead& r : reads) {
        SCOPED_TRACE(r.what);
        CPropertyGrid grid;
        SRowLog log;
        grid.SetListener(&log);
        int made = 0;
        CPropertyItem* other = grid.AddProperty(CPropertyGrid::AddValueNamed(CString(u"x"), nullptr, 7));
        CPropertyItem* group = grid.AddProperty(CPropertyGrid::AddGroup(0, nullptr));
        group->SetSubItemBuilder(TwoRows(made));
        // The lookup turns to waiting rows only when the grid holds no row with that id; otherwise
        // every search would build everything.
        EXPECT_EQ(grid.FindItemByData(7), other) << "an id the grid holds makes nothing";
        EXPECT_EQ(made, 0);
        EXPECT_TRUE(group->HasWaitingSubItems());
        // Counts what has been made so far without starting the builder, unlike GetSubItemsCount.
        EXPECT_EQ(group->GetMadeSubItemsCount(), 0);
        CPropertyItem* row = r.read(grid, *group);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetData(), 102u);
        EXPECT_EQ(row->GetParent(), group);
        EXPECT_EQ(grid.FindItemByData(101), group->GetSubItem(0));
        EXPECT_EQ(group->GetSubItemsCount(), 2);
        EXPECT_EQ(made, 1);
        EXPECT_FALSE(group->HasWaitingSubItems());
        // The new rows are announced like any others, after the group that holds them.
        EXPECT_EQ(log.added, (std::vector<std::uint64_t>{7, 0, 101, 102}));
        // With nothing left waiting, an unknown id is simply not found and the builder does not
        // run a second time.
        EXPECT_EQ(grid.FindItemByData(555), nullptr);
        EXPECT_EQ(made, 1);
        // The log is declared after the grid and is destroyed before it, so the grid has to let go
        // of it first.
        grid.SetListener(nullptr);
    }
}

TEST(PropertyRows, WaitingSubRowsThatLeaveAreNeverMadeAndShownRowsAreRemadeAtOnce)
{
    CPropertyGrid grid;
    SRowLog log;
    grid.SetListener(&log);
    int made = 0;
    // Gone unmade: by deletion, by the emptied grid, by their group emptied.
    CPropertyItem* group = grid.AddProperty(CPropertyGrid::AddGroup(0, nullptr));
    group->SetSubItemBuilder(TwoRows(made));
    ASSERT_TRUE(grid.DeleteProperty(group));
    // A lookup of an unknown id runs whatever builders are still waiting, so a null here and a
    // count of 0 below show that the builder went with its group.
    EXPECT_EQ(grid.FindItemByData(101), nullptr);
    group = grid.AddProperty(CPropertyGrid::AddGroup(0, nullptr));
    group->SetSubItemBuilder(TwoRows(made));
    grid.RemoveAll();
    EXPECT_EQ(grid.FindItemByData(101), nullptr);
    group = grid.AddProperty(CPropertyGrid::AddGroup(0, nullptr));
    group->SetSubItemBuilder(TwoRows(made));
    // Emptying the group drops the waiting builder too, though no row had been made yet.
    CPropertyGrid::RemoveAllSubItems(group);
    EXPECT_FALSE(group->HasWaitingSubItems());
    EXPECT_EQ(group->GetSubItemsCount(), 0);
    EXPECT_EQ(grid.FindItemByData(101), nullptr);
    EXPECT_EQ(made, 0);

    // Once made, a new builder replaces the rows at once: what was shown stays shown.
    group->SetSubItemBuilder(TwoRows(made));
    // This lookup makes the rows for the first time, so the count stands at 1 before the builder
    // is replaced.
    ASSERT_NE(grid.FindItemByData(102), nullptr);
    log.added.clear();
    log.removed.clear();
    group->SetSubItemBuilder(TwoRows(made));
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(group->HasWaitingSubItems());
    // The old rows leave from the last to the first, and the new ones come in their usual order.
    EXPECT_EQ(log.removed, (std::vector<std::uint64_t>{102, 101}));
    EXPECT_EQ(log.added, (std::vector<std::uint64_t>{101, 102}));

    // Waiting rows inside waiting rows: a read of an inner id makes both levels.
    CPropertyItem* outer = grid.AddProperty(CPropertyGrid::AddGroup(0, nullptr));
    // The outer builder puts a second builder on the row it makes. Only the outer one counts,
    // which brings the total from 2 to 3.
    outer->SetSubItemBuilder([&made](CPropertyItem& g) {
        CPropertyItem* inner = CPropertyGrid::AddValueNamed(CString(u"inner"), &g, 200);
        inner->SetSubItemBuilder([](CPropertyItem& i) { CPropertyGrid::AddValue(0, 0, 1.0, 201, &i); });
        ++made;
    });
    // The first round of building yields only row 200, so the search has to go on into the rows
    // that have just been made.
    CPropertyItem* deep = grid.FindItemByData(201);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->GetParent()->GetParent(), outer);
    EXPECT_EQ(made, 3);
    grid.SetListener(nullptr);
}

} // namespace
