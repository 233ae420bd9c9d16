#pragma once
// The page of one colour setup: its use for the screen or for printing, its name, 17 of its
// colours and its font, and three global display settings kept beside it (light intensity and
// the tessellation quality of the 3D views). The page keeps only the setup's entity id and
// looks it up in the global list on every use, so an edit after the setup is gone touches
// nothing. Every change of a setup, its name or the list is written to the colours file.

#include "foundation/events/CEventManager.h"
#include "inspector/SelectedObject.h"

#include <cstdint>

class CColorSetup;
class CColorSetupsChangedEvent;

class CSelectedColorSettings : public CSelectedObject {
    DECLARE_DYNAMIC(CSelectedColorSettings)
public:
    static constexpr std::uint32_t kToolbarId = 471;
    static constexpr std::uint32_t ID_NEW = 20200;
    static constexpr std::uint32_t ID_DELETE = 20201;
    static constexpr std::uint32_t ID_COPY = 20202;
    static constexpr std::uint64_t ID_DISPLAY = 126;
    static constexpr std::uint64_t ID_PRINTING = 127;
    static constexpr std::uint64_t ID_NAME = 129;
    static constexpr std::uint64_t ID_FONT = 148;
    static constexpr std::uint64_t ID_LIGHT = 149;

    // Follows the list's events for as long as the page lives.
    explicit CSelectedColorSettings(std::int64_t setupId);

    std::int64_t GetSetupId() const { return m_setupId; }
    // The setup, when it is still in the global list.
    CColorSetup* FindSetup() const;
    // The colour id a colour row (130-147) edits; 0 for other rows.
    static std::uint16_t ColorIdOfRow(std::uint64_t rowId);

    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    std::uint32_t GetToolbarID() override { return kToolbarId; }
    std::int64_t OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SCommandState& state) override;

    void UpdateValues();
    // A copy of the source, or a new setup: added under a unique name, then shown by this page.
    void NewColorSetup(const CColorSetup* source);
    void OnColorSetupsChanged(CColorSetupsChangedEvent* event);

private:
    std::int64_t m_setupId;
    CEventHandlerToken m_token;
};
