/*
 * Checks that no two entries of one menu answer to the same mnemonic letter, in two interface
 * languages. The test walks the real menu bar: titles are compared with each other, then each menu
 * is searched recursively, and clashes are gathered as readable text so a failure names both
 * labels. The application is closed and started again around each language change, and the last
 * restart restores the setting for later tests.
 */
#include "GuiFixture.h"

#include "app/wx/DocumentTabs.h"
#include "foundation/settings/GlobalSettings.h"

#include <wx/menu.h>

#include <map>
#include <string>
#include <vector>

namespace {

using MenuMnemonicsGui = GuiTest;

// The letter after the single '&' of a label ("&&" is a literal ampersand), lower case; 0 without.
wxChar Mnemonic(const wxString& label)
{
    const wxString text = label.BeforeFirst('\t');
    // Stops one short so text[i + 1] exists; an empty label or a trailing ampersand yields 0.
    for (size_t i = 0; i + 1 < text.length(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            // Steps over the second ampersand too: "A && &B" gives 'b'.
            ++i;
            continue;
        }
        return wxTolower(text[i + 1]);
    }
    return 0;
}

// "menu: label and label" for every letter two entries of one menu share, through every submenu.
void CollectClashes(const wxString& name, wxMenu& menu, std::vector<std::string>& clashes)
{
    // Fresh for each menu, so a submenu may reuse its parent's letters.
    std::map<wxChar, wxString> seen;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        const wxString label = item->GetItemLabel();
        if (const wxChar key = Mnemonic(label)) {
            // The first label keeps the letter, so three entries sharing it give two messages,
            // both naming the first.
            const auto [it, fresh] = seen.emplace(key, label);
            if (!fresh)
                clashes.push_back((name + ": " + it->second + " and " + label).utf8_string());
        }
        if (wxMenu* sub = item->GetSubMenu())
            CollectClashes(name + " > " + item->GetItemLabelText(), *sub, clashes);
    }
}

std::vector<std::string> MenuBarClashes(wxMenuBar& bar)
{
    std::vector<std::string> clashes;
    std::map<wxChar, wxString> titles;
    for (size_t i = 0; i < bar.GetMenuCount(); ++i) {
        const wxString title = bar.GetMenuLabel(i);
        if (const wxChar key = Mnemonic(title))
            if (!titles.emplace(key, title).second)
                clashes.push_back(("menu bar: " + titles[key] + " and " + title).utf8_string());
        CollectClashes(bar.GetMenuLabelText(i), *bar.GetMenu(i), clashes);
    }
    return clashes;
}

TEST_F(MenuMnemonicsGui, NoMenuHasTwoEntriesWithTheSameMnemonicInEnglishOrGerman)
{
    // With a project open: its menus are complete then.
    Frame().Documents()->NewDocument();
    Pump();
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_EQ(MenuBarClashes(*Frame().GetMenuBar()), std::vector<std::string>{});
    // Guards against an empty pass: labels without mnemonics would produce no clashes either.
    EXPECT_EQ(Mnemonic(Frame().GetMenuBar()->FindItem(ToolkitCommandId(31437))->GetItemLabel()), 'g');

    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 2; });
    ASSERT_TRUE(App().Start());
    Pump();
    Frame().Documents()->NewDocument();
    Pump();
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_EQ(MenuBarClashes(*Frame().GetMenuBar()), std::vector<std::string>{});

    // English again for the tests after this one.
    Close();
    UpdateGlobalSettings([](SGlobalSettings& s) { s.language = 1; });
    ASSERT_TRUE(App().Start());
    Pump();
}

} // namespace
