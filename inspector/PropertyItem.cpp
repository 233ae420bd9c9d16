/*
 * Turns clicks, typed text and calls from code on the rows of a property pane into stored values,
 * and passes the result to the grid the rows hang in. SetValue stores and then calls NotifyMirror
 * so that the drawn row follows, while handlers of user actions add NotifyChanged, which reaches
 * the grid's OnPropertyChanged. A text edit runs through OnEdit, GetEditText and OnUpdateValue,
 * and number and vertex rows keep state between these calls. Rows own their sub-rows and can put
 * off making them until the first read. A row without a grid works too: its notifications then do
 * nothing.
 */
#include "inspector/PropertyItem.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "inspector/InspectorStrings.h"
#include "inspector/PropertyGrid.h"
#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The text counts only when the parser stops exactly at its end: "2.5" gives 2.5, while "2.5mm"
// stops after 3 of 5 characters and gives none. Blanks are trimmed from a copy first, since a
// trailing one would also stop the parser short.
std::optional<double> ParseFiniteDouble(const CString& text)
{
    CString trimmed = text;
    trimmed.Trim();
    const std::string utf8 = trimmed.ToUtf8();
    // Needed apart from the check below: for empty text the end position 0 equals the size 0, so
    // it could pass as a number.
    if (utf8.empty())
        return std::nullopt;
    std::size_t end = 0;
    const double value = platform::ParseDoubleC(utf8, &end);
    // strtod also reads "inf" and "nan", and "1e999" overflows to infinity: none is a value here.
    if (end != utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// --- CPropertyItem ---

CPropertyItem::CPropertyItem(CString name, PropertyValue value, CString description, std::uint64_t data)
    : m_data(data), m_name(std::move(name)), m_description(std::move(description)), m_value(std::move(value)),
      m_group(false)
{
}

// The value stays std::monostate, so FormatValue shows nothing, and the group flag makes the base
// OnEdit refuse an editor.
CPropertyItem::CPropertyItem(CString name, std::uint64_t data) : m_data(data), m_name(std::move(name)), m_group(true) {}

// Sub-rows die with their owner through m_children. The grid is not told here; RemoveSubItem does
// that before it deletes a row.
CPropertyItem::~CPropertyItem() = default;

void CPropertyItem::SetData(std::uint64_t data)
{
    // The grid gets the old id along with the row, because the row itself already holds the new
    // one and the outdated index entry could not be found otherwise.
    const std::uint64_t old = std::exchange(m_data, data);
    if (m_grid && old != data)
        m_grid->Reindex(*this, old);
}

void CPropertyItem::ShareTexts(std::shared_ptr<const CString> name, std::shared_ptr<const CString> description)
{
    // A shared text takes precedence in GetName, so the row's own copy is emptied to free its
    // memory.
    if (name) {
        m_sharedName = std::move(name);
        m_name = CString();
    }
    if (description) {
        m_sharedDescription = std::move(description);
        m_description = CString();
    }
    NotifyMirror();
}

void CPropertyItem::SetName(const CString& name)
{
    m_name = name; // before the shared text goes: `name` may be it
    m_sharedName.reset();
    NotifyMirror();
}

void CPropertyItem::SetDescription(const CString& description)
{
    // Same order as in SetName: GetDescription hands out a reference into the shared text, which
    // the reset below may free.
    m_description = description;
    m_sharedDescription.reset();
    NotifyMirror();
}

// Takes any type of the variant and drops the type held before. Getters that use std::get, such as
// GetColor or GetNumber, throw once a value of another type is stored, so callers must keep to the
// row's type.
void CPropertyItem::SetValue(const PropertyValue& value)
{
    m_value = value;
    NotifyMirror();
}

CString CPropertyItem::FormatValue() const
{
    // The branch is picked at compile time for each type the value can hold; an empty value falls
    // through to the last one. A colour prints its low byte first, so 0x00030201 shows as "1; 2;
    // 3". A font shows face and size, but not bold or italic.
    return std::visit(
        [](const auto& v) -> CString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>)
                return CString(platform::FormatC("%g", v));
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return IntToString(v);
            else if constexpr (std::is_same_v<T, bool>)
                return CString(v ? u"True" : u"False");
            else if constexpr (std::is_same_v<T, CString>)
                return v;
            else if constexpr (std::is_same_v<T, SGridRgb>)
                return CString(platform::FormatC("%u; %u; %u", v.rgb & 0xFFu, (v.rgb >> 8) & 0xFFu, (v.rgb >> 16) & 0xFFu));
            else if constexpr (std::is_same_v<T, SPropertyFont>)
                return v.face + CString(platform::FormatC(", %d", static_cast<int>(v.pointSize)));
            else if constexpr (std::is_same_v<T, SPropertyVertex>)
                return CString(platform::FormatC("%G;%G;%G", v.x, v.y, v.z));
            else
                return CString();
        },
        m_value);
}

