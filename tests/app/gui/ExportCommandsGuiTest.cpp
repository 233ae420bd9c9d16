// The project's export and plan commands in the frame: enabled with a project, the 3D export
// and the drawing export through the save dialog, the plan questions answered Cancel and OK.

#include "GuiFixture.h"

#include "app/wx/DocumentTabs.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/CadExportSettings.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include <filesystem>
#include <vector>

namespace {

constexpr std::int32_t kExport3D = 31446;
constexpr std::int32_t kExportDrawing = 31449;
constexpr std::int32_t kRelativeMotion = 31430;
constexpr std::int32_t kNewCalibrationPlan = 31431;

class ExportGui : public GuiTest {
protected:
    // Dereferenced unchecked, so it needs the frame that the fixture has already built.
    CDocumentTabs& Docs() { return *Frame().Documents(); }
    std::filesystem::path Temp(const char* name) { return m_folders->Root() / name; }
};

} // namespace

TEST_F(ExportGui, CommandsNeedAProjectAndWriteThroughTheDialog)
{
    // No project is open yet, so all four commands must be off. The calibration plan command is
    // checked only for being enabled and is never sent.
    for (const std::int32_t c : {kExport3D, kExportDrawing, kRelativeMotion, kNewCalibrationPlan})
        EXPECT_FALSE(Frame().Commands().IsEnabled(c)) << c;
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    for (const std::int32_t c : {kExport3D, kExportDrawing, kRelativeMotion, kNewCalibrationPlan})
        EXPECT_TRUE(Frame().Commands().IsEnabled(c)) << c;
    // The lock lives only for one poll and is released before events are pumped again. Only the
    // two lowest dirty bits must clear: a value of 4 passes, 5 does not.
    ASSERT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return (lock.GetPlan()->GetDirty() & 3) == 0;
    }, 120000));

    // A new plan's products have two positions: too few for a roll segment, enough for products.
    S3DExportSettingsTolmir& products = AddCadExportProfile();
    products.elements = 3;
    // Selects by last index, which relies on the new profile being appended at the end.
    SelectExportSettings(GetCadExportProfiles().Profiles().size() - 1);
    std::vector<std::uint32_t> titles;
    // Answers for the user: 0 lets the export go on, and the recorded titles show which dialog was
    // asked for.
    Docs().exportDialog = [&](std::uint32_t title, SImportFileChoice& choice) {
        titles.push_back(title);
        choice.path = CString(Temp(title == 30514 ? "sheet.igs" : "roll.stp").string());
        choice.type = title == 30514 ? 2 : 5;
        return 0;
    };
    SendCommand(kExport3D);
    EXPECT_TRUE(std::filesystem::exists(Temp("roll.stp"))) << (m_messageTexts.empty() ? wxString() : m_messageTexts.back());
    SendCommand(kExportDrawing);
    // The whole vector is compared, so a second dialog for either command, or a swapped order,
    // fails too.
    EXPECT_EQ(titles, (std::vector<std::uint32_t>{30511, 30514}));
    // Matched by extension, not as sheet.igs, so a drawing written under a derived name counts as
    // well.
    bool anyPage = false;
    for (const auto& e : std::filesystem::directory_iterator(m_folders->Root()))
        anyPage |= e.path().extension() == ".igs";
    EXPECT_TRUE(anyPage);
    EXPECT_TRUE(Frame().IsEnabled()) << "input back after the exports";

    std::vector<int> kinds;
    // Registered after the exports, so events they raise are not counted.
    CEventHandlerToken token(CEventManager::AddHandler<CCPChangedEvent>([&](CCPChangedEvent* e) { kinds.push_back(e->m_nKind); }));
    bool answer = false;
    int asked = 0;
    // Captures answer by reference, so the one handler serves both the refusal and the consent
    // below.
    Docs().askOkCancel = [&](const CString&) {
        ++asked;
        return answer;
    };
    SendCommand(kRelativeMotion);
    Pump(20);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(kinds.empty());
    answer = true;
    SendCommand(kRelativeMotion);
    Pump(20);
    EXPECT_EQ(kinds, std::vector<int>{CCPChangedEvent::KIND_SLIP});
    // Both handlers refer to locals of this test and are dropped before those go out of scope.
    Docs().exportDialog = nullptr;
    Docs().askOkCancel = nullptr;
}
