/*
 * Sets colours and line types on template elements, flattens them and converts curves to Bezier
 * form. The styling helpers change the element in place, while AsCseg takes ownership and hands
 * back either the same object or its replacement.
 */
#include "drawing/templates/TemplateStyle.h"

#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"
#include "geometry/curves/Cseg.h"

namespace templatestyle {

void SetLineTypeRecursive(CGeo& geo, std::int32_t type)
{
    geo.GetDrawAttachment()->SetLineType(type);
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (CGeo* member = group.GetAt(i))
                SetLineTypeRecursive(*member, type);
    }
}

// Factor 0 in z about the origin does the projection: (3, 4, 7) becomes (3, 4, 0).
void Flatten(CGeo& geo) { geo.TransformAbout(CVektor(1.0, 1.0, 0.0), CVertex()); }

void Style(CGeo& geo, std::uint32_t colour, std::int32_t lineType)
{
    geo.SetColor(colour);
    geo.GetDrawAttachment()->SetLineType(lineType);
}

void StyleWithMembers(CGeo& geo, std::uint32_t colour, std::int32_t lineType)
{
    geo.SetColor(colour);
    SetLineTypeRecursive(geo, lineType);
}

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g)
{
    if (!g)
        return nullptr;
    if (!g->IsCseg()) {
        g = g->ToCseg();
        // The converted curve is still owned by g here, so it is freed on this return.
        if (!g || !g->IsCseg())
            return nullptr;
    }
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(g.release()));
}

} // namespace templatestyle
