#pragma once
// Local-time texts for file names, title blocks and reports.

#include "platform/CString.h"

#include <cstdint>
#include <optional>

// The local time of `time` (seconds since 1970) formatted by the C library's wide time
// formatting in the C locale into a buffer of 128 characters (the empty text when it does not fit).
// Without a format the empty text. A time without a local-time form raises CInvalidArgException.
CString FormatTime(std::int64_t time, const std::optional<CString>& format = std::nullopt);
