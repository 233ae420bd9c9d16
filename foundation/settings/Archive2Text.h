#pragma once
// The hand-written text form of a settings tree (read only): a brace-delimited node body of
// `key = type(value)` entries and `key = { ... }` children, with # comments.

#include "foundation/settings/Archive2Tree.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Reads a whole text file into `root`; raises CArchive2Exception kind 1 on a syntax error.
void ReadArchive2Text(std::span<const std::uint8_t> bytes, CArchive2Node& root);

// Standard base64 (RFC 4648 alphabet); characters outside the alphabet are skipped and a final
// partial group gives its whole bytes.
std::vector<std::uint8_t> DecodeBase64Lenient(std::string_view text);
