#pragma once
// The page of the iso-colour display of the 3D views: which quantity is shown, its interval,
// the colour map, graduation and steps, the colour above the limit, the legend's side and which
// radii are shown. Every effective change is written to the global settings file at once and
// announced with CGlobalSettingChangedEvent (0 quantity or radius type, 1 display, 2 limits);
// the page refreshes its rows on 0, 1 and 2, whoever posted them.

#include "foundation/events/CEventManager.h"
#include "inspector/SelectedObject.h"

#include <cstdint>
#include <functional>
#include <optional>

class CGlobalSettingChangedEvent;

// The smallest and largest value of the current iso selection.
struct SIsoDataRange {
    double minimum = 0.0;
    double maximum = 0.0;
};

class CSelectedIsoColorSettings : public CSelectedObject {
    DECLARE_DYNCREATE(CSelectedIsoColorSettings)
public:
    // The views own the iso values: they hand in where the page reads the data range of the
    // current selection (none: no iso map, the data rows show 0 and the automatic interval
    // does nothing).
    using DataRangeSource = std::function<std::optional<SIsoDataRange>()>;
    static void SetDataRangeSource(DataRangeSource source);

    void SetObject(void* object) override;
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;

    void UpdateValues();
    void OnGlobalSettingChanged(CGlobalSettingChangedEvent* event);

private:
    CEventHandlerToken m_token;
};