void CPropertyItem::Enable(bool enabled)
{
    // Setting the state the row already has does not disturb the mirror; AllowEdit and Expand
    // follow the same rule.
    if (m_enabled != enabled) {
        m_enabled = enabled;
        NotifyMirror();
    }
}

void CPropertyItem::AllowEdit(bool allow)
{
    if (m_allowEdit != allow) {
        m_allowEdit = allow;
        NotifyMirror();
    }
}

void CPropertyItem::Expand(bool expand)
{
    if (m_expanded != expand) {
        m_expanded = expand;
        NotifyMirror();
    }
}

// The item must not be null, and this row owns it from here on. The returned pointer stays valid
// until the row is removed or its parent dies.
CPropertyItem* CPropertyItem::AddSubItem(std::unique_ptr<CPropertyItem> item)
{
    CPropertyItem* raw = item.get();
    raw->m_parent = this;
    m_children.push_back(std::move(item));
    // The new row and everything under it join the grid's index before RowAdded announces it.
    // Without a grid nothing is lost: AttachTo walks the children when this row is attached later.
    if (m_grid) {
        raw->AttachTo(m_grid);
        m_grid->RowAdded(*raw);
    }
    return raw;
}

bool CPropertyItem::RemoveSubItem(CPropertyItem* item)
{
    // Searched from the end: rows are removed last first (RemoveAllSubItems), which keeps
    // emptying a long group linear.
    const auto back = std::find_if(m_children.rbegin(), m_children.rend(), [item](const auto& c) { return c.get() == item; });
    if (back == m_children.rend())
        return false;
    // The base() of a reverse iterator lies one past the element found, so one step back gives the
    // forward iterator that erase needs.
    const auto it = std::prev(back.base());
    // Called while the row is still in its place and whole, so the grid can still read it and its
    // sub-rows.
    if (m_grid)
        m_grid->RowRemoving(*item);
    // Out of the list before it is deleted, so nothing walking the rows meets it half gone.
    std::unique_ptr<CPropertyItem> doomed = std::move(*it);
    m_children.erase(it);
    return true;
}

CPropertyItem* CPropertyItem::GetSubItem(std::int32_t index) const
{
    // Has to come first: a builder changes the count that the index is checked against.
    MakeWaitingSubItems();
    return GetMadeSubItem(index);
}

CPropertyItem* CPropertyItem::GetMadeSubItem(std::int32_t index) const
{
    if (index < 0 || index >= GetMadeSubItemsCount())
        return nullptr;
    return m_children[static_cast<std::size_t>(index)].get();
}

void CPropertyItem::SetSubItemBuilder(std::function<void(CPropertyItem&)> builder)
{
    // A builder that still waits was announced with WaitingAdded, so the grid is told that the
    // wait is over before the builder is dropped unrun.
    if (m_builder && m_grid)
        m_grid->WaitingMade();
    m_builder = nullptr;
    // The old rows go one at a time through RemoveSubItem, so that the grid hears of each.
    while (!m_children.empty())
        RemoveSubItem(m_children.back().get());
    if (!builder)
        return;
    // Rows were built here before, so the builder runs at once and is never stored;
    // HasWaitingSubItems stays false and the grid's waiting calls are not needed.
    if (m_madeSubItems) {
        builder(*this);
        return;
    }
    m_builder = std::move(builder);
    if (m_grid)
        m_grid->WaitingAdded();
    NotifyMirror(); // the mirror shows the rows as waiting
}

// Expects a waiting builder, which MakeWaitingSubItems has checked.
void CPropertyItem::RunBuilder()
{
    // Taken out first: the builder's own reads of the row do not run it again.
    std::function<void(CPropertyItem&)> builder = std::move(m_builder);
    // A moved-from std::function may still hold something, so it is emptied explicitly;
    // MakeWaitingSubItems and HasWaitingSubItems test this member.
    m_builder = nullptr;
    // From now on SetSubItemBuilder builds at once for this row.
    m_madeSubItems = true;
    if (m_grid)
        m_grid->WaitingMade();
    builder(*this);
}

// Walks up the parents starting with the row itself, so a row is within itself. A null ancestor
// gives false, as the loop ends before it could match.
bool CPropertyItem::IsWithin(const CPropertyItem* ancestor) const
{
    for (const CPropertyItem* p = this; p; p = p->m_parent)
        if (p == ancestor)
            return true;
    return false;
}

bool CPropertyItem::OnEdit(std::optional<SGridPoint> /*point*/, const SGridRect& /*valueRect*/)
{
    return !m_group && m_enabled && m_allowEdit;
}

