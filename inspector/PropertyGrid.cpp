/*
 * Keeps the rows of a property grid alive, finds them by data id and passes events between the
 * rows, a mirroring listener and the two handlers. The static factories build rows that belong to
 * no grid yet: with a parent the row goes straight under it, without one the caller holds it until
 * AddProperty takes it. A row leaves in a fixed order: the listener hears of it while it is still
 * whole, then the hot, selected and index references to it are dropped, and only then is it
 * destroyed. The index and the count of waiting rows must stay in step with the attached rows,
 * because FindItemByData decides from them whether it can answer at once, must walk the rows or
 * must first have sub-rows made.
 */
#include "inspector/PropertyGrid.h"

#include "foundation/StringTable.h"
#include "inspector/InspectorStrings.h"

#include <algorithm>
#include <utility>

namespace {

CString Text(std::uint32_t id)
{
    // The factories are static and may run before any grid was constructed, so the strings are
    // registered here as well as in the constructor.
    RegisterInspectorStrings();
    return id == 0 ? CString() : LoadResString(id);
}

// Returns the row with its own type, which the pointer from AddSubItem would not keep. The raw
// pointer is taken first because both branches empty the unique_ptr.
template <class T>
T* Attach(std::unique_ptr<T> row, CPropertyItem* parent)
{
    T* raw = row.get();
    if (parent)
        parent->AddSubItem(std::move(row));
    else
        row.release(); // the page adds it to the grid itself (AddProperty)
    return raw;
}

} // namespace

CPropertyGrid::CPropertyGrid()
{
    RegisterInspectorStrings();
}

CPropertyGrid::~CPropertyGrid()
{
    // The mirror is gone or going: no calls into it while the rows die.
    m_listener = nullptr;
    m_onChanged = nullptr;
    m_onSelection = nullptr;
    m_hot = nullptr;
    m_selected = nullptr;
    // Cleared in the body so that the rows die while the index still exists. Left to member
    // destruction, m_index would go first, as it is declared after m_rows.
    m_rows.clear();
}

CPropertyItem* CPropertyGrid::AddProperty(std::unique_ptr<CPropertyItem> row)
{
    CPropertyItem* raw = row.get();
    if (!raw)
        return nullptr;
    // The grid owns the row before it is attached, and the listener hears of it last, when
    // GetPropertyCount already includes it.
    m_rows.push_back(std::move(row));
    raw->AttachTo(this);
    RowAdded(*raw);
    return raw;
}

bool CPropertyGrid::DeleteProperty(CPropertyItem* row)
{
    if (!row || row->GetGrid() != this)
        return false;
    // A sub-row is owned by its parent, not by m_rows, so the parent has to remove it.
    if (CPropertyItem* parent = row->GetParent())
        return parent->RemoveSubItem(row);
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& r) { return r.get() == row; });
    if (it == m_rows.end())
        return false;
    RowRemoving(*row);
    // The row is moved out first and dies on return, when m_rows is already consistent again and
    // no longer holds an empty entry.
    std::unique_ptr<CPropertyItem> doomed = std::move(*it);
    m_rows.erase(it);
    return true;
}

void CPropertyGrid::RemoveAll()
{
    // Every row goes: the mirror hears of each top row, last first, as one by one, but the index
    // is dropped whole rather than row by row, and the rows die after it, last first.
    std::vector<std::unique_ptr<CPropertyItem>> doomed;
    doomed.reserve(m_rows.size());
    while (!m_rows.empty()) {
        CPropertyItem& row = *m_rows.back();
        // LetGo runs while the row is still in m_rows, so the listener sees a row that is attached
        // and indexed.
        LetGo(row);
        Detach(row);
        doomed.push_back(std::move(m_rows.back()));
        m_rows.pop_back();
    }
    // Detach leaves index and waiting count alone, so both are reset here. This has to come before
    // the rows are destroyed, or the index would point at dead rows.
    m_index.Clear();
    m_waiting = 0;
    doomed.clear();
}

CPropertyItem* CPropertyGrid::GetProperty(std::int32_t index) const
{
    if (index < 0 || index >= GetPropertyCount())
        return nullptr;
    return m_rows[static_cast<std::size_t>(index)].get();
}

