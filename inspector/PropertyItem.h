#pragma once
// One row of the properties pane as a plain model: what the row shows, what a click or an edit
// does to it, and its limits. The toolkit's grid only mirrors these rows; it hands in rectangles
// and points and draws what the rows say. Every user edit ends with the grid's change
// notification, which reaches the current page with the row.

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class CPropertyGrid;

struct SGridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Right and bottom exclusive.
struct SGridRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool Contains(SGridPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// A 0x00BBGGRR colour word, kept apart from plain integers.
struct SGridRgb {
    std::uint32_t rgb = 0;
    friend bool operator==(SGridRgb, SGridRgb) = default;
};

struct SPropertyFont {
    CString face;
    std::int32_t pointSize = 0;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const SPropertyFont&, const SPropertyFont&) = default;
};

struct SPropertyVertex {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const SPropertyVertex&, const SPropertyVertex&) = default;
};

using PropertyValue = std::variant<std::monostate, double, std::int32_t, bool, CString, SGridRgb, SPropertyFont, SPropertyVertex>;

// What the toolkit draws for a row; one kind per row class.
enum class EPropertyKind {
    Group,
    Value, // plain row, editor by the value's type
    Color,
    Font,
    File,
    NumberWithUnit,
    Checkbox,
    RadioButton,
    RadioGroup,
    DoublePairButton,
    ComboBox,
    IconList,
    Slider,
    Header,
    FullButton,
    SingleButton,
    MultiButton,
    Vertex,
};

class CPropertyItem {
public:
    // The texts are taken by value: a caller's temporary moves in without a copy.
    CPropertyItem(CString name, PropertyValue value, CString description = {}, std::uint64_t data = 0);
    // A group row (no value).
    explicit CPropertyItem(CString name, std::uint64_t data = 0);
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    virtual EPropertyKind GetKind() const { return m_group ? EPropertyKind::Group : EPropertyKind::Value; }

    std::uint64_t GetData() const { return m_data; }
    void SetData(std::uint64_t data);
    const CString& GetName() const { return m_sharedName ? *m_sharedName : m_name; }
    void SetName(const CString& name);
    const CString& GetDescription() const { return m_sharedDescription ? *m_sharedDescription : m_description; }
    void SetDescription(const CString& description);
    // A name or description held once for many rows that show it alike (the rows of a long
    // list) in place of the row's own, so that no text is copied a row; null keeps the row's
    // own. A later SetName or SetDescription gives the row its own text again.
    void ShareTexts(std::shared_ptr<const CString> name, std::shared_ptr<const CString> description);

    const PropertyValue& GetValue() const { return m_value; }
    // Stores the value and tells the mirror (no change notification to the page).
    virtual void SetValue(const PropertyValue& value);
    // The text the value column shows.
    virtual CString FormatValue() const;

    bool IsGroup() const { return m_group; }
    bool IsEnabled() const { return m_enabled; }
    void Enable(bool enabled = true);
    bool IsAllowEdit() const { return m_allowEdit; }
    void AllowEdit(bool allow = true);
    bool IsExpanded() const { return m_expanded; }
    void Expand(bool expand = true);

    // Takes the row; returns it.
    CPropertyItem* AddSubItem(std::unique_ptr<CPropertyItem> item);
    // Room for count sub-rows in all, so a long fill grows the list once.
    void ReserveSubItems(std::size_t count) { m_children.reserve(count); }
    // Removes and deletes the sub-row; false when it is none of this row's.
    bool RemoveSubItem(CPropertyItem* item);
    // The sub-rows; reading them first makes the ones that wait (SetSubItemBuilder).
    std::int32_t GetSubItemsCount() const
    {
        MakeWaitingSubItems();
        return static_cast<std::int32_t>(m_children.size());
    }
    CPropertyItem* GetSubItem(std::int32_t index) const;

    // Sub-rows made when first read: the sub-rows there are go at once, and the builder adds the
    // new ones (AddSubItem) the first time anything reads them: GetSubItemsCount, GetSubItem, or
    // the grid's FindItemByData with an id it does not hold yet. A row that made its sub-rows
    // before makes the new ones at once, so that rows once shown stay shown. The rows a builder
    // makes carry data ids no other row of the grid has. An empty builder leaves no sub-rows.
    void SetSubItemBuilder(std::function<void(CPropertyItem&)> builder);
    // Whether sub-rows wait for their first read.
    bool HasWaitingSubItems() const { return static_cast<bool>(m_builder); }
    // The sub-rows made so far, making none: for walks that must not build (the mirror's
    // removal and a collapsed group's mirror).
    std::int32_t GetMadeSubItemsCount() const { return static_cast<std::int32_t>(m_children.size()); }
    CPropertyItem* GetMadeSubItem(std::int32_t index) const;
    CPropertyItem* GetParent() const { return m_parent; }
    CPropertyGrid* GetGrid() const { return m_grid; }

