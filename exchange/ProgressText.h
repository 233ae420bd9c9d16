#pragma once
// The readers' progress lines in the interface language: the English line goes through the
// catalog (TranslateText), then each %s, %d or %llu of the text shown takes the next argument in
// order, as text. A translation keeps its arguments' order; a conversion without an argument
// left stays empty. Any thread (the translator only reads).

#include "platform/CString.h"

#include <cstdint>
#include <initializer_list>

CString ProgressText(const char* english, std::initializer_list<CString> args = {});
// A count as ProgressText takes it.
CString ProgressCount(std::int64_t value);
