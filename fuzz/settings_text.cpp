// The hand-written text form of the settings files: any text must either load or raise the
// archive exception, never hang or crash.
#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/Archive2Text.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CArchive2Node root;
    try {
        ReadArchive2Text(std::span(data, size), root);
        CArchive2::SaveToMemory(root); // may refuse values the binary form cannot hold
    } catch (const CArchive2Exception&) {
    }
    return 0;
}
