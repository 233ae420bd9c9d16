// Must not compile: each case is a format that does not fit its arguments (see CMakeLists.txt).
#include "platform/CString.h"

#if CASE == 1
CString Case(int count) { return CString::Format("%s files", count); }
#elif CASE == 2
CString Case(const CString& name) { return CString::Format("%s (%d)", name); }
#elif CASE == 3
CString Case(long long count) { return CString::Format("%d", count); }
#elif CASE == 4
// A format that is not a constant (a translated text, say) is refused outright.
CString Case(const char* pattern) { return CString::Format(pattern, 1); }
#endif
