#pragma once
// The faces an independent CAD kernel makes of a STEP or IGES file, for tests only: runs the
// reference reader (tests/peer/PeerFaces.cpp, the build's `peer_faces`) on the file under a time
// limit and parses its lines (see that file for the format). The reader is started with its
// arguments as they are, without a shell. Where the build has no reader (TOLMIR_PEER_FACES
// undefined), Available() is false and tests skip.

#include "geometry/core/Vertex.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace peer {

struct SFace {
    double area = 0.0; // mm²
    CVertex low;       // the face's tight box, mm
    CVertex high;
};

struct SRead {
    bool ok = false;      // the reader read the file
    std::string status;   // its status line after "status ", or why it gave none
    std::vector<SFace> faces;
};

inline std::filesystem::path ReaderPath()
{
#if defined(TOLMIR_PEER_FACES)
    return TOLMIR_PEER_FACES;
#else
    return {};
#endif
}

inline bool Available()
{
    std::error_code ec;
    const std::filesystem::path path = ReaderPath();
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Parses the reader's output; lines of another form are passed over.
inline SRead Parse(const std::string& text)
{
    SRead read;
    read.status = "no status line";
    std::istringstream lines(text);
    std::string line;
    std::size_t declared = 0;
    bool counted = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "face") {
            std::size_t index = 0;
            SFace face;
            if (words >> index >> face.area >> face.low.x >> face.low.y >> face.low.z >> face.high.x >> face.high.y >>
                face.high.z)
                read.faces.push_back(face);
        } else if (word == "faces") {
            counted = static_cast<bool>(words >> declared);
        } else if (word == "status") {
            std::getline(words >> std::ws, read.status);
        }
    }
    read.ok = read.status == "ok" && counted && declared == read.faces.size();
    if (read.status == "ok" && !read.ok)
        read.status = "face lines and count disagree";
    return read;
}

// Runs the reader on `file`; a reader that does not end within `seconds` is killed and the read
// fails.
inline SRead ReadFaces(const std::filesystem::path& file, int seconds = 120)
{
    SRead failed;
    const std::string reader = ReaderPath().string();
    const std::string argument = file.string();
    if (reader.empty()) {
        failed.status = "no reference reader in this build";
        return failed;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        failed.status = "no pipe";
        return failed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        failed.status = "no fork";
        return failed;
    }
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        char* const argv[] = {const_cast<char*>(reader.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        ::execv(reader.c_str(), argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timedOut = false;
    std::array<char, 65536> buffer{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        failed.status = "time limit";
        return failed;
    }
    SRead read = Parse(text);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && read.ok)) {
        read.ok = false;
        read.status = "reader ended abnormally";
    }
    return read;
}

} // namespace peer
