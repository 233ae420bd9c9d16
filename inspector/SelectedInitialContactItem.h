#pragma once
// The page of the initial contact of one pass (1 to the plan's pass count): where the workpiece
// first touches the tool segment (computed, read only), the extra gap and angle the user adds,
// and an external geometry file that stands for the previous pass. Its commands compute or reset
// the initial contact of the whole plan. After the plan lost the page's pass, the rows show
// nothing and edits and commands do nothing. The rows follow the plan: an undo, a new plan or a
// replaced product (another pass count, other products) is shown as it comes; a row that already
// shows its value is left alone.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CWalzprodukt;

class CSelectedInitialContactItem : public CSelectedTolmirObject {
    DECLARE_DYNAMIC(CSelectedInitialContactItem)
public:
    static constexpr std::uint32_t kToolbarId = 474;
    static constexpr std::uint32_t ID_CALCULATE = 20150;
    static constexpr std::uint32_t ID_RESET = 20151;
    static constexpr std::uint64_t ID_WORKPIECE = 297;
    static constexpr std::uint64_t ID_SEGMENT = 298;
    static constexpr std::uint64_t ID_FRONT_STOP = 299;
    static constexpr std::uint64_t ID_BACK_STOP = 300;
    static constexpr std::uint64_t ID_SEGMENT_ANGLE = 301;
    static constexpr std::uint64_t ID_EXTRA_GAP = 302;
    static constexpr std::uint64_t ID_EXTRA_ANGLE = 303;
    static constexpr std::uint64_t ID_EXTERNAL = 304;
    static constexpr std::uint64_t ID_FILE = 305;

    explicit CSelectedInitialContactItem(std::int32_t pass);

    bool IsDocumentPage() const override { return true; }
    std::int32_t GetPass() const { return m_pass; }
    void GetName(CString& caption) override;
    void SetObject(void* object) override;
    // A rebuild of a product drops its computed contact: the rows show what the plan holds now.
    void OnDocumentRebuilt() override { UpdateValues(); }
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    std::uint32_t GetToolbarID() override { return kToolbarId; }
    std::int64_t OnCommand(std::uint32_t id) override;

    void UpdateValues();

private:
    // The product of the page's pass and the one before it, under a lock the caller holds;
    // null when the plan has no such pass.
    CWalzprodukt* Product(CKaliberplan* plan, CWalzprodukt** previous = nullptr) const;

    std::int32_t m_pass;
};
