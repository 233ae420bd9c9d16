#pragma once
// What the frame's commands do, in one table: a command is available exactly when it has a
// handler here. Menus and toolbars ask the table (through the toolkit's update-UI events), so a
// command that nothing implements yet is shown disabled instead of doing nothing, and the
// window that implements it later enables it by adding its handler.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class CCommandTable {
public:
    using Handler = std::function<void(std::int32_t command)>;
    using Condition = std::function<bool()>;

    // Registers the handler of `command` (replacing an earlier one). `enabled` may narrow when
    // it runs (none: always); `checked` makes it a check or radio item with that state.
    void Add(std::int32_t command, Handler run, Condition enabled = {}, Condition checked = {});
    void Remove(std::int32_t command) { m_commands.erase(command); }

    bool Has(std::int32_t command) const { return m_commands.count(command) != 0; }
    // False for a command without a handler.
    bool IsEnabled(std::int32_t command) const;
    // The check state of a check item; none for plain commands and unknown ones.
    std::optional<bool> IsChecked(std::int32_t command) const;
    // True for a command with a check state: a menu shows it as a check item.
    bool IsCheckable(std::int32_t command) const;
    // Runs the handler when the command is enabled; false when it did not run.
    bool Run(std::int32_t command) const;

private:
    struct SEntry {
        Handler run;
        Condition enabled;
        Condition checked;
    };
    std::map<std::int32_t, SEntry> m_commands;
};