    // The row is the one given or lies under it.
    bool IsWithin(const CPropertyItem* ancestor) const;

    // Called by the grid with a click in the value area (a point) or by the keyboard (none).
    // True when an in-place text editor is to open.
    virtual bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect);
    // Text the in-place editor starts with.
    virtual CString GetEditText() const { return FormatValue(); }
    // The editor closed with data; true when the text was taken (the grid then notifies the page).
    virtual bool OnUpdateValue(const CString& text);
    // Whether the row has a button at the right of its value column.
    virtual bool HasButton() const { return false; }
    virtual void OnClickButton(SGridPoint /*point*/) {}

protected:
    // Tells the grid (and so the page) that the user changed this row.
    void NotifyChanged();
    // Tells the mirror that what the row shows changed.
    void NotifyMirror();

private:
    friend class CPropertyGrid;
    void AttachTo(CPropertyGrid* grid);
    // Runs a waiting builder once (rows are never const objects: reading makes them).
    void MakeWaitingSubItems() const
    {
        if (m_builder)
            const_cast<CPropertyItem*>(this)->RunBuilder();
    }
    void RunBuilder();

    std::uint64_t m_data;
    CString m_name; // unless m_sharedName holds it
    CString m_description;
    std::shared_ptr<const CString> m_sharedName;
    std::shared_ptr<const CString> m_sharedDescription;
    PropertyValue m_value;
    bool m_group;
    bool m_enabled = true;
    bool m_allowEdit = true;
    bool m_expanded = false;
    bool m_madeSubItems = false; // a builder ran for this row
    CPropertyItem* m_parent = nullptr;
    CPropertyGrid* m_grid = nullptr;
    std::vector<std::unique_ptr<CPropertyItem>> m_children;
    std::function<void(CPropertyItem&)> m_builder; // sub-rows waiting for their first read
};

class CColorProp : public CPropertyItem {
public:
    CColorProp(const CString& name, SGridRgb color, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::Color; }
    SGridRgb GetColor() const { return std::get<SGridRgb>(GetValue()); }
    // Text of the button that opens the full colour dialog; empty: no such button.
    CString m_otherText;
};

class CFontProp : public CPropertyItem {
public:
    CFontProp(const CString& name, const SPropertyFont& font, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::Font; }
};

class CFileProp : public CPropertyItem {
public:
    // `filter`: "Text files (*.txt)|*.txt|All files (*.*)|*.*", without the closing "||".
    CFileProp(const CString& name, bool open, const CString& path, const CString& filter, const CString& description,
              std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::File; }
    bool IsOpenDialog() const { return m_open; }
    const CString& GetFilter() const { return m_filter; }

private:
    bool m_open;
    CString m_filter;
};

// Rows that want the mouse: the grid passes them enter, leave and move while they are the row
// under the mouse, and button down and up hit in their value area, after its own handling.
class CMouseEventProperty : public CPropertyItem {
public:
    using CPropertyItem::CPropertyItem;
    ~CMouseEventProperty() override;
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnMouseMove(SGridPoint /*point*/) {}
    virtual void OnLButtonDown(SGridPoint /*point*/, const SGridRect& /*valueRect*/) {}
    virtual void OnLButtonUp(SGridPoint /*point*/) {}
};

// A row that draws itself hot while the mouse is over its value (check box, radio button,
// pair buttons): entering and leaving set the state and tell the mirror.
class CHoverProperty : public CMouseEventProperty {
public:
    using CMouseEventProperty::CMouseEventProperty;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    bool IsHover() const { return m_hover; }

private:
    bool m_hover = false;
};

class CNumberWithUnitProp : public CMouseEventProperty {
public:
    static constexpr std::int32_t kSpinFirstDelayMs = 500;
    static constexpr std::int32_t kSpinRepeatMs = 100;

    CNumberWithUnitProp(const CString& name, double value, const CString& unit, const CString& description,
                        std::uint64_t data, double lower, double upper, std::int32_t checkState);
    EPropertyKind GetKind() const override { return EPropertyKind::NumberWithUnit; }

