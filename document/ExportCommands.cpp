// The project document's exports (3D products and roll segments, the sheet as IGES pages), the
// spine-line import, the two plan commands, the visibility switch of selected CAD surfaces and
// the document's own CAD message reports.

#include "document/ExportCommands.h"

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/IgesPageRecords.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/ProductColours.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

// Also becomes part of file names when each pass gets its own file. FillArgs ignores the digit, so
// pass 7 gives "Pass 7".
constexpr std::uint32_t kPassSuffix = 30952;        // "Pass %1d"
constexpr std::uint32_t k3DExportTitle = 30511;
constexpr std::uint32_t kDrawingExportTitle = 30514;
constexpr std::uint32_t kRelativeMotionQuestion = 30473;
constexpr std::uint32_t kNewPlanQuestion = 30456;
constexpr std::uint32_t kSyntaxError = 30485;       // "Syntax error in %s section line: %d"
constexpr std::uint32_t kErrorsFound = 30573;
constexpr std::uint32_t kNoSpineLine = 30756;
constexpr std::uint32_t kNoRollSegments = 30953;
// Both arguments are text, so the count has to go through Num.
constexpr std::uint32_t kExportWritten = 33610; // "%s" file count, "%s" path

const SResString kExportStrings[] = {
    {30456, "This command will delete the calibration plan\nand create a new one. New calibration plan is\nbased on "
            "parameters in process control."},
    {30473, "Creating this relative motion parameters\n will discard all prior manually changes."},
    {30485, "Syntax error in %s section line: %d"},
    {30511, "Export roller products and roll geometries."},
    {30514, "Export 2D drawing"},
    {30515, "IGES Files (*.igs)|*.igs||"},
    {30573, "One or multiple error(s) found:"},
    {30756, "File %s has no valid spineline."},
    {30952, "Pass %1d"},
    {30953, "No roll segments to export: a pass needs at least three positions for the groove of its roll "
            "segment, and the passes of this plan have fewer. Add cross-sections to the Finished product (Copy or "
            "Split on its page toolbar), then build the plan again with Edit > New calibration plan."},
    {33610, "3D export: %s file(s) written: %s"},
    {31430, "Calculate relative motion\nRelative motion"},
    {31431, "Create new calibration plan, erase existing\nNew calibration plan"},
    {31446, "Export 3D Geometry for roller products and tool segments."},
    {31449, "Export 2D Drawing of tool segments, roller products or calibration plan."},
};
const bool registered = (AddResStrings(kExportStrings), true);

// Quarter bits of the two rolls' halves and the keys of their groove surfaces.
constexpr std::int32_t kAllQuarters = 15;
// The two masks share no bit and together give 15: side A owns quarters 8 and 4, side B owns 2 and
// 1.
constexpr std::int32_t kSideAQuarters = 12;
constexpr std::int32_t kSideBQuarters = 3;
constexpr int kSideA = CACHE_UPPER_GROOVE;
constexpr int kSideB = CACHE_LOWER_GROOVE;
// A flag added to the side key, not a side of its own: the key still has to carry kSideA or
// kSideB.
constexpr int kDevelopedTool = 0x100;
// Joint flags of BuildToolSegment: no face where the previous (16) or next (32) segment joins.
constexpr int kJoinPrevious = 0x10;
constexpr int kJoinNext = 0x20;
constexpr double kQuarterTurn = std::numbers::pi / 2.0;

const CVektor kXAxis(1.0, 0.0, 0.0);
const CVektor kMinusZAxis(0.0, 0.0, -1.0);
const CVektor kYNormal(0.0, 1.0, 0.0);

// The plan's product; null outside the list.
CWalzprodukt* Product(const CKaliberplan& plan, int pass)
{
    // Negative passes do occur: the assembled layout asks for the product before position 0, which
    // is pass -1.
    return pass < 0 ? nullptr : plan.GetProduct(pass);
}

double Expansion(const CKaliberplan& plan)
{
    // Without stock both rates are 0, which makes ColdFactor return 1 and leaves the products at
    // their warm size.
    return plan.GetStock() ? plan.GetStock()->GetData().thermal_expansion : 0.0;
}

double Shrinkage(const CKaliberplan& plan)
{
    return plan.GetStock() ? plan.GetStock()->GetData().thermal_shrinkage : 0.0;
}

