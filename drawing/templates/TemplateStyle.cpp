#include "drawing/templates/TemplateStyle.h"

#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"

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

} // namespace templatestyle
