#include "platform/InvalidArgException.h"

// Out of line so that every raiser shares one throw site.
void AfxThrowInvalidArgException()
{
    throw CInvalidArgException();
}
