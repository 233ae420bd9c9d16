#pragma once
// The rows of the properties pane, with the factories pages build them with. The grid owns every
// row added to it and keeps an index of the rows by data id (sub-rows too), so that pages find
// their rows again in constant time. The toolkit's grid is a listener that mirrors the rows.

#include "inspector/PropertyItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// The toolkit side of the grid.
class IPropertyGridListener {
public:
    virtual ~IPropertyGridListener() = default;
    // A row (with its sub-rows) joined the grid.
    virtual void OnRowAdded(CPropertyItem& row) = 0;
    // A row (with its sub-rows) is about to leave the grid and be deleted.
    virtual void OnRowRemoving(CPropertyItem& row) = 0;
    // What the row shows (value, name, enabled state, ...) changed in the model.
    virtual void OnRowChanged(CPropertyItem& row) = 0;
    virtual void OnRedraw(bool on) = 0;
    // Ends an open in-place edit, handing its text to the row when `update`.
    virtual void CommitPendingEdit(bool update) = 0;
};

class CPropertyGrid {
public:
    CPropertyGrid();
    ~CPropertyGrid();
    CPropertyGrid(const CPropertyGrid&) = delete;
    CPropertyGrid& operator=(const CPropertyGrid&) = delete;

    void SetListener(IPropertyGridListener* listener) { m_listener = listener; }
    IPropertyGridListener* GetListener() const { return m_listener; }
    // Who hears that the user changed a row (the pane, which asks the page).
    void SetChangeHandler(std::function<void(CPropertyItem*)> handler) { m_onChanged = std::move(handler); }
    // Who hears that the selected row changed (new row, old row), only when they differ.
    void SetSelectionHandler(std::function<void(CPropertyItem*, CPropertyItem*)> handler)
    {
        m_onSelection = std::move(handler);
    }

    // Takes a top-level row; returns it.
    CPropertyItem* AddProperty(std::unique_ptr<CPropertyItem> row);
    // The same for a row a factory made without parent (it is the caller's until given here).
    CPropertyItem* AddProperty(CPropertyItem* row) { return AddProperty(std::unique_ptr<CPropertyItem>(row)); }
    // Removes and deletes a row of the grid (top-level or sub-row); false when it is not in it.
    bool DeleteProperty(CPropertyItem* row);
    void RemoveAll();
    std::int32_t GetPropertyCount() const { return static_cast<std::int32_t>(m_rows.size()); }
    CPropertyItem* GetProperty(std::int32_t index) const;

    // The first row in grid order (sub-rows too) with that data id; none for id 0. An id the
    // grid does not hold makes the sub-rows that wait for their first read, then looks again.
    CPropertyItem* FindItemByData(std::uint64_t data) const;

    // The user changed the row: the change handler hears it.
    void OnPropertyChanged(CPropertyItem* row);
    // The mirror moved the selection.
    void SetCurSel(CPropertyItem* row);
    CPropertyItem* GetCurSel() const { return m_selected; }

    void SetRedraw(bool on);
    bool IsRedrawOn() const { return m_redraw; }
    // Ends an open in-place edit (with data when `update`).
    void EndEditItem(bool update = true);

    // The row under the mouse: the deepest row whose value area lies under it, as the mirror found it.
    void TrackMouse(CPropertyItem* rowUnderMouse, SGridPoint point);
    // A click after the grid's own handling: reaches a mouse row hit in its value area only.
    void MouseButton(CPropertyItem* row, bool inValueArea, SGridPoint point, const SGridRect& valueRect, bool down);
    CMouseEventProperty* GetHotRow() const { return m_hot; }
    void ClearHotRow() { m_hot = nullptr; }