CPropertyItem* CPropertyGrid::FindItemByData(std::uint64_t data) const
{
    if (data == 0)
        return nullptr;
    SIndexEntry* found = m_index.Find(data);
    // A miss may only mean that the row is not made yet. The repeated search happens only after
    // MakeWaitingRows made something, so the recursion ends once nothing waits any more.
    if (!found || found->count == 0)
        return m_waiting > 0 && MakeWaitingRows() ? FindItemByData(data) : nullptr;
    SIndexEntry& entry = *found;
    // The quick answer needs a count of 1. With a shared id the held row is the one indexed first,
    // which need not be the first in grid order.
    if (entry.count == 1 && entry.row)
        return entry.row;
    // Several rows share the id, or the one left is not held: the first in grid order, as a
    // walk through the rows finds it.
    std::vector<const CPropertyItem*> todo;
    // The stack is filled backwards so that rows come off in grid order, parents before their
    // sub-rows. For A with sub-rows A1 and A2, followed by B, the order is A, A1, A2, B.
    for (auto r = m_rows.rbegin(); r != m_rows.rend(); ++r)
        todo.push_back(r->get());
    while (!todo.empty()) {
        const CPropertyItem* row = todo.back();
        todo.pop_back();
        if (row->GetData() == data) {
            auto* found = const_cast<CPropertyItem*>(row);
            // Only a sole holder is remembered, which spares the next search the walk. With
            // several rows the first in grid order can change as rows come and go.
            if (entry.count == 1)
                entry.row = found;
            return found;
        }
        for (std::int32_t i = row->GetSubItemsCount() - 1; i >= 0; --i)
            todo.push_back(row->GetSubItem(i));
    }
    return nullptr;
}

bool CPropertyGrid::MakeWaitingRows() const
{
    bool made = false;
    std::vector<const CPropertyItem*> todo;
    for (auto r = m_rows.rbegin(); r != m_rows.rend(); ++r)
        todo.push_back(r->get());
    // Stops as soon as the count reaches 0, which saves walking the rest of a long page.
    while (!todo.empty() && m_waiting > 0) {
        const CPropertyItem* row = todo.back();
        todo.pop_back();
        if (row->HasWaitingSubItems()) {
            row->MakeWaitingSubItems();
            made = true;
        }
        // The sub-rows are pushed after the making, so the new ones are visited too, and those
        // among them that wait are made in the same pass.
        for (std::int32_t i = row->GetMadeSubItemsCount() - 1; i >= 0; --i)
            todo.push_back(row->GetMadeSubItem(i));
    }
    return made;
}

void CPropertyGrid::OnPropertyChanged(CPropertyItem* row)
{
    if (m_onChanged && row)
        m_onChanged(row);
}

void CPropertyGrid::SetCurSel(CPropertyItem* row)
{
    // The new row is stored before the handler runs, so GetCurSel already returns it inside the
    // handler. Selecting the same row again calls nothing.
    CPropertyItem* old = std::exchange(m_selected, row);
    if (old != row && m_onSelection)
        m_onSelection(row, old);
}

void CPropertyGrid::SetRedraw(bool on)
{
    m_redraw = on;
    if (m_listener)
        m_listener->OnRedraw(on);
}

// The grid holds no edit state of its own; without a listener there is nothing to end.
void CPropertyGrid::EndEditItem(bool update)
{
    if (m_listener)
        m_listener->CommitPendingEdit(update);
}

void CPropertyGrid::TrackMouse(CPropertyItem* rowUnderMouse, SGridPoint point)
{
    // The cast gives null for no row as well as for a row that takes no mouse events, so moving
    // onto either one sends the leave to the old hot row and no move to anyone.
    auto* mouseRow = dynamic_cast<CMouseEventProperty*>(rowUnderMouse);
    if (mouseRow != m_hot) {
        if (m_hot)
            m_hot->OnMouseLeave();
        m_hot = mouseRow;
        if (m_hot)
            m_hot->OnMouseEnter();
    }
    if (m_hot)
        m_hot->OnMouseMove(point);
}

// The click goes to the row passed in, whichever row is hot. A release can therefore reach another
// row than the press did.
void CPropertyGrid::MouseButton(CPropertyItem* row, bool inValueArea, SGridPoint point, const SGridRect& valueRect, bool down)
{
    auto* mouseRow = dynamic_cast<CMouseEventProperty*>(row);
    if (!mouseRow || !inValueArea)
        return;
    if (down)
        mouseRow->OnLButtonDown(point, valueRect);
    else
        mouseRow->OnLButtonUp(point);
}