// The row keeps its type: text that does not fit is refused and the old value stays. A text row
// stores the string as typed, blanks included, and types without a branch here, such as bool or
// colour, refuse all text.
bool CPropertyItem::OnUpdateValue(const CString& text)
{
    // A plain row: the text converted to the type the row holds.
    if (std::holds_alternative<CString>(m_value)) {
        SetValue(text);
        return true;
    }
    if (std::holds_alternative<double>(m_value)) {
        std::optional<double> v = ParseFiniteDouble(text);
        if (!v)
            return false;
        SetValue(*v);
        return true;
    }
    if (std::holds_alternative<std::int32_t>(m_value)) {
        // Trimmed on a copy, because Trim changes the string it is called on.
        const std::string utf8 = CString(text).Trim().ToUtf8();
        std::size_t end = 0;
        // Read as a 64-bit number so that the range check can see values too large for the row:
        // "3000000000" parses, exceeds 2147483647 and is refused. "12.5" stops after 2 of 4
        // characters and is refused too.
        const long long v = platform::ParseIntegerC(utf8, 10, &end);
        if (utf8.empty() || end != utf8.size() || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            return false;
        SetValue(static_cast<std::int32_t>(v));
        return true;
    }
    return false;
}

// Handlers that change a value call this after SetValue, so the receiver already reads the new
// value from the row. Code that only calls SetValue stays silent towards the page.
void CPropertyItem::NotifyChanged()
{
    if (m_grid)
        m_grid->OnPropertyChanged(this);
}

void CPropertyItem::NotifyMirror()
{
    if (m_grid)
        m_grid->RowChanged(*this);
}

// Sets the grid for the whole subtree, the row before its children. A null grid detaches the
// subtree but takes nothing out of an index.
void CPropertyItem::AttachTo(CPropertyGrid* grid)
{
    m_grid = grid;
    if (grid) {
        grid->Index(*this);
        // A builder set while the row had no grid was not announced then, so it is announced now.
        if (m_builder)
            grid->WaitingAdded();
    }
    // Goes through m_children directly; the reading methods would run a waiting builder.
    for (auto& child : m_children)
        child->AttachTo(grid);
}

// --- plain kinds ---

CColorProp::CColorProp(const CString& name, SGridRgb color, const CString& description, std::uint64_t data)
    : CPropertyItem(name, color, description, data)
{
}

CFontProp::CFontProp(const CString& name, const SPropertyFont& font, const CString& description, std::uint64_t data)
    : CPropertyItem(name, font, description, data)
{
}

// A filter "Text|*.txt||" is stored as "Text|*.txt". Repeated closing pairs go as well, and a
// filter of only "||" ends up empty.
CFileProp::CFileProp(const CString& name, bool open, const CString& path, const CString& filter,
                     const CString& description, std::uint64_t data)
    : CPropertyItem(name, path, description, data), m_open(open), m_filter(filter)
{
    // The toolkit's filter ends at the last pair; a closing "||" would add an empty one.
    while (m_filter.GetLength() >= 2 && m_filter.Right(2) == CString(u"||"))
        m_filter = m_filter.Left(m_filter.GetLength() - 2);
}

CMouseEventProperty::~CMouseEventProperty()
{
    // The grid refers to the row under the mouse by pointer, which would dangle if the row died
    // while hot.
    if (CPropertyGrid* grid = GetGrid(); grid && grid->GetHotRow() == this)
        grid->ClearHotRow();
}

// --- CNumberWithUnitProp ---

CNumberWithUnitProp::CNumberWithUnitProp(const CString& name, double value, const CString& unit,
                                         const CString& description, std::uint64_t data, double lower, double upper,
                                         std::int32_t checkState)
    : CMouseEventProperty(name, value, description, data), m_unit(unit), m_lower(lower), m_upper(upper),
      m_checkState(checkState)
{
}

CString CNumberWithUnitProp::FormatValue() const
{
    CString text = DoubleToString(GetNumber(), m_decimals);
    if (!m_unit.IsEmpty())
        text += CString(u" ") + m_unit;
    return text;
}

// Leaves out the unit, since OnUpdateValue refuses any characters after the number.
CString CNumberWithUnitProp::GetEditText() const
{
    return DoubleToString(GetNumber(), m_decimals);
}

// Built from the current fields: a nonzero m_integerOnly drops the point, and only a lower limit
// below 0 brings the minus sign. This concerns single characters; OnUpdateValue still checks the
// number and its range.
CString CNumberWithUnitProp::GetAllowedChars() const
{
    CString chars(u"0123456789+eE");
    if (!m_integerOnly)
        chars += u'.';
    if (m_lower < 0)
        chars += u'-';
    return chars;
}

SGridRect CNumberWithUnitProp::SpinRect(const SGridRect& buttonRect)
{
    SGridRect r = buttonRect;
    r.left -= buttonRect.Width();
    return r;
}

SGridRect CNumberWithUnitProp::SpinButtonsIn(const SGridRect& valueRect)
{
    // The grid's button is a square of the row height at the right of the value column.
    const SGridRect button{valueRect.right - valueRect.Height(), valueRect.top, valueRect.right, valueRect.bottom};
    // For a value column from 100 to 300 and a row height of 20, the button spans 280 to 300 and
    // the spin area 260 to 300.
    return SpinRect(button);
}

// The tests run in a fixed order: check box, locked state, spin buttons, then whether the row can
// be edited. Only a pass through all of them opens the editor.
bool CNumberWithUnitProp::OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect)
{
    // The check box takes a square of the row height plus one pixel at the left: with left 100 and
    // height 20, x up to 120 hits it. State 0 means no box, and a click swaps 1 and 2. This comes
    // before the enabled test, so the box also reacts on a row that cannot be edited.
    if (m_checkState != 0 && point && point->x < valueRect.left + valueRect.Height() + 1) {
        m_checkState = m_checkState == 1 ? 2 : 1;
        NotifyMirror();
        NotifyChanged();
        return false;
    }
    // State 2 locks the number. The box above is tested first, otherwise a locked row could not be
    // switched back.
    if (m_checkState == 2)
        return false;
    // A click on the spin buttons belongs to OnLButtonDown, and an editor must not open over it.
    if (point && ShowsSpin() && SpinButtonsIn(valueRect).Contains(*point))
        return false;
    if (!IsEnabled() || !IsAllowEdit())
        return false;
    // The value that OnUpdateValue and OnEndEdit fall back to.
    m_editStartValue = GetNumber();
    return true;
}

