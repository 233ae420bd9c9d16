#pragma once
// The properties pane on screen: the current page's toolbar over a property grid that mirrors
// the rows of the pane's model (inspector/PropertyGrid). The model decides; this window shows
// it, hands user edits, clicks and mouse moves to the rows, and keeps nothing of its own.

#include "app/wx/WxText.h"
#include "inspector/PropertiesPane.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/propgrid/manager.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class wxToolBar;

// The popup editor of a vertex row, under the row; closes when it loses the focus.
class CVertexPopup : public wxPopupTransientWindow {
public:
    CVertexPopup(wxWindow* parent, CVertexProperty& row, std::function<void()> onGone)
        : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), m_model(row), m_onGone(std::move(onGone))
    {
        auto* sizer = new wxFlexGridSizer(2, 4, 4);
        const char* labels[3] = {"X:", "Y:", "Z:"};
        for (int i = 0; i < 3; ++i) {
            sizer->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
            m_edits[i] = new wxTextCtrl(this, wxID_ANY, ToWx(m_model.Text(i)));
            sizer->Add(m_edits[i], 1, wxEXPAND | wxRIGHT, 4);
            m_edits[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
                if (!m_filling)
                    m_model.SetText(i, FromWx(m_edits[i]->GetValue()));
            });
        }
        auto* reset = new wxButton(this, wxID_ANY, "Reset");
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_model.Reset();
            m_filling = true;
            for (int i = 0; i < 3; ++i)
                m_edits[i]->ChangeValue(ToWx(m_model.Text(i)));
            m_filling = false;
        });
        sizer->AddSpacer(0);
        sizer->Add(reset, 0, wxALL, 4);
        SetSizerAndFit(sizer);
    }
    ~CVertexPopup() override
    {
        if (m_onGone)
            m_onGone();
    }
    wxTextCtrl* Edit(int i) const { return m_edits[i]; }
    CVertexPopupModel& Model() { return m_model; }
    // The window closes itself; the pane forgets it first.
    void Forget() { m_onGone = nullptr; }

protected:
    void OnDismiss() override
    {
        if (m_onGone)
            m_onGone();
        m_onGone = nullptr;
        CallAfter([this] { Destroy(); });
    }

private:
    CVertexPopupModel m_model;
    std::function<void()> m_onGone;
    wxTextCtrl* m_edits[3] = {};
    bool m_filling = false;
};

// The grid: a property-grid manager with a description box and no header.
class CPropertiesPropGrid : public wxPropertyGridManager {
public:
    explicit CPropertiesPropGrid(wxWindow* parent);

protected:
    wxPropertyGrid* CreatePropertyGrid() const override;
};

class CPropertiesWnd : public wxPanel, public CPropertiesPane, private IPropertyGridListener {
public:
    CPropertiesWnd(wxWindow* parent, CCadUI& cadUI);
    ~CPropertiesWnd() override;

    void SetCaption(const CString& caption) override;
    void AdjustLayout() override;
    void RedrawGrid() override;
    void ShowRefusal(const CString& text) override;

    // Told the caption, so that the docking frame can show it.
    void SetCaptionHandler(std::function<void(const wxString&)> handler) { m_onCaption = std::move(handler); }

    CPropertiesPropGrid* GetGridCtrl() const { return m_pg; }
    wxToolBar* GetToolBar() const { return m_toolbar; }
    // The grid property that shows the row, or null.
    wxPGProperty* FindMirror(const CPropertyItem* row) const;
    // The value column of the row in the grid's unscrolled coordinates.
    wxRect ValueRect(wxPGProperty* property) const;
    CVertexPopup* GetVertexPopup() const { return m_popup; }

private:
    struct SMirror {
        wxPGProperty* property;
        std::uint64_t serial;
        // The one empty sub-row a collapsed row shows while its sub-rows wait to be made (the
        // grid expands only rows that have sub-rows); gone once they are made.
        wxPGProperty* waiting = nullptr;
    };

    // IPropertyGridListener.
    void OnRowAdded(CPropertyItem& row) override;
    void OnRowRemoving(CPropertyItem& row) override;
    void OnRowChanged(CPropertyItem& row) override;
    void OnRedraw(bool on) override;
    void CommitPendingEdit(bool update) override;

    void AddMirror(CPropertyItem& row, wxPGProperty* parent);
    void SyncProperty(CPropertyItem& row, wxPGProperty* property);
    // The row's sub-rows wait: the property is collapsed over one empty stand-in sub-row.
    void ShowWaiting(CPropertyItem& row, wxPGProperty* property);
    // The user expanded a property: a row whose sub-rows wait makes them now.
    void OnGridExpanded(wxPropertyGridEvent& event);
    // The row still lives under the serial it had.
    CPropertyItem* Alive(CPropertyItem* row, std::uint64_t serial) const;

    void OnGridChanged(wxPropertyGridEvent& event);
    void OnGridSelected(wxPropertyGridEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseButton(wxMouseEvent& event);
    void HandleClick(CPropertyItem* row, std::uint64_t serial, wxPoint point, bool down);
    void OnSpinTimer(wxTimerEvent& event);
    void OpenVertexPopup(CVertexProperty& row, wxPGProperty* property);
    void ClosePopup();
    // Toolbar (when shown) at the top, the grid below.
    void PlaceChildren();
    void FitLabelColumn();

    CPropertiesPropGrid* m_pg = nullptr;
    wxToolBar* m_toolbar = nullptr;
    std::unordered_map<const CPropertyItem*, SMirror> m_mirrors;
    std::uint64_t m_nextSerial = 1;
    std::function<void(const wxString&)> m_onCaption;
    // The row whose spin button is held, and its serial.
    wxTimer m_spinTimer;
    CNumberWithUnitProp* m_spinRow = nullptr;
    std::uint64_t m_spinSerial = 0;
    CVertexPopup* m_popup = nullptr;
    bool m_committing = false;
};
