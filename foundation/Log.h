#pragma once
// Leveled log sinks. The application opens the log file and registers its sink at start-up,
// before other threads run; logging itself takes no lock.

#include "platform/CString.h"

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

inline constexpr std::int32_t LOG_DEBUG = 0;
inline constexpr std::int32_t LOG_VERBOSE = 1;
inline constexpr std::int32_t LOG_INFO = 2;
inline constexpr std::int32_t LOG_WARNING = 3;
inline constexpr std::int32_t LOG_SEVERE = 4;

// The letter of a level in the log file: D V I W S, "?" for any other level.
char LogLevelLetter(std::int32_t level);

class CLogSink {
public:
    virtual ~CLogSink() = default;
    virtual void Write(std::int32_t level, std::string_view text) = 0;
};

// Writes each message as one line "<letter>> <text>" and flushes it at once, so that the
// file is complete up to the last message when the process dies.
class CFileSink : public CLogSink {
public:
    // Opens the file for writing, creating it or cutting it to zero length. Refuses a symbolic
    // link and anything but a regular file; raises CExceptionBase with the reason.
    explicit CFileSink(const std::filesystem::path& path);
    void Write(std::int32_t level, std::string_view text) override;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
};

// Registered sinks, each with the lowest level it receives, in registration order.
class CLogSinkList {
public:
    void Add(std::int32_t minimumLevel, std::unique_ptr<CLogSink> sink);
    void Log(std::int32_t level, std::string_view text) const;

private:
    struct Entry {
        std::int32_t minimumLevel;
        std::unique_ptr<CLogSink> sink;
    };
    std::vector<Entry> m_entries;
};

// The process's sinks; they live for the rest of the run.
CLogSinkList& LogSinks();

inline void LogMessage(std::int32_t level, std::string_view text)
{
    LogSinks().Log(level, text);
}
// UTF-16 texts are logged as UTF-8. Only a CString itself binds here, so narrow texts keep the
// overload above.
template <std::same_as<CString> T>
inline void LogMessage(std::int32_t level, const T& text)
{
    LogSinks().Log(level, text.ToUtf8());
}

// The log file "Tolmir.log" in the per-user state folder (never a shared folder, where another
// user could plant a link under the fixed name).
std::filesystem::path LogFilePath();

// Opens the log file, truncated; raises CExceptionBase when it cannot be opened.
std::unique_ptr<CFileSink> OpenLogFile();