    // --- factories: texts as string ids (0 empty); with a parent the row becomes its sub-row,
    // without one the caller owns it until it hands it to AddProperty ---
    static CPropertyItem* AddGroup(std::uint32_t nameId, CPropertyItem* parent);
    static CPropertyItem* AddValueNamed(const CString& name, CPropertyItem* parent, std::uint64_t data);
    static CPropertyItem* AddValue(std::uint32_t nameId, std::uint32_t descriptionId, const PropertyValue& value,
                                   std::uint64_t data, CPropertyItem* parent);
    static CNumberWithUnitProp* AddNumberWithUnitStr(const CString& name, const CString& description, double value,
                                                     std::uint32_t unitId, std::uint64_t data, CPropertyItem* parent,
                                                     double lower, double upper, std::int32_t checkState);
    static CNumberWithUnitProp* AddNumberWithUnit(std::uint32_t nameId, std::uint32_t descriptionId, double value,
                                                  std::uint32_t unitId, std::uint64_t data, CPropertyItem* parent,
                                                  double lower, double upper, std::int32_t checkState);
    static CColorProp* AddColor(std::uint32_t nameId, std::uint32_t descriptionId, SGridRgb color, std::uint64_t data,
                                CPropertyItem* parent);
    static CCheckboxProperty* AddCheckboxStr(const CString& name, const CString& description, const CString& label,
                                             std::int32_t state, std::uint64_t data, CPropertyItem* parent);
    static CCheckboxProperty* AddCheckbox(std::uint32_t nameId, std::uint32_t descriptionId, std::uint32_t labelId,
                                          std::int32_t state, std::uint64_t data, CPropertyItem* parent);
    static CHeaderProperty* AddHeader(std::uint32_t nameId, std::uint32_t descriptionId, CPropertyItem* parent);
    // `imageBitmap`/`imageWidth`: the row's image list (0: none).
    static CComboBoxExProp* AddComboBox(std::uint32_t nameId, std::uint32_t descriptionId,
                                        std::span<const SPropertyOption> options, std::int32_t current,
                                        std::uint64_t data, std::uint32_t imageBitmap, std::int32_t imageWidth,
                                        CPropertyItem* parent);
    // The last radio row (none for no options); without a parent they go under a new
    // CRadioButtonExProp, reached as the returned row's parent.
    static CRadioButtonProperty* AddRadioButtons(std::uint32_t nameId, std::uint32_t descriptionId,
                                                 std::span<const SPropertyOption> options, std::uint64_t data,
                                                 CPropertyItem* parent);
    // The options as a radio group row of their own under parent (at least one option); the
    // last radio row, for SyncRadioGroup.
    static CRadioButtonProperty* AddRadioGroup(std::uint32_t nameId, std::uint32_t descriptionId,
                                               std::span<const SPropertyOption> options, CPropertyItem* parent);
    static CIconListProp* AddOptionList(std::uint32_t nameId, std::uint32_t bitmapId, std::int32_t current,
                                        const std::vector<CString>* texts, std::uint64_t data, CPropertyItem* parent);
    static CFullButtonProperty* AddFullButton(std::uint32_t nameId, std::uint32_t descriptionId,
                                              std::uint32_t buttonTextId, std::uint64_t data, CPropertyItem* parent);
    static CSingleButtonProperty* AddSingleButton(const PropertyValue& value, std::function<void(SGridPoint)> callback,
                                                  CPropertyItem* parent);

    // --- option rows and other rows ---
    // Removes and deletes the sub-rows, last first.
    static void RemoveAllSubItems(CPropertyItem* row);
    static std::int32_t FindOptionIndex(const CPropertyItem* row);
    static std::int32_t AddOptionWithData(CPropertyItem* row, const CString& text, std::int32_t image,
                                          std::int32_t indent, std::uint64_t key);
    static void SelectOptionByData(CPropertyItem* row, std::uint64_t key);
    static void SyncRadioGroup(CPropertyItem* radioRow, std::uint64_t key);
    static void SetItemLabel(CPropertyItem* numberRow, std::uint32_t unitId);
    static void SetIntValue(CPropertyItem* row, std::int32_t value);

private:
    friend class CPropertyItem;
    void Index(CPropertyItem& row);
    void Unindex(CPropertyItem& row, std::uint64_t data);
    void Reindex(CPropertyItem& row, std::uint64_t oldData);
    void RowAdded(CPropertyItem& row);
    void RowRemoving(CPropertyItem& row);
    // Tells the mirror that row leaves and drops the hot and selected rows within it.
    void LetGo(CPropertyItem& row);
    // The rows below and at row leave the grid, the index untouched.
    void Detach(CPropertyItem& row);
    void RowChanged(CPropertyItem& row);
    // Rows of the grid whose sub-rows wait for their first read (SetSubItemBuilder).
    void WaitingAdded() { ++m_waiting; }
    void WaitingMade() { --m_waiting; }
    // Makes every waiting sub-row of the grid; false when none waited.
    bool MakeWaitingRows() const;

    std::vector<std::unique_ptr<CPropertyItem>> m_rows;
    // Rows by data id: one entry an id, holding the row while the id is its alone (the common
    // case) and how many rows share it. A shared id, or one whose row left while others stay,
    // is found by a walk in grid order. No block a row: long pages fill and empty linearly.
    struct SIndexEntry {
        CPropertyItem* row = nullptr;
        std::uint32_t count = 0;
    };
    // The entries in one open-addressed array (linear probing, at most half full), keyed by
    // data ids other than 0: a long page's rows index without a block each.
    class CRowIndex {
    public:
        SIndexEntry* Find(std::uint64_t data);
        SIndexEntry& FindOrAdd(std::uint64_t data);
        void Erase(std::uint64_t data);
        void Clear();

    private:
        struct SSlot {
            std::uint64_t data = 0; // 0: free
            SIndexEntry entry;
        };
        std::size_t Home(std::uint64_t data) const;
        std::size_t Slot(std::uint64_t data) const; // the slot holding data, or the free one where it goes
        std::vector<SSlot> m_slots;
        std::size_t m_used = 0;
    };
    mutable CRowIndex m_index;
    IPropertyGridListener* m_listener = nullptr;
    std::function<void(CPropertyItem*)> m_onChanged;
    std::function<void(CPropertyItem*, CPropertyItem*)> m_onSelection;
    CPropertyItem* m_selected = nullptr;
    CMouseEventProperty* m_hot = nullptr;
    std::size_t m_waiting = 0;
    bool m_redraw = true;
};