std::size_t CPropertyGrid::CRowIndex::Home(std::uint64_t data) const
{
    // The multiplication spreads neighbouring ids, and folding the upper half down lets it
    // influence the low bits that the mask keeps. The mask needs a power of two as size, which
    // FindOrAdd keeps by starting at 16 and doubling. The array must not be empty here.
    std::uint64_t h = data * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return std::size_t(h) & (m_slots.size() - 1);
}

std::size_t CPropertyGrid::CRowIndex::Slot(std::uint64_t data) const
{
    std::size_t i = Home(data);
    // Ends because at least half of the slots are free. The mask wraps the probe: with 16 slots,
    // 15 is followed by 0.
    while (m_slots[i].data != 0 && m_slots[i].data != data)
        i = (i + 1) & (m_slots.size() - 1);
    return i;
}

CPropertyGrid::SIndexEntry* CPropertyGrid::CRowIndex::Find(std::uint64_t data)
{
    // Id 0 marks a free slot, so searching for it would hand out the entry of an unused one.
    if (m_slots.empty() || data == 0)
        return nullptr;
    SSlot& slot = m_slots[Slot(data)];
    return slot.data == data ? &slot.entry : nullptr;
}

// Data must not be 0. The returned reference holds only until the array next grows or Erase shifts
// entries.
CPropertyGrid::SIndexEntry& CPropertyGrid::CRowIndex::FindOrAdd(std::uint64_t data)
{
    // Checked before the lookup, so the array may grow even for an id it already holds. With 16
    // slots the eighth id still fits (2 * 8 = 16), while a call with eight ids stored grows it to
    // 32 (2 * 9 = 18).
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<SSlot> old(std::max<std::size_t>(16, 2 * m_slots.size()));
        old.swap(m_slots);
        // After the swap m_slots is the new, empty array. Each entry is placed anew because its
        // home depends on the array size.
        for (const SSlot& s : old)
            if (s.data != 0)
                m_slots[Slot(s.data)] = s;
    }
    SSlot& slot = m_slots[Slot(data)];
    if (slot.data == 0) {
        slot = {data, SIndexEntry{}};
        ++m_used;
    }
    return slot.entry;
}

// Slot stops at the first free slot, so simply freeing one in the middle of a probe run would hide
// the entries behind it. The run is closed up instead.
void CPropertyGrid::CRowIndex::Erase(std::uint64_t data)
{
    if (m_slots.empty() || data == 0)
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = Slot(data);
    if (m_slots[hole].data != data)
        return;
    // Backward shift: every entry after the hole that may not stay behind it moves into it.
    for (std::size_t i = (hole + 1) & mask; m_slots[i].data != 0; i = (i + 1) & mask) {
        // Example with 16 slots: three entries with home 14 lie in 14, 15 and 0. Erasing the first
        // moves the second to 14 and the third to 15, and slot 0 becomes free. An entry in 5 with
        // home 4 stays put when the hole is 3, since a search for it starts at 4 and would never
        // look at 3.
        const std::size_t home = Home(m_slots[i].data);
        // The entry at i may fill the hole when its home does not lie in (hole, i].
        const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!between) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    // Only the last hole is freed; the earlier ones were filled by the shift.
    m_slots[hole] = SSlot{};
    --m_used;
}

void CPropertyGrid::CRowIndex::Clear()
{
    // Swapping with a temporary gives the memory back, which clear() would not do. Find and Erase
    // accept the empty array, and the next FindOrAdd starts again with 16 slots.
    std::vector<SSlot>().swap(m_slots);
    m_used = 0;
}

void CPropertyGrid::Index(CPropertyItem& row)
{
    // Rows with id 0, such as those from AddGroup, stay out of the index and cannot be found by
    // id.
    if (row.GetData() == 0)
        return;
    SIndexEntry& entry = m_index.FindOrAdd(row.GetData());
    if (entry.count++ == 0)
        entry.row = &row;
}

// The id is passed separately because Reindex calls this when the row already carries its new one.
void CPropertyGrid::Unindex(CPropertyItem& row, std::uint64_t data)
{
    if (data == 0)
        return;
    SIndexEntry* found = m_index.Find(data);
    if (!found)
        return;
    SIndexEntry& entry = *found;
    if (--entry.count == 0)
        m_index.Erase(data);
    else if (entry.row == &row)
        entry.row = nullptr;
}

