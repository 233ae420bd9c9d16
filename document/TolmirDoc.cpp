#include "document/TolmirDoc.h"

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "drawing/sheet/SheetElements.h"
#include "drawing/templates/Schablone.h"
#include "drawing/widgets/SheetFill.h"
#include "foundation/ChangeStamp.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/Timers.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "massdist/PlanCurves.h"
#include "platform/MemoryPolicy.h"
#include "rolling/Kaliberplan.h"

#include <array>
#include <mutex>
#include <unordered_set>

namespace {

// The documents that exist, so that a posted event or a queued task naming a document that has
// been destroyed meanwhile is dropped instead of reaching freed memory.
std::mutex g_aliveMutex;
std::unordered_set<const CTolmirDoc*> g_alive;

// The end of every rebuild pass, under the document lock: the plan's curves and the finished
// product's section positions in its mass distribution; new or replaced curves are announced
// to the diagram and the explorer.
bool RefreshPlanMassDist(CKaliberplan& plan, CMassenverteilung* md)
{
    const bool changed = UpdateMassDistCurves(plan, md);
    UpdateMassDistPositions(plan, md);
    if (changed)
        CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(md, std::vector<std::int32_t> {-1},
                                                                        CMDCurveChangedEvent::KIND_ADDED));
    return changed;
}

} // namespace

bool CTolmirDoc::IsAlive(const CTolmirDoc* doc)
{
    std::lock_guard guard(g_aliveMutex);
    return doc && g_alive.count(doc) != 0;
}

CTolmirDoc::CTolmirDoc() : m_sheet(this)
{
    {
        std::lock_guard guard(g_aliveMutex);
        g_alive.insert(this);
    }
    m_subscriptions.emplace_back(CEventManager::AddHandler<CCPChangedEvent>([this](CCPChangedEvent* e) {
        if (e->m_pDoc == this) {
            std::lock_guard guard(m_lock);
            EmptySheet();
        }
    }));
    m_subscriptions.emplace_back(CEventManager::AddHandler<CFPChangedEvent>([this](CFPChangedEvent* e) {
        if (e->m_pDoc == this)
            EmptySheet();
    }));
    m_subscriptions.emplace_back(CEventManager::AddHandler<CTDChangedEvent>([this](CTDChangedEvent*) { EmptySheet(); }));
}

CTolmirDoc::~CTolmirDoc()
{
    {
        std::lock_guard guard(g_aliveMutex);
        g_alive.erase(this);
    }
    StopUpdateThread();
    m_massDist.reset();
    m_redo.clear();
    m_undo.clear();
    for (CEventHandlerToken& token : m_subscriptions)
        token.Reset();
    m_subscriptions.clear();
}

void CTolmirDoc::EmptySheet()
{
    m_sheet.RemoveAllChildren();
}

void CTolmirDoc::OnPlanChanged(CPChangeHint hint, int, int)
{
    if (hint == CP_SHEET_LAYOUT)
        EmptySheet();
}

C2DTemplateContainer* CTolmirDoc::GetTemplateDrawing()
{
    // A plan change notified on the rebuild thread empties the sheet under the lock.
    std::lock_guard guard(m_lock);
    if (!m_sheet.GetChildren().empty())
        return &m_sheet;
    CTimerScope timer(CString("GetTemplateDrawing"));
    if (!m_plan)
        return &m_sheet;
    // The cached drawings of every segment first: the fill below only reads them.
    const STemplateLayout& layout = m_sheet.GetLayout();
    constexpr std::array<bool, 5> kEverySegment{true, true, true, true, true};
    m_plan->BuildDrawingsParallel(layout.layoutType, kEverySegment, layout);
    // The sheet elements are shared by every page of this build and dropped after it.
    std::unique_ptr<CSchablone> frame, border, marks, staples;
    if (layout.showFrame)
        frame = BuildFrameTemplate(layout);
    if (layout.showPageBorder)
        border = BuildPageBorderTemplate(layout);
    if (layout.showCutAndBendMarks)
        marks = BuildCutAndBendTemplate(layout);
    if (layout.showStapleMarkers)
        staples = BuildStapleMarkerTemplate(layout);
    std::unique_ptr<CSchablone> title;
    SSheetSources sources;
    sources.frame = frame.get();
    sources.pageBorder = border.get();
    sources.cutAndBend = marks.get();
    sources.stapleMarkers = staples.get();
    sources.titleBlock = [&title, &layout](int page) {
        title = BuildTitleBlockTemplate(layout, page);
        return title.get();
    };
    {
        CDrawingExportProfiles& profiles = GetDrawingExportProfiles();
        const S2DexportSettings& profile = profiles.Profiles()[profiles.GetCurrentIndex()];
        sources.showProductContour = profile.show_product_contour != 0;
        sources.showPreviousContour = profile.show_previous_contour != 0;
    }
    FillTemplateContainer(m_sheet, *m_plan, sources);
    return &m_sheet;
}

