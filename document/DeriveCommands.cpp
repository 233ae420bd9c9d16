/*
 * Turns CAD geometry into mass-distribution curves, and a target curve into the finished product
 * of the pass plan. OnDerive gathers its geometries before it takes the document lock, computes
 * one curve after another under it, and marks the document and announces the new ids once the
 * lock's scope has ended. OnNewFinishedPart keeps the lock throughout: it simplifies the target
 * curve, compares its peak with the stock's area, builds one position per curve point and hands
 * the product to the plan. Both depend on the current mass-distribution settings, and the plan
 * must accept the product before the stock or the curves change.
 */
#include "document/MassDistCommands.h"

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/MassDistStrings.h"
#include "document/TolmirDoc.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDisException.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/Walzposition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mdcmd {

namespace {

// The smallest area a new finished product's position takes from the target curve (mm²), and
// the smallest fillet radius (mm).
constexpr double kMinPositionArea = 0.1;
constexpr double kMinFilletRadius = 1.0;
// The width-to-height ratio new sections start with.
constexpr double kNewSectionRatio = 1.5;

// Without a shell the text still reaches the project channel; only the message box is left out.
void Report(const CString& text)
{
    WriteOutput(OUTPUT_PROJECT, text);
    if (IDocumentShell* shell = GetDocumentShell())
        shell->ShowMessage(text, false);
}

// The files the user selects, read in order; false when cancelled or when one fails (the
// selection stops there).
bool SelectCadFiles(CTolmirDoc& doc, std::vector<std::unique_ptr<CGeo>>& geometries)
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return false;
    SFileDialogSpec spec;
    spec.filter = FillArgs(docstr::kImportFilter, {});
    spec.title = FillArgs(docstr::kImportTitle, {});
    spec.folder = CString(doc.GetPathName().parent_path().string());
    std::vector<CString> paths;
    if (!shell->OpenFilesDialog(spec, paths))
        return false;
    for (const CString& path : paths) {
        const std::filesystem::path file(path.ToUtf8());
        // A name without an extension ends the selection without a message: "part.stp" goes on to
        // the import, "part" does not.
        if (!file.has_extension())
            return false;
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        // Type 0 is passed for every file, as this dialog returns paths only. The log is reported
        // only when the read fails or yields no geometry.
        if (!ImportCadFile(path, 0, geometry, log) || !geometry) {
            doc.ReportCADErrorList(log);
            return false;
        }
        geometries.push_back(std::move(geometry));
    }
    return true;
}

} // namespace

CString DeriveCommandText()
{
    // The resource text may hold two parts split by a line break, of which the part behind the
    // first break is shown: "A\nB" with profile P gives "B (P)". A text without a break is used
    // whole.
    const CString text = MDText(mdstr::kDeriveCommand);
    const int lineBreak = text.Find(u'\n');
    const CString shortText = lineBreak >= 0 ? text.Mid(lineBreak + 1) : text;
    return CString(shortText.ToUtf8() + " (" + MDProfileShownName(GetCurrentMDSettings()).ToUtf8() + ")");
}

bool DeriveEnabled(const CTolmirDoc* doc)
{
    return doc && doc->GetGeometry() != nullptr;
}

// Returns the ids of the new curves, empty when nothing was derived. Any command other than
// ID_DERIVE_FILES works on a copy of the document's geometry. A cancelled or failed file selection
// returns without the "nothing to derive" message, and files already read are dropped with it.
std::vector<std::int32_t> OnDerive(CTolmirDoc& doc, std::int32_t command)
{
    std::vector<std::unique_ptr<CGeo>> geometries;
    if (command == ID_DERIVE_FILES) {
        if (!SelectCadFiles(doc, geometries))
            return {};
    } else if (const CGroupArray* group = doc.GetGeometry()) {
        if (std::unique_ptr<CGeo> copy = CGeo::Clone(group))
            geometries.push_back(std::move(copy));
    }
    if (geometries.empty()) {
        Report(MDText(mdstr::kNothingToDerive));
        return {};
    }
    const std::int32_t mode = GetCurrentMDSettings().mode;
    std::vector<std::int32_t> ids;
    CMassenverteilung* md = nullptr;
    {
        CCPOwnerLock lock(&doc);
        md = doc.GetMassenverteilung();
        if (!md)
            return {};
        // Modes 1 and 2 need a spine of at least two points. The lock is released before the
        // report, so that it is not held while the message box is open.
        if ((mode == 1 || mode == 2) && md->SpinePoints().GetSize() < 2) {
            lock.Release();
            Report(MDText(mdstr::kNoSpine));
            return {};
        }
        IDocumentShell* shell = GetDocumentShell();
        for (const auto& geometry : geometries) {
            std::int32_t id = -1;
            try {
                id = md->ComputeCurve(geometry.get());
            } catch (const CMassDisException&) {
                // A geometry that gives no curve is passed over; the others are still derived.
                continue;
            }
            // A negative id means no curve was made, and the geometry is skipped like one that
            // threw.
            if (id < 0)
                continue;
            ids.push_back(id);
            WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kDerivedFor), {geometry->GetName()}));
            if (shell)
                shell->Beep();
        }
    }
    // With no curve made, the document stays unmodified and no event goes out.
    if (ids.empty())
        return ids;
    doc.SetModifiedFlag();
    CMDCurveChangedEvent event(md, ids, CMDCurveChangedEvent::KIND_ADDED);
    CEventManager::SendEvent(event);
    if (IDocumentShell* shell = GetDocumentShell())
        shell->ShowMassDistributionView(doc);
    return ids;
}