    double GetNumber() const { return std::get<double>(GetValue()); }
    // Number text with the decimals, then a blank and the unit when there is one.
    CString FormatValue() const override;
    CString GetEditText() const override;
    // The characters the editor accepts.
    CString GetAllowedChars() const;
    // The two spin buttons: the button rectangle the grid reserves, widened left to twice its width.
    static SGridRect SpinRect(const SGridRect& buttonRect);
    // Spin buttons are shown only for an enabled, editable row.
    bool ShowsSpin() const { return IsEnabled() && IsAllowEdit(); }

    // `valueRect` is the value column of the row (its height is the row height); a point in
    // the spin buttons (the right 2 x row height of it) opens no editor.
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;
    // Refuses text that is no finite number or lies outside the limits: the value at edit start stays.
    bool OnUpdateValue(const CString& text) override;
    // Sets the value back to the one at edit start when it lies outside the limits.
    void OnEndEdit();
    void OnLButtonDown(SGridPoint point, const SGridRect& valueRect) override;
    void OnLButtonUp(SGridPoint point) override;
    // One step down or up; nothing when the result would leave the limits (both inclusive).
    bool Step(bool up);
    // The repeat timer fired while the button is held: one step in the direction first pressed.
    void RepeatStep();
    // The rectangle of the spin buttons within the value column.
    static SGridRect SpinButtonsIn(const SGridRect& valueRect);

    CString m_unit;
    double m_lower;
    double m_upper;
    double m_editStartValue = 0;
    double m_step = 0.1;
    std::int32_t m_integerOnly = 0;
    std::int32_t m_checkState;
    std::int32_t m_spinState = 0;
    std::int32_t m_decimals = 1;
    // What the user is told when a typed value is refused; empty: the row only shows its value
    // again.
    CString m_refusal;

private:
    bool m_repeatUp = false;
};

class CCheckboxProperty : public CHoverProperty {
public:
    CCheckboxProperty(const CString& name, const CString& label, std::int32_t state, const CString& description,
                      std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::Checkbox; }
    std::int32_t GetState() const;
    void SetValue(const PropertyValue& value) override;
    CString FormatValue() const override { return m_label; }
    // 0 becomes 1, everything else 0; notifies; no editor.
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;
    CString m_label;
};

class CRadioButtonProperty : public CHoverProperty {
public:
    // `previous`: the radio row before this one in its group; none starts a new group.
    CRadioButtonProperty(const CString& name, const CString& label, const CString& description, std::uint64_t data,
                         CRadioButtonProperty* previous);
    ~CRadioButtonProperty() override;
    EPropertyKind GetKind() const override { return EPropertyKind::RadioButton; }
    bool IsSet() const;
    // Only a boolean true sets the row.
    void SetValue(const PropertyValue& value) override;
    CString FormatValue() const override { return m_label; }
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;
    const std::vector<CRadioButtonProperty*>& GetGroup() const { return *m_group; }
    CString m_label;

private:
    std::shared_ptr<std::vector<CRadioButtonProperty*>> m_group;
};

// The group row of radio rows made without a parent; its value is the chosen row's label.
class CRadioButtonExProp : public CPropertyItem {
public:
    CRadioButtonExProp(const CString& name, std::uint64_t data, const CString& description);
    EPropertyKind GetKind() const override { return EPropertyKind::RadioGroup; }
    CString FormatValue() const override;
    bool OnUpdateValue(const CString& /*text*/) override { return true; }
};

struct SDoublePairLimits {
    double firstLower;
    double firstUpper;
    double secondLower;
    double secondUpper;
};

// Two numbers in sub-rows and a pair of command buttons.
class CDoublePairButtonProp : public CHoverProperty {
public:
    static constexpr std::int32_t kButtonCount = 2;
    static constexpr std::uint32_t IDS_HEIGHT_RANGE = 30599; // "Height value must be between %d and %d."
    static constexpr std::uint32_t IDS_WIDTH_RANGE = 30604;  // "Width value must be between %d and %d."

    CDoublePairButtonProp(CString name, std::function<void(std::int32_t)> callback,
                          const std::optional<SDoublePairLimits>& limits = std::nullopt);
    EPropertyKind GetKind() const override { return EPropertyKind::DoublePairButton; }

