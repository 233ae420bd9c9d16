// The hand-written text form of the settings files: any text must either load or raise the
// archive exception, never hang or crash.
#include "FuzzTarget.h"

#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/Archive2Text.h"

#include <cstdint>
#include <span>

TOLMIR_FUZZ_TARGET(settings_text)
{
    CArchive2Node root;
    try {
        ReadArchive2Text(std::span(data, size), root);
        CArchive2::SaveToMemory(root); // may refuse values the binary form cannot hold
    } catch (const CArchive2Exception&) {
    }
    return 0;
}
