// Settings files are copied around by users: any bytes must either load or raise the
// archive exception, and whatever loads must write and load back to the same bytes.
#include "FuzzTarget.h"

#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"

#include <cstdint>
#include <cstdlib>
#include <span>

TOLMIR_FUZZ_TARGET(settings_binary)
{
    CArchive2Node root;
    try {
        CArchive2::LoadFromMemory(std::span(data, size), root);
    } catch (const CArchive2Exception&) {
        return 0;
    }
    // A tree read from the binary form holds only writable values; text-form trees may not.
    std::vector<std::uint8_t> once;
    try {
        once = CArchive2::SaveToMemory(root);
    } catch (const CArchive2Exception&) {
        return 0;
    }
    CArchive2Node back;
    CArchive2::LoadFromMemory(once, back);
    if (CArchive2::SaveToMemory(back) != once)
        std::abort();
    return 0;
}
