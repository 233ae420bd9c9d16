/*
 * Looks up an entity's product link by type, or gives the entity a new one and hands back a
 * non-owning pointer.
 */
#include "rolling/WProdAttachment.h"

CWProdAttachment* GetWProdAttachment(CEntity& entity)
{
    if (CWProdAttachment* found = entity.FindAttachment<CWProdAttachment>())
        return found;
    return static_cast<CWProdAttachment*>(entity.AddAttachment(std::make_unique<CWProdAttachment>()));
}

CWProdAttachment* FindWProdAttachment(const CEntity& entity)
{
    return entity.FindAttachment<CWProdAttachment>();
}
