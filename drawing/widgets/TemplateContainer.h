#pragma once
// The drawing sheet as widgets: one C2DTemplate per template drawing on the sheet, held by the
// document's C2DTemplateContainer in groups, one group per page.
//
// C2DTemplate owns a copy of its template (scaled at construction) and draws it with y upward,
// the top-left corner of its extents (grown by the margins) at the widget's position. Its
// extents include the dimensions' display elements; they are empty until the first layout.
// Once a layout shrinks it, it also keeps the copy as made, so that the sheet filled again can
// lay it out from the start without a new copy (ReturnToUnscaled).
//
// C2DTemplateContainer keeps its own sheet layout record, lays its templates out page by page
// when it is drawn after a change (UpdateLayout, SheetLayout.cpp; shrinking every scalable
// template in steps of 0.1 when a page does not fit) and draws one page at a time. Pages are
// rebuilt from the non-empty groups at every layout; the container never draws a page list
// that could hold deleted widgets (RemoveAllChildren drops it) nor a page past the count.
//
// Where the classes live: TemplateContainer.cpp (widgets, groups, pages, ApplyLayout, the
// wireframe loop), SheetLayout.cpp (the layout engine and its strategies), SheetStrings.cpp
// (the texts the layout writes to the output pane).
//
// Everything here belongs to the user-interface thread except GenTemplateWireframesMT and the
// layout's loops that scale the templates, whose iterations each touch only the objects of
// their own template.

#include "drawing/sheet/TemplateLayout.h"
#include "drawing/widgets/Widget.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CCPOwner;
class CSchablone;

class C2DTemplate : public C2DWidget {
public:
    // Copies the template, then scales the copy (nothing within CSchablone::kScaleNoOp of 1).
    C2DTemplate(const CSchablone& source, double scale);
    ~C2DTemplate() override;

    // The extents' width and height; (0, 0) before the first layout.
    S2DSize GetSize() const override;
    // The origin shift (-xmin, -ymin, -0.0) of the last layout.
    CVertex GetCenter() const override
    {
        MeasureForReading();
        return m_originShift;
    }
    // The extents grown by the margins, in template coordinates (y up).
    SBox2D GetBounds() const override;
    void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    // The extents of the copy (geometry and dimension display elements). The copy changes only
    // through its owner, who calls ResetLayout after a change; Layout therefore takes them once
    // and keeps them, so that laying the sheet out again measures only the changed templates.
    void Layout(gfx2d::CGraphics&, const S2DDrawArea&) override { MeasureDeferredScale(); }
    // The owner changed the copy: its present state (waiting factors applied) is measured and
    // becomes the one the widget starts from; it can no longer return to its unscaled state.
    void ResetLayout() override;

    // Scales the copy as GetTemplate().Scale(factor, 0) and ResetLayout would, but not before
    // the template or its extents are next read: a layout try that stops early never pays for
    // rebuilding the dimensions of the templates it did not reach. Deferred factors are applied
    // in their order (CSchablone::ScaleInSteps), so the result is that of the single steps.
    void ScaleDeferred(double factor)
    {
        m_requested.push_back(factor);
        m_extentsCurrent = false;
    }
    // Brings the copy to the factors asked for since its unscaled state and takes its extents
    // (nothing when it has them): the factors waiting are applied; a copy that holds factors
    // that were not asked for again is copied anew from its unscaled state first.
    void ApplyDeferredScale() const;
    // Takes the extents at the factors asked for, as ApplyDeferredScale would, but without
    // scaling the copy when it had these factors before (a widget kept from an earlier layout
    // that went the same way): then the extents taken at the time are used again.
    void MeasureDeferredScale() const
    {
        if (!m_extentsCurrent)
            MeasureDeferredScaleNow();
    }
    // Builds the wireframes the copy lacks (geometry and the dimensions' display elements), as
    // drawing it would; returns how many. The copy is taken as it stands: factors still waiting
    // are not applied (ApplyDeferredScale does that). Touches only this widget's objects.
    int BuildWireframes();

    // Returns the widget to what a new copy of its template at the same scale would be before
    // its first layout: the layout's factors, position, margins, sheetOffset and layout flag are
    // dropped. The copy keeps its present scaling (and wireframes) until it is read or drawn;
    // when the next layout asks for the same factors, nothing is scaled or measured again. False
    // (nothing changed) after ResetLayout: the owner's changes cannot be undone.
    bool ReturnToUnscaled();

    CSchablone& GetTemplate() const
    {
        ApplyDeferredScale();
        return *m_template;
    }
    // The template's kind: scaling never changes it, so reading it applies no waiting factor.
    int GetKind() const;
    // Sets the template's sheetOffset; no waiting factor is applied (scaling leaves it alone).
    void SetSheetOffset(const CVertex& offset);
    // The serial of the template it was copied from (CSchablone::GetSerial).
    std::uint64_t GetSourceSerial() const { return m_sourceSerial; }
    // The factor the copy was scaled by when made.
    double GetInitialScale() const { return m_initialScale; }
    const SBox2D& GetExtents() const
    {
        MeasureForReading();
        return m_extents;
    }
    // How often the extents were taken: the sheet's incremental rebuild is measured by it.
    int GetExtentRuns() const { return m_extentRuns; }
    // Whether GetBounds or GetSize was called since the last call; clears the mark. The sheet
    // layout learns by it which templates a try measured.
    bool TakeMeasured() { return std::exchange(m_measured, false); }

private:
    void UpdateExtents() const;
    void UseExtents(const SBox2D& extents) const;
    void MeasureDeferredScaleNow() const;
    // What the readers of the extents measure: nothing before the first layout unless factors
    // are waiting.
    void MeasureForReading() const
    {
        if (!m_extentsCurrent && (m_extentsTaken || !m_requested.empty()))
            MeasureDeferredScaleNow();
    }
    // Brings the copy to m_requested (the extents are not taken).
    void Rescale() const;
    // The extents taken with the first k of m_applied applied, or null when not taken.
    const SBox2D* KnownExtents(std::size_t k) const;

