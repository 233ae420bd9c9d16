/*
 * Looks up each command in one map and answers from its entry; the conditions are called anew on
 * every question, so no state is cached here.
 */
#include "app/core/CommandTable.h"

void CCommandTable::Add(std::int32_t command, Handler run, Condition enabled, Condition checked)
{
    m_commands[command] = SEntry{std::move(run), std::move(enabled), std::move(checked)};
}

bool CCommandTable::IsEnabled(std::int32_t command) const
{
    const auto it = m_commands.find(command);
    // An entry without a condition counts as enabled; the find result is tested first, since end()
    // must not be dereferenced.
    return it != m_commands.end() && (!it->second.enabled || it->second.enabled());
}

std::optional<bool> CCommandTable::IsChecked(std::int32_t command) const
{
    const auto it = m_commands.find(command);
    // No value means "not a check item", which differs from an unchecked one.
    if (it == m_commands.end() || !it->second.checked)
        return std::nullopt;
    return it->second.checked();
}

bool CCommandTable::IsCheckable(std::int32_t command) const
{
    const auto it = m_commands.find(command);
    return it != m_commands.end() && it->second.checked;
}

bool CCommandTable::Run(std::int32_t command) const
{
    if (!IsEnabled(command))
        return false;
    // A copy: the handler may replace or remove its own entry.
    const Handler run = m_commands.at(command).run;
    run(command);
    return true;
}
