#pragma once
// The page of one position of the finished product (the plan's last product): its shape,
// dimensions, length and fillet, asymmetric sides, and the commands that add, split, merge,
// remove, mirror and step through the positions. Dimensions are shown and entered cold or warm
// as the plan's flag says; stored values are always warm (cold x w, w = 1 + expansion -
// shrinkage of the stock). Every change of the shown position selects it in the last pass and
// announces it with CSelectionEvent.

#include "inspector/SelectedTolmirObject.h"

#include <array>
#include <cstdint>

class CFPChangedEvent;
class CKaliberplan;
class CWalzprodukt;
struct SCSData;

class CSelectedFP : public CSelectedTolmirObject {
    DECLARE_DYNAMIC(CSelectedFP)
public:
    static constexpr std::uint32_t kToolbar = 470;
    enum ERow : std::uint64_t {
        ROW_TYPE = 26,
        ROW_POSITION = 27,
        ROW_DRAFT = 29,
        ROW_GROOVE = 30,
        ROW_EDGES = 31,
        ROW_AREA = 32,
        ROW_DIAMETER = 33,
        ROW_EDGE = 34,
        ROW_HEIGHT = 35,
        ROW_WIDTH = 36,
        ROW_LENGTH = 37,
        ROW_CORNER_RADIUS = 38,
        ROW_FILLET = 39,
        ROW_FILLET_LIMIT = 40,
        ROW_TOP_SKEW = 41,
        ROW_BOTTOM_SKEW = 42,
        ROW_TOP_FIRST = 43,    // 43-47: top height 1, height 2, radius 1, radius 2, radius 3
        ROW_BOTTOM_FIRST = 48, // 48-52: the same of the bottom side
        ROW_OFFSET = 53,
        ROW_WARM = 160,
        ROW_COLD = 161,
    };
    enum ECommand : std::uint32_t {
        CMD_APPEND = 20050,
        CMD_COPY = 20051,
        CMD_SPLIT = 20052,
        CMD_MERGE = 20053,
        CMD_REMOVE = 20054,
        CMD_MIRROR = 20055,
        CMD_FIRST = 20056,
        CMD_PREVIOUS = 20057,
        CMD_NEXT = 20058,
        CMD_LAST = 20059,
    };

    explicit CSelectedFP(std::int32_t position = 0);
    ~CSelectedFP() override;

    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::FinishedProduct; }
    std::int64_t GetPageItemIndex() const override { return m_position; }
    void SetObject(void* object) override;
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    std::uint32_t GetToolbarID() override { return kToolbar; }
    std::int64_t OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SCommandState& state) override;

    std::int32_t GetPosition() const { return m_position; }
    void UpdateValues();
    // Rewrites the rows (with refresh), selects the shown position in the last pass and sends
    // CSelectionEvent naming this page.
    void RefreshSelection(bool refresh);
    // The move buttons: 0 moves the end of the shown position towards the start by the offset
    // row's value, 1 away from it; the total length stays. No undo record.
    void OnMoveButton(std::int32_t button);
    // The enable rule of a command for position i of n positions.
    static bool CommandEnabled(std::uint32_t id, std::int32_t i, std::int32_t n);
    // The string that says why the rule keeps the command off for position i of n; 0 when on.
    static std::uint32_t DisabledReason(std::uint32_t id, std::int32_t i, std::int32_t n);

private:
    void OnFPChanged(CFPChangedEvent* event);
    // The shown position's section data with its contours built, scaled to the shown state.
    bool ShownData(CKaliberplan& plan, SCSData& out, double& w) const;
    void PutInHistory(std::uint64_t id);

    std::int32_t m_position;
    std::array<std::uint64_t, 2> m_history{0, 0};
};
