/*
 * Reads a file in two guarded phases: parsing it and generating entities, then building the
 * geometry. The evaluator carries the state from the first phase to the second. The root's members
 * then move into a new group, which reaches the caller's pointer only after both phases have ended
 * without an exception.
 */
#include "exchange/step/STEPReader.h"
#include "exchange/step/STEPByteSource.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"
#include "foundation/Progress.h"
#include "geometry/core/GroupArray.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace {

// Marks a failure before any reading, distinct from the 0 and 0 the parser gives for the end of
// the input.
constexpr std::uint64_t kNoPosition = UINT64_MAX;

void CloseProgress()
{
    ReportProgress(PROGRESS_END, 0);
}

// Runs one phase: a CSTEPException leaves as made by `rethrow`, any other failure as a
// CSTEPException of the file without position; the progress display is closed either way.
template <class Phase, class Rethrow>
void Guarded(const std::string& path, Phase&& phase, Rethrow&& rethrow)
{
    // The CSTEPException handler must stay first: the general ones would replace its position with
    // 0 and 0.
    try {
        phase();
    } catch (const CSTEPException& e) {
        CloseProgress();
        // Has to throw; if it returned, the caller would carry on as if the phase had succeeded.
        rethrow(e);
    } catch (const std::exception& e) {
        CloseProgress();
        throw CSTEPException(__LINE__, CSTEPException::kStep, path, 0, 0, std::string("Internal error: ") + e.what());
    } catch (...) {
        CloseProgress();
        throw CSTEPException(__LINE__, CSTEPException::kStep, path, 0, 0, "Unexpected error.");
    }
}

// A name of nothing but blanks comes out empty, which lets the caller move on to its next choice.
CString Trimmed(const std::string& text)
{
    CString wide = StepText(text);
    wide.Trim();
    return wide;
}

} // namespace

void TakeGeometry(CGroupArray& into, CGroupArray& other)
{
    // Both groups are emptied into these lists before either is refilled. With A and B in `into`
    // and C in `other`, `into` ends with C and `other` with A and B; null members are dropped.
    std::vector<std::unique_ptr<CGeo>> mine, theirs;
    for (std::int32_t i = 0; i < into.GetSize(); ++i)
        mine.push_back(into.TakeAt(i));
    for (std::int32_t i = 0; i < other.GetSize(); ++i)
        theirs.push_back(other.TakeAt(i));
    // The members already belong to the lists above, so this clears just the slots they left.
    into.RemoveAll();
    other.RemoveAll();
    for (auto& geo : theirs)
        if (geo)
            into.Add(std::move(geo));
    for (auto& geo : mine)
        if (geo)
            other.Add(std::move(geo));
    const CString name = into.GetName();
    into.SetName(other.GetName());
    other.SetName(name);
}

void ReadStepFile(CSTEPReader& reader, std::unique_ptr<CGroupArray>& result)
{
    const std::string& path = reader.path;
    CSTEPFileSource source(path);
    if (!source.IsOpen())
        throw CSTEPException(__LINE__, CSTEPException::kStep, path, kNoPosition, kNoPosition,
                             "Could not open file for reading.");
    // Declared outside the phases because the second one works on what the first one generated.
    CSTEPEvaluator evaluator;
    evaluator.SetStopToken(reader.stop);

    Guarded(
        path,
        [&] {
            // The tokenizer and its buffer last as long as the parse, not through the evaluation.
            CSTEPTokenizer tokenizer;
            tokenizer.SetStopToken(reader.stop);
            tokenizer.Begin(source);
            SP21Data data = CSTEPParser().ParseData(tokenizer, path);
            evaluator.ReadHeader(data.header);
            evaluator.GenerateEntities(data);
        },
        [](const CSTEPException& e) { throw e; });

    std::unique_ptr<CGroupArray> group;
    Guarded(
        path,
        [&] {
            SP21Product root = evaluator.BuildGeometry();
            reader.notices = evaluator.Notices();
            // A root whose geometry is no group is not an error: `group` stays null and the
            // caller's result is left alone.
            auto* rootGroup = dynamic_cast<CGroupArray*>(root.geometry.get());
            if (!rootGroup)
                return;
            group = std::make_unique<CGroupArray>();
            TakeGeometry(*group, *rootGroup);
            group->Prune();
            group->RemoveNulls();
            // Must follow TakeGeometry, which gives the new group the root group's name. A blank
            // name with identifier "A-100" yields "A-100".
            CString name = Trimmed(root.name);
            if (name.IsEmpty())
                name = Trimmed(root.id);
            if (name.IsEmpty())
                name = CString(FileNameOfPath(path));
            group->SetName(name);
        },
        [&](const CSTEPException& e) {
            // The evaluator was not given the path, so its exception is made anew with it, keeping
            // position and message.
            throw CSTEPException(__LINE__, CSTEPException::kStep, path, e.StepLine(), e.StepColumn(), e.StepMessage());
        });
    CloseProgress();
    if (group)
        result = std::move(group);
}
