#pragma once
// The information page of a project: a report of the roll pass plan (project data, tool
// dimensions, technology parameters, raw material, rolling figures, first contacts and one table
// per cross-section position over all passes), built as widgets into a container that the
// information view makes for each painting and then draws.
//
// Headings are labels, figures tables of labels, stacked by a vertical flow layout. The widgets
// are gathered in blocks that each stay together on a printed page; when printing only the
// blocks of the page being printed are put on the container.

#include "platform/CString.h"

#include <optional>

class C2DContainer;
class CCPOwner;
namespace gfx2d {
class CGraphics;
}

// What the view tells the report about its output.
struct SInfoOutput {
    gfx2d::CGraphics* graphics = nullptr;
    int deviceWidth = 0, deviceHeight = 0; // pixels
    double widthMm = 0.0, heightMm = 0.0;
    int topMargin = 0, bottomMargin = 0;   // pixels of the printed page
    std::optional<int> printPage;          // the page being printed, from 1; none on the screen
    // The screen's vertical resolution / 96, taken at program start (1 until then).
    double screenScale = 1.0;
};

// How the printed report falls onto pages: the pages its blocks fill and the height the last
// one uses (device pixels). On the screen one page holding everything.
struct SInfoPages {
    int count = 1;
    double lastUsed = 0.0;
};

// Builds the report of the owner's plan into the container (its children are added to, its
// layout manager replaced), under the owner's lock for the whole build. A plan without products
// or positions shows the blocks it has figures for. `title` is the document's title.
SInfoPages GenTolmirInfo(CCPOwner* owner, const CString& title, C2DContainer& container, gfx2d::CGraphics& g,
                   const SInfoOutput& info);