// The row must already have its new id, since Index reads it from the row.
void CPropertyGrid::Reindex(CPropertyItem& row, std::uint64_t oldData)
{
    Unindex(row, oldData);
    Index(row);
}

void CPropertyGrid::RowAdded(CPropertyItem& row)
{
    if (m_listener)
        m_listener->OnRowAdded(row);
}

// The hot row gets no OnMouseLeave and the selection handler is not called; both pointers are just
// dropped. The checks follow the listener call, so a selection it changes meanwhile is covered
// too.
void CPropertyGrid::LetGo(CPropertyItem& row)
{
    if (m_listener)
        m_listener->OnRowRemoving(row);
    // Nothing of the grid may point into the leaving rows.
    if (m_hot && m_hot->IsWithin(&row))
        m_hot = nullptr;
    if (m_selected && m_selected->IsWithin(&row))
        m_selected = nullptr;
}

void CPropertyGrid::RowRemoving(CPropertyItem& row)
{
    LetGo(row);
    std::vector<CPropertyItem*> todo{&row};
    while (!todo.empty()) {
        CPropertyItem* r = todo.back();
        todo.pop_back();
        // Must happen while the row still has the id it was indexed under, or the count for that
        // id would stay too high.
        Unindex(*r, r->GetData());
        // Without this the count would stay above 0, and every later miss in FindItemByData would
        // walk the grid for rows that have gone.
        if (r->HasWaitingSubItems())
            WaitingMade(); // they leave unmade
        r->m_grid = nullptr;
        for (std::int32_t i = 0; i < r->GetMadeSubItemsCount(); ++i)
            todo.push_back(r->GetMadeSubItem(i));
    }
}

// Meant for RemoveAll, which resets index and waiting count itself. For a single row use
// RowRemoving, as the index would otherwise keep pointing at it.
void CPropertyGrid::Detach(CPropertyItem& row)
{
    std::vector<CPropertyItem*> todo{&row};
    while (!todo.empty()) {
        CPropertyItem* r = todo.back();
        todo.pop_back();
        r->m_grid = nullptr;
        for (std::int32_t i = 0; i < r->GetMadeSubItemsCount(); ++i)
            todo.push_back(r->GetMadeSubItem(i));
    }
}

void CPropertyGrid::RowChanged(CPropertyItem& row)
{
    if (m_listener)
        m_listener->OnRowChanged(row);
}

// --- factories ---

CPropertyItem* CPropertyGrid::AddGroup(std::uint32_t nameId, CPropertyItem* parent)
{
    return Attach(std::make_unique<CPropertyItem>(Text(nameId), std::uint64_t{0}), parent);
}

CPropertyItem* CPropertyGrid::AddValueNamed(const CString& name, CPropertyItem* parent, std::uint64_t data)
{
    return Attach(std::make_unique<CPropertyItem>(name, data), parent);
}

CPropertyItem* CPropertyGrid::AddValue(std::uint32_t nameId, std::uint32_t descriptionId, const PropertyValue& value,
                                       std::uint64_t data, CPropertyItem* parent)
{
    return Attach(std::make_unique<CPropertyItem>(Text(nameId), value, Text(descriptionId), data), parent);
}

CNumberWithUnitProp* CPropertyGrid::AddNumberWithUnitStr(const CString& name, const CString& description, double value,
                                                         std::uint32_t unitId, std::uint64_t data,
                                                         CPropertyItem* parent, double lower, double upper,
                                                         std::int32_t checkState)
{
    auto row = std::make_unique<CNumberWithUnitProp>(name, value, Text(unitId), description, data, lower, upper,
                                                     checkState);
    // These settings come before Attach so that the parent receives a finished row.
    row->m_step = 0.1;
    row->m_decimals = 1;
    row->m_integerOnly = 0;
    return Attach(std::move(row), parent);
}

CNumberWithUnitProp* CPropertyGrid::AddNumberWithUnit(std::uint32_t nameId, std::uint32_t descriptionId, double value,
                                                      std::uint32_t unitId, std::uint64_t data, CPropertyItem* parent,
                                                      double lower, double upper, std::int32_t checkState)
{
    return AddNumberWithUnitStr(Text(nameId), Text(descriptionId), value, unitId, data, parent, lower, upper,
                                checkState);
}

