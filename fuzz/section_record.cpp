// Reads a cross-section record at a document version taken from the input: two bytes of
// version (little-endian), then the object record with its class tag. Whatever the bytes, the
// read either ends in the archive's error or gives a section of one of the shape classes
// whose type word names its own class, whose skews are in range, which survives a copy, and
// whose record written back (current layout) loads again to the same bytes.

#include "FuzzTarget.h"

#include "RecordRoundTrip.h"
#include "platform/Archive.h"
#include "rolling/Querschnitt.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const CQuerschnitt& section)
{
    std::fprintf(stderr, "section broken: %s (class %s type 0x%x)\n", what,
                 section.GetRuntimeClass()->m_lpszClassName, section.GetType());
    std::abort();
}

std::uint32_t CodeOfClass(const CRuntimeClass* cls)
{
    const std::pair<const CRuntimeClass*, std::uint32_t> shapes[] = {
        {RUNTIME_CLASS(CKreis), 1},    {RUNTIME_CLASS(CQuadrat), 2}, {RUNTIME_CLASS(CLinse), 3},
        {RUNTIME_CLASS(CFlach), 4},    {RUNTIME_CLASS(CRechteck), 5}, {RUNTIME_CLASS(CRaute), 6},
        {RUNTIME_CLASS(COval), 8},
    };
    for (const auto& [shape, code] : shapes)
        if (shape == cls)
            return code;
    return 0;
}

} // namespace

TOLMIR_FUZZ_TARGET(section_record)
{
    if (size < 2)
        return 0;
    const auto version = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    CArchive ar(std::span<const std::uint8_t>(data + 2, size - 2));
    ar.SetDocumentVersion(version);
    std::unique_ptr<CQuerschnitt> section;
    try {
        section = CQuerschnitt::ReadSection(ar);
    } catch (const CArchiveException&) {
        return 0;
    }
    if (!section)
        return 0;

    const SCSData& d = section->GetCSdata();
    const std::uint32_t code = CodeOfClass(section->GetRuntimeClass());
    if (code == 0)
        Fail("not a shape class", *section);
    if ((d.type & SECTION_SHAPE_MASK) != code)
        Fail("type word names another shape", *section);
    if (d.top_skew > SKEW_DISC || d.bottom_skew > SKEW_DISC)
        Fail("skew out of range", *section);
    if (std::bit_cast<std::uint64_t>(d.area) != std::bit_cast<std::uint64_t>(d.target_area))
        Fail("area differs from the target area", *section);
    const std::unique_ptr<CQuerschnitt> copy = section->Clone();
    if (!copy || copy->GetRuntimeClass() != section->GetRuntimeClass())
        Fail("lost in a copy", *section);

    const std::vector<std::uint8_t> first = StoreRecord(*section);
    std::unique_ptr<CQuerschnitt> back;
    try {
        CArchive in{std::span<const std::uint8_t>(first)};
        back = CQuerschnitt::ReadSection(in);
        if (in.GetBytesLeft() != 0)
            Fail("written record longer than what reading takes", *section);
    } catch (const CArchiveException&) {
        Fail("written record cannot be read again", *section);
    }
    if (!back || StoreRecord(*back) != first)
        Fail("written record reads back to another", *section);
    return 0;
}
