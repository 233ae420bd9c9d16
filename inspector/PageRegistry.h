#pragma once
// Pages that can be made from their runtime class record register here, so that the project
// explorer makes them by class (or class name) without knowing their headers. A page class
// registers with IMPLEMENT_PAGE_DYNCREATE in its source file; executables link every layer
// whole, so the registrations run at start-up.

#include "inspector/SelectedObject.h"

#include <memory>
#include <string_view>

void RegisterPageClass(const CRuntimeClass* cls);
// The registered page class of that name, or null.
const CRuntimeClass* FindPageClass(std::string_view className);
// A new page of the class (registered or not), or null when the class cannot make pages.
std::unique_ptr<CSelectedObject> CreatePage(const CRuntimeClass* cls);
std::unique_ptr<CSelectedObject> CreatePage(std::string_view className);

#define IMPLEMENT_PAGE_DYNCREATE(class_name, base_name)                                                     \
    IMPLEMENT_DYNCREATE(class_name, base_name)                                                              \
    namespace {                                                                                             \
    const bool page_registered_##class_name = (RegisterPageClass(RUNTIME_CLASS(class_name)), true);         \
    }
