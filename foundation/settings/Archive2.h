#pragma once
// The settings archive: a settings tree stored in one file. Files are written in the binary
// form (magic, version, root node) and read in the binary form or, when the magic is absent,
// in the hand-written text form. Every failure raises CArchive2Exception:
// kind 1 invalid content, kind 2 input/output error.

#include "foundation/settings/Archive2Tree.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

class CArchive2 {
public:
    static constexpr std::uint32_t kMagic = 0x0020A1E4u;
    static constexpr std::uint32_t kVersion = 0x00010000u;
    // Deepest nesting of nodes and arrays that a reader accepts; settings trees are shallow,
    // and the bound keeps crafted files from exhausting the stack.
    static constexpr int kMaxDepth = 64;

    explicit CArchive2(std::filesystem::path path) : m_path(std::move(path)) {}
    const std::filesystem::path& GetPath() const { return m_path; }

    // Reads the file into `root`, merging into existing entries.
    void Load(CArchive2Node& root) const;
    // Writes `root` in the binary form: to a temporary file in the same folder that then
    // replaces the old file, so a failed save never leaves a damaged file behind.
    void Save(const CArchive2Node& root) const;

    // The same on bytes in memory.
    static void LoadFromMemory(std::span<const std::uint8_t> bytes, CArchive2Node& root);
    static std::vector<std::uint8_t> SaveToMemory(const CArchive2Node& root);

    // The node encoding alone (no header).
    static void WriteNode(std::vector<std::uint8_t>& out, const CArchive2Node& node);
    // Reads one node encoding from `bytes` into `node`; returns the number of bytes consumed.
    static std::size_t ReadNode(std::span<const std::uint8_t> bytes, CArchive2Node& node);

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path` through platform::WriteFileSafely (temporary file, fsync, rename).
// Raises CArchive2Exception kind 2 when any step fails; the old file then stays as it was.
void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
