#pragma once
// Makers of property pages by kind. Code that has to show a page it does not know (a view
// finishing a spine line, a click on a pass) asks here; the page's own code fills the slot.
// An empty slot makes no page.

#include "inspector/SelectedObject.h"

#include <cstdint>
#include <functional>
#include <memory>

class CTolmirDoc;

// `index`: the item of the page's kind (a curve's index for a curve page), -1 when the kind
// has none.
using PageMaker = std::function<std::unique_ptr<CSelectedObject>(CTolmirDoc& doc, std::int64_t index)>;

// Replaces the slot's maker; an empty maker empties the slot (tests restore what they change).
void SetPageMaker(EPageKind kind, PageMaker maker);
// A new page of the kind for the document, or null when the slot is empty.
std::unique_ptr<CSelectedObject> MakePage(EPageKind kind, CTolmirDoc& doc, std::int64_t index = -1);
