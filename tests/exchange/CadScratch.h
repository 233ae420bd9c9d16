/*
 * Gives each object its own folder for as long as it lives, so paths from Write and Path hold only
 * until its destruction.
 */
#pragma once
// A scratch folder for the exchange tests, removed with everything in it at the end.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

class CCadScratch {
public:
    CCadScratch()
    {
        // The process id keeps concurrent test processes apart, the counter the objects within
        // one: its first folder ends in "-1", the next in "-2".
        m_path = std::filesystem::temp_directory_path() /
                 ("tolmir-cad-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
        std::filesystem::create_directories(m_path);
    }
    ~CCadScratch()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, as an exception
        // leaving the destructor would end the program.
        std::filesystem::remove_all(m_path, ec);
    }
    CCadScratch(const CCadScratch&) = delete;
    CCadScratch& operator=(const CCadScratch&) = delete;

    std::string Write(const std::string& name, std::string_view bytes) const
    {
        const std::filesystem::path file = m_path / name;
        // The temporary stream closes at the end of this statement, before the path is returned to
        // a reader.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    static int& Counter()
    {
        static int counter = 0;
        return counter;
    }
    std::filesystem::path m_path;
};