// Relies on OnEdit having returned true before, because a refusal writes back the value remembered
// there. Both limits are allowed values.
bool CNumberWithUnitProp::OnUpdateValue(const CString& text)
{
    std::optional<double> v = ParseFiniteDouble(text);
    if (!v || *v < m_lower || *v > m_upper) {
        SetValue(m_editStartValue);
        return false;
    }
    SetValue(*v);
    return true;
}

void CNumberWithUnitProp::OnEndEdit()
{
    const double v = GetNumber();
    // NaN compares false with both limits, so it needs the test of its own.
    if (!std::isfinite(v) || v < m_lower || v > m_upper)
        SetValue(m_editStartValue);
}

bool CNumberWithUnitProp::Step(bool up)
{
    const double next = GetNumber() + (up ? m_step : -m_step);
    // Written as a negated "inside", so that NaN is refused as well. An overshooting step is
    // dropped, not clipped: with an upper limit of 10, stepping up from 9.95 by 0.1 leaves 9.95.
    if (!(next >= m_lower && next <= m_upper))
        return false;
    SetValue(next);
    NotifyChanged();
    return true;
}

void CNumberWithUnitProp::OnLButtonDown(SGridPoint point, const SGridRect& valueRect)
{
    if (!ShowsSpin() || m_checkState == 2)
        return;
    const SGridRect spin = SpinButtonsIn(valueRect);
    if (!spin.Contains(point))
        return;
    // The left half steps down, the right half up: in a spin area from 260 to 300, x = 279 is down
    // and 280 is up. The direction is kept for RepeatStep, which does not look at the mouse again.
    m_repeatUp = point.x >= spin.left + spin.Width() / 2;
    Step(m_repeatUp);
}

void CNumberWithUnitProp::RepeatStep()
{
    Step(m_repeatUp);
}

void CNumberWithUnitProp::OnLButtonUp(SGridPoint /*point*/) {}

// --- CCheckboxProperty ---

CCheckboxProperty::CCheckboxProperty(const CString& name, const CString& label, std::int32_t state,
                                     const CString& description, std::uint64_t data)
    : CHoverProperty(name, state, description, data), m_label(label)
{
}

// A value of another type counts as state 0.
std::int32_t CCheckboxProperty::GetState() const
{
    const auto* v = std::get_if<std::int32_t>(&GetValue());
    return v ? *v : 0;
}

void CHoverProperty::OnMouseEnter()
{
    m_hover = true;
    NotifyMirror();
}

void CHoverProperty::OnMouseLeave()
{
    m_hover = false;
    NotifyMirror();
}

// A bool is turned into 1 or 0 because GetState reads only integers and would take a stored bool
// for 0.
void CCheckboxProperty::SetValue(const PropertyValue& value)
{
    if (const auto* b = std::get_if<bool>(&value))
        CMouseEventProperty::SetValue(std::int32_t{*b ? 1 : 0});
    else
        CMouseEventProperty::SetValue(value);
}

// Only a disabled row ignores the click; AllowEdit plays no part. A state of 2 goes to 0, not to
// 1.
bool CCheckboxProperty::OnEdit(std::optional<SGridPoint> /*point*/, const SGridRect& /*valueRect*/)
{
    if (!IsEnabled())
        return false;
    SetValue(std::int32_t{GetState() == 0 ? 1 : 0});
    NotifyChanged();
    return false;
}

// --- radio rows ---