    // Buttons 18 px wide (small images) on rows lower than 32 px, else 32 px.
    static std::int32_t ButtonWidth(std::int32_t rowHeight) { return rowHeight < 32 ? 18 : 32; }
    // From one pixel right of the value column's left edge, side by side.
    static SGridRect ButtonRect(const SGridRect& valueRect);
    // The button under the point, or -1.
    static std::int32_t ButtonAt(SGridPoint point, const SGridRect& valueRect);
    // The sub-rows' values with one decimal, comma-separated.
    CString FormatValue() const override;
    bool HasButton() const override { return true; }
    // Runs the callback with the button under the point, when the buttons are enabled.
    void ClickButtonAt(SGridPoint point, const SGridRect& valueRect);
    // Both parts as finite numbers inside their limits; otherwise the message of the first
    // failing part and nothing changes.
    bool OnUpdateValue(const CString& text) override;
    // What the last refused edit said; empty after a taken one.
    const CString& GetLastMessage() const { return m_message; }

    bool m_buttonsEnabled = true;
    SDoublePairLimits m_limits;

private:
    std::function<void(std::int32_t)> m_callback;
    CString m_message;
};

struct SPropertyOption {
    std::int32_t text = 0;        // string id, 0 empty
    std::int32_t image = -1;      // index in the row's images, -1 none
    std::int32_t indent = 0;
    std::uint64_t key = 0;        // the page's code of the option
    std::int32_t description = 0; // string id, radio rows only
};

// An option row: its value is the text of the chosen option; images, indents and keys run
// parallel to the option texts.
class CComboBoxExProp : public CPropertyItem {
public:
    CComboBoxExProp(const CString& name, const CString& value, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::ComboBox; }
    // Adds the option unless its text is there already (then 0, nothing changes); else 1.
    std::int32_t AddOption(const CString& text, std::int32_t image, std::int32_t indent, std::uint64_t key);
    std::int32_t GetOptionCount() const { return static_cast<std::int32_t>(m_texts.size()); }
    const CString& GetOption(std::int32_t index) const { return m_texts.at(static_cast<std::size_t>(index)); }
    std::int32_t GetImage(std::int32_t index) const { return m_images.at(static_cast<std::size_t>(index)); }
    std::int32_t GetIndent(std::int32_t index) const { return m_indents.at(static_cast<std::size_t>(index)); }
    std::uint64_t GetKey(std::int32_t index) const { return m_keys.at(static_cast<std::size_t>(index)); }
    // The option whose text is the value (exact), or -1.
    std::int32_t FindOptionIndex() const;
    // The user chose option `index` in the drop-down: the value becomes its text; notifies.
    void ChooseOption(std::int32_t index);
    // The image to draw: the current option's, or -1 (no image list, or a value not among the options).
    std::int32_t CurrentImage() const;

    // Bitmap id and width of one image of the row's image list; 0: none.
    std::uint32_t m_imageBitmap = 0;
    std::int32_t m_imageWidth = 0;

private:
    std::vector<CString> m_texts;
    std::vector<std::int32_t> m_images;
    std::vector<std::int32_t> m_indents;
    std::vector<std::uint64_t> m_keys;
};

// The cross-section shape choice: seven shapes, image = position, key = type code.
class CCrossSectionProperty : public CComboBoxExProp {
public:
    static constexpr std::uint64_t kDataId = 26;
    static constexpr std::uint32_t kBitmap = 903;
    static constexpr std::int32_t kImageWidth = 48;
    CCrossSectionProperty(const CString& name, std::uint32_t typeCode, const CString& description);
};

// A picture list: the value is the index of the chosen picture.
class CIconListProp : public CPropertyItem {
public:
    CIconListProp(const CString& name, std::uint32_t bitmap, std::int32_t index, std::vector<CString> texts,
                  const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::IconList; }
    std::int32_t GetIndex() const { return std::get<std::int32_t>(GetValue()); }
    // The index texts "0", "1", ... one per text.
    std::vector<CString> OptionNames() const;
    const std::vector<CString>& GetTexts() const { return m_texts; }
    std::uint32_t GetBitmap() const { return m_bitmap; }
    void ChooseIndex(std::int32_t index);
    CString FormatValue() const override;

private:
    std::uint32_t m_bitmap;
    std::vector<CString> m_texts;
};

class CSliderProp : public CPropertyItem {
public:
    CSliderProp(const CString& name, std::int32_t value, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::Slider; }
    std::int32_t GetPosition() const { return std::get<std::int32_t>(GetValue()); }
    // The slider moved (0-100): the value follows and the page hears of a change.
    void OnSliderMoved(std::int32_t position);
};

class CHeaderProperty : public CPropertyItem {
public:
    CHeaderProperty(const CString& name, const CString& description);
    EPropertyKind GetKind() const override { return EPropertyKind::Header; }
};

class CFullButtonProperty : public CPropertyItem {
public:
    CFullButtonProperty(const CString& name, const CString& buttonText, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::FullButton; }
    // A click notifies; no editor.
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;
    CString m_buttonText;
};