CColorProp* CPropertyGrid::AddColor(std::uint32_t nameId, std::uint32_t descriptionId, SGridRgb color, std::uint64_t data,
                                    CPropertyItem* parent)
{
    auto row = std::make_unique<CColorProp>(Text(nameId), color, Text(descriptionId), data);
    row->m_otherText = Text(IDS_OTHER_COLOR);
    return Attach(std::move(row), parent);
}

CCheckboxProperty* CPropertyGrid::AddCheckboxStr(const CString& name, const CString& description,
                                                 const CString& label, std::int32_t state, std::uint64_t data,
                                                 CPropertyItem* parent)
{
    return Attach(std::make_unique<CCheckboxProperty>(name, label, state, description, data), parent);
}

CCheckboxProperty* CPropertyGrid::AddCheckbox(std::uint32_t nameId, std::uint32_t descriptionId,
                                              std::uint32_t labelId, std::int32_t state, std::uint64_t data,
                                              CPropertyItem* parent)
{
    return AddCheckboxStr(Text(nameId), Text(descriptionId), Text(labelId), state, data, parent);
}

CHeaderProperty* CPropertyGrid::AddHeader(std::uint32_t nameId, std::uint32_t descriptionId, CPropertyItem* parent)
{
    return Attach(std::make_unique<CHeaderProperty>(Text(nameId), Text(descriptionId)), parent);
}

CComboBoxExProp* CPropertyGrid::AddComboBox(std::uint32_t nameId, std::uint32_t descriptionId,
                                            std::span<const SPropertyOption> options, std::int32_t current,
                                            std::uint64_t data, std::uint32_t imageBitmap, std::int32_t imageWidth,
                                            CPropertyItem* parent)
{
    CString value;
    // Current is a position in options, not a key. A value outside the range, such as -1, leaves
    // the combo box with an empty text.
    if (current >= 0 && static_cast<std::size_t>(current) < options.size())
        value = Text(static_cast<std::uint32_t>(options[static_cast<std::size_t>(current)].text));
    auto row = std::make_unique<CComboBoxExProp>(Text(nameId), value, Text(descriptionId), data);
    row->m_imageBitmap = imageBitmap;
    row->m_imageWidth = imageWidth;
    // The keys stored here are what SelectOptionByData later compares against.
    for (const SPropertyOption& option : options)
        AddOptionWithData(row.get(), Text(static_cast<std::uint32_t>(option.text)), option.image, option.indent,
                          option.key);
    row->AllowEdit(false);
    return Attach(std::move(row), parent);
}

CRadioButtonProperty* CPropertyGrid::AddRadioButtons(std::uint32_t nameId, std::uint32_t descriptionId,
                                                     std::span<const SPropertyOption> options, std::uint64_t data,
                                                     CPropertyItem* parent)
{
    const CString name = Text(nameId);
    CPropertyItem* into = parent;
    // Only a group row made here uses descriptionId and data; with a parent given, both are
    // ignored and the radio rows go directly under it.
    if (!into)
        into = Attach(std::make_unique<CRadioButtonExProp>(name, data, Text(descriptionId)), nullptr);
    CRadioButtonProperty* last = nullptr;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const SPropertyOption& option = options[i];
        // Only the first row shows the name. Each row is given the one before it, which links them
        // into a group, and the option's key serves as its data id, which SyncRadioGroup compares.
        auto row = std::make_unique<CRadioButtonProperty>(
            i == 0 ? name : CString(), Text(static_cast<std::uint32_t>(option.text)),
            Text(static_cast<std::uint32_t>(option.description)), option.key, last);
        last = static_cast<CRadioButtonProperty*>(into->AddSubItem(std::move(row)));
    }
    // The caller reaches the new group row only through the returned row's parent, so with no
    // options it has to be deleted here.
    if (!parent && !last)
        delete into; // nothing reaches a group without rows
    return last;
}

CRadioButtonProperty* CPropertyGrid::AddRadioGroup(std::uint32_t nameId, std::uint32_t descriptionId,
                                                   std::span<const SPropertyOption> options, CPropertyItem* parent)
{
    CRadioButtonProperty* last = AddRadioButtons(nameId, descriptionId, options, 0, nullptr);
    // The group row came without an owner, and wrapping it hands it to parent, which must not be
    // null. Its data id is 0, so it is reached through the radio rows rather than by id.
    parent->AddSubItem(std::unique_ptr<CPropertyItem>(last->GetParent()));
    return last;
}

