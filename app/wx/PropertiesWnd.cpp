/*
 * Shows a model's property rows in a wxPropertyGrid and carries the user's edits and clicks back
 * to them. The model reports rows added, changed or removed; a reported row gets a grid property
 * whose client data points at the row, while m_mirrors leads from the row to the property and a
 * serial number. Edits and clicks find their row through the client data, and a refused edit is
 * undone by copying the row's state to the property again. Work that may refill the grid is put
 * off until the grid's own event is over, and then address and serial are checked before the row
 * is used.
 */
#include "app/wx/PropertiesWnd.h"

#include "app/core/MainFrameLayout.h"
#include "app/wx/CommandBitmaps.h"
#include "app/wx/ScrollbarBeside.h"
#include "app/wx/TolmirApp.h"
#include "app/wx/WxText.h"
#include "foundation/StringHelpers.h"
#include "inspector/CadUI.h"
#include "inspector/PageToolbars.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/popupwin.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace {

// In pixels. It sizes both the toolbar's bitmap cells and the bitmaps put into them, so the two
// agree.
constexpr int kPageToolbarIconSize = 16;

CPropertyItem* RowOf(const wxPGProperty* property)
{
    return property ? static_cast<CPropertyItem*>(property->GetClientData()) : nullptr;
}

// Right and bottom lie one past the last pixel: x 10 with width 5 gives left 10 and right 15.
SGridRect ToModel(const wxRect& r)
{
    return SGridRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

wxRect ToWxRect(const SGridRect& r)
{
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
// Bits above the 24th are ignored.
wxColour ToWxColour(std::uint32_t bgr)
{
    return wxColour(bgr & 0xFFu, (bgr >> 8) & 0xFFu, (bgr >> 16) & 0xFFu);
}

// Packs the bytes in the order ToWxColour reads them, so a colour survives the round trip. Alpha
// is dropped and the top byte stays zero.
std::uint32_t FromWxColour(const wxColour& c)
{
    return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
           (static_cast<std::uint32_t>(c.Blue()) << 16);
}

// Only paints a picture of a button; no control is made, and clicks are matched to it later in
// HandleClick. The dc keeps the button's text colour afterwards, so a caller that goes on to draw
// text must set its own again.
void DrawButton(wxWindow* win, wxDC& dc, const wxRect& rect, const wxString& text, bool enabled)
{
    wxRendererNative::Get().DrawPushButton(win, dc, rect, enabled ? 0 : static_cast<int>(wxCONTROL_DISABLED));
    dc.SetTextForeground(wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
    wxRect inner = rect;
    // Two pixels come off the left and right: a button 40 wide leaves 36 for its text, and longer
    // text is cut with an ellipsis.
    inner.Deflate(2, 0);
    dc.DrawLabel(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, inner.width), inner, wxALIGN_CENTER);
}

// Draws the value column of the rows that draw their own controls; the rest as the grid does.
class CRowRenderer : public wxPGDefaultRenderer {
public:
    bool Render(wxDC& dc, const wxRect& rect, const wxPropertyGrid* pg, wxPGProperty* property, int column, int item,
                int flags) const override
    {
        CPropertyItem* row = RowOf(property);
        // Column 1 holds the values. Labels, and properties that have no row behind them, are left
        // to the grid's own drawing.
        if (column != 1 || !row)
            return wxPGDefaultRenderer::Render(dc, rect, pg, property, column, item, flags);
        // The native renderer wants a non-const window, while the grid hands itself over as const
        // here.
        auto* win = const_cast<wxPropertyGrid*>(pg);
        const bool enabled = row->IsEnabled();
        const wxColour text = wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_WINDOWTEXT : wxSYS_COLOUR_GRAYTEXT);
        const int h = rect.height;
        // A square as high as the row, less one pixel all round, at the left of the cell. For a
        // row 20 high at x 100 it covers x 101 to 118, and the caption starts at 122.
        const wxRect box(rect.x + 1, rect.y + 1, h - 2, h - 2);
        // In a cell narrower than the box the caption gets width 0, not a negative one.
        const wxRect afterBox(rect.x + h + 2, rect.y, std::max(0, rect.width - h - 2), h);
        dc.SetTextForeground(text);
        switch (row->GetKind()) {
        case EPropertyKind::Checkbox: {
            auto* check = static_cast<CCheckboxProperty*>(row);
            // State 1 draws a tick and 2 the undetermined mark; other values leave the box empty.
            int state = check->GetState() == 1   ? static_cast<int>(wxCONTROL_CHECKED)
                        : check->GetState() == 2 ? static_cast<int>(wxCONTROL_UNDETERMINED)
                                                 : 0;
            if (check->IsHover())
                state |= wxCONTROL_CURRENT;
            if (!enabled)
                state |= wxCONTROL_DISABLED;
            wxRendererNative::Get().DrawCheckBox(win, dc, box, state);
            dc.DrawLabel(wxControl::Ellipsize(ToWx(check->m_label), dc, wxELLIPSIZE_END, afterBox.width), afterBox,
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            return true;
        }
        case EPropertyKind::RadioButton: {
            auto* radio = static_cast<CRadioButtonProperty*>(row);
            int state = radio->IsSet() ? static_cast<int>(wxCONTROL_CHECKED) : 0;
            if (radio->IsHover())
                state |= wxCONTROL_CURRENT;
            if (!enabled)
                state |= wxCONTROL_DISABLED;
            wxRendererNative::Get().DrawRadioBitmap(win, dc, box, state);
            dc.DrawLabel(wxControl::Ellipsize(ToWx(radio->m_label), dc, wxELLIPSIZE_END, afterBox.width), afterBox,
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            return true;
        }
        case EPropertyKind::NumberWithUnit: {
            auto* number = static_cast<CNumberWithUnitProp*>(row);
            wxRect textRect = rect;
            // The numbers differ from those of the check box rows: 0 means the row has no box at
            // all, 1 a ticked box, and 2 an empty box whose value is drawn grey here and made
            // read-only in SyncProperty.
            if (number->m_checkState != 0) {
                wxRendererNative::Get().DrawCheckBox(win, dc, box,
                                                     number->m_checkState == 1 ? static_cast<int>(wxCONTROL_CHECKED) : 0);
                textRect = afterBox;
            }
            if (number->m_checkState == 2)
                dc.SetTextForeground(wxColour(128, 128, 128));
            if (number->ShowsSpin()) {
                const wxRect spin = ToWxRect(CNumberWithUnitProp::SpinButtonsIn(ToModel(rect)));
                // The text ends where the spin buttons begin. The width is counted from textRect's
                // own left edge, which has already moved right if there is a box.
                textRect.width = std::max(0, spin.x - textRect.x);
                DrawButton(win, dc, wxRect(spin.x, spin.y, spin.width / 2, spin.height), "-", true);
                DrawButton(win, dc, wxRect(spin.x + spin.width / 2, spin.y, spin.width / 2, spin.height), "+", true);
                // DrawButton has changed the text colour, so the grey or normal one is chosen
                // again before the value is drawn.
                dc.SetTextForeground(number->m_checkState == 2 ? wxColour(128, 128, 128) : text);
            }
            dc.DrawLabel(ToWx(number->FormatValue()), textRect.Deflate(2, 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            return true;
        }
        case EPropertyKind::DoublePairButton: {
            auto* pair = static_cast<CDoublePairButtonProp*>(row);
            const int n = std::max(1, pair->GetSubItemsCount());
            for (int i = 0; i < pair->GetSubItemsCount(); ++i) {
                // Each start is worked out from the full width, so rounding does not add up: a
                // cell 100 wide with three parts starts them at 0, 33 and 66, each 33 wide.
                wxRect part(rect.x + rect.width * i / n, rect.y, rect.width / n, h);
                part.Deflate(3, 0);
                // A sub-row that holds something other than a double is shown as 0.0.
                const auto* v = std::get_if<double>(&pair->GetSubItem(i)->GetValue());
                dc.DrawLabel(wxString::Format("%.*f", 1, v ? *v : 0.0), part, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
            }
            // The buttons cover the numbers, so they are painted last and only while the pointer
            // is on the row. HandleClick asks for the same hover before it passes a click on.
            if (pair->IsHover() && pair->m_buttonsEnabled) {
                const SGridRect buttons = CDoublePairButtonProp::ButtonRect(ToModel(rect));
                const int w = CDoublePairButtonProp::ButtonWidth(h);
                for (int i = 0; i < CDoublePairButtonProp::kButtonCount; ++i)
                    DrawButton(win, dc, wxRect(buttons.left + i * w, rect.y, w, h), wxString::Format("%d", i + 1), true);
            }
            return true;
        }
        case EPropertyKind::FullButton:
            DrawButton(win, dc, rect, ToWx(static_cast<CFullButtonProperty*>(row)->m_buttonText), enabled);
            return true;
        case EPropertyKind::SingleButton: {
            // HandleClick tests clicks against this same ButtonRect, so the picture and the area
            // that reacts agree.
            const wxRect button = ToWxRect(CSingleButtonProperty::ButtonRect(ToModel(rect)));
            wxRect value = rect;
            value.width = button.x - rect.x;
            dc.DrawLabel(ToWx(row->FormatValue()), value.Deflate(2, 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            DrawButton(win, dc, button, ToWx(static_cast<CSingleButtonProperty*>(row)->m_buttonText), enabled);
            return true;
        }
        case EPropertyKind::MultiButton: {
            auto* multi = static_cast<CMultiButtonProperty*>(row);
            for (int i = 0; i < multi->GetButtonCount(); ++i)
                DrawButton(win, dc, ToWxRect(multi->ButtonRect(ToModel(rect), i)),
                           ToWx(multi->GetButtonTexts()[static_cast<std::size_t>(i)]), enabled);
            return true;
        }
        case EPropertyKind::Vertex: {
            const SPropertyVertex v = static_cast<CVertexProperty*>(row)->GetVertex();
            const double c[3] = {v.x, v.y, v.z};
            const wxColour backs[3] = {wxColour(150, 150, 255), wxColour(255, 150, 150), wxColour(150, 255, 150)};
            for (int i = 0; i < 3; ++i) {
                // CellRect is given 1 to 3 for x, y and z, one more than the array index.
                const wxRect cell = ToWxRect(CVertexProperty::CellRect(ToModel(rect), i + 1));
                dc.SetBrush(wxBrush(backs[i]));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(cell);
                dc.DrawLabel(wxString::Format("%g", c[i]), wxRect(cell).Deflate(2, 0),
                             wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
            }
            return true;
        }
        // Value, Header, RadioGroup and nested Group rows come here and are drawn as plain text.
        default:
            return wxPGDefaultRenderer::Render(dc, rect, pg, property, column, item, flags);
        }
    }
};

// The renderer keeps no state of its own and looks the row up at each Render call, so one object
// can serve all the text rows.
wxPGCellRenderer* SharedRenderer()
{
    // The grid takes a reference per use; this one lives for the program.
    static CRowRenderer* renderer = [] {
        auto* r = new CRowRenderer;
        r->IncRef();
        return r;
    }();
    return renderer;
}

// The text rows: what they show and what their editor starts with come from the model row.
class CPGTextRow : public wxStringProperty {
public:
    CPGTextRow(const wxString& label, const wxString& name) : wxStringProperty(label, name) {}
    // While a row is attached the stored variant is ignored: an editor gets the row's edit text,
    // the display its formatted text, and the two may differ. Once the client data is cleared the
    // stored string is used, so a property that outlives its row can still be drawn.
    wxString ValueToString(wxVariant& value, int argFlags) const override
    {
        if (const CPropertyItem* row = RowOf(this))
            return ToWx((argFlags & wxPG_EDITABLE_VALUE) ? row->GetEditText() : row->FormatValue());
        return wxStringProperty::ValueToString(value, argFlags);
    }
    // Only the value column gets the special drawing; the label column keeps the grid's renderer.
    wxPGCellRenderer* GetCellRenderer(int column) const override
    {
        return column == 1 ? SharedRenderer() : wxStringProperty::GetCellRenderer(column);
    }
};

// One class per row kind, so that the grid's properties say what they show.
class CPGValueRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
// Used for a Group row placed under another row; one without a parent property becomes a
// CPGGroupRow.
class CPGValueListRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGNumberRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGCheckboxRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
// The editor of the rows that are drawn and clicked, never typed into (options, check boxes,
// buttons): no control at all, so selecting such a row never turns it into a text field.
class CPGDrawnOnlyEditor : public wxPGEditor {
public:
    // The grid registers editors by this name, so it must differ from the names of the other
    // editors.
    wxString GetName() const override { return "TolmirDrawnOnly"; }
    wxPGWindowList CreateControls(wxPropertyGrid*, wxPGProperty*, const wxPoint&, const wxSize&) const override
    {
        return wxPGWindowList(nullptr);
    }
    void UpdateControl(wxPGProperty*, wxWindow*) const override {}
    // With no control there are no editor events to take; clicks on these rows reach them through
    // HandleClick.
    bool OnEvent(wxPropertyGrid*, wxPGProperty*, wxWindow*, wxEvent&) const override { return false; }
};

// The first call registers the editor and later calls return the same pointer, which is what lets
// SyncProperty compare it with the editor a property already has.
const wxPGEditor* DrawnOnlyEditor()
{
    // Registered once; the property grid owns it.
    static const wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new CPGDrawnOnlyEditor);
    return editor;
}

class CPGRadioRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGRadioGroupRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGPairRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGHeaderRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGFullButtonRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGSingleButtonRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGMultiButtonRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
class CPGVertexRow : public CPGTextRow {
    using CPGTextRow::CPGTextRow;
};
// A grid category shows no value of its own, so SyncProperty sets no text on a top-level group.
class CPGGroupRow : public wxPropertyCategory {
public:
    CPGGroupRow(const wxString& label, const wxString& name) : wxPropertyCategory(label, name) {}
};
// Option rows: the choices hold the option indexes; the keys stay in the model.
class CPGComboRow : public wxEnumProperty {
public:
    CPGComboRow(const wxString& label, const wxString& name, wxPGChoices choices)
        : wxEnumProperty(label, name, choices)
    {
    }
};
class CPGIconListRow : public wxEnumProperty {
public:
    CPGIconListRow(const wxString& label, const wxString& name, wxPGChoices choices)
        : wxEnumProperty(label, name, choices)
    {
    }
};
class CPGColourRow : public wxColourProperty {
public:
    CPGColourRow(const wxString& label, const wxString& name, const wxColour& colour)
        : wxColourProperty(label, name, colour)
    {
    }
};
class CPGFontRow : public wxFontProperty {
public:
    CPGFontRow(const wxString& label, const wxString& name, const wxFont& font) : wxFontProperty(label, name, font) {}
};
class CPGFileRow : public wxFileProperty {
public:
    CPGFileRow(const wxString& label, const wxString& name, const wxString& path) : wxFileProperty(label, name, path) {}
};

// A slider over the value column (0-100); every position it passes reaches the row.
class CSliderEditor : public wxPGEditor {
public:
    wxString GetName() const override { return "TolmirSlider"; }
    wxPGWindowList CreateControls(wxPropertyGrid* pg, wxPGProperty* property, const wxPoint& pos,
                                  const wxSize& size) const override
    {
        // The left end of the cell is kept free of the slider. With rows 20 high the slider starts
        // 25 pixels in, and a cell 120 wide leaves it 95; it is never made narrower than 10.
        const int shift = pg->GetRowHeight() + 5;
        auto* slider = new wxSlider(pg->GetPanel(), wxID_ANY, property->GetValue().GetLong(), 0, 100,
                                    wxPoint(pos.x + shift, pos.y), wxSize(std::max(10, size.x - shift), size.y));
        slider->SetBackgroundColour(pg->GetCellBackgroundColour());
        // Every position the slider passes reaches the row, not only the one it stops at.
        slider->Bind(wxEVT_SLIDER, [property](wxCommandEvent& event) {
            // The row is looked up at each event instead of being captured, so once the client
            // data is cleared a late slider event reaches nobody. The dynamic_cast also lets a
            // null row pass without harm.
            if (auto* row = dynamic_cast<CSliderProp*>(RowOf(property)))
                row->OnSliderMoved(event.GetInt());
        });
        return wxPGWindowList(slider);
    }
    void UpdateControl(wxPGProperty* property, wxWindow* ctrl) const override
    {
        static_cast<wxSlider*>(ctrl)->SetValue(property->GetValue().GetLong());
    }
    bool OnEvent(wxPropertyGrid*, wxPGProperty*, wxWindow*, wxEvent&) const override
    {
        return false; // the slider told the row itself; the grid has nothing to commit
    }
    // The value is stored as a long, the type the wxIntProperty behind this editor works with.
    bool GetValueFromControl(wxVariant& variant, wxPGProperty*, wxWindow* ctrl) const override
    {
        variant = static_cast<long>(static_cast<wxSlider*>(ctrl)->GetValue());
        return true;
    }
};

// Registered on first use, and the same pointer is given out from then on.
wxPGEditor* SliderEditor()
{
    static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new CSliderEditor);
    return editor;
}

class CPGSliderRow : public wxIntProperty {
public:
    CPGSliderRow(const wxString& label, const wxString& name, long value) : wxIntProperty(label, name, value)
    {
        // A wxIntProperty would otherwise open a text field when it is selected.
        SetEditor(SliderEditor());
    }
};

// A size of zero or less becomes 9 points, so a font without a size can still be shown; 12 stays
// 12.
wxFont ToWxFont(const SPropertyFont& font)
{
    wxFontInfo info(font.pointSize > 0 ? font.pointSize : 9);
    info.FaceName(ToWx(font.face)).Bold(font.bold).Italic(font.italic);
    return wxFont(info);
}

} // namespace

namespace {

// The grid scrolls a selected row into view itself. The toolkit's own scrolling to a focused
// child would also move the grid's hidden editor windows, which GTK refuses with a critical
// message (while a profile page is edited, for one).
class CPropertiesGridCtrl : public wxPropertyGrid {
public:
    // Scrolling moves every child window of the grid along, and GTK refuses to place a hidden one
    // with a critical message. The editors the grid replaced (choosing a row that must first
    // scroll into view replaces one, so does a new page) stay its hidden children until it deletes
    // them in idle time: they wait beside the grid while it scrolls. The editor in use is never
    // moved out, so its place and its focus stay as they are.
    void ScrollWindow(int dx, int dy, const wxRect* rect) override
    {
        // The windows are collected before any is moved, because Reparent changes the child list
        // that the loop below walks.
        std::vector<wxWindow*> waiting;
        for (wxWindow* child : GetChildren())
            if (!child->IsShown() && !child->IsTopLevel() && child != GetEditorControl() &&
                child != GetEditorControlSecondary() && child != GetLabelEditor())
                waiting.push_back(child);
        // Without a parent there is nowhere to put the hidden windows, so the grid scrolls with
        // them in place. The same test guards both loops, so what was moved out is also moved
        // back.
        wxWindow* beside = GetParent();
        if (beside)
            for (wxWindow* child : waiting)
                child->Reparent(beside);
        wxPropertyGrid::ScrollWindow(dx, dy, rect);
        // They go back under the grid before this returns, as it still has to delete them.
        if (beside)
            for (wxWindow* child : waiting)
                child->Reparent(this);
    }

protected:
    bool ShouldScrollToChildOnFocus(wxWindow*) override { return false; }
};

} // namespace

// wxPropertyGridManager calls this while it is being created and takes the result as its grid.
wxPropertyGrid* CPropertiesPropGrid::CreatePropertyGrid() const
{
    return new CPropertiesGridCtrl();
}

CPropertiesPropGrid::CPropertiesPropGrid(wxWindow* parent)
{
    // Created in two steps, so that the manager makes its grid through CreatePropertyGrid above.
    Create(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxPG_SPLITTER_AUTO_CENTER);
    // The spin buttons end at the value column's right edge, where GTK would draw the bar.
    KeepScrollbarBesideContent(*GetGrid());
    AddPage();
    ShowHeader(false);
    // The description box comes after the first size: created with it, the manager's first
    // resize lays the box out before it knows its own width and asks the toolkit for a
    // negative one.
    SetSize(wxSize(200, 200));
    // The flag is added to those in force; setting it alone would drop the centred splitter asked
    // for in Create.
    SetWindowStyleFlag(GetWindowStyleFlag() | wxPG_DESCRIPTION);
    // A floor for the manual layout of the pane.
    SetMinSize(wxSize(40, 60));
}

CPropertiesWnd::CPropertiesWnd(wxWindow* parent, CCadUI& cadUI)
    // A start size until the docking frame gives the pane its own.
    : wxPanel(parent, ID_PROPERTIES_PANE, wxDefaultPosition, wxSize(200, 200)), CPropertiesPane(cadUI),
      m_spinTimer(this)
{
    // The grid is made before anything is bound or listened to, because PlaceChildren and the row
    // callbacks use m_pg without testing it.
    m_pg = new CPropertiesPropGrid(this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { PlaceChildren(); });
    // From here on the model reports its rows to this window, until the destructor takes the
    // listener away.
    GetGrid().SetListener(this);

    m_pg->Bind(wxEVT_PG_CHANGED, &CPropertiesWnd::OnGridChanged, this);
    m_pg->Bind(wxEVT_PG_SELECTED, &CPropertiesWnd::OnGridSelected, this);
    m_pg->Bind(wxEVT_PG_ITEM_EXPANDED, &CPropertiesWnd::OnGridExpanded, this);
    wxPropertyGrid* pg = m_pg->GetGrid();
    // Mouse events do not travel up to parent windows as the grid's own events do, so these are
    // bound on the inner grid and not on the manager around it.
    pg->Bind(wxEVT_MOTION, &CPropertiesWnd::OnMouseMove, this);
    pg->Bind(wxEVT_LEAVE_WINDOW, &CPropertiesWnd::OnMouseLeave, this);
    pg->Bind(wxEVT_LEFT_DOWN, &CPropertiesWnd::OnMouseButton, this);
    pg->Bind(wxEVT_LEFT_UP, &CPropertiesWnd::OnMouseButton, this);
    Bind(wxEVT_TIMER, &CPropertiesWnd::OnSpinTimer, this, m_spinTimer.GetId());
    SetLabel(ToWx(GetCaption()));
}

// Cuts the links in both directions while the members still exist. The grid is a child window and
// is destroyed later, by the base class, when m_mirrors is already gone; with the client data
// null, its properties then lead to no row.
CPropertiesWnd::~CPropertiesWnd()
{
    m_spinTimer.Stop();
    if (m_popup)
        m_popup->Forget(); // destroyed with the grid, its parent
    // The rows die with the model; the grid's properties must not point at them any more.
    GetGrid().SetListener(nullptr);
    for (auto& [row, mirror] : m_mirrors)
        mirror.property->SetClientData(nullptr);
    m_mirrors.clear();
}

// The callback is optional and hears of the caption after the pane's own label is set.
void CPropertiesWnd::SetCaption(const CString& caption)
{
    CPropertiesPane::SetCaption(caption);
    SetLabel(ToWx(caption));
    if (m_onCaption)
        m_onCaption(ToWx(caption));
}

// Rebuilds the toolbar from the page's toolbar id, even if the id is the same as before. Id 0
// means the page has none: the old toolbar is then only hidden, and destroyed by the next call
// that makes a new one.
void CPropertiesWnd::AdjustLayout()
{
    const std::uint32_t id = GetToolbarID();
    if (id == 0) {
        // A page without a toolbar does not keep the previous page's buttons over the grid.
        if (m_toolbar)
            m_toolbar->Hide();
        PlaceChildren();
        return;
    }
    if (m_toolbar)
        m_toolbar->Destroy();
    m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    // Icons at the size of the frame's toolbars, in buttons of the page toolbar's size.
    m_toolbar->SetToolBitmapSize(wxSize(kPageToolbarIconSize, kPageToolbarIconSize));
    for (std::int32_t command : PageToolbarButtons(id)) {
        // In the button list a 0 stands for a gap between groups.
        if (command == 0) {
            m_toolbar->AddSeparator();
            continue;
        }
        const wxString tip = ToWx(StripFirstLine(LoadResString(static_cast<std::uint32_t>(command))));
        m_toolbar->AddTool(command, tip, CommandBitmap(command, wxSize(kPageToolbarIconSize, kPageToolbarIconSize)), tip);
    }
    // Must follow the last AddTool and come before PlaceChildren, which asks the toolbar for its
    // best height.
    m_toolbar->Realize();
    // The toolbar's commands go to the page, not through the frame.
    m_toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { OnPageCommand(static_cast<std::uint32_t>(event.GetId())); });
    m_toolbar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        // A command starts out enabled and with no word on its check mark. The page changes what
        // it needs to, and if checked stays unset the button's mark is left as it is.
        SCommandState state{static_cast<std::uint32_t>(event.GetId()), true, std::nullopt};
        OnUpdatePageCommand(state);
        event.Enable(state.enabled);
        if (state.checked)
            event.Check(*state.checked);
        // A grey button says why it is off, below what it does.
        wxString tip = ToWx(StripFirstLine(LoadResString(state.id)));
        if (!state.enabled && state.reason != 0)
            tip += "\n" + ToWx(LoadResString(state.reason));
        // This handler runs again and again while the program is idle, so the tips are set only
        // when the text differs.
        if (m_toolbar && m_toolbar->FindById(event.GetId()) && m_toolbar->GetToolShortHelp(event.GetId()) != tip) {
            m_toolbar->SetToolShortHelp(event.GetId(), tip);
            m_toolbar->SetToolLongHelp(event.GetId(), tip);
        }
    });
    PlaceChildren();
}

// Tells the user in three ways: the description box under the selected row's label, the status
// line and the bell. With nothing selected the label is empty. The text stays in the box until
// another selection or RedrawGrid replaces it.
void CPropertiesWnd::ShowRefusal(const CString& text)
{
    CPropertiesPane::ShowRefusal(text);
    wxString label;
    if (const wxPGProperty* selected = m_pg->GetGrid()->GetSelection())
        label = selected->GetLabel();
    m_pg->SetDescription(label, ToWx(text));
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    wxLogStatus("%s", ToWx(text));
    wxBell();
}

// Places the toolbar across the top and the grid below it, without a sizer. In a pane of 300 by
// 400 with a toolbar 28 high, the grid gets 300 by 372 starting at y 28; in a pane of size 0 it
// keeps the 40 by 60 set in its constructor.
void CPropertiesWnd::PlaceChildren()
{
    const wxSize client = GetClientSize();
    int top = 0;
    if (m_toolbar && m_toolbar->IsShown()) {
        top = m_toolbar->GetBestSize().y;
        m_toolbar->SetSize(0, 0, client.x, top);
    }
    // Not below the grid's least size, even while the docking frame gives the pane none.
    const wxSize least = m_pg->GetMinSize();
    m_pg->SetSize(0, top, std::max(client.x, least.x), std::max(client.y - top, least.y));
    FitLabelColumn();
}

void CPropertiesWnd::RedrawGrid()
{
    // A new page: the description box belongs to its selected row, or is empty; it never keeps
    // the text of the page before.
    if (wxPGProperty* selected = m_pg->GetGrid()->GetSelection())
        m_pg->SetDescription(selected->GetLabel(), selected->GetHelpString());
    else
        m_pg->SetDescription(wxEmptyString, wxEmptyString);
    FitLabelColumn();
    m_pg->Refresh(true);
}

// Called after a change of size and after a new page, since both the width and the longest label
// decide where the splitter belongs.
void CPropertiesWnd::FitLabelColumn()
{
    // The labels are shown whole where the pane allows it: the splitter stands right of the
    // longest label, or in the middle when that is further right, and leaves the values a third.
    wxPropertyGrid* pg = m_pg->GetGrid();
    const int width = pg->GetClientSize().x;
    // Before the first real size, or on an empty page, there is nothing to measure, and the
    // splitter stays where it is.
    if (width <= 0 || pg->GetRoot()->GetChildCount() == 0)
        return;
    // The splitter is moved here only to measure: it stops right of the longest label, and its
    // position is read back as the width the labels need. The last line sets the final place.
    pg->SetSplitterLeft(true);
    const int labels = pg->GetSplitterPosition();
    // For a grid 300 wide the middle is 150 and the limit 200: labels needing 120 put the splitter
    // at 150, 180 at 180, and 260 at 200.
    const int position = std::min(std::max(labels, width / 2), std::max(width * 2 / 3, width / 2));
    pg->SetSplitterPosition(position);
}

// Null for a row that has no property in the grid, and also for a null row, which is never a key
// in the map. HandleClick relies on the second case.
wxPGProperty* CPropertiesWnd::FindMirror(const CPropertyItem* row) const
{
    auto it = m_mirrors.find(row);
    return it == m_mirrors.end() ? nullptr : it->second.property;
}

// The result is in the grid's unscrolled coordinates, the ones the mouse handlers convert their
// points to. A caller that needs a place on the screen converts it first, as OpenVertexPopup does.
wxRect CPropertiesWnd::ValueRect(wxPGProperty* property) const
{
    wxPropertyGrid* pg = m_pg->GetGrid();
    const int splitter = pg->GetSplitterPosition();
    return wxRect(splitter, property->GetY(), std::max(0, pg->GetClientSize().x - splitter), pg->GetRowHeight());
}

// Tells whether a row remembered across an event is still the same one. The address alone is not
// enough, as a new row may be allocated where a deleted one was: if the old one had serial 7 and
// the new one has 12, the result is null. The pointer serves only as a key and is not followed.
CPropertyItem* CPropertiesWnd::Alive(CPropertyItem* row, std::uint64_t serial) const
{
    auto it = m_mirrors.find(row);
    return it != m_mirrors.end() && it->second.serial == serial ? row : nullptr;
}

void CPropertiesWnd::OnRowAdded(CPropertyItem& row)
{
    wxPGProperty* parent = nullptr;
    if (row.GetParent()) {
        auto it = m_mirrors.find(row.GetParent());
        if (it != m_mirrors.end()) {
            parent = it->second.property;
            // The parent's sub-rows are being made: the stand-in goes.
            if (wxPGProperty* waiting = std::exchange(it->second.waiting, nullptr))
                m_pg->GetGrid()->DeleteProperty(waiting);
        }
    }
    AddMirror(row, parent);
}

// Makes the property that fits the row's kind, links the two, puts it into the grid, fills it and
// then does the same for the sub-rows that exist. The links must be set before SyncProperty: the
// property reads its text through the client data, and ShowWaiting expects the row in m_mirrors.
void CPropertiesWnd::AddMirror(CPropertyItem& row, wxPGProperty* parent)
{
    const wxString label = ToWx(row.GetName());
    // Properties are told apart by name and rows may share a label, so the name is built from the
    // serial: serial 7 gives "row7".
    const wxString name = wxString::Format("row%llu", static_cast<unsigned long long>(m_nextSerial));
    wxPGProperty* property = nullptr;
    switch (row.GetKind()) {
    case EPropertyKind::Group:
        if (parent)
            property = new CPGValueListRow(label, name);
        else
            property = new CPGGroupRow(label, name);
        break;
    case EPropertyKind::Value:
        property = new CPGValueRow(label, name);
        break;
    case EPropertyKind::NumberWithUnit: {
        auto* number = static_cast<CNumberWithUnitProp*>(&row);
        property = new CPGNumberRow(label, name);
        // Limits only which characters can be typed; whether the finished text is a valid number
        // is decided by OnUpdateValue in OnGridChanged.
        wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
        validator.SetCharIncludes(ToWx(number->GetAllowedChars()));
        property->SetValidator(validator);
        break;
    }
    case EPropertyKind::Checkbox:
        property = new CPGCheckboxRow(label, name);
        break;
    case EPropertyKind::RadioButton:
        property = new CPGRadioRow(label, name);
        break;
    case EPropertyKind::RadioGroup:
        property = new CPGRadioGroupRow(label, name);
        break;
    case EPropertyKind::DoublePairButton:
        property = new CPGPairRow(label, name);
        break;
    case EPropertyKind::Header:
        property = new CPGHeaderRow(label, name);
        break;
    case EPropertyKind::FullButton:
        property = new CPGFullButtonRow(label, name);
        break;
    case EPropertyKind::SingleButton:
        property = new CPGSingleButtonRow(label, name);
        break;
    case EPropertyKind::MultiButton:
        property = new CPGMultiButtonRow(label, name);
        break;
    case EPropertyKind::Vertex:
        property = new CPGVertexRow(label, name);
        break;
    case EPropertyKind::ComboBox: {
        auto* combo = static_cast<CComboBoxExProp*>(&row);
        wxPGChoices choices;
        // Choice i carries the value i, so the selection can be passed to ChooseOption as an
        // option index without comparing texts.
        for (std::int32_t i = 0; i < combo->GetOptionCount(); ++i)
            choices.Add(ToWx(combo->GetOption(i)), i);
        property = new CPGComboRow(label, name, choices);
        break;
    }
    case EPropertyKind::IconList: {
        auto* icons = static_cast<CIconListProp*>(&row);
        wxPGChoices choices;
        // Rows that bring no texts are listed by their option names instead. The positions are the
        // indexes used in SyncProperty and OnGridChanged, so the order must be kept.
        const std::vector<CString> names = icons->GetTexts().empty() ? icons->OptionNames() : icons->GetTexts();
        for (std::size_t i = 0; i < names.size(); ++i)
            choices.Add(ToWx(names[i]), static_cast<int>(i));
        property = new CPGIconListRow(label, name, choices);
        break;
    }
    case EPropertyKind::Slider:
        property = new CPGSliderRow(label, name, static_cast<CSliderProp&>(row).GetPosition());
        break;
    case EPropertyKind::Color:
        property = new CPGColourRow(label, name, ToWxColour(static_cast<CColorProp&>(row).GetColor().rgb));
        break;
    case EPropertyKind::Font:
        // std::get throws if the row holds another type, so a Font row must already have an
        // SPropertyFont as its value when it is added, and a File row a CString.
        property = new CPGFontRow(label, name, ToWxFont(std::get<SPropertyFont>(row.GetValue())));
        break;
    case EPropertyKind::File: {
        auto* file = static_cast<CFileProp*>(&row);
        property = new CPGFileRow(label, name, ToWx(std::get<CString>(row.GetValue())));
        property->SetAttribute(wxPG_FILE_WILDCARD, ToWx(file->GetFilter()));
        property->SetAttribute(wxPG_FILE_DIALOG_STYLE,
                               static_cast<long>(file->IsOpenDialog() ? wxFD_OPEN : wxFD_SAVE));
        break;
    }
    }
    property->SetClientData(&row);
    // The counter moves on with each mirror, so no two share a serial, even when they stand for
    // rows at the same address one after the other.
    m_mirrors[&row] = SMirror{property, m_nextSerial++};
    wxPropertyGrid* pg = m_pg->GetGrid();
    if (parent)
        pg->AppendIn(parent, property);
    else
        pg->Append(property);
    SyncProperty(row, property);
    // Sub-rows that wait are not made here: they are made when the user expands the row.
    for (std::int32_t i = 0; i < row.GetMadeSubItemsCount(); ++i)
        AddMirror(*row.GetMadeSubItem(i), property);
}

void CPropertiesWnd::ShowWaiting(CPropertyItem& row, wxPGProperty* property)
{
    SMirror& mirror = m_mirrors.at(&row);
    wxPropertyGrid* pg = m_pg->GetGrid();
    if (!mirror.waiting) {
        // No client data: every handler passes over it as a row of no model.
        auto* standIn = new wxStringProperty(wxEmptyString, wxString::Format("waiting%llu", static_cast<unsigned long long>(mirror.serial)));
        standIn->ChangeFlag(wxPG_PROP_READONLY, true);
        pg->AppendIn(property, standIn);
        mirror.waiting = standIn;
    }
    // Kept closed, so that the empty child is not seen and the next expansion sends the event on
    // which the sub-rows are made.
    if (property->IsExpanded())
        pg->Collapse(property);
}

void CPropertiesWnd::OnGridExpanded(wxPropertyGridEvent& event)
{
    wxPGProperty* property = event.GetProperty();
    CPropertyItem* row = RowOf(property);
    if (!row || !row->HasWaitingSubItems())
        return;
    // Calls to Freeze nest. Only a freeze made here is undone here, so a stop set earlier through
    // OnRedraw stays in force.
    const bool frozen = m_pg->IsFrozen();
    if (!frozen)
        m_pg->Freeze();
    row->GetSubItemsCount(); // makes the sub-rows; each reaches the grid through OnRowAdded
    if (!frozen)
        m_pg->Thaw();
    // Making the sub-rows can sync the property, which may close it again, or even replace it. The
    // map is asked first, and the old pointer is followed only if it is still the row's own.
    if (FindMirror(row) == property && !property->IsExpanded())
        m_pg->GetGrid()->Expand(property);
}

// Copies what the grid shows from the row to its property: after creation, when the row reports a
// change, and to undo a refused edit. Setting a value from code sends no wxEVT_PG_CHANGED, so none
// of this comes back as an edit by the user.
void CPropertiesWnd::SyncProperty(CPropertyItem& row, wxPGProperty* property)
{
    property->SetLabel(ToWx(row.GetName()));
    property->SetHelpString(ToWx(row.GetDescription()));
    const EPropertyKind kind = row.GetKind();
    // The kinds that are clicked and not typed into. A new kind of that sort has to be added here,
    // or selecting it would open a text field over its picture.
    const bool drawnOnly = kind == EPropertyKind::Checkbox || kind == EPropertyKind::RadioButton ||
                           kind == EPropertyKind::Header || kind == EPropertyKind::FullButton ||
                           kind == EPropertyKind::MultiButton || kind == EPropertyKind::Vertex ||
                           kind == EPropertyKind::RadioGroup || kind == EPropertyKind::SingleButton;
    const auto* number = dynamic_cast<const CNumberWithUnitProp*>(&row);
    const bool readOnly = drawnOnly || !row.IsAllowEdit() || (number && number->m_checkState == 2);
    // Combo and icon rows stay free of the flag even when the row allows no editing, since it
    // would also lock the list they are chosen from.
    property->ChangeFlag(wxPG_PROP_READONLY, readOnly && kind != EPropertyKind::ComboBox &&
                                                 kind != EPropertyKind::IconList);
    // This runs at each change of the row, so the editor is set only if it is not yet in place.
    if (drawnOnly && property->GetEditorClass() != DrawnOnlyEditor())
        property->SetEditor(DrawnOnlyEditor());
    if (kind == EPropertyKind::Header)
        property->GetCell(0).SetFont(m_pg->GetFont().Bold());
    switch (kind) {
    case EPropertyKind::ComboBox: {
        const std::int32_t index = static_cast<CComboBoxExProp&>(row).FindOptionIndex();
        // A negative index means that no option matches the row's value; the property then keeps
        // the selection it had.
        if (index >= 0)
            property->SetChoiceSelection(index);
        break;
    }
    case EPropertyKind::IconList:
        property->SetValue(static_cast<long>(static_cast<CIconListProp&>(row).GetIndex()));
        break;
    case EPropertyKind::Slider:
        property->SetValue(static_cast<long>(static_cast<CSliderProp&>(row).GetPosition()));
        break;
    case EPropertyKind::Color: {
        wxVariant v;
        // A colour or a font is packed into the variant with the shift operator and unpacked the
        // same way in OnGridChanged.
        v << ToWxColour(static_cast<CColorProp&>(row).GetColor().rgb);
        property->SetValue(v);
        break;
    }
    case EPropertyKind::Font: {
        wxVariant v;
        v << ToWxFont(std::get<SPropertyFont>(row.GetValue()));
        property->SetValue(v);
        break;
    }
    case EPropertyKind::File:
        property->SetValue(ToWx(std::get<CString>(row.GetValue())));
        break;
    case EPropertyKind::Group:
        // A group without a parent has no value text. A nested one is a text row and goes on to
        // the default case.
        if (!row.GetParent())
            break;
        [[fallthrough]];
    default:
        // The editor compares against this text: keep it the row's own.
        property->SetValue(ToWx(row.GetEditText()));
        break;
    }
    property->Enable(row.IsEnabled());
    // Sub-rows still to be made win over the expanded state, as there is nothing real to open yet.
    // Once they exist the property follows the row, except that groups and radio groups are opened
    // at every sync, whatever IsExpanded says.
    if (row.HasWaitingSubItems())
        ShowWaiting(row, property);
    else if (row.GetMadeSubItemsCount() > 0)
        property->SetExpanded(row.IsExpanded() || kind == EPropertyKind::Group || kind == EPropertyKind::RadioGroup);
    m_pg->GetGrid()->RefreshProperty(property);
}

// Runs while the row and its sub-rows can still be read. Whatever points into that branch is
// released first: the popup, the repeating spin, the client data and the map entries. Only then is
// the property deleted.
void CPropertiesWnd::OnRowRemoving(CPropertyItem& row)
{
    wxPGProperty* property = FindMirror(&row);
    if (m_popup && m_popup->Model().GetRow() && m_popup->Model().GetRow()->IsWithin(&row))
        ClosePopup();
    if (m_spinRow && m_spinRow->IsWithin(&row)) {
        m_spinTimer.Stop();
        m_spinRow = nullptr;
    }
    // Walks the branch with a list instead of recursion. It asks only for sub-rows already made,
    // because GetSubItemsCount would make the waiting ones in the middle of a removal.
    std::vector<const CPropertyItem*> todo{&row};
    while (!todo.empty()) {
        const CPropertyItem* r = todo.back();
        todo.pop_back();
        if (auto it = m_mirrors.find(r); it != m_mirrors.end()) {
            // The grid may put a deletion off while it is inside an event of its own, so the
            // property must not lead to the row any more.
            it->second.property->SetClientData(nullptr);
            m_mirrors.erase(it);
        }
        for (std::int32_t i = 0; i < r->GetMadeSubItemsCount(); ++i)
            todo.push_back(r->GetMadeSubItem(i));
    }
    // Fetched before the map entry was erased. The properties of the sub-rows are its children and
    // go with it.
    if (property)
        m_pg->GetGrid()->DeleteProperty(property);
}

// A row without a property is passed over; AddMirror reads its whole state if it is added later.
void CPropertiesWnd::OnRowChanged(CPropertyItem& row)
{
    if (wxPGProperty* property = FindMirror(&row))
        SyncProperty(row, property);
}

// Sets a state and does not count: two calls with off are undone by one with on, whereas wxWidgets
// would want one Thaw for each Freeze.
void CPropertiesWnd::OnRedraw(bool on)
{
    if (on) {
        if (m_pg->IsFrozen())
            m_pg->Thaw();
    } else if (!m_pg->IsFrozen()) {
        m_pg->Freeze();
    }
}

// With update set, the text in the open editor is committed at once; without it the selection is
// dropped and no validation can hold it back. With nothing selected there is no edit to end.
void CPropertiesWnd::CommitPendingEdit(bool update)
{
    wxPropertyGrid* pg = m_pg->GetGrid();
    if (!pg->GetSelection())
        return;
    if (update) {
        // The switch to another page waits for this edit: it reaches the old page at once.
        m_committing = true;
        // OnGridChanged runs inside this call. It sees the flag and tells the page directly, as a
        // postponed call would arrive only after the page has been switched.
        pg->CommitChangesFromEditor();
        m_committing = false;
    } else
        pg->ClearSelection(false);
}

// Gives the row the new value in the form its kind wants. Combo and icon rows take an index and
// are done. For the others, a value that is taken is reported to the page, and one that is refused
// is replaced by what the row still holds.
void CPropertiesWnd::OnGridChanged(wxPropertyGridEvent& event)
{
    wxPGProperty* property = event.GetProperty();
    CPropertyItem* row = RowOf(property);
    if (!row)
        return;
    bool taken = false;
    switch (row->GetKind()) {
    case EPropertyKind::ComboBox:
        static_cast<CComboBoxExProp*>(row)->ChooseOption(property->GetChoiceSelection());
        return;
    case EPropertyKind::IconList:
        static_cast<CIconListProp*>(row)->ChooseIndex(property->GetChoiceSelection());
        return;
    case EPropertyKind::Color: {
        wxColour colour;
        colour << property->GetValue();
        // Colour, font and file values are set without asking the row, so for them there is no
        // refusal.
        row->SetValue(SGridRgb{FromWxColour(colour)});
        taken = true;
        break;
    }
    case EPropertyKind::Font: {
        wxFont font;
        font << property->GetValue();
        // The row keeps bold as yes or no, so an extra-bold font of weight 800 comes back as plain
        // bold. A slanted style does not count as italic.
        row->SetValue(SPropertyFont{FromWx(font.GetFaceName()), font.GetPointSize(), font.GetWeight() >= wxFONTWEIGHT_BOLD,
                                font.GetStyle() == wxFONTSTYLE_ITALIC});
        taken = true;
        break;
    }
    case EPropertyKind::File:
        row->SetValue(FromWx(property->GetValueAsString()));
        taken = true;
        break;
    case EPropertyKind::NumberWithUnit: {
        auto* number = static_cast<CNumberWithUnitProp*>(row);
        // The value at edit start is the one the model still holds.
        number->m_editStartValue = number->GetNumber();
        taken = number->OnUpdateValue(FromWx(property->GetValue().GetString()));
        // The edit is ended whether the value was taken or refused.
        number->OnEndEdit();
        break;
    }
    default:
        taken = row->OnUpdateValue(FromWx(property->GetValue().GetString()));
        break;
    }
    if (!taken) {
        // Refused: the row shows what is in force again.
        if (wxPGProperty* mirror = FindMirror(row))
            SyncProperty(*row, mirror);
        if (row->GetKind() == EPropertyKind::Vertex || row->GetKind() == EPropertyKind::Value)
            wxBell();
        if (auto* pair = dynamic_cast<CDoublePairButtonProp*>(row); pair && !pair->GetLastMessage().IsEmpty())
            wxLogStatus("%s", ToWx(pair->GetLastMessage()));
        if (auto* number = dynamic_cast<CNumberWithUnitProp*>(row); number && !number->m_refusal.IsEmpty()) {
            // Told once the grid is out of its own event.
            const CString told = number->m_refusal;
            // The text is copied into the call, since the row may be gone by the time the message
            // is shown.
            CallAfter([told] { wxGetApp().ShowMessageText(told, EMessageIcon::warning); });
        }
        return;
    }
    if (m_committing) {
        GetGrid().OnPropertyChanged(row);
        return;
    }
    // The page may refill the grid in answer; not while the grid is inside its own event.
    const std::uint64_t serial = m_mirrors.at(row).serial;
    // Only address and serial are kept for later. If the row is removed before the call runs,
    // Alive returns null and nothing is reported.
    CallAfter([this, row, serial] {
        if (CPropertyItem* alive = Alive(row, serial))
            GetGrid().OnPropertyChanged(alive);
    });
}

void CPropertiesWnd::OnGridSelected(wxPropertyGridEvent& event)
{
    GetGrid().SetCurSel(RowOf(event.GetProperty()));
}

void CPropertiesWnd::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    wxPropertyGrid* pg = m_pg->GetGrid();
    // The grid's hit test takes window coordinates; the rows' rectangles are in the grid's
    // unscrolled ones.
    const wxPoint at = pg->CalcUnscrolledPosition(event.GetPosition());
    const wxPropertyGridHitTestResult hit = pg->HitTest(event.GetPosition());
    // Over the label column the model is told that no row is under the pointer; hover belongs to
    // the values alone.
    CPropertyItem* row = hit.GetColumn() == 1 ? RowOf(hit.GetProperty()) : nullptr;
    GetGrid().TrackMouse(row, SGridPoint{at.x, at.y});
}

// No motion event comes once the pointer is outside the grid, so the end of the hover has to be
// reported here.
void CPropertiesWnd::OnMouseLeave(wxMouseEvent& event)
{
    event.Skip();
    GetGrid().TrackMouse(nullptr, SGridPoint{});
}

// Only notes what was hit. Skip lets the grid handle the same click after this method, and that
// may change the selection or open an editor, so the row's own answer is posted and runs once the
// grid is done.
void CPropertiesWnd::OnMouseButton(wxMouseEvent& event)
{
    event.Skip(); // the grid first
    wxPropertyGrid* pg = m_pg->GetGrid();
    const wxPoint at = pg->CalcUnscrolledPosition(event.GetPosition());
    const wxPropertyGridHitTestResult hit = pg->HitTest(event.GetPosition()); // window coordinates
    CPropertyItem* row = RowOf(hit.GetProperty());
    if (!row || hit.GetColumn() != 1)
        return; // the name column is the grid's alone
    // Client data and map entry are set and dropped together, so a row found through a property is
    // in the map.
    const std::uint64_t serial = m_mirrors.at(row).serial;
    const bool down = event.LeftDown();
    CallAfter([this, row, serial, at, down] { HandleClick(row, serial, at, down); });
}

// Other calls may have run since the click, so maybeRow is only compared until Alive confirms it.
// The point is in unscrolled coordinates, as is the rectangle from ValueRect.
void CPropertiesWnd::HandleClick(CPropertyItem* maybeRow, std::uint64_t serial, wxPoint point, bool down)
{
    CPropertyItem* row = Alive(maybeRow, serial);
    wxPGProperty* property = FindMirror(row);
    if (!row || !property)
        return;
    const SGridRect value = ToModel(ValueRect(property));
    const SGridPoint at{point.x, point.y};
    GetGrid().MouseButton(row, true, at, value, down);
    // The model's answer to the click may have removed the row, so it is looked up once more
    // before it is used.
    if (!Alive(maybeRow, serial))
        return;
    // Rows act on the press. A release only ends a repeating spin, and one that happens elsewhere
    // is noticed by OnSpinTimer.
    if (!down) {
        if (row == m_spinRow)
            m_spinTimer.Stop();
        return;
    }
    switch (row->GetKind()) {
    case EPropertyKind::Checkbox:
    case EPropertyKind::RadioButton:
    case EPropertyKind::FullButton:
    case EPropertyKind::MultiButton:
        row->OnEdit(at, value);
        break;
    case EPropertyKind::NumberWithUnit: {
        auto* number = static_cast<CNumberWithUnitProp*>(row);
        // The box is a square as high as the row. With the value column at x 100 and rows 20 high,
        // clicks up to x 120 count as on the box.
        if (number->m_checkState != 0 && at.x < value.left + value.Height() + 1) {
            m_pg->GetGrid()->ClearSelection(false); // no editor over the box
            number->OnEdit(at, value);
        } else if (number->ShowsSpin() && CNumberWithUnitProp::SpinButtonsIn(value).Contains(at)) {
            // Holding the button repeats the step: the first delay starts here and OnSpinTimer
            // sets the later ones. The serial is kept so that the timer can tell whether the row
            // is still the same.
            m_spinRow = number;
            m_spinSerial = serial;
            m_spinTimer.StartOnce(CNumberWithUnitProp::kSpinFirstDelayMs);
        }
        break;
    }
    case EPropertyKind::DoublePairButton: {
        auto* pair = static_cast<CDoublePairButtonProp*>(row);
        if (pair->IsHover())
            pair->ClickButtonAt(at, value);
        break;
    }
    case EPropertyKind::SingleButton:
        // A click on the value beside the button does nothing here.
        if (CSingleButtonProperty::ButtonRect(value).Contains(at))
            row->OnClickButton(at);
        break;
    case EPropertyKind::Vertex:
        OpenVertexPopup(*static_cast<CVertexProperty*>(row), property);
        break;
    default:
        break;
    }
}

// The timer is started for one tick at a time, after the step is done, so slow steps do not pile
// up.
void CPropertiesWnd::OnSpinTimer(wxTimerEvent&)
{
    CNumberWithUnitProp* row = m_spinRow && Alive(m_spinRow, m_spinSerial) ? m_spinRow : nullptr;
    // The button may be let go over a label or outside the grid, where HandleClick hears nothing
    // of it, so the mouse itself is asked before each step.
    if (!row || !wxGetMouseState().LeftIsDown()) {
        m_spinRow = nullptr;
        return;
    }
    row->RepeatStep();
    // A step may lead to a refilled grid, so the row is checked again before the next tick is
    // ordered.
    if (Alive(row, m_spinSerial))
        m_spinTimer.StartOnce(CNumberWithUnitProp::kSpinRepeatMs);
}

// The member is emptied first, so a call that comes back here while the popup is being dismissed
// finds nothing left to close.
void CPropertiesWnd::ClosePopup()
{
    if (!m_popup)
        return;
    CVertexPopup* popup = std::exchange(m_popup, nullptr);
    popup->Forget();
    popup->Dismiss();
    // Not at once: this may run inside one of the popup's own handlers.
    popup->CallAfter([popup] { popup->Destroy(); });
}

void CPropertiesWnd::OpenVertexPopup(CVertexProperty& row, wxPGProperty* property)
{
    // Only one popup is kept at a time; the old one is closed before its pointer is overwritten.
    ClosePopup();
    wxPropertyGrid* pg = m_pg->GetGrid();
    const wxRect value = ValueRect(property);
    // From unscrolled to window to screen coordinates: a value cell ending at y 340 in a grid
    // scrolled down by 100 puts the popup 240 below the grid's top edge.
    const wxPoint below = pg->ClientToScreen(pg->CalcScrolledPosition(wxPoint(value.x, value.y + value.height)));
    // The callback lets the popup clear m_popup, which ClosePopup, OnRowRemoving and the
    // destructor test before they use it.
    m_popup = new CVertexPopup(pg, row, [this] { m_popup = nullptr; });
    m_popup->Position(below, wxSize(0, 0));
    m_popup->Popup(m_popup->Edit(0));
}