CRadioButtonProperty::CRadioButtonProperty(const CString& name, const CString& label, const CString& description,
                                           std::uint64_t data, CRadioButtonProperty* previous)
    : CHoverProperty(name, false, description, data), m_label(label),
      m_group(previous ? previous->m_group : std::make_shared<std::vector<CRadioButtonProperty*>>())
{
    // The group's rows share one list of raw pointers; the first row creates it and later ones
    // take it over from `previous`, which is read only during construction.
    m_group->push_back(this);
}

CRadioButtonProperty::~CRadioButtonProperty()
{
    // The remaining rows still walk the shared list in OnEdit, so a dying row must leave it. The
    // list itself goes with its last row.
    std::erase(*m_group, this);
}

bool CRadioButtonProperty::IsSet() const
{
    const auto* b = std::get_if<bool>(&GetValue());
    return b && *b;
}

// Stores a bool whatever comes in, so any other type clears the row. The other rows of the group
// are not touched; only OnEdit keeps them exclusive.
void CRadioButtonProperty::SetValue(const PropertyValue& value)
{
    const auto* b = std::get_if<bool>(&value);
    CMouseEventProperty::SetValue(b && *b);
}

bool CRadioButtonProperty::OnEdit(std::optional<SGridPoint> /*point*/, const SGridRect& /*valueRect*/)
{
    // A click on the row already set changes nothing and notifies nobody.
    if (!IsEnabled() || IsSet())
        return false;
    // A parent of this kind shows the chosen label as its value. With any other parent, or none,
    // only the radio rows change.
    if (auto* group = dynamic_cast<CRadioButtonExProp*>(GetParent()))
        group->SetValue(m_label);
    // The whole group is settled before the single notification for the clicked row, so the
    // receiver finds exactly one row set.
    for (CRadioButtonProperty* member : *m_group)
        member->SetValue(member == this);
    NotifyChanged();
    return false;
}

CRadioButtonExProp::CRadioButtonExProp(const CString& name, std::uint64_t data, const CString& description)
    : CPropertyItem(name, CString(), description, data)
{
    // Starts open so that the radio rows show, and without an editor, since its text comes from
    // the chosen row.
    Expand(true);
    AllowEdit(false);
}

CString CRadioButtonExProp::FormatValue() const
{
    const auto* text = std::get_if<CString>(&GetValue());
    return text ? *text : CString();
}

// --- CDoublePairButtonProp ---

namespace {
// Uses lowest() because min() of a double is the smallest positive normal number and would shut
// out 0 and negatives. Without given limits these bounds let every finite number through.
constexpr double kOpenLow = std::numeric_limits<double>::lowest();
constexpr double kOpenHigh = std::numeric_limits<double>::max();
} // namespace

CDoublePairButtonProp::CDoublePairButtonProp(CString name, std::function<void(std::int32_t)> callback,
                                             const std::optional<SDoublePairLimits>& limits)
    : CHoverProperty(std::move(name), CString(), CString(), 0),
      m_limits(limits.value_or(SDoublePairLimits{kOpenLow, kOpenHigh, kOpenLow, kOpenHigh})),
      m_callback(std::move(callback))
{
}

SGridRect CDoublePairButtonProp::ButtonRect(const SGridRect& valueRect)
{
    // On a row 20 high with the value column starting at 100, the two buttons are 18 wide each and
    // span 101 to 137.
    const std::int32_t width = ButtonWidth(valueRect.Height());
    return SGridRect{valueRect.left + 1, valueRect.top, valueRect.left + 1 + kButtonCount * width, valueRect.bottom};
}

std::int32_t CDoublePairButtonProp::ButtonAt(SGridPoint point, const SGridRect& valueRect)
{
    const SGridRect r = ButtonRect(valueRect);
    if (!r.Contains(point))
        return -1;
    // Offsets 0 to 17 of a 36 pixel pair give button 0, and 18 to 35 give 1. The Contains test
    // above keeps the result below the button count.
    return (point.x - r.left) * kButtonCount / r.Width();
}

// Counting the sub-rows runs a waiting builder, so even showing this text can create them. Values
// 2 and 3.5 show as "2.0, 3.5"; a sub-row that holds no double shows as 0.0.
CString CDoublePairButtonProp::FormatValue() const
{
    CString text;
    for (std::int32_t i = 0; i < GetSubItemsCount(); ++i) {
        if (i > 0)
            text += u", ";
        const auto* v = std::get_if<double>(&GetSubItem(i)->GetValue());
        text += CString(platform::FormatC("%.*f", 1, v ? *v : 0.0));
    }
    return text;
}

void CDoublePairButtonProp::ClickButtonAt(SGridPoint point, const SGridRect& valueRect)
{
    // The buttons have their own switch, m_buttonsEnabled; the row's Enable state is not asked
    // here.
    if (!m_buttonsEnabled || !m_callback)
        return;
    if (const std::int32_t index = ButtonAt(point, valueRect); index >= 0)
        m_callback(index);
}