void CTolmirDoc::Touch()
{
    TouchChangeStamp(m_stamp);
}

SUpdateThreadContext CTolmirDoc::MakeUpdateContext()
{
    SUpdateThreadContext context;
    context.changeStamp = [this] { return GetChangeStamp(); };
    context.massDist = &RefreshPlanMassDist;
    context.redraw = [this] {
        // Called on the rebuild thread under the lock: the redraw itself waits for the UI
        // thread, which meets a document that may have closed meanwhile.
        RunOnMainThread([doc = this] {
            if (IsAlive(doc))
                if (IDocumentShell* shell = GetDocumentShell())
                    shell->UpdateAllViews(*doc, kDocViewHint);
        });
    };
    return context;
}

void CTolmirDoc::StartUpdateThread()
{
    if (m_updater)
        return;
    m_updater = std::make_unique<CPlanUpdater>(*this, MakeUpdateContext());
}

void CTolmirDoc::StopUpdateThread()
{
    {
        std::unique_lock guard(m_lock);
        m_plan.reset();
    }
    if (m_updater) {
        std::unique_ptr<CPlanUpdater> updater = std::move(m_updater);
        updater->Wake();
        updater->Close();
    }
}

bool CTolmirDoc::FinishPendingRebuild()
{
    std::lock_guard guard(m_lock);
    if (!m_plan)
        return false;
    return RunPendingPass(*this, *m_plan, MakeUpdateContext());
}

void CTolmirDoc::InstallPlan(std::unique_ptr<CKaliberplan> plan)
{
    m_plan = std::move(plan);
    if (m_plan)
        m_plan->SetOwner(this);
    if (m_massDist)
        m_massDist->SetElongation(m_plan ? m_plan->ConnectMassDist() : std::function<double(int)>{});
}

bool CTolmirDoc::OnNewDocument()
{
    if (!CCADDocEx::OnNewDocument()) // posts kind 2
        return false;
    StopUpdateThread();
    std::lock_guard guard(m_lock);
    auto plan = std::make_unique<CKaliberplan>();
    plan->InitNew();
    m_massDist = std::make_unique<CMassenverteilung>();
    InstallPlan(std::move(plan));
    EmptySheet();
    m_undo.clear();
    m_redo.clear();
    WriteOutputId(OUTPUT_PROJECT, docstr::kNewProject);
    StartUpdateThread();
    return true;
}

bool CTolmirDoc::OnOpenDocument(const std::filesystem::path& path)
{
    if (!CCADDocEx::OnOpenDocument(path)) // reads through Serialize, posts kind 2
        return false;
    const CString name = GetFileName(CString(path.string()));
    SetTitle(name);
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kProjectLoaded, {name}));
    StartUpdateThread();
    return true;
}

bool CTolmirDoc::OnSaveDocument(const std::filesystem::path& path)
{
    return SaveProjectTo(path, ESaveTarget::projectFile);
}

bool CTolmirDoc::SaveProjectTo(const std::filesystem::path& path, ESaveTarget target, CString* copyError)
{
    std::lock_guard guard(m_lock);
    if (target == ESaveTarget::recoveryCopy) {
        const CString error = SerializeOnly(path, true);
        if (copyError)
            *copyError = error;
        return error.IsEmpty();
    }
    if (!CCADDocEx::OnSaveDocument(path))
        return false;
    if (!m_undo.empty())
        m_undo.back()->SetSavedMarker(CString(path.string()));
    CEventManager::PostEvent(std::make_unique<CDocDetailChangedEvent>(this, CDocDetailChangedEvent::DETAIL_SAVED));
    return true;
}

bool CTolmirDoc::OpenRecoveryCopy(const std::filesystem::path& copy, const std::filesystem::path& original,
                                  const CString& title)
{
    if (!CCADDocEx::OnOpenDocument(copy)) // reads through Serialize, posts kind 2
        return false;
    SetPathName(original);
    if (original.empty())
        SetTitle(title.IsEmpty() ? CString(copy.filename().string()) : title);
    SetModifiedFlag(true);
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kProjectRecovered, {GetTitle()}));
    StartUpdateThread();
    return true;
}

void CTolmirDoc::OnCloseDocument()
{
    CDocClosedEvent closed(this);
    CEventManager::SendEvent(closed);
    // Deletes the plan under the lock and waits for the rebuild thread, which ends for want of
    // a plan: the thread calls the document's virtual functions, so it must be gone before the
    // document's destruction begins.
    StopUpdateThread();
    CCADDocEx::OnCloseDocument(); // sends kind 3
    // What the project's passes kept for reuse (its meshes, the heaps of its threads) goes back.
    platform::ReleaseFreeMemory();
}

void CTolmirDoc::ShowInView(const SViewDescriptor& desc)
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return;
    if (shell->GetActiveViewDocument() != this)
        shell->ActivateFirstView(*this);
    if (shell->GetActiveViewDocument() == this)
        shell->SetActiveViewMode(desc);
}
