// Reads one of the roll pass plan's records at a document version taken from the input:
// byte 0 selects the record (low three bits: 0 position, 1 product, 2 finished product, 3 stock,
// 4 roll dimensions, 5 limit table, 6 mark array) and whether it is read as an object record
// with its class tag (bit 7) or in place; bytes 1-2 are the version (little-endian). Whatever
// the bytes, the read either ends in the archive's error or gives an object whose links hold
// and whose record written back reads again to the same bytes.

#include "FuzzTarget.h"

#include "FuzzLoad.h"
#include "RecordRoundTrip.h"
#include "platform/Archive.h"
#include "platform/InvalidArgException.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"
#include "rolling/MarkArray.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "plan record broken: %s\n", what);
    std::abort();
}

template <class T>
std::unique_ptr<T> ReadBack(const std::vector<std::uint8_t>& bytes)
{
    return ReadBackRecord<T>(bytes, Fail);
}

// Writes, reads back in the current layout and writes again: the same bytes.
template <class T>
void RoundTrip(const T& obj)
{
    const std::vector<std::uint8_t> first = StoreRecord(obj);
    if (StoreRecord(*ReadBack<T>(first)) != first)
        Fail("written record reads back to another");
}

// Positions hand their section values to the section's setter, which takes -0.0 for 0.0 as
// unchanged: the sign of a zero may settle in the first round, the record after that holds.
template <class T>
void SettledRoundTrip(const T& obj)
{
    RoundTrip(*ReadBack<T>(StoreRecord(obj)));
}

void CheckPosition(const CWalzposition& p, const CWalzprodukt* product)
{
    const CQuerschnitt* s = p.GetQuerschnitt();
    if (!s)
        Fail("position without a section");
    if (s->GetPosition() != &p || p.GetProduct() != product)
        Fail("links broken");
    if ((s->GetType() & SECTION_SHAPE_MASK) == 0)
        Fail("section without a shape");
}

void Use(const CWalzposition& p)
{
    CheckPosition(p, nullptr);
    if (std::bit_cast<std::uint64_t>(p.GetParams().width_fillet_radius) !=
        std::bit_cast<std::uint64_t>(p.GetParams().height_fillet_radius))
        Fail("width fillet not taken from the height fillet");
    SettledRoundTrip(p);
}

void UseProduct(const CWalzprodukt& product)
{
    for (int i = 0; i < product.GetSize(); ++i)
        CheckPosition(*product.GetAt(i), &product);
    const auto copy = CWalzprodukt::CWalzproduktCopy(product);
    if (copy->GetSize() != product.GetSize())
        Fail("lost positions in a copy");
}

void Use(const CWalzprodukt& product)
{
    UseProduct(product);
    SettledRoundTrip(product);
}

void Use(const CFertigprodukt& product)
{
    UseProduct(product);
    SettledRoundTrip(product);
}

void Use(const CAusgangsmaterial& stock) { RoundTrip(stock); }
void Use(const CWalzenabmessung& rolls) { RoundTrip(rolls); }

void Use(const CGrenzabnahme& limits)
{
    if (limits.GetCount() != 49)
        Fail("the built-in limit table was replaced");
    RoundTrip(limits);
}

void Use(const CMarkArray& marks) { RoundTrip(marks); }

} // namespace

TOLMIR_FUZZ_TARGET(plan_records)
{
    if (size < 3)
        return 0;
    const int kind = data[0] & 7;
    const bool asObject = (data[0] & 0x80) != 0;
    const auto version = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    CArchive ar(std::span<const std::uint8_t>(data + 3, size - 3));
    ar.SetDocumentVersion(version);
    const auto use = [](const auto& obj) { Use(obj); };
    try {
        switch (kind) {
        case 0: FuzzLoadAndUse<CWalzposition>(ar, asObject, use); break;
        case 1: FuzzLoadAndUse<CWalzprodukt>(ar, asObject, use); break;
        case 2: FuzzLoadAndUse<CFertigprodukt>(ar, asObject, use); break;
        case 3: FuzzLoadAndUse<CAusgangsmaterial>(ar, asObject, use); break;
        case 4: FuzzLoadAndUse<CWalzenabmessung>(ar, asObject, use); break;
        case 5: FuzzLoadAndUse<CGrenzabnahme>(ar, asObject, use); break;
        case 6: FuzzLoadAndUse<CMarkArray>(ar, asObject, use); break;
        default: break;
        }
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CInvalidArgException&) {
        Fail("an index error escaped the loader");
    }
    return 0;
}
