/*
 * Builds a function that goes from a surface's attachment to its pass, from there to the plan's
 * product, and asks that product for the value at the point.
 */
#include "rolling/TechnologyIso.h"

#include "geometry/surfaces/Surface.h"
#include "rolling/Kaliberplan.h"
#include "rolling/WProdAttachment.h"

IsoValueFunction MakeTechnologyValueFunction(const CKaliberplan& plan)
{
    return [&plan](const CSurface& s, const CVertex& uv, const SIsoColorSettings& settings) -> IsoValuePair {
        const CWProdAttachment* a = FindWProdAttachment(s);
        const CWalzprodukt* product = a ? plan.GetProduct(a->pass) : nullptr;
        // Reached both without an attachment and without a product for its pass.
        if (!product)
            return {0.0, 0.0};
        const double at[2] = {uv.x, uv.y};
        return product->TechnologyValueAt(settings.line_mode, at, &s);
    };
}
