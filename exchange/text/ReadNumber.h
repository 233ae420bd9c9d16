#pragma once
// Numbers of the text readers (STL, VDA-FS) in the C locale without a copy or an allocation:
// std::from_chars, which rounds correctly as strtod does. What it does not take the way the C
// library reads it (a leading '+', no digits at all, a value out of range) goes to
// platform::ParseDoubleC, so every token gives the value strtod would (0 for no number, the
// infinity or the zero of a value out of range).

#include <string_view>

double ReadNumberC(std::string_view token);