CIconListProp* CPropertyGrid::AddOptionList(std::uint32_t nameId, std::uint32_t bitmapId, std::int32_t current,
                                            const std::vector<CString>* texts, std::uint64_t data,
                                            CPropertyItem* parent)
{
    // The texts are copied, so the caller's vector need not outlive the call; null stands for an
    // empty list.
    return Attach(std::make_unique<CIconListProp>(Text(nameId), bitmapId, current,
                                                  texts ? *texts : std::vector<CString>{}, Text(30172), data),
                  parent);
}

CFullButtonProperty* CPropertyGrid::AddFullButton(std::uint32_t nameId, std::uint32_t descriptionId,
                                                  std::uint32_t buttonTextId, std::uint64_t data, CPropertyItem* parent)
{
    return Attach(std::make_unique<CFullButtonProperty>(Text(nameId), Text(buttonTextId), Text(descriptionId), data),
                  parent);
}

CSingleButtonProperty* CPropertyGrid::AddSingleButton(const PropertyValue& value,
                                                      std::function<void(SGridPoint)> callback, CPropertyItem* parent)
{
    // Texts and data id are fixed. Two such rows in one grid share id 265, and FindItemByData then
    // returns the first in grid order.
    return Attach(std::make_unique<CSingleButtonProperty>(Text(31250), value, Text(30060), std::move(callback),
                                                          Text(30371), 265),
                  parent);
}

// --- option rows and other rows ---

void CPropertyGrid::RemoveAllSubItems(CPropertyItem* row)
{
    if (!row)
        return;
    row->SetSubItemBuilder(nullptr); // rows waiting to be made are dropped unmade
}

std::int32_t CPropertyGrid::FindOptionIndex(const CPropertyItem* row)
{
    const auto* combo = dynamic_cast<const CComboBoxExProp*>(row);
    return combo ? combo->FindOptionIndex() : -1;
}

std::int32_t CPropertyGrid::AddOptionWithData(CPropertyItem* row, const CString& text, std::int32_t image,
                                              std::int32_t indent, std::uint64_t key)
{
    auto* combo = dynamic_cast<CComboBoxExProp*>(row);
    return combo ? combo->AddOption(text, image, indent, key) : 0;
}

// The first option with the key wins, and its text becomes the row's value. An unknown key leaves
// the row as it was.
void CPropertyGrid::SelectOptionByData(CPropertyItem* row, std::uint64_t key)
{
    auto* combo = dynamic_cast<CComboBoxExProp*>(row);
    if (!combo)
        return;
    for (std::int32_t i = 0; i < combo->GetOptionCount(); ++i)
        if (combo->GetKey(i) == key) {
            combo->SetValue(combo->GetOption(i));
            return;
        }
}

// Any row of the group will do as radioRow. With keys 1, 2, 3 and key 2 the rows get false, true,
// false, and the group row shows the second label. A key that no row has unchecks them all but
// leaves the group row's text alone.
void CPropertyGrid::SyncRadioGroup(CPropertyItem* radioRow, std::uint64_t key)
{
    auto* radio = dynamic_cast<CRadioButtonProperty*>(radioRow);
    if (!radio)
        return;
    for (CRadioButtonProperty* member : radio->GetGroup()) {
        const bool chosen = member->GetData() == key;
        member->SetValue(chosen);
        // Radio rows placed directly under another kind of parent have no group row to update, so
        // the cast fails and only the buttons change.
        if (chosen)
            if (auto* group = dynamic_cast<CRadioButtonExProp*>(member->GetParent()))
                group->SetValue(member->m_label);
    }
}

void CPropertyGrid::SetItemLabel(CPropertyItem* numberRow, std::uint32_t unitId)
{
    if (auto* number = dynamic_cast<CNumberWithUnitProp*>(numberRow)) {
        number->m_unit = Text(unitId);
        number->SetValue(number->GetValue()); // shows the new unit
    }
}

void CPropertyGrid::SetIntValue(CPropertyItem* row, std::int32_t value)
{
    if (row)
        row->SetValue(value);
}
