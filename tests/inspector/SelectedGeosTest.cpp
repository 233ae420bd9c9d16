/*
 * These tests show the property page for the selected surfaces of a scene, edit its rows and check
 * the surfaces, the posted events and the lifetime of the page. The page receives only the id of
 * the scene group and finds the selected members through it, including those in a nested group.
 * Edits reach the surfaces at once, while change events wait in a queue until Posted delivers
 * them. Clearing an empty page is likewise deferred, until RunUITasks.
 */
#include "exchange/CadDataFolder.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "geometry/core/GroupArray.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"
#include "inspector/SelectedGeos.h"
#include "testsupport/exchange/StepFaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A minimal frame that owns a real pane but has no document and ignores view updates, so the page
// must work without either.
class CFrame : public CCadUI {
public:
    CFrame() : pane(*this) {}
    // The page is dropped here while the pane still exists and GetPropertiesWnd still resolves to
    // this class. In the base destructor both would already be gone.
    ~CFrame() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CPropertiesPane pane;

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// Two faces of a real STEP file in a scene group; the first has a colour of its own.
struct SelectedGeosFixture : ::testing::Test {
    void SetUp() override
    {
        const std::filesystem::path folder = cad_data::Folder("step");
        if (folder.empty())
            GTEST_SKIP() << "no shared STEP files";
        faces = testsupport::StepFaceSurfaces(folder / "xr1-tc-rod.stp", 3);
        ASSERT_EQ(faces.size(), 3u);
        // The second face sits one level down, so the tests with both faces selected also prove
        // that nested groups are searched.
        inner.AddBorrowed(faces[1].get());
        scene.AddBorrowed(faces[0].get());
        scene.AddBorrowed(&inner);
        scene.AddBorrowed(faces[2].get());
        faces[0]->SetColor(0x0000FF);
        faces[1]->SetColor(GEO_COLOR_DEFAULT);
        faces[0]->SetSelected(true);
        faces[1]->SetSelected(true);
        CEventManager::ProcessEvents(); // nothing of earlier tests
    }
    CPropertyGrid& Grid() { return frame.pane.GetGrid(); }
    // Delivers the queued events and returns them as pairs of entity id and kind. The queue is
    // drained by this, so a second call reports only what was posted in between.
    std::vector<std::pair<std::int64_t, std::int32_t>> Posted()
    {
        std::vector<std::pair<std::int64_t, std::int32_t>> seen;
        CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>(
            [&seen](CGeoChangedEvent* e) { seen.emplace_back(e->m_nEntityId, e->m_nKind); }));
        CEventManager::ProcessEvents();
        return seen;
    }

    // The groups only borrow these surfaces, so the order of the members matters: destruction runs
    // backwards, first the frame with its page, then scene, inner and at last the faces.
    std::vector<std::shared_ptr<CGeo>> faces;
    // The scene as the view's selection groups see it: a nested group, members borrowed.
    CGroupArray inner{EGroupMembers::Borrowed};
    CGroupArray scene{EGroupMembers::Borrowed};
    CFrame frame;
};