// Warm pass-i size to cold size, 1 / (1 + e - i s / P); the term i s / P is 0 for P = 0.
double ColdFactor(const CKaliberplan& plan, int pass, int P)
{
    // Shrinkage is a double, so pass / P is not cut to an integer. With e = 0.012, s = 0.004 and P
    // = 4, pass 2 has the term 0.002 and the factor 1 / 1.010, about 0.990.
    const double term = P > 0 ? pass * Shrinkage(plan) / P : 0.0;
    const double f = 1.0 + Expansion(plan) - term;
    return f != 0.0 ? 1.0 / f : 1.0;
}

std::unique_ptr<CGeo> BuildProductPiece(CWalzprodukt& product, std::int32_t quarters, bool solid)
{
    if (solid)
        return product.Build3DProduct(quarters);
    return product.BuildProductSolid(quarters);
}

// The result can be null, which the caller has to check. The joint flags matter for solids only;
// trimmed surfaces are chosen by the selection bits instead.
std::unique_ptr<CGeo> BuildToolPiece(CWalzprodukt& product, std::int32_t quarters, int side, int joints,
                                     const S3DExportSettingsTolmir& s)
{
    if (s.export_solid)
        return product.BuildToolSegment(quarters, side, joints);
    // Surface selection: the flash area left out (2), the front face left out (+1).
    const int selection = (s.delete_flash_area ? 2 : 0) + (s.delete_front_face ? 1 : 0);
    return product.GetTrimmedSurface(quarters, side, selection);
}

// Whether the profile asks for tool segments of passes that are too short to have one.
bool SegmentsLackPositions(const CKaliberplan& plan, const S3DExportSettingsTolmir& s)
{
    // These are the two element choices for which BuildExportGeometry adds tool segments; the list
    // of choices has to stay the same in both places.
    if (s.elements != 1 && s.elements != 4)
        return false;
    bool lacking = false;
    // Starts at 1 because pass 0 gets no tool segment. One short pass is enough for true, and a
    // plan without passes gives false.
    for (int i = 1; i <= plan.GetPassCount(); ++i)
        if (const CWalzprodukt* product = plan.GetProduct(i))
            lacking = lacking || product->GetSize() < CWalzprodukt::kMinToolPositions;
    return lacking;
}

} // namespace

// Puts "_" and the suffix in front of the extension: "out/plan.igs" with "2" becomes
// "out/plan_2.igs". Both kinds of slash count as separators.
CString InsertBeforeExtension(const CString& path, const CString& suffix)
{
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    const int dot = path.ReverseFind(u'.');
    const CString insert = CString(u"_") + suffix;
    // A dot in front of the last slash belongs to a folder, so "a.b/plan" has no extension and
    // becomes "a.b/plan_2".
    if (dot <= slash)
        return path + insert;
    return path.Left(dot) + insert + path.Mid(dot);
}

// Turns a set of quarter bits by one quarter, in the cycle 2, 1, 8, 4 and back to 2. Pairs of
// neighbours follow bit by bit: 3 is 2 + 1, which turn into 1 + 8 = 9. The full set 15 turns into
// itself and takes the default branch.
std::int32_t TurnQuarterSet(std::int32_t set)
{
    switch (set) {
    case 2: return 1;
    case 1: return 8;
    case 8: return 4;
    case 4: return 2;
    case 3: return 9;
    case 9: return 12;
    case 12: return 6;
    case 6: return 3;
    default: return set;
    }
}

// Gives a pass its place along the roll axis, with pass 1 at 0. Mode 2 uses a fixed step, so a
// displacement of 100 puts pass 3 at 200 and pass 0 at -100. Mode 0 sets the segments side by side
// by their widths, and other modes leave every pass at 0.
double GetSegmentDisplacement(const CKaliberplan& plan, const S3DExportSettingsTolmir& s, int pass)
{
    if (s.segment_displacement == 2)
        return (pass - 1) * s.displacement;
    if (s.segment_displacement != 0)
        return 0.0;
    const CWalzenabmessung* rolls = plan.GetRollDimensions();
    if (!rolls)
        return 0.0;
    // Only the first P segments have widths of their own, and there are five of them.
    const int last = std::min(plan.GetPassCount() - 1, ROLL_SEGMENT_COUNT - 1);
    // The index counts from 0, so b(0) is the width of pass 1. Indices past the last width repeat
    // it, which the assembled layout needs for its position after the last pass. The inner max
    // keeps the clamp bounds in order for a plan without passes.
    const auto b = [&](int j) { return rolls->GetData().segment_width[std::clamp(j, 0, std::max(last, 0))]; };
    if (pass <= 0)
        return pass == 0 ? -b(0) : 0.0;
    // Neighbouring centres lie half of each width apart. Widths of 100, 200 and 300 put pass 2 at
    // 150 and pass 3 at 150 + 250 = 400; the position after it, with 300 repeated, is 700.
    double t = 0.0;
    for (int j = 1; j <= pass - 1; ++j)
        t += (b(j) + b(j - 1)) / 2.0;
    return t;
}

