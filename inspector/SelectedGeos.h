#pragma once
// The page of the geometry selected in a CAD view: the name of a single selected surface and
// the display properties (own colour, colour, visibility) of all selected surfaces at once.
// Edits go straight to the geometry and are announced with CGeoChangedEvent. The page keeps
// only the scene's id, so a deleted scene is simply not found.

#include "inspector/SelectedObject.h"

#include <cstdint>
#include <vector>

class CGeo;

class CSelectedGeos : public CSelectedObject {
public:
    // Row data ids.
    static constexpr std::uint64_t ID_NAME = 5;
    static constexpr std::uint64_t ID_COLOR = 9;
    static constexpr std::uint64_t ID_VISIBLE = 19;
    static constexpr std::uint64_t ID_CUSTOM_COLOR = 20;

    explicit CSelectedGeos(std::int64_t sceneId);

    void GetName(CString& /*caption*/) override {}
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;

    // The selected geometries under the scene, depth-first in child order: groups give their
    // members' results, anything else counts when its selected flag is set.
    static std::vector<CGeo*> CollectSelection(CGeo* scene);

private:
    std::int64_t m_sceneId;
};
