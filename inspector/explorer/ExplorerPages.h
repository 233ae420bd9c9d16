#pragma once
// The properties pages that explorer entries open, by kind name ("CSelectedRawMaterial", ...).
// A kind is registered here (pages with a key, stand-ins in tests), or else it is the name of a
// page class with a class record and a create function (IMPLEMENT_DYNCREATE), made through it.
// An entry whose kind is neither makes no page and is never shown.
//
// A kind knows how to make its page for a document and an optional key (a pass, a position, a
// curve id, a profile index, a colour setup's id) and whether a page on the properties pane is
// one of its own for that document and key. UI thread only.

#include "inspector/SelectedObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

class CTolmirDoc;

struct SExplorerPageKind {
    // The new page, or null when there is nothing to show (an index past the end).
    std::function<std::unique_ptr<CSelectedObject>(CTolmirDoc* document, std::optional<std::int64_t> key)> make;
    // The page is this kind's for that document and key.
    std::function<bool(const CSelectedObject& page, CTolmirDoc* document, std::optional<std::int64_t> key)> shows;
};

// Replaces an earlier registration of the kind; an empty `make` removes it.
void RegisterExplorerPage(const std::string& kind, SExplorerPageKind page);
// Null when the kind is not registered.
const SExplorerPageKind* FindExplorerPage(const char* kind);

// A page class without a key: made with its default constructor, shown when the page on the pane
// is of exactly that class and has the document as its domain object.
template <class Page>
void RegisterExplorerPageClass(const std::string& kind)
{
    SExplorerPageKind page;
    page.make = [](CTolmirDoc*, std::optional<std::int64_t>) -> std::unique_ptr<CSelectedObject> {
        return std::make_unique<Page>();
    };
    page.shows = [](const CSelectedObject& shown, CTolmirDoc* document, std::optional<std::int64_t>) {
        return typeid(shown) == typeid(Page) && shown.m_pObject == static_cast<void*>(document);
    };
    RegisterExplorerPage(kind, std::move(page));
}