TEST_F(SelectedGeosFixture, TwoSurfacesShowMixedStatesAndApplyToBoth)
{
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(scene.GetId()));
    EXPECT_EQ(frame.GetSelectedObject()->m_bViewBound, 1);
    EXPECT_EQ(frame.pane.GetCaption(), "Properties");
    EXPECT_EQ(Grid().FindItemByData(CSelectedGeos::ID_NAME), nullptr); // two selected: no name row
    auto* custom = dynamic_cast<CCheckboxProperty*>(Grid().FindItemByData(CSelectedGeos::ID_CUSTOM_COLOR));
    auto* color = dynamic_cast<CColorProp*>(Grid().FindItemByData(CSelectedGeos::ID_COLOR));
    auto* visible = dynamic_cast<CCheckboxProperty*>(Grid().FindItemByData(CSelectedGeos::ID_VISIBLE));
    ASSERT_TRUE(custom && color && visible);
    // State 2 means mixed: the first face has its own colour and the second uses the default. The
    // colour row takes the one colour there is.
    EXPECT_EQ(custom->GetState(), 2);
    EXPECT_EQ(color->GetColor().rgb, 0x0000FFu);
    EXPECT_EQ(visible->GetState(), 1);

    // Unticking (mixed becomes unticked) takes the own colour away and disables the colour row.
    custom->OnEdit(std::nullopt, SGridRect{});
    EXPECT_EQ(faces[0]->GetColor(), GEO_COLOR_DEFAULT);
    EXPECT_EQ(faces[1]->GetColor(), GEO_COLOR_DEFAULT);
    EXPECT_FALSE(color->IsEnabled());
    custom->OnEdit(std::nullopt, SGridRect{});
    // Ticking again gives both faces the colour the row still holds, although no selected face had
    // it any more.
    EXPECT_EQ(faces[1]->GetColor(), 0x0000FFu);
    EXPECT_TRUE(color->IsEnabled());

    // SetValue alone changes only the row, so the grid has to be notified. The OnEdit calls on the
    // checkboxes apply their change themselves.
    color->SetValue(SGridRgb{0x00FF00});
    Grid().OnPropertyChanged(color);
    visible->OnEdit(std::nullopt, SGridRect{});
    EXPECT_FALSE(faces[0]->IsVisible());
    EXPECT_FALSE(faces[1]->IsVisible());
    EXPECT_TRUE(faces[2]->IsVisible()); // not selected
    EXPECT_EQ(faces[2]->GetColor(), GEO_COLOR_DEFAULT);
    const std::int64_t id = scene.GetId();
    // Each edit posts one event for the whole scene, not one per face: kind 2 for untick, tick and
    // new colour, then kind 1 for visibility.
    EXPECT_EQ(Posted(), (std::vector<std::pair<std::int64_t, std::int32_t>>{{id, 2}, {id, 2}, {id, 2}, {id, 1}}));
}

TEST_F(SelectedGeosFixture, OneSurfaceCanBeRenamed)
{
    faces[1]->SetSelected(false);
    // Hidden before the page is built, so the visibility box must start at 0.
    faces[0]->SetVisible(0);
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(scene.GetId()));
    CPropertyItem* name = Grid().FindItemByData(CSelectedGeos::ID_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue(), PropertyValue(faces[0]->GetName()));
    EXPECT_EQ(static_cast<CCheckboxProperty*>(Grid().FindItemByData(CSelectedGeos::ID_CUSTOM_COLOR))->GetState(), 1);
    EXPECT_EQ(static_cast<CCheckboxProperty*>(Grid().FindItemByData(CSelectedGeos::ID_VISIBLE))->GetState(), 0);
    // OnUpdateValue has to accept the text first; the face gets its new name only through the
    // notification that follows.
    ASSERT_TRUE(name->OnUpdateValue(CString(u"Rod end")));
    Grid().OnPropertyChanged(name);
    EXPECT_EQ(faces[0]->GetName(), "Rod end");
    // A rename carries the id of the face itself, unlike colour and visibility edits, which carry
    // that of the scene.
    EXPECT_EQ(Posted(), (std::vector<std::pair<std::int64_t, std::int32_t>>{{faces[0]->GetId(), 3}}));
}

TEST_F(SelectedGeosFixture, EmptySelectionClearsThePaneAfterIdleButNeverANewerPage)
{
    faces[0]->SetSelected(false);
    faces[1]->SetSelected(false);
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(scene.GetId()));
    EXPECT_EQ(Grid().GetPropertyCount(), 0);
    // The page is still being installed at this point, so it only queues its removal; the pane is
    // empty but the object remains until the tasks run.
    ASSERT_NE(frame.GetSelectedObject(), nullptr); // not from inside the switch
    RunUITasks();
    EXPECT_EQ(frame.GetSelectedObject(), nullptr);

    // The page queued its clearing, then the pane showed another page: that one stays.
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(scene.GetId()));
    faces[2]->SetSelected(true);
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(scene.GetId()));
    CSelectedObject* newer = frame.GetSelectedObject();
    // The task queued by the replaced page runs now and must recognise that its page is no longer
    // the current one.
    RunUITasks();
    EXPECT_EQ(frame.GetSelectedObject(), newer);

    // A scene that is gone shows nothing and takes no edits.
    const std::int64_t gone = [] {
        CGroupArray temporary;
        return temporary.GetId();
    }();
    frame.SetSelectedObject(std::make_unique<CSelectedGeos>(gone));
    EXPECT_EQ(Grid().GetPropertyCount(), 0);
    RunUITasks();
    EXPECT_EQ(frame.GetSelectedObject(), nullptr);
}

} // namespace