// Builds the chosen elements as placed, coloured pieces in a group owned by the caller. With k =
// -1 all positions go into one layout; another k keeps that position only. Elements 1 gives tool
// segments, 2 cold products, 3 products unscaled, 4 products together with segments, 5 the
// finished product cold and 6 the same unscaled. The group may be empty but is never null.
std::unique_ptr<CGroupArray> BuildExportGeometry(CKaliberplan& plan, const S3DExportSettingsTolmir& s, int k)
{
    auto out = std::make_unique<CGroupArray>(CString(exportcmd::kOutputGroupName));
    const double A = s.rotation_axis ? kQuarterTurn : 0.0;
    // Only the four quarter bits count, and an empty choice means the whole section: 0 becomes 15,
    // while 12 stays 12.
    const std::int32_t D = (s.symmetry & kAllQuarters) ? (s.symmetry & kAllQuarters) : kAllQuarters;
    const int sideA = s.flat_tool ? (kSideA | kDevelopedTool) : kSideA;
    const int sideB = s.flat_tool ? (kSideB | kDevelopedTool) : kSideB;
    const int P = plan.GetPassCount();
    const std::int64_t elements = s.elements;
    const bool solid = s.export_solid != 0;
    const double v = plan.GetRollDimensions() ? plan.GetRollDimensions()->GetData().outer_diameter / 2.0 : 0.0;
    // Tools move by w in y, and side B is mirrored at y = w + v. For a diameter of 400 that plane
    // lies at 0 with minus_d2 and at 200 without it. The products' yOffset below follows the same
    // rule, so the assembled product lies on the mirror plane in both cases; change them together.
    const double w = s.minus_d2 ? -v : 0.0;

    // The assembled layout has one position more, because its products sit one place later than
    // their own pass: the last product comes after the last segment.
    const int last = elements == 4 ? P + 1 : P;
    for (int i = 0; i <= last; ++i) {
        if (k != -1 && k != i)
            continue;
        // A file for a single pass has no neighbours to keep clear of, so its geometry stays at 0.
        const double t = k == -1 ? GetSegmentDisplacement(plan, s, i) : 0.0;

        if (elements == 2 || elements == 3 || elements == 4) {
            const bool placed = elements == 4;
            // In the assembled layout position i shows the product that enters pass i, which is
            // the one from pass i - 1. At i = 0 there is none, and Product returns null.
            const int used = placed ? i - 1 : i;
            CWalzprodukt* product = Product(plan, used);
            if (product) {
                std::int32_t quarters = D;
                double turn = 0.0;
                if (placed && s.translate_contact) {
                    // The piece is going to be turned about the x axis, so the choice of quarters
                    // is turned too: D = 12 builds set 6 and then rotates it.
                    quarters = TurnQuarterSet(D);
                    turn = kQuarterTurn;
                }
                const double yOffset = placed && !s.minus_d2 ? v : 0.0;
                double F = 0.0;
                if (s.translate_contact)
                    if (const CWalzprodukt* next = Product(plan, std::min(used + 1, P)))
                        F = next->GetInitialContact().front_stop;
                const double scale = elements == 2 ? ColdFactor(plan, used, P) : 1.0;
                if (std::unique_ptr<CGeo> piece = BuildProductPiece(*product, quarters, solid)) {
                    // Post-multiplied: the last builder acts first.
                    CMatrix m = CMatrix::Identity4();
                    // Read from the bottom, a piece is turned, scaled, moved and finally rotated
                    // by A. Scaling has to act before the move, otherwise the cold factor would
                    // shrink the distances between passes as well. A acts last and so turns the
                    // whole layout, displacements included.
                    m.Rotate(kXAxis, A);
                    m.Translate(CVektor(F, yOffset, t));
                    m.Scale(CVektor(scale, scale, scale));
                    m.Rotate(kXAxis, turn);
                    piece->Transform(m);
                    piece->SetColor(product_colour::kBetween);
                    out->Add(std::move(piece));
                }
            }
        }

        if ((elements == 1 || elements == 4) && i >= 1 && i <= P) {
            CWalzprodukt* product = Product(plan, i);
            if (!product)
                continue;
            // True when D has quarters from only one of the pairs 1 + 8 and 2 + 4. D = 9 is such a
            // half; 12 takes 8 from one pair and 4 from the other, so it is not.
            const bool oneHalf = ((D & 9) != 0) != ((D & 6) != 0);
            int joints = 0;
            // End faces are left out only where segments really touch: placed by their widths and
            // written to one file. With three passes the flags are 32, 48 and 16; a single pass
            // gets 0 and keeps both faces.
            if (!oneHalf && s.segment_displacement == 0 && !s.new_file)
                joints = (i > 1 ? kJoinPrevious : 0) | (i < P ? kJoinNext : 0);
            const double contact = s.rotate_contact ? product->GetInitialContact().contact_segment_angle : 0.0;
            for (const bool isB : {false, true}) {
                // Each roll half is a piece of its own, since only side B is mirrored. D = 9 gives
                // quarter 8 to side A and quarter 1 to side B; a side without quarters is skipped.
                const std::int32_t quarters = D & (isB ? kSideBQuarters : kSideAQuarters);
                if (!quarters)
                    continue;
                std::unique_ptr<CGeo> piece = BuildToolPiece(*product, quarters, isB ? sideB : sideA, joints, s);
                if (!piece)
                    continue;
                if (s.use_data_reduce)
                    piece->CleanUp();
                CMatrix m = CMatrix::Identity4();
                m.Rotate(kXAxis, A);
                // The mirror is built in before the move and therefore acts after it, on a piece
                // already shifted by w. That is why its plane is at w + v and not at v.
                if (isB)
                    m.Mirror(CVertex(0.0, w + v, 0.0), kYNormal);
                m.Translate(CVektor(0.0, w, t));
                m.Rotate(kMinusZAxis, contact);
                piece->Transform(m);
                // Mirroring reverses the orientation of the piece; running u backwards restores
                // it, so side B faces the same way as side A.
                if (isB)
                    piece->ReverseU();
                piece->SetColor(exportcmd::kToolColour);
                out->Add(std::move(piece));
            }
        }
    }

    // The finished product belongs to the last pass: a file per pass holds it once.
    if ((elements == 5 || elements == 6) && (k == -1 || k == P)) {
        if (CWalzprodukt* product = Product(plan, P)) {
            // At the last pass the shrinkage term is the full s: e = 0.012 and s = 0.004 give 1 /
            // 1.008, about 0.992. The finished product gets no displacement and no contact shift.
            const double scale = elements == 5 ? ColdFactor(plan, P, P) : 1.0;
            const std::int32_t quarters = (s.symmetry & kAllQuarters) ? (s.symmetry & kAllQuarters) : kAllQuarters;
            if (std::unique_ptr<CGeo> piece = BuildProductPiece(*product, quarters, solid)) {
                CMatrix m = CMatrix::Identity4();
                m.Rotate(kXAxis, A);
                m.Scale(CVektor(scale, scale, scale));
                piece->Transform(m);
                piece->SetColor(product_colour::kBetween);
                out->Add(std::move(piece));
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- messages

CString CTolmirDoc::FormatCADError(std::int32_t code, const CString& file, std::int32_t line)
{
    // Wraps the loose values in a message record, so that single errors and log entries get their
    // wording from the same switch.
    SCadMessage m;
    m.code = code;
    m.file = file;
    m.line = line;
    return FormatCADMessage(m);
}

CString CTolmirDoc::FormatCADMessage(const SCadMessage& m)
{
    switch (m.code) {
    case CADMSG_SYNTAX_EDX:
    case CADMSG_SYNTAX_VDA:
    case CADMSG_SYNTAX_STL:
    case CADMSG_SYNTAX_IGES:
        // The section placeholder is filled with the file's name without its folder, followed by
        // the line number.
        return FillArgs(kSyntaxError, {GetFileName(m.file), Num(m.line)});
    case CADMSG_ZERO_AREA: {
        // The message is const, so a copy carries the changed code. The base class then words it
        // as an unknown error, with file and line kept.
        SCadMessage unknown = m;
        unknown.code = CADMSG_UNKNOWN_ERROR;
        return CCADDocEx::FormatCADMessage(unknown);
    }
    default:
        return CCADDocEx::FormatCADMessage(m);
    }
}

void CTolmirDoc::ReportCADError(std::int32_t code, const CString& file) const
{
    // Code 0 stands for success, so callers may pass on a result without testing it. Other codes
    // reach the output even without a shell; only the message box needs one.
    if (code == 0)
        return;
    const CString text = FormatCADError(code, file, 0);
    WriteOutput(OUTPUT_PROJECT, text);
    if (IDocumentShell* shell = GetDocumentShell())
        shell->ShowMessage(text, true);
}

// Writes each entry to the output as a line of its own but shows a single message box: three
// entries give three output lines and one box with the heading and three lines below it. An empty
// log stays silent, so callers can report after every run.
void CTolmirDoc::ReportCADErrorList(const CCadMessageLog& log) const
{
    const std::vector<SCadMessage> entries = log.Entries();
    if (entries.empty())
        return;
    CString all = LoadResString(kErrorsFound);
    for (const SCadMessage& m : entries) {
        const CString text = FormatCADMessage(m);
        WriteOutput(OUTPUT_PROJECT, text);
        all += CString(u"\n") + text;
    }
    if (IDocumentShell* shell = GetDocumentShell())
        shell->ShowMessage(all, true);
}

std::int32_t CTolmirDoc::ExportFileDialog(std::uint32_t titleId, SImportFileChoice& choice) const
{
    IDocumentShell* shell = GetDocumentShell();
    // Without a shell nobody can choose a file. Returning the abort code sends callers down the
    // same path as a failed dialog, and choice stays untouched.
    if (!shell)
        return CADMSG_ABORTED;
    const std::filesystem::path folder = GetPathName().parent_path();
    return shell->ExportFileDialog(titleId, CString(folder.string()), choice);
}

// ---------------------------------------------------------------- generic CAD export

std::int32_t CCADDocEx::ExportFileDialog(SImportFileChoice& choice) const
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return CADMSG_ABORTED;
    return shell->ExportFileDialog(k3DExportTitle, CString(GetPathName().parent_path().string()), choice);
}

void CCADDocEx::OnExportRollGeometry()
{
    SImportFileChoice choice;
    const std::int32_t code = ExportFileDialog(choice);
    if (code != 0) {
        // No file has been chosen at this point, so the placeholder name "NN" stands in for it in
        // the message.
        ReportCADError(code, LoadResString(docstr::kNoName));
        return;
    }
    ExportGeometryTo(choice.path, choice.type);
}

// Writes the geometry with default export settings, since no profile is consulted here. Missing
// geometry is reported as empty and gives false. Otherwise the result depends on errors in the
// log, and entries that are not errors are still reported.
bool CCADDocEx::ExportGeometryTo(const CString& path, std::int32_t type)
{
    std::unique_ptr<CGroupArray> copy = GetExportGeometry();
    if (!copy) {
        ReportCADError(CADMSG_GEOMETRY_EMPTY, path);
        return false;
    }
    CCadMessageLog log;
    ExportCadFile(copy.get(), path, type, S3DExportSettingsTolmir(), log);
    ReportCADErrorList(log);
    return !log.HasError();
}

// ---------------------------------------------------------------- 3D export

void CTolmirDoc::OnExportRollGeometry()
{
    SImportFileChoice choice;
    const std::int32_t code = ExportFileDialog(k3DExportTitle, choice);
    if (code != 0) {
        ReportCADError(code, LoadResString(docstr::kNoName));
        return;
    }
    CCadExportProfiles& profiles = GetCadExportProfiles();
    // Taken as a copy, so the export works with one fixed set of values whatever happens to the
    // profile list meanwhile.
    const S3DExportSettingsTolmir settings = profiles.Profiles()[profiles.GetCurrentIndex()];
    ExportRollGeometry(choice.path, choice.type, settings);
}

// Returns the number of files written without an error. With new_file each position from 0 to P
// gets its own file; otherwise everything goes into one.
int CTolmirDoc::ExportRollGeometry(const CString& path, std::int32_t type, const S3DExportSettingsTolmir& s)
{
    int written = 0;
    CString firstWritten;
    bool anything = false;
    const auto write = [&](std::unique_ptr<CGroupArray> geometry, const CString& file) {
        if (!geometry || geometry->IsEmpty())
            return;
        // Set before writing: a file that fails has already reported its own errors and must not
        // bring up the message about empty geometry too.
        anything = true;
        CCadMessageLog log;
        ExportCadFile(geometry.get(), file, type, s, log);
        // The count rises only when the log has no error, and the old value 0 marks the first
        // success, whose path the closing message names.
        if (!log.HasError() && written++ == 0)
            firstWritten = file;
        ReportCADErrorList(log);
    };
    if (s.new_file) {
        // One pass at a time: only one pass's geometry is held at once.
        std::lock_guard guard(m_lock);
        if (m_plan) {
            const int P = m_plan->GetPassCount();
            // For "plan.igs" and two passes the names are "plan_Pass 0.igs" to "plan_Pass 2.igs".
            // Positions without geometry get no file: tool segments start at pass 1, and the
            // finished product appears only at P.
            for (int i = 0; i <= P; ++i)
                write(BuildExportGeometry(*m_plan, s, i), InsertBeforeExtension(path, FillArgs(kPassSuffix, {Num(i)})));
        }
    } else {
        std::unique_ptr<CGroupArray> geometry;
        {
            // The plan is needed only while the geometry is built. The group belongs to this call,
            // so the file is written after the lock is released.
            std::lock_guard guard(m_lock);
            if (m_plan)
                geometry = BuildExportGeometry(*m_plan, s, -1);
        }
        write(std::move(geometry), path);
    }
    // What was written is told, as an import tells what it read (a file per pass: the first).
    if (written > 0)
        WriteOutput(OUTPUT_PROJECT, FillArgs(kExportWritten, {Num(written), firstWritten}));
    // Nothing to write would otherwise end the command without a word; when the passes are too
    // short for roll segments (a new project's two positions), that is what the user is told.
    if (!anything) {
        bool tooShort = false;
        {
            std::lock_guard guard(m_lock);
            // The lock was released in between, so the plan is tested again before it is read.
            tooShort = m_plan && SegmentsLackPositions(*m_plan, s);
        }
        if (!tooShort) {
            ReportCADError(CADMSG_GEOMETRY_EMPTY, path);
        } else {
            const CString text = LoadResString(kNoRollSegments);
            WriteOutput(OUTPUT_PROJECT, text);
            if (IDocumentShell* shell = GetDocumentShell())
                shell->ShowMessage(text, true);
        }
    }
    return written;
}

// ---------------------------------------------------------------- drawing export

void CTolmirDoc::OnExportDrawing()
{
    SImportFileChoice choice;
    const std::int32_t code = ExportFileDialog(kDrawingExportTitle, choice);
    if (code != 0) {
        ReportCADError(code, LoadResString(docstr::kNoName));
        return;
    }
    ExportDrawing(choice.path);
}

// Writes one IGES file per sheet page with the current drawing profile and returns how many
// succeeded. A page that fails does not stop the ones after it.
int CTolmirDoc::ExportDrawing(const CString& path)
{
    // The sheet is filled from the plan and emptied by its changes, the rebuild's included:
    // the pages are written from one state of it.
    std::lock_guard guard(m_lock);
    C2DTemplateContainer* sheet = GetTemplateDrawing();
    // The pages and the templates' sheet places come from the layout, which otherwise waits
    // for the sheet's first drawing; measuring needs no real surface.
    if (!sheet->IsLayoutDone() || (sheet->GetPageCount() == 0 && !sheet->GetChildren().empty())) {
        gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(1, 1);
        gfx2d::CGraphics g(surface.get());
        sheet->UpdateLayout(g, {});
    }
    const STemplateLayout& layout = sheet->GetLayout();
    const SIgesSheetLayout igesLayout = IgesSheetLayout(layout);
    CDrawingExportProfiles& profiles = GetDrawingExportProfiles();
    const S2DexportSettings profile = profiles.Profiles()[profiles.GetCurrentIndex()];
    const int N = sheet->GetPageCount();
    const unsigned shown = sheet->GetCurrentPage();
    CCadMessageLog log;
    int written = 0;
    for (int i = 1; i <= N; ++i) {
        sheet->SetCurrentPage(static_cast<unsigned>(i - 1));
        // Pages count from 1 in file names but from 0 in the sheet. A single page keeps the chosen
        // path; three pages turn "sheet.igs" into "sheet_1.igs" to "sheet_3.igs".
        const CString file = N > 1 ? InsertBeforeExtension(path, Num(i)) : path;
        std::vector<SIgesTemplate> templates = IgesPageRecords(sheet->GetPages()[static_cast<std::size_t>(i - 1)], layout);
        CCadJob job(file);
        if (WriteIgesDrawingFile(job, profile, igesLayout, templates))
            ++written;
        // Each page has a job with its own log; gathering them here gives the user one report for
        // the whole sheet.
        log.TakeFrom(job.Log());
    }
    // The views show the page they showed before.
    if (N > 0)
        sheet->SetCurrentPage(shown);
    else
        log.Append({path, CADMSG_GEOMETRY_EMPTY, -1});
    ReportCADErrorList(log);
    return written;
}

// ---------------------------------------------------------------- spine line

bool CTolmirDoc::ImportSpineLine()
{
    IDocumentShell* shell = GetDocumentShell();
    SImportFileChoice choice;
    const std::int32_t code = shell ? shell->ImportFileDialog(choice, false) : CADMSG_ABORTED;
    if (code != 0) {
        ReportCADError(code, LoadResString(docstr::kNoName));
        return false;
    }
    return ImportSpineLineFrom(choice.path, choice.type);
}

// Reads a CAD file and offers its geometry to the mass distribution as the spine line. False can
// mean that reading failed, that it gave no geometry, or that the geometry was not accepted; the
// last case writes its own line to the output.
bool CTolmirDoc::ImportSpineLineFrom(const CString& path, std::int32_t type)
{
    const CString name = GetFileName(path);
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kOpenFile, {name}));
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    const bool read = ImportCadFile(path, type, geometry, log);
    // Reported before the result is tested, so messages from a successful read are shown as well.
    ReportCADErrorList(log);
    if (!read || !geometry)
        return false;
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kReadingDone, {name}));
    bool taken = false;
    {
        // The file is read before the lock is taken, so a long import does not block other users
        // of the document.
        std::lock_guard guard(m_lock);
        taken = m_massDist && m_massDist->SetSpineLine(geometry.get());
    }
    if (!taken)
        WriteOutput(OUTPUT_PROJECT, FillArgs(kNoSpineLine, {name}));
    return taken;
}