bool CDoublePairButtonProp::OnUpdateValue(const CString& text)
{
    m_message.Empty();
    // Unchanged text is taken without being parsed: it carries one decimal only, so reading it
    // back would cut a stored 1.25 down to the digits shown.
    if (text == FormatValue())
        return true;
    std::vector<CString> parts;
    // Splits at each comma: "2.0, 3.5" gives "2.0" and " 3.5", whose blank ParseFiniteDouble
    // trims. Text without a comma gives one part, so the second value is missing and its range
    // message is used.
    for (int start = 0;;) {
        const int comma = text.Find(u',', start);
        parts.push_back(comma < 0 ? text.Mid(start) : text.Mid(start, comma - start));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    const double lows[2] = {m_limits.firstLower, m_limits.secondLower};
    const double highs[2] = {m_limits.firstUpper, m_limits.secondUpper};
    const std::uint32_t messages[2] = {IDS_HEIGHT_RANGE, IDS_WIDTH_RANGE};
    std::vector<double> values;
    // Both numbers are checked and collected before a sub-row is written, so a bad second one
    // cannot leave the first changed.
    for (std::size_t i = 0; i < 2; ++i) {
        std::optional<double> v = i < parts.size() ? ParseFiniteDouble(parts[i]) : std::nullopt;
        if (!v || *v < lows[i] || *v > highs[i]) {
            RegisterInspectorStrings();
            m_message = FillRangeMessage(LoadResString(messages[i]), lows[i], highs[i]);
            return false;
        }
        values.push_back(*v);
    }
    for (std::int32_t i = 0; i < GetSubItemsCount() && i < 2; ++i)
        GetSubItem(i)->SetValue(values[static_cast<std::size_t>(i)]);
    // This row's own value never changed, but its text is put together from the sub-rows, so the
    // mirror has to be told separately.
    NotifyMirror();
    return true;
}

// --- option rows ---

CComboBoxExProp::CComboBoxExProp(const CString& name, const CString& value, const CString& description,
                                 std::uint64_t data)
    : CPropertyItem(name, value, description, data)
{
}

std::int32_t CComboBoxExProp::AddOption(const CString& text, std::int32_t image, std::int32_t indent,
                                        std::uint64_t key)
{
    // The row's value is the option text itself, so two options with equal text could not be told
    // apart by FindOptionIndex.
    if (std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end())
        return 0;
    // The four lists must grow together, as one index reads all of them.
    m_texts.push_back(text);
    m_images.push_back(image);
    m_indents.push_back(indent);
    m_keys.push_back(key);
    NotifyMirror();
    return 1;
}

std::int32_t CComboBoxExProp::FindOptionIndex() const
{
    const CString current = FormatValue();
    for (std::size_t i = 0; i < m_texts.size(); ++i)
        if (m_texts[i] == current)
            return static_cast<std::int32_t>(i);
    return -1;
}

void CComboBoxExProp::ChooseOption(std::int32_t index)
{
    // An index out of range, such as -1 for no choice, changes nothing and notifies nobody.
    // Choosing the current option again does notify.
    if (index < 0 || index >= GetOptionCount())
        return;
    SetValue(m_texts[static_cast<std::size_t>(index)]);
    NotifyChanged();
}

std::int32_t CComboBoxExProp::CurrentImage() const
{
    if (m_imageBitmap == 0)
        return -1;
    const std::int32_t index = FindOptionIndex();
    return index < 0 ? -1 : GetImage(index);
}

CCrossSectionProperty::CCrossSectionProperty(const CString& name, std::uint32_t typeCode, const CString& description)
    : CComboBoxExProp(name, CString(), description, kDataId)
{
    struct SShape {
        std::uint64_t code;
        std::uint32_t text;
    };
    static constexpr SShape kShapes[] = {{1, 30649}, {8, 30856}, {3, 30708}, {2, 30923},
                                         {4, 30520}, {6, 30924}, {5, 30925}};
    RegisterInspectorStrings();
    m_imageBitmap = kBitmap;
    m_imageWidth = kImageWidth;
    std::int32_t image = 0;
    // Images are numbered by position in the table, not by code: code 8 stands second and gets
    // image 1. Reordering the table therefore changes which picture goes with which shape.
    for (const SShape& shape : kShapes)
        AddOption(LoadResString(shape.text), image++, 0, shape.code);
    AllowEdit(false);
    // Only the low four bits of the type code choose the shape: 0x13 gives 3, the third option. A
    // code not in the table, such as 7, leaves the value empty.
    for (std::int32_t i = 0; i < GetOptionCount(); ++i)
        if (GetKey(i) == (typeCode & 0xFu))
            SetValue(GetOption(i));
}

CIconListProp::CIconListProp(const CString& name, std::uint32_t bitmap, std::int32_t index, std::vector<CString> texts,
                             const CString& description, std::uint64_t data)
    : CPropertyItem(name, index, description, data), m_bitmap(bitmap), m_texts(std::move(texts))
{
    AllowEdit(false);
}

std::vector<CString> CIconListProp::OptionNames() const
{
    std::vector<CString> names;
    for (std::size_t i = 0; i < m_texts.size(); ++i)
        names.push_back(IntToString(static_cast<std::int32_t>(i)));
    return names;
}

void CIconListProp::ChooseIndex(std::int32_t index)
{
    // The picture already chosen causes no notification. Other indexes are stored without a range
    // check, which FormatValue allows for.
    if (index == GetIndex())
        return;
    SetValue(index);
    NotifyChanged();
}

CString CIconListProp::FormatValue() const
{
    const std::int32_t index = GetIndex();
    if (index >= 0 && static_cast<std::size_t>(index) < m_texts.size())
        return m_texts[static_cast<std::size_t>(index)];
    // An index without a text is shown as its number: index 5 with three texts gives "5".
    return IntToString(index);
}

CSliderProp::CSliderProp(const CString& name, std::int32_t value, const CString& description, std::uint64_t data)
    : CPropertyItem(name, value, description, data)
{
}

void CSliderProp::OnSliderMoved(std::int32_t position)
{
    // Clamped before the comparison, so dragging past the end at position 100 does not notify
    // again and again.
    position = std::clamp(position, 0, 100);
    if (position == GetPosition())
        return;
    SetValue(position);
    NotifyChanged();
}

CHeaderProperty::CHeaderProperty(const CString& name, const CString& description)
    : CPropertyItem(name, CString(), description, 0)
{
    AllowEdit(false);
}

CFullButtonProperty::CFullButtonProperty(const CString& name, const CString& buttonText, const CString& description,
                                         std::uint64_t data)
    : CPropertyItem(name, CString(), description, data), m_buttonText(buttonText)
{
    AllowEdit(false);
}

// The notification stands for the click itself, as no value changes.
bool CFullButtonProperty::OnEdit(std::optional<SGridPoint> /*point*/, const SGridRect& /*valueRect*/)
{
    if (IsEnabled())
        NotifyChanged();
    return false;
}

CSingleButtonProperty::CSingleButtonProperty(const CString& name, PropertyValue value, const CString& buttonText,
                                             std::function<void(SGridPoint)> callback, const CString& description,
                                             std::uint64_t data)
    : CPropertyItem(name, std::move(value), description, data), m_buttonText(buttonText),
      m_callback(std::move(callback))
{
}

SGridRect CSingleButtonProperty::ButtonRect(const SGridRect& valueRect)
{
    SGridRect r = valueRect;
    // A value column from 100 to 300 puts the button at 234, since 200 / 3 is cut to 66; the
    // remainder goes to the value part.
    r.left = valueRect.right - valueRect.Width() / 3;
    return r;
}

void CSingleButtonProperty::OnClickButton(SGridPoint point)
{
    if (m_callback)
        m_callback(point);
}

CMultiButtonProperty::CMultiButtonProperty(const CString& name, std::vector<CString> buttonTexts,
                                           std::function<void(std::int32_t)> callback, const CString& description,
                                           std::uint64_t data)
    : CPropertyItem(name, CString(), description, data), m_texts(std::move(buttonTexts)), m_callback(std::move(callback))
{
    AllowEdit(false);
}

SGridRect CMultiButtonProperty::ButtonRect(const SGridRect& valueRect, std::int32_t index) const
{
    const std::int32_t n = GetButtonCount();
    if (n <= 0 || index < 0 || index >= n)
        return {};
    const std::int32_t gap = n < 4 ? 2 : 1;
    // Multiplying before dividing spreads the remainder and makes the last share end at the right
    // edge; 64 bits keep the product from overflowing. Left 0, width 100 and three buttons give
    // edges 0, 33, 66 and 100, so button 1 spans 35 to 64 after the gaps.
    const auto share = [&](std::int32_t i) {
        return valueRect.left + static_cast<std::int32_t>(static_cast<std::int64_t>(valueRect.Width()) * i / n);
    };
    return SGridRect{share(index) + gap, valueRect.top, share(index + 1) - gap, valueRect.bottom};
}

std::int32_t CMultiButtonProperty::ButtonAt(SGridPoint point, const SGridRect& valueRect) const
{
    for (std::int32_t i = 0; i < GetButtonCount(); ++i)
        if (ButtonRect(valueRect, i).Contains(point))
            return i;
    return -1;
}

bool CMultiButtonProperty::OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect)
{
    // Without a point, as from the keyboard, it is not known which button is meant, so nothing
    // happens.
    if (!point || !IsEnabled())
        return false;
    const std::int32_t index = ButtonAt(*point, valueRect);
    // The row is used again after the callback, so the callback must not delete it.
    if (m_callback)
        m_callback(index);
    NotifyChanged();
    return false;
}

