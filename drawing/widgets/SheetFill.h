#pragma once
// Filling the drawing sheet from the plan's cached template drawings: page by page as the
// layout type asks, the sheet elements first on every page, then the product drawings and the
// position templates of the page's passes, each as a C2DTemplate copy at the layout record's
// scale for its kind.
//
// Filling again keeps the widgets whose template is still the one the plan caches (same
// serial, same scale), so after an edit only the drawings the plan built anew are copied,
// measured and given wireframes. A kept widget returns to its unscaled state
// (C2DTemplate::ReturnToUnscaled): the next layout gives what it would give with new copies,
// and when it shrinks the sheet as the last one did, the kept copies are not scaled again.
//
// The caller holds the document lock (the plan's caches are built and read here) and is on the
// user-interface thread; the plan's drawing builder is called for drawings not yet cached.

#include <cstdint>
#include <functional>

class C2DTemplateContainer;
class CKaliberplan;
class CSchablone;

// The sheet elements the caller built for this sheet; null where a switch is off.
struct SSheetSources {
    const CSchablone* frame = nullptr;
    const CSchablone* pageBorder = nullptr;
    const CSchablone* cutAndBend = nullptr;
    const CSchablone* stapleMarkers = nullptr;
    // The title block of a page (from 0); none without it.
    std::function<const CSchablone*(int page)> titleBlock;
    // The drawing-export profile's switches for the tool templates: the member with ident 0
    // (the product contour) and the one with ident 1 (the previous pass's contour).
    bool showProductContour = true;
    bool showPreviousContour = true;
};

struct SSheetFillCounts {
    int made = 0;       // widgets copied from a template
    int kept = 0;       // widgets kept from the previous fill
    int wireframes = 0; // wireframes made (GenTemplateWireframesMT)
};

// The displayed pass number of the plan's product `pass` (IsElementShown's pass index): -1
// outside the plan, 0 for the stock product; later passes count after the pre-passes.
int DisplayedPassNumber(const CKaliberplan& plan, int pass);

SSheetFillCounts FillTemplateContainer(C2DTemplateContainer& container, CKaliberplan& plan,
                                       const SSheetSources& sources);
