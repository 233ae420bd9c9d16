#pragma once
// Ties a built product or tool surface to its pass, the quadrants it covers and its kind, so
// that picking and the technology display find their way back to the plan. It travels with
// its entity when the entity is copied.

#include "foundation/entity/Attachment.h"
#include "foundation/entity/Entity.h"

#include <cstdint>
#include <memory>

class CWProdAttachment : public CAttachment {
public:
    bool KeepOnCopy() const override { return true; }
    std::unique_ptr<CAttachment> Clone() const override { return std::make_unique<CWProdAttachment>(*this); }

    std::int32_t pass = -1; // the plan's pass index
    std::int32_t faces = 0; // quadrant bits 1, 2, 4, 8 and their unions
    std::int32_t kind = 0;  // surface flags: 5, 9 product; 6, 10 tool; 262, 266 second tool
};

// The entity's first product link; a new one (pass -1) is put at the head when it has none.
CWProdAttachment* GetWProdAttachment(CEntity& entity);
// The entity's first product link, or null.
CWProdAttachment* FindWProdAttachment(const CEntity& entity);
