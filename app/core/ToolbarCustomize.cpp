#include "app/core/ToolbarCustomize.h"

#include <algorithm>
#include <charconv>

CToolbarCustomization::CToolbarCustomization() : CToolbarCustomization(MainFrameToolbars()) {}

CToolbarCustomization::CToolbarCustomization(std::span<const SToolbarDesc> toolbars) : m_toolbars(toolbars) {}

const SToolbarDesc* CToolbarCustomization::FindToolbar(std::int32_t windowId) const
{
    for (const SToolbarDesc& desc : m_toolbars)
        if (desc.windowId == windowId)
            return &desc;
    return nullptr;
}

namespace {

bool HasButton(const SToolbarDesc& desc, std::int32_t button)
{
    return std::find(desc.buttons.begin(), desc.buttons.end(), button) != desc.buttons.end();
}

} // namespace

bool CToolbarCustomization::IsShown(std::int32_t windowId, std::int32_t button) const
{
    const auto it = m_hidden.find(windowId);
    return it == m_hidden.end() || !it->second.contains(button);
}

void CToolbarCustomization::SetShown(std::int32_t windowId, std::int32_t button, bool shown)
{
    const SToolbarDesc* desc = FindToolbar(windowId);
    if (!desc || !HasButton(*desc, button))
        return;
    if (!shown) {
        m_hidden[windowId].insert(button);
        return;
    }
    const auto it = m_hidden.find(windowId);
    if (it == m_hidden.end())
        return;
    it->second.erase(button);
    if (it->second.empty())
        m_hidden.erase(it);
}

std::vector<std::int32_t> CToolbarCustomization::ShownButtons(std::int32_t windowId) const
{
    std::vector<std::int32_t> shown;
    if (const SToolbarDesc* desc = FindToolbar(windowId))
        for (std::int32_t button : desc->buttons)
            if (IsShown(windowId, button))
                shown.push_back(button);
    return shown;
}

void CToolbarCustomization::ResetToolbar(std::int32_t windowId)
{
    m_hidden.erase(windowId);
}

void CToolbarCustomization::ResetAll()
{
    m_hidden.clear();
}

bool CToolbarCustomization::IsDefault(std::int32_t windowId) const
{
    return !m_hidden.contains(windowId);
}

bool CToolbarCustomization::IsDefault() const
{
    return m_hidden.empty();
}

std::string CToolbarCustomization::StoredValue(std::int32_t windowId) const
{
    std::string value;
    const SToolbarDesc* desc = FindToolbar(windowId);
    if (!desc)
        return value;
    for (std::int32_t button : desc->buttons) {
        if (IsShown(windowId, button))
            continue;
        if (!value.empty())
            value += ',';
        value += std::to_string(button);
    }
    return value;
}

std::size_t CToolbarCustomization::LoadStoredValue(std::int32_t windowId, std::string_view value)
{
    ResetToolbar(windowId);
    const SToolbarDesc* desc = FindToolbar(windowId);
    if (!desc)
        return 0;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        std::int32_t button = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), button);
        if (error != std::errc() || end != item.data() + item.size())
            continue;
        SetShown(windowId, button, false);
    }
    const auto it = m_hidden.find(windowId);
    return it == m_hidden.end() ? 0 : it->second.size();
}

std::string HiddenButtonsKey(std::int32_t windowId)
{
    return "/Toolbars/Hidden" + std::to_string(windowId);
}
