/*
 * One class changes an environment variable and remembers its earlier value; the other holds two
 * of these and points them into a folder made by mkdtemp. The folder is made before the variables
 * are set and deleted after they are restored. Since the environment belongs to the whole process,
 * code that looks up these paths must run while the object lives.
 */
#pragma once
// Points the per-user XDG folders into a fresh temporary folder for one test and puts
// everything back afterwards, so tests never touch the real home folder.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const char* value) : m_name(std::move(name))
    {
        // Copied before Set runs, because setenv may invalidate the pointer from getenv. A
        // variable that was not set leaves m_old without a value, so the destructor unsets it
        // again.
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        Set(value);
    }
    ~ScopedEnvironmentVariable() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void Set(const char* value)
    {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class ScopedUserFolders {
public:
    ScopedUserFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmir-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_root = pattern;
        m_state.emplace("XDG_STATE_HOME", (m_root / "state").c_str());
        m_config.emplace("XDG_CONFIG_HOME", (m_root / "config").c_str());
    }
    ~ScopedUserFolders()
    {
        m_config.reset();
        m_state.reset();
        // The error_code overload keeps a failed delete from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    ScopedUserFolders(const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path StateFolder() const { return m_root / "state" / "Tolmir"; }
    std::filesystem::path ConfigFolder() const { return m_root / "config" / "Tolmir"; }

private:
    std::filesystem::path m_root;
    std::optional<ScopedEnvironmentVariable> m_state;
    std::optional<ScopedEnvironmentVariable> m_config;
};