// ---------------------------------------------------------------- plan commands

bool CTolmirDoc::OnRelativeMotion()
{
    IDocumentShell* shell = GetDocumentShell();
    // The question comes before the lock, so nobody waits for m_lock while the user decides.
    // Cancelling, or having no shell to ask, leaves the plan as it is.
    if (!shell || !shell->AskOkCancel(LoadResString(kRelativeMotionQuestion)))
        return false;
    {
        std::lock_guard guard(m_lock);
        if (!m_plan)
            return false;
        m_plan->SetDefaultRelativeMotion();
    }
    // Posted after the lock is released, so a handler that needs m_lock does not have to wait for
    // this method. Without a plan the method has already returned and no event goes out.
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(this, -1, -1, CCPChangedEvent::KIND_SLIP));
    return true;
}

bool CTolmirDoc::OnNewCalibrationPlan()
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell || !shell->AskOkCancel(LoadResString(kNewPlanQuestion)))
        return false;
    {
        std::lock_guard guard(m_lock);
        if (!m_plan)
            return false;
        // Replaces the passes, manual changes included, which is why the user has to agree first.
        // The event below announces a created plan rather than changed values.
        m_plan->BuildPassesFromRules();
    }
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(this, -1, -1, CCPChangedEvent::KIND_CREATED));
    return true;
}

// ---------------------------------------------------------------- visibility of selected surfaces

bool CTolmirDoc::OnCtxMenuCAD()
{
    CGroupArray* geometry = GetGeometry();
    if (!geometry)
        return false;
    const std::unique_ptr<CGroupArray> selected =
        geometry->Select([](const CGeo& g) { return g.IsSurface() && g.IsSelected(); });
    if (!selected || selected->IsEmpty())
        return false;
    // The flag only, without GEO_VISIBLE_RECURSIVE: the members of a group keep theirs.
    const std::uint32_t visible = selected->GetAt(0)->IsVisible() ? 0u : 1u;
    selected->ForEachMember([visible](CGeo& g) { g.SetVisible(visible); });
    if (IDocumentShell* shell = GetDocumentShell())
        shell->UpdateAllViews(*this, kDocViewHint);
    return true;
}
