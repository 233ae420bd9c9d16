#pragma once
// The version of project files. The version in force while an archive is read or written
// travels with the archive (CArchive::GetDocumentVersion), and serializers ask the archive
// they are given. The process-wide value below is only what the document last set (the
// current version after writing, the file's version after reading), for code outside of
// serialization; no serializer reads it, since archives may be read on several threads at once.

#include <cstdint>

inline constexpr std::uint16_t CURRENT_DOCUMENT_VERSION = 282;

// 0 until the first project file is read or written.
std::uint16_t GetDocumentVersion();
void SetDocumentVersion(std::uint16_t version);
