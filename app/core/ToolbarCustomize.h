#pragma once
// Which buttons of the main frame's toolbars the user has hidden, and how that is kept in the
// workspace file. Every button starts shown; the user hides or shows each one and can go back to
// the default, per toolbar or for all of them.
//
// Stored form, one value per toolbar under HiddenButtonsKey(windowId): the hidden buttons'
// command numbers in decimal, separated by commas, in the toolbar's own order ("20351,20352");
// an empty value or a missing key hides nothing. Numbers that are not buttons of that toolbar
// (a button a later version dropped, a damaged file) are ignored, as are repeats.

#include "app/core/MainFrameLayout.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// "Customize ..." on every toolbar's overflow menu, the toolbars' context menu and View > Toolbars.
inline constexpr std::int32_t ID_TOOLBAR_CUSTOMIZE = 2030;
inline constexpr std::uint32_t IDS_TOOLBAR_CUSTOMIZE = 31329;

class CToolbarCustomization {
public:
    // Over the main frame's toolbars.
    CToolbarCustomization();
    // Over the given toolbars (their descriptions must outlive this object).
    explicit CToolbarCustomization(std::span<const SToolbarDesc> toolbars);

    std::span<const SToolbarDesc> Toolbars() const { return m_toolbars; }
    const SToolbarDesc* FindToolbar(std::int32_t windowId) const;

    // False only for a button of that toolbar that the user hid.
    bool IsShown(std::int32_t windowId, std::int32_t button) const;
    // Ignores buttons the toolbar does not have.
    void SetShown(std::int32_t windowId, std::int32_t button, bool shown);
    // The toolbar's shown buttons in its own order.
    std::vector<std::int32_t> ShownButtons(std::int32_t windowId) const;

    void ResetToolbar(std::int32_t windowId);
    void ResetAll();
    bool IsDefault(std::int32_t windowId) const;
    bool IsDefault() const;

    // The stored form of one toolbar (see the top of this file).
    std::string StoredValue(std::int32_t windowId) const;
    // Takes the toolbar's stored form; gives the number of hidden buttons it took.
    std::size_t LoadStoredValue(std::int32_t windowId, std::string_view value);

    bool operator==(const CToolbarCustomization& other) const { return m_hidden == other.m_hidden; }

private:
    std::span<const SToolbarDesc> m_toolbars;
    std::map<std::int32_t, std::set<std::int32_t>> m_hidden; // window id -> hidden buttons
};

// The workspace key of a toolbar's hidden buttons: "/Toolbars/Hidden<window id>".
std::string HiddenButtonsKey(std::int32_t windowId);
