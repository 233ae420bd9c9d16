#pragma once
// The process-wide version of the project file being read or written. The document sets it
// (the current version when writing, the file's version while reading); every serializer
// compares it with its own thresholds and none writes it.

#include <cstdint>

inline constexpr std::uint16_t CURRENT_DOCUMENT_VERSION = 282;

// 0 until the first project file is read or written.
std::uint16_t GetDocumentVersion();
void SetDocumentVersion(std::uint16_t version);
