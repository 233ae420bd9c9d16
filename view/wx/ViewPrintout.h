#pragma once
// The printout of a view: the toolkit's printing and print preview call it page by page, and it
// hands the printer's cairo context and metrics to ViewPrint.h. Page counts come from
// OnPreparePrinting (CountPrintPages); margins come from the print settings. A page is drawn in
// the printer's pixels: the preview's smaller bitmap is reached by scaling them down.
// Margins that leave no printable area print white pages, told once per printout.

#include "view/PrintLayout.h"

#include <wx/print.h>

#include <cstdint>
#include <functional>

class CGLTarget;
class IViewOutput;

class CViewPrintout final : public wxPrintout {
public:
    // `target` is where the shared context is made current for a 3D scene (the view's canvas).
    CViewPrintout(IViewOutput& output, CGLTarget* target, const wxString& title);

    void OnPreparePrinting() override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    std::int32_t GetPageCount() const { return m_pages; }
    // Where the message about missing printable area goes (a message box unless replaced).
    static void SetMessageHook(std::function<void(const wxString&)> hook);

private:
    SPageLayout CurrentLayout();

    IViewOutput& m_output;
    CGLTarget* m_target;
    std::int32_t m_pages = 1;
    bool m_told = false;
};
