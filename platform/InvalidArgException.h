#pragma once
// The framework's invalid-argument error: raised for an element index outside an array and for
// arguments a routine cannot work with (a time that has no local-time form).

#include <stdexcept>
#include <string>

class CInvalidArgException : public std::invalid_argument {
public:
    explicit CInvalidArgException(const std::string& message = "Invalid argument.")
        : std::invalid_argument(message)
    {
    }
};

[[noreturn]] void AfxThrowInvalidArgException();
