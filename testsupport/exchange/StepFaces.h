#pragma once
// The surfaces of the faces a STEP file builds, read as the import reads it (parse, entities,
// geometry), for the tests and benchmarks that mesh real faces. Nothing is copied from the
// files: the caller names them (the shared collection lies outside the project).

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"
#include "geometry/core/Geo.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The surfaces of the file's ADVANCED_FACE and FACE_SURFACE records that built a surface, in
// record order, at most `limit` of them. Empty when the file cannot be opened or is refused
// as a whole (a STEP error).
inline std::vector<std::shared_ptr<CGeo>> StepFaceSurfaces(const std::filesystem::path& path,
                                                           std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    std::vector<std::shared_ptr<CGeo>> faces;
    CSTEPFileSource source(path.string());
    if (!source.IsOpen() || limit == 0)
        return faces;
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    try {
        SP21File file = CSTEPParser().Parse(tokenizer, path.string());
        CSTEPEvaluator evaluator;
        evaluator.GenerateEntities(file);
        evaluator.BuildGeometry();
        for (std::uint32_t i = 1; i < evaluator.InstanceCount() && faces.size() < limit; ++i) {
            const std::string_view keyword = evaluator.Keyword(i);
            if ((keyword == "ADVANCED_FACE" || keyword == "FACE_SURFACE") &&
                evaluator.Result(i).Index() == SP21Result::GEOMETRY)
                if (const std::shared_ptr<CGeo>& geo = evaluator.Result(i).GetGeometry(); geo && geo->IsSurface())
                    faces.push_back(geo);
        }
    } catch (const CSTEPException&) {
        faces.clear();
    }
    return faces;
}

} // namespace testsupport