// --- vertex rows ---

CVertexProperty::CVertexProperty(const CString& name, const SPropertyVertex& vertex, const CString& description,
                                 std::uint64_t data)
    : CPropertyItem(name, vertex, description, data)
{
}

CVertexProperty::~CVertexProperty()
{
    // The popup may outlive the row; with its pointer cleared, its Apply returns false and its
    // destructor leaves the row alone.
    if (m_popup)
        m_popup->m_row = nullptr;
}

CString CVertexProperty::FormatValue() const
{
    const SPropertyVertex v = GetVertex();
    return CString(platform::FormatC("%G;%G;%G", v.x, v.y, v.z));
}

SGridRect CVertexProperty::CellRect(const SGridRect& valueRect, std::int32_t coordinate)
{
    if (coordinate < 1 || coordinate > 3)
        return {};
    // Neighbouring cells share an edge and leave no gap: a width of 100 gives edges at 0, 33, 66
    // and 100 from the left.
    const auto edge = [&](std::int32_t i) { return valueRect.left + valueRect.Width() * i / 3; };
    return SGridRect{edge(coordinate - 1), valueRect.top, edge(coordinate), valueRect.bottom};
}

std::int32_t CVertexProperty::CellAt(SGridPoint point, const SGridRect& valueRect)
{
    for (std::int32_t c = 1; c <= 3; ++c)
        if (CellRect(valueRect, c).Contains(point))
            return c;
    return 0;
}