bool OnNewFinishedPart(CTolmirDoc& doc)
{
    const SMDdesc& profile = GetCurrentMDSettings();
    const bool cold = IsMassDistColdDisplay();
    CMassenverteilung* md = nullptr;
    {
        CCPOwnerLock lock(&doc);
        CKaliberplan* plan = lock.GetPlan();
        md = doc.GetMassenverteilung();
        if (!plan || !md || !plan->GetStock())
            return false;
        // The target curve as it is shown, simplified as areas.
        const CMasListArray& curves = md->Curves();
        const CMasListItem* target = nullptr;
        for (std::int64_t i = 0; i < curves.GetSize() && !target; ++i)
            if (curves[i].GetProperties().nType == MDTYPE_TARGET)
                target = &curves[i];
        if (!target)
            return false;
        // Works on a copy, so dropping the filters when they leave no derived points does not
        // touch the document's curve.
        CMasListItem copy(*target);
        copy.UpdateDerived(true);
        if (copy.GetDerivedPoints().GetSize() == 0) {
            copy.SetFilters(CFilterArray());
            copy.UpdateDerived(true);
        }
        CPoint2DArray points = copy.GetDerivedPoints();
        points.SimplifyAreaCurve();
        if (points.GetSize() < 2)
            return false;

        // The peak area of the curve decides whether the present stock is large enough.
        double f = 0.0;
        for (const CPoint2D& p : points.Points())
            f = std::max(f, p.y);
        CAusgangsmaterial& stock = *plan->GetStock();
        SRMData data = stock.GetData();
        const double d = stock.GetSize(cold ? 3 : 2, 0);
        const double u = stock.AreaOfSize(d);
        // Ratio of warm to cold size: expansion 0.012 and shrinkage 0.002 give 1.010.
        const double warm = 1.0 + data.thermal_expansion - data.thermal_shrinkage;
        bool enlarged = false;
        if (f > u) {
            const int csType = profile.cs_type;
            const std::uint8_t shape = (csType == 2 || csType == 6)   ? SECTION_SQUARE
                                       : (csType == 4 || csType == 5) ? SECTION_FLAT_SQUARE
                                                                      : SECTION_ROUND;
            // The edge or diameter that yields area f, in the displayed state; a warm value is
            // divided by the ratio, so 50.5 / 1.010 gives 50 cold.
            const double e = shape == SECTION_ROUND ? DiameterFromArea(f, 0.0) : std::sqrt(f / data.fill_factor);
            const double eCold = cold ? e : e / warm;
            const double x = data.thermal_expansion;
            data.shape = shape;
            // Equals the cold size plus both oxide layers scaled back to cold, rounded up: 50 + 2
            // * 0.5 / 1.012 = 50.99 gives 51. Only the local copy changes here.
            data.size = std::ceil(((x + 1.0) * eCold + 2.0 * data.oxide_layer) / (x + 1.0));
            enlarged = true;
        } else {
            f = u;
        }

        CFertigprodukt product;
        product.SetColdDimensions(cold ? 1 : 0);
        const std::vector<CPoint2D>& pts = points.Points();
        for (std::size_t j = 0; j < pts.size(); ++j) {
            SRPParams params;
            // Curve positions become distances from the previous point: x of 0, 40, 100 gives
            // lengths 0, 40, 60.
            params.length = j == 0 ? 0.0 : pts[j].x - pts[j - 1].x;
            const double r = j == 0 ? 0.0 : (j == 1 ? profile.first_radius : profile.other_radius);
            params.fillet_radius = params.height_fillet_radius = params.width_fillet_radius =
                std::max(kMinFilletRadius, r);
            SCSData section {};
            CQuerschnitt::InitSectionData(section);
            // The first two positions take the stock's shape and the area f, whatever the curve
            // says there; later ones take the profile's type and their own area.
            section.type = j < 2 ? data.shape : profile.cs_type;
            section.area = section.target_area = j < 2 ? f : std::max(pts[j].y, kMinPositionArea);
            section.ratio = kNewSectionRatio;
            product.AddPosition(CWalzposition::CWalzpositionFromData(params, section));
        }
        if (plan->GetColdDimensions())
            CFertigprodukt::ScaleLength(product, warm);
        // A refused product returns before the enlarged stock is stored, leaving the stock as it
        // was.
        if (!plan->SetFinishedProduct(product))
            return false;
        if (enlarged)
            stock.SetData(data);
        md->RemoveProductCurves();
        CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(md, std::vector<std::int32_t> {-1},
                                                                         CMDCurveChangedEvent::KIND_ORDER));
        CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(&doc, CFPChangedEvent::KIND_REPLACED, -1));
        // Runs after product and stock are set, since the passes are built from the plan's current
        // state.
        plan->BuildPassesFromRules();
        doc.SetModifiedFlag();
    }
    return true;
}

} // namespace mdcmd
