#pragma once
// The fifteen-pass project as a file's bytes, and a document opened from them: what the
// document and document-view benchmarks work on.

#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/DocOptions.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace benchsupport {

// A project file's bytes holding the plan, an empty mass distribution, a packed sheet and default options.
inline std::vector<std::uint8_t> ProjectFileBytes(CKaliberplan& plan)
{
    CMassenverteilung md;
    CSchablonenbau sheet;
    sheet.PackLayout();
    CDocOptions options;
    CArchive ar(CArchive::store);
    ar.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    ar << std::uint16_t {0x4D53} << CURRENT_DOCUMENT_VERSION << std::int64_t {0} << std::uint16_t {2};
    ar.WriteObject(&plan);
    ar.WriteObject(&md);
    ar.WriteObject(&sheet);
    ar.WriteObject(&options);
    ar.Flush();
    return ar.GetData();
}

inline const std::vector<std::uint8_t>& FifteenPassProjectBytes()
{
    static const std::vector<std::uint8_t> bytes = [] {
        auto plan = testsupport::FifteenPassPlan();
        return ProjectFileBytes(*plan);
    }();
    return bytes;
}

// `build`: the three builds of an opened project (products, tools, drawings) run as in the program.
inline std::unique_ptr<CTolmirDoc> OpenFifteenPassProject(bool build)
{
    auto doc = std::make_unique<CTolmirDoc>();
    doc->SetBuildOnRead(build);
    CArchive ar(FifteenPassProjectBytes());
    doc->Serialize(ar);
    return doc;
}

// The opened project with its products built, once per process (the views copy them).
inline CTolmirDoc& BuiltFifteenPassProject()
{
    static const std::unique_ptr<CTolmirDoc> doc = [] {
        InstallDrawingBuilder();
        auto d = OpenFifteenPassProject(true);
        d->Lock();
        if (!d->GetKaliberplan()->Get3DProducts())
            d->GetKaliberplan()->Build3DProducts();
        d->Unlock();
        CEventManager::ProcessEvents();
        return d;
    }();
    return *doc;
}

} // namespace benchsupport
