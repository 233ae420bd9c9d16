#pragma once
// Makers of property pages by kind. Code that has to show a page it does not know (a view
// finishing a spine line, a click on a pass) asks here; the page's own code fills the slot.
// An empty slot makes no page.

#include "inspector/SelectedObject.h"

#include <functional>
#include <memory>

class CTolmirDoc;

using PageMaker = std::function<std::unique_ptr<CSelectedObject>(CTolmirDoc& doc)>;

// Replaces the slot's maker; an empty maker empties the slot (tests restore what they change).
void SetPageMaker(EPageKind kind, PageMaker maker);
// A new page of the kind for the document, or null when the slot is empty.
std::unique_ptr<CSelectedObject> MakePage(EPageKind kind, CTolmirDoc& doc);
