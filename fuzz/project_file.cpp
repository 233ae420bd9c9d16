// Reads a whole project file as opening it does: header, plan, mass distribution, sheet
// settings, document options and the builds of the plan. The builds take about a second per
// plan, so they run only for inputs that end in "BLD!" (one seed does; a project ignores what
// follows its last record): the records are then read hundreds of times as often. Whatever the
// bytes, the read ends in refused data or gives a document with a plan it owns and a mass
// distribution, which is written again without failing. A save first runs the rebuild the plan
// still waits for (CTolmirDoc::FinishPendingRebuild): the plan is marked built before the
// write, which otherwise ran the builds and meshed every product on every input, "BLD!" or not
// (5 to 25 s an input under the sanitizers, so that a run of seconds never got past its seeds).

#include "FuzzTarget.h"

#include "document/TolmirDoc.h"
#include "foundation/Exceptions.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "rolling/Kaliberplan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "project reader broken: %s\n", what);
    std::abort();
}

} // namespace

TOLMIR_FUZZ_TARGET(project_file)
{
    CTolmirDoc doc;
    const bool build = size >= 4 && std::memcmp(data + size - 4, "BLD!", 4) == 0;
    doc.SetBuildOnRead(build);
    try {
        CArchive ar(std::span<const std::uint8_t>(data, size));
        doc.Serialize(ar);
    } catch (const CExceptionBase&) {
        return 0;
    }
    CKaliberplan* plan = doc.GetKaliberplan();
    if (!plan || !doc.GetMassenverteilung())
        Fail("a read without failure left no plan or no mass distribution");
    if (plan->GetOwner() != static_cast<CCPOwner*>(&doc))
        Fail("the plan does not know its document");
    plan->SetDirty(0);
    CArchive out(CArchive::store);
    doc.Serialize(out);
    out.Flush();
    if (out.GetData().size() < 14)
        Fail("the project written again has no header");
    return 0;
}
