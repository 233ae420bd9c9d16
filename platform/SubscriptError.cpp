#include "platform/SubscriptError.h"

#include <stdexcept>

// Out of line so that every checked access shares one throw site.
void ThrowSubscript()
{
    throw std::out_of_range("invalid vector subscript");
}