bool CVertexProperty::OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect)
{
    if (!point || !IsEnabled() || !IsAllowEdit())
        return false;
    // Remembered for GetEditText and OnUpdateValue, which are not told the cell. A point outside
    // all cells resets it to 0 and opens no editor.
    m_edited = CellAt(*point, valueRect);
    return m_edited != 0;
}

CString CVertexProperty::GetEditText() const
{
    const SPropertyVertex v = GetVertex();
    const double c[3] = {v.x, v.y, v.z};
    // Coordinates count from 1, the array from 0. With no cell being edited the whole vertex text
    // is returned.
    return m_edited == 0 ? FormatValue() : CString(platform::FormatC("%g", c[m_edited - 1]));
}

bool CVertexProperty::OnUpdateValue(const CString& text)
{
    std::optional<double> value = ParseFiniteDouble(text);
    // A refusal keeps m_edited, so the same cell can be tried again.
    if (!value || m_edited == 0)
        return false;
    // Starts from the stored vertex, so the other two coordinates keep their full precision.
    SPropertyVertex v = GetVertex();
    (m_edited == 1 ? v.x : m_edited == 2 ? v.y : v.z) = *value;
    m_edited = 0;
    SetValue(v);
    NotifyChanged();
    return true;
}

void CVertexProperty::ApplyVertex(const SPropertyVertex& vertex)
{
    SetValue(vertex);
    NotifyChanged();
}

CVertexPopupModel::CVertexPopupModel(CVertexProperty& row) : m_row(&row), m_initial(row.GetVertex())
{
    // The older popup loses its row before the new one registers, so it can neither apply nor
    // clear the new pointer later.
    if (row.m_popup)
        row.m_popup->m_row = nullptr;
    row.m_popup = this;
    for (double c : {m_initial.x, m_initial.y, m_initial.z})
        m_texts.push_back(FormatCoordinate(c));
}

CVertexPopupModel::~CVertexPopupModel()
{
    if (m_row && m_row->m_popup == this)
        m_row->m_popup = nullptr;
}

// 17 significant digits read back to the same double: 0.1 becomes "0.10000000000000001". The six
// digits of a plain "%g" would alter coordinates the user did not touch.
CString CVertexPopupModel::FormatCoordinate(double value)
{
    return CString(platform::FormatC("%.17g", value));
}

// The text is kept even when it cannot be applied yet. With "1", "x" and "3" the row stays as it
// is; changing "x" to "2" then applies all three.
bool CVertexPopupModel::SetText(std::int32_t index, const CString& text)
{
    if (index < 0 || index > 2)
        return false;
    m_texts[static_cast<std::size_t>(index)] = text;
    return Apply();
}

// Goes back to the coordinates read when the popup was made, not to the last applied ones. The
// texts are restored even when the row is gone and nothing can be applied.
bool CVertexPopupModel::Reset()
{
    m_texts.clear();
    for (double c : {m_initial.x, m_initial.y, m_initial.z})
        m_texts.push_back(FormatCoordinate(c));
    return Apply();
}

bool CVertexPopupModel::Apply()
{
    if (!m_row)
        return false;
    // All three must parse before the row is touched, so it gets one complete vertex and sends one
    // notification.
    std::optional<double> c[3];
    for (std::size_t i = 0; i < 3; ++i)
        if (!(c[i] = ParseFiniteDouble(m_texts[i])))
            return false;
    m_row->ApplyVertex(SPropertyVertex{*c[0], *c[1], *c[2]});
    return true;
}