// A value in the left two thirds, a button in the right third.
class CSingleButtonProperty : public CPropertyItem {
public:
    CSingleButtonProperty(const CString& name, PropertyValue value, const CString& buttonText,
                          std::function<void(SGridPoint)> callback, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::SingleButton; }
    static SGridRect ButtonRect(const SGridRect& valueRect);
    bool HasButton() const override { return true; }
    void OnClickButton(SGridPoint point) override;
    CString m_buttonText;

private:
    std::function<void(SGridPoint)> m_callback;
};

class CMultiButtonProperty : public CPropertyItem {
public:
    CMultiButtonProperty(const CString& name, std::vector<CString> buttonTexts,
                         std::function<void(std::int32_t)> callback, const CString& description, std::uint64_t data);
    EPropertyKind GetKind() const override { return EPropertyKind::MultiButton; }
    std::int32_t GetButtonCount() const { return static_cast<std::int32_t>(m_texts.size()); }
    const std::vector<CString>& GetButtonTexts() const { return m_texts; }
    // Button i's rectangle: equal shares with a gap of 2 px per side (1 px from 4 buttons on).
    SGridRect ButtonRect(const SGridRect& valueRect, std::int32_t index) const;
    // The button whose share holds the point, -1 between buttons or outside.
    std::int32_t ButtonAt(SGridPoint point, const SGridRect& valueRect) const;
    // With a point: the callback with the button under it (-1 included), then the notification.
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;

private:
    std::vector<CString> m_texts;
    std::function<void(std::int32_t)> m_callback;
};

// A point in three cells (x, y, z); a cell edits one coordinate, the button opens a popup for all three.
class CVertexPopupModel;

class CVertexProperty : public CPropertyItem {
public:
    CVertexProperty(const CString& name, const SPropertyVertex& vertex, const CString& description, std::uint64_t data);
    // An open popup is cut loose first: it applies nothing afterwards.
    ~CVertexProperty() override;
    EPropertyKind GetKind() const override { return EPropertyKind::Vertex; }
    SPropertyVertex GetVertex() const { return std::get<SPropertyVertex>(GetValue()); }
    // "%G;%G;%G".
    CString FormatValue() const override;
    static SGridRect CellRect(const SGridRect& valueRect, std::int32_t coordinate);
    // The coordinate under the point: 1 x, 2 y, 3 z; 0 outside.
    static std::int32_t CellAt(SGridPoint point, const SGridRect& valueRect);
    // Starts editing the cell under the point.
    bool OnEdit(std::optional<SGridPoint> point, const SGridRect& valueRect) override;
    CString GetEditText() const override;
    // A finite number goes into the edited coordinate and notifies; anything else (letters,
    // trailing characters, infinity) is refused and keeps the coordinate (the mirror beeps).
    bool OnUpdateValue(const CString& text) override;
    std::int32_t GetEditedCoordinate() const { return m_edited; }
    bool HasButton() const override { return true; }
    // All three at once (the popup): notifies.
    void ApplyVertex(const SPropertyVertex& vertex);

    CVertexPopupModel* GetPopup() const { return m_popup; }

private:
    friend class CVertexPopupModel;
    std::int32_t m_edited = 0;
    CVertexPopupModel* m_popup = nullptr;
};

// The popup editor of a vertex row: three texts, applied only when all three are finite numbers.
class CVertexPopupModel {
public:
    // Replaces a popup the row had open (that one applies nothing any more).
    explicit CVertexPopupModel(CVertexProperty& row);
    ~CVertexPopupModel();
    CVertexPopupModel(const CVertexPopupModel&) = delete;
    CVertexPopupModel& operator=(const CVertexPopupModel&) = delete;
    // The row, or null once it was destroyed.
    CVertexProperty* GetRow() const { return m_row; }
    // Round-trip texts, so that applying leaves untouched coordinates exactly as they were.
    static CString FormatCoordinate(double value);
    const CString& Text(std::int32_t index) const { return m_texts.at(static_cast<std::size_t>(index)); }
    // One edit changed; applies when all three parse completely. True when applied.
    bool SetText(std::int32_t index, const CString& text);
    // Back to the initial coordinates, then applied.
    bool Reset();

private:
    friend class CVertexProperty;
    bool Apply();
    CVertexProperty* m_row;
    SPropertyVertex m_initial;
    std::vector<CString> m_texts;
};

// A whole finite number from the text (blanks around allowed); none otherwise.
std::optional<double> ParseFiniteDouble(const CString& text);
