// Loads a dimension of any class from arbitrary bytes, as a template's dimension list reads it
// from a project file. Damaged data must end in the archive's exception, never in a crash, a
// hang or an allocation the data cannot back. Whatever loads is written back (and loads again
// to the same bytes), rebuilt, measured, cloned, scaled and rebuilt again.

#include "FuzzTarget.h"

#include "drawing/dimensions/Bem.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

std::vector<std::uint8_t> Stored(const CBem& bem)
{
    CArchive ar(CArchive::store);
    ar.WriteObject(&bem);
    return ar.Detach();
}

std::unique_ptr<CBem> Loaded(std::span<const std::uint8_t> bytes)
{
    CArchive ar(bytes);
    return ar.ReadOwnedObjectAs<CBem>();
}

} // namespace

TOLMIR_FUZZ_TARGET(dimension_record)
{
    std::unique_ptr<CBem> bem;
    try {
        bem = Loaded(std::span<const std::uint8_t>(data, size));
    } catch (const CArchiveException&) {
        return 0;
    }
    if (!bem)
        return 0;

    const std::vector<std::uint8_t> once = Stored(*bem);
    const std::unique_ptr<CBem> again = Loaded(once); // must load: any exception stops the run
    if (!again || Stored(*again) != once) {
        std::fprintf(stderr, "dimension record of %s does not load back to the same bytes\n",
                     bem->GetRuntimeClass()->m_lpszClassName);
        std::abort();
    }

    bem->Rebuild();
    bem->GetExtents();
    bem->GetTextExtents(1.0);
    bem->GetDisplayText();
    if (std::unique_ptr<CBem> copy = bem->Clone()) {
        copy->Scale(0.9, 1);
        copy->Rebuild();
        copy->GetExtents();
    }
    return 0;
}