    // The copy and the scaling state change when a const reader finds factors waiting.
    mutable std::unique_ptr<CSchablone> m_template;
    // The copy as made, before the first layout factor; made when the first factor is applied
    // (null before, and after ResetLayout).
    mutable std::unique_ptr<CSchablone> m_unscaled;
    std::uint64_t m_sourceSerial;
    double m_initialScale;
    // The layout's factors since the unscaled state: those asked for, those the copy has, and
    // the extents taken after the first k of m_applied (index k; empty where not taken).
    mutable std::vector<double> m_requested;
    mutable std::vector<double> m_applied;
    mutable std::vector<SBox2D> m_extentsAfter;
    mutable SBox2D m_extents;
    mutable CVertex m_originShift{0.0, 0.0, 0.0};
    mutable int m_extentRuns = 0;
    mutable bool m_extentsCurrent = false; // m_extents belong to m_requested
    mutable bool m_extentsTaken = false;   // since made or returned to the unscaled state
    mutable bool m_measured = false;
    bool m_changedByOwner = false;
};

class C2DTemplateContainer : public C2DContainer {
public:
    struct SEntry {
        C2DWidget* widget = nullptr; // not owned: one of the children
        int kind = 0;
    };

    explicit C2DTemplateContainer(CCPOwner* owner = nullptr);
    ~C2DTemplateContainer() override;

    // The widgets of the current page; nothing without pages or past the last page.
    void Draw(gfx2d::CGraphics& g, const S2DDrawArea& area) override;
    void Arrange(gfx2d::CGraphics& g, const S2DDrawArea& area) override { UpdateLayout(g, area); }
    // Also records the child in the current group (opening one when none is open).
    C2DWidget* AddChild(std::unique_ptr<C2DWidget> widget, int kind = 0) override;
    // Also drops the groups and the pages: no list keeps pointing at a deleted widget.
    void RemoveAllChildren() override;
    // Empties the container as RemoveAllChildren does but hands the children to the caller.
    std::vector<std::unique_ptr<C2DWidget>> TakeChildren();

    // Opens a new empty group (a page to be) that AddChild appends to.
    void BeginGroup();
    // Takes the new layout record. True when it equals the current one (nothing done); else
    // the plan is told hint 27 (when the arrow length, text heights or arc-centre switch
    // changed), then 28, under the owner's lock, and the sheet is laid out again when drawn.
    bool ApplyLayout(const STemplateLayout& layout);
    const STemplateLayout& GetLayout() const { return m_layout; }
    CCPOwner* GetOwner() const { return m_owner; }
    void SetOwner(CCPOwner* owner) { m_owner = owner; }

    // --- the layout engine (SheetLayout.cpp)
    // Lays every page out, shrinking the scalable templates until the pages fit (nine tries
    // at most); writes the scale to the project output channel.
    void UpdateLayout(gfx2d::CGraphics& g, const S2DDrawArea& area);
    // One try over all pages; true when every page fits.
    bool SolveLayout();
    void BuildPages();
    // The current page's widgets of that template kind, in page order; returns their number.
    int CollectByKind(int kind, std::vector<C2DWidget*>& list) const;
    void PlaceSheetElements();
    bool LayoutHeaderAndTemplates();  // layout types 0-2
    bool LayoutProductAndTemplates(); // types 3-6
    bool LayoutPassRows();            // types 7-8
    // Whether the current page as placed is usable: its templates lie inside the frame and
    // share no area with one another, the title block or the staple markers.
    bool IsPageClear() const;
    // The margin every scalable template gets on a sheet whose larger side is that long.
    static double MarginForSheet(double largerSide);
    // A kind the layout never scales and gives no margins: the sheet elements.
    static bool IsSheetElement(int kind);

    const std::vector<std::vector<SEntry>>& GetGroups() const { return m_groups; }
    const std::vector<std::vector<C2DWidget*>>& GetPages() const { return m_pages; }
    int GetPageCount() const { return m_pageCount; }
    unsigned GetCurrentPage() const { return m_currentPage; }
    void SetCurrentPage(unsigned page) { m_currentPage = page; }
    // The cumulative scale factor of the last UpdateLayout (1 before any).
    double GetScaleFactor() const { return m_scale; }

private:
    // The template kind of a widget: a template's own, else its flag in the children list.
    int KindOf(const C2DWidget* widget) const;
    // Every template's sheetOffset from its position and its present bounds.
    void UpdateSheetOffsets(const std::vector<C2DWidget*>& widgets) const;

    std::vector<std::vector<SEntry>> m_groups;
    std::vector<std::vector<C2DWidget*>> m_pages;
    CCPOwner* m_owner;
    int m_pageCount = 0;
    unsigned m_currentPage = 0;
    double m_scale = 1.0;
    STemplateLayout m_layout;
};

// Builds the wireframes of every template on the sheet (geometry and the dimensions' display
// elements) in one parallel loop, one child per iteration (dynamic schedule, chunk 1). Objects
// that have a wireframe keep it (every change of an object drops its wireframe); returns the
// number of wireframes made.
int GenTemplateWireframesMT(C2DTemplateContainer& container);
