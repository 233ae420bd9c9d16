// Reads a whole roll pass plan record at a document version taken from the input: bytes 0-1
// are the version (little-endian), the rest the plan's object record. Whatever the bytes, the
// read either ends in the archive's error or gives a plan of N + 1 linked products of one
// position count, whose record written back reads again and writes the same bytes.

#include "FuzzTarget.h"

#include "RecordRoundTrip.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "plan reader broken: %s\n", what);
    std::abort();
}

std::unique_ptr<CKaliberplan> ReadBack(const std::vector<std::uint8_t>& bytes)
{
    return ReadBackRecord<CKaliberplan>(bytes, Fail);
}

void Check(const CKaliberplan& plan)
{
    if (!plan.GetStock() || !plan.GetLimits() || !plan.GetRollDimensions())
        Fail("a plan part is missing");
    const auto* products = plan.GetProducts();
    if (!products || products->size() != static_cast<std::size_t>(plan.GetPassCount()) + 1)
        Fail("not N + 1 products");
    const int n = products->front() ? products->front()->GetSize() : -1;
    for (const auto& product : *products) {
        if (!product || product->GetSize() != n)
            Fail("products of different position counts");
        if (product->GetPlan() != &plan)
            Fail("product not linked");
        for (int j = 0; j < n; ++j)
            if (product->GetAt(j)->GetProduct() != product.get())
                Fail("position not linked");
    }
    // Old layouts apply their stored values with notification, which may add bits.
    if ((plan.GetDirty() & 27) != 27)
        Fail("a loaded plan does not ask for its rebuild");
}

} // namespace

TOLMIR_FUZZ_TARGET(plan_reader)
{
    if (size < 2)
        return 0;
    const auto version = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    std::unique_ptr<CKaliberplan> plan;
    try {
        CArchive ar(std::span<const std::uint8_t>(data + 2, size - 2));
        ar.SetDocumentVersion(version);
        plan = ar.ReadOwnedObjectAs<CKaliberplan>();
    } catch (const CArchiveException&) {
        return 0;
    }
    if (!plan)
        return 0;
    Check(*plan);
    // Positions hand their values to the section's setter, which may settle the sign of a
    // zero in the first round; the record after that holds.
    const auto settled = ReadBack(StoreRecord(*ReadBack(StoreRecord(*plan))));
    Check(*settled);
    const std::vector<std::uint8_t> first = StoreRecord(*settled);
    if (StoreRecord(*ReadBack(first)) != first)
        Fail("written record reads back to another");
    return 0;
}
