// The recovery offer after a crash as the user meets it: the program starts through its own
// start-up with an earlier run's session in the state folder, and the offer opens above the main
// frame, active and focused, once the frame is on the screen; a pointer click on Open gives the
// projects back. On the bare X server of the window tests, and again in a child process started
// under a window manager (openbox), which maps the frame later and decides which window is
// active and on top.

#include "ChildProgram.h"
#include "GuiFixture.h"
#include "WindowManager.h"

#include "app/core/AppStrings.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/RecoveryDialog.h"
#include "app/wx/WindowOnScreen.h"
#include "app/wx/WxText.h"
#include "document/TolmirDoc.h"
#include "foundation/RecoveryStore.h"
#include "tests/document/DensityEdit.h"

#include <gmock/gmock.h>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Set for the child that runs under the window manager.
constexpr const char* kUnderManager = "TOLMIR_TEST_UNDER_WINDOW_MANAGER";

Window XidOf(wxTopLevelWindow& window)
{
    GdkWindow* gdk = gtk_widget_get_window(window.GetHandle());
    return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : None;
}

// The child of the root that holds the window: the window itself, or the frame a window manager
// put around it.
Window TopOf(Display* display, Window window)
{
    for (;;) {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

// Where each window stands among the root's children, bottom first (-1: not there).
int StackIndex(Display* display, Window top)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return -1;
    int index = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == top)
            index = static_cast<int>(i);
    if (children)
        XFree(children);
    return index;
}

Window ActiveWindow(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (count == 1)
            found = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return found;
}

// Whether `inner` is `outer` or lies inside it.
bool Within(Display* display, Window inner, Window outer)
{
    while (inner != None && inner != PointerRoot) {
        if (inner == outer)
            return true;
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, inner, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        inner = parent;
    }
    return false;
}

double Density(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    return lock.GetPlan()->GetStock()->GetData().density;
}

// What the display says about the offer and the frame, read while the offer waits for the user.
struct SSeen {
    bool managed = false;     // a window manager runs
    bool dialogOnTop = false; // above the frame in the root's stacking order
    bool dialogActive = false;
    bool dialogFocused = false;
    bool clicked = false;
    std::string trouble;
};

// Waits inside the dialog's own loop for the offer on the screen, reads the display, selects
// every row and clicks Open with the pointer.
class COfferWatch : public wxTimer {
public:
    explicit COfferWatch(SSeen& seen) : m_seen(seen) {}
    void Notify() override
    {
        CRecoveryDialog* dialog = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CRecoveryDialog*>(top); d && d->IsModal())
                dialog = d;
        CMainFrame* frame = wxGetApp().MainFrame();
        if (m_clickedAt != 0) {
            // Open was clicked: the dialog must have ended; never leave the test waiting.
            if (dialog && ++m_clickedAt > 100) {
                Stop();
                m_seen.trouble = "the click on Open did not reach the dialog";
                dialog->EndModal(wxID_CANCEL);
            }
            return;
        }
        if (!dialog || !frame || !MappedOnDisplay(*dialog))
            return;
        Stop();
        // What a late show or raise of the frame would change has happened by now.
        PumpToolkit(800);
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            m_seen.trouble = "no display";
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        const Window dialogWindow = XidOf(*dialog);
        const Window frameWindow = XidOf(*frame);
        // A window manager frames what it manages.
        m_seen.managed = TopOf(display, frameWindow) != frameWindow;
        const int dialogIndex = StackIndex(display, TopOf(display, dialogWindow));
        const int frameIndex = StackIndex(display, TopOf(display, frameWindow));
        m_seen.dialogOnTop = dialogIndex >= 0 && frameIndex >= 0 && dialogIndex > frameIndex;
        m_seen.dialogActive = ActiveWindow(display) == dialogWindow;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        m_seen.dialogFocused = Within(display, focus, dialogWindow);
        XCloseDisplay(display);

        // Both rows, then Open, with the pointer.
        wxListCtrl* list = nullptr;
        wxButton* open = nullptr;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* l = dynamic_cast<wxListCtrl*>(child))
                list = l;
            if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel() == ResText(IDS_RECOVERY_OPEN))
                open = b;
        }
        if (!list || !open) {
            m_seen.trouble = "no list or Open button";
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        const wxPoint at = open->GetScreenRect().GetPosition() + open->GetSize() / 2;
        wxUIActionSimulator sim;
        sim.MouseMove(at);
        for (int waited = 0; wxGetMousePosition() != at && waited < 3000; waited += 10)
            PumpToolkit(10);
        PumpToolkit(100);
        sim.MouseClick();
        m_seen.clicked = true;
        m_clickedAt = 1;
        Start(50);
    }

