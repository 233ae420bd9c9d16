#pragma once
// Times of a file as the file status gives them, in seconds since 1970 (UTC).

#include <cstdint>
#include <string>

// The file's birth time where the file system keeps one, else its last modification time;
// 0 for an empty name or a file that cannot be examined.
std::int64_t FileCreationTime(const std::string& path);
