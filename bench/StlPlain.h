#pragma once
// A plain binary STL reader and writer, the yardstick of the STL benchmarks: what a
// straightforward, well-written program does with no mesh of its own to build.
// - Reading: the file mapped (read-ahead advised), the records copied into one corner array
//   (x, y, z, facet corner) and one normal array, the corners sorted by their coordinates and
//   the equal ones welded into one point each (bit-equal floats: STL files repeat a shared
//   corner exactly). The result is the points and three point indices per facet.
// - Writing: a unit normal per facet from its corners, records of 50 bytes put together in a
//   block of 1 MB, written with write(2) block by block; with `durable` the file is a temporary
//   one beside the target, synced and renamed over it, as the program's own writer does.
// Neither checks more than the count against the size: bench input only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stlplain {

struct SMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<std::uint32_t, 3>> facets;
    std::vector<std::array<float, 3>> normals; // one per facet, as the file gave it
};

inline bool Read(const std::string& path, SMesh& mesh)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 84) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    ::madvise(map, size, MADV_SEQUENTIAL | MADV_WILLNEED);
    const auto* bytes = static_cast<const char*>(map);
    std::uint32_t n = 0;
    std::memcpy(&n, bytes + 80, 4);
    if (84 + 50 * std::uint64_t(n) > size) {
        ::munmap(map, size);
        return false;
    }
    struct SCorner {
        float x, y, z;
        std::uint32_t at; // facet * 3 + corner
    };
    std::vector<SCorner> corners(3 * std::size_t(n));
    mesh.normals.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        float f[12];
        std::memcpy(f, bytes + 84 + 50 * std::size_t(i), sizeof f);
        mesh.normals[i] = {f[0], f[1], f[2]};
        for (std::uint32_t k = 0; k < 3; ++k)
            corners[3 * std::size_t(i) + k] = {f[3 + 3 * k], f[4 + 3 * k], f[5 + 3 * k], 3 * i + k};
    }
    ::munmap(map, size);
    std::sort(corners.begin(), corners.end(), [](const SCorner& a, const SCorner& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    mesh.points.clear();
    mesh.facets.resize(n);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const SCorner& c = corners[i];
        if (i == 0 || c.x != corners[i - 1].x || c.y != corners[i - 1].y || c.z != corners[i - 1].z)
            mesh.points.push_back({c.x, c.y, c.z});
        mesh.facets[c.at / 3][c.at % 3] = static_cast<std::uint32_t>(mesh.points.size() - 1);
    }
    return true;
}

inline bool Write(const std::string& path, const SMesh& mesh, bool durable)
{
    const std::string temp = durable ? path + ".part" : path;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block;
    block.reserve(kBlock + 50);
    bool ok = true;
    const auto flush = [&] {
        std::size_t done = 0;
        while (ok && done < block.size()) {
            const ssize_t w = ::write(fd, block.data() + done, block.size() - done);
            ok = w > 0;
            done += ok ? std::size_t(w) : 0;
        }
        block.clear();
    };
    char header[84] = "plain";
    const auto n = static_cast<std::uint32_t>(mesh.facets.size());
    std::memcpy(header + 80, &n, 4);
    block.insert(block.end(), header, header + 84);
    for (const auto& f : mesh.facets) {
        const auto& a = mesh.points[f[0]];
        const auto& b = mesh.points[f[1]];
        const auto& c = mesh.points[f[2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float r[12] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0],
                       a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (length > 0.0f)
            for (int k = 0; k < 3; ++k)
                r[k] /= length;
        const std::size_t at = block.size();
        block.resize(at + 50);
        std::memcpy(block.data() + at, r, sizeof r);
        block[at + 48] = block[at + 49] = 0;
        if (block.size() >= kBlock)
            flush();
    }
    flush();
    if (durable)
        ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (durable)
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    return ok;
}

} // namespace stlplain