private:
    SSeen& m_seen;
    int m_clickedAt = 0;
};

// An earlier run's session: a saved project with a copy of later changes, and a second saved
// project that was open without changes. It is in place before the program's first start in the
// process: the toolkit defers only the first show of a window under a window manager.
class RecoveryOffer : public GuiTest {
protected:
    void BeforeStart() override
    {
        const fs::path user = User(), other = Other();
        std::error_code error;
        CRecoveryStore crashed(CRecoveryStore::DefaultFolder(error));
        ASSERT_FALSE(crashed.Begin()) << error.message();
        CTolmirDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(other));
        ASSERT_TRUE(doc.OnSaveDocument(user));
        testsupport::EditDensity(doc, 7654.0);
        ASSERT_FALSE(crashed.Record(1, user, CString("user.prj"), static_cast<std::int64_t>(std::time(nullptr))));
        ASSERT_TRUE(doc.SaveProjectTo(crashed.CopyPath(1), CTolmirDoc::ESaveTarget::recoveryCopy));
        ASSERT_FALSE(crashed.RecordOpen(2, other, CString("other.prj")));
        doc.OnCloseDocument();
        crashed.Abandon();
        m_watch.Start(50);
    }
    void TearDown() override
    {
        m_watch.Stop();
        if (App().MainFrame())
            Frame().Documents()->askSave = [](const wxString&) { return wxNO; };
        GuiTest::TearDown();
    }
    fs::path User() const { return m_folders->Root() / "user.prj"; }
    fs::path Other() const { return m_folders->Root() / "other.prj"; }
    SSeen m_seen;
    COfferWatch m_watch {m_seen};
};

// The program starts with the session; the offer lists both projects above the frame, active
// and focused, and a pointer click on Open gives both back.
TEST_F(RecoveryOffer, OpensAboveTheShownFrameActiveAndAClickOnOpenRestoresTheProjects)
{
    ASSERT_TRUE(PumpUntil([] { return !wxGetApp().RecoveryOfferPending(); }, 30000)) << "the offer never ended";
    m_watch.Stop();
    const SSeen& seen = m_seen;
    EXPECT_EQ(seen.trouble, "");
    if (std::getenv(kUnderManager))
        EXPECT_TRUE(seen.managed) << "the window manager did not take the frame";
    EXPECT_TRUE(seen.dialogOnTop) << "the offer is below the frame";
    if (seen.managed)
        EXPECT_TRUE(seen.dialogActive) << "the window manager made another window active";
    EXPECT_TRUE(seen.dialogFocused) << "the keyboard goes to another window";
    ASSERT_TRUE(seen.clicked);

    const fs::path user = User(), other = Other();
    ASSERT_TRUE(PumpUntil([] { return Frame().Documents()->GetAllDocuments().size() == 2; }));
    CTolmirDoc* restored = nullptr;
    CTolmirDoc* reopened = nullptr;
    for (CTolmirDoc* doc : Frame().Documents()->GetAllDocuments())
        (doc->GetPathName() == user ? restored : reopened) = doc;
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Density(*restored), 7654.0) << "the copy's changes";
    EXPECT_TRUE(restored->IsModified());
    EXPECT_EQ(reopened->GetPathName(), other);
    EXPECT_FALSE(reopened->IsModified());
    EXPECT_NE(Density(*reopened), 7654.0);
    EXPECT_TRUE(m_messages.empty());
}

// The test above in a child process started while openbox runs, as on a desktop.
TEST(RecoveryOfferStart, UnderOpenboxOpensAboveTheFrame)
{
    CWindowManager manager;
    if (!manager.Started())
        GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(manager.WaitUntilRunning()) << "openbox did not take the display";
    const SRun run = RunThisProgram(std::string(kUnderManager) + "=1", "--gtest_filter=RecoveryOffer.*");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_THAT(run.out, ::testing::HasSubstr("[  PASSED  ] 1 test"));
}

} // namespace
