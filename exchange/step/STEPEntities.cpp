#include "exchange/step/STEPEntities.h"

namespace step_ap242 {

#define STEP_AP242_IMPLEMENT_ENTITY(KW, MASK, PARENT, FURTHER) IMPLEMENT_DYNAMIC(CSTEPEntity_##KW, PARENT)

STEP_AP242_ENTITY_TABLE(STEP_AP242_IMPLEMENT_ENTITY)

} // namespace step_ap242

const CSTEPEntityRegistry& GetStepEntityRegistry()
{
    // Built on first use from the table, not by static initialisers, so no start-up order matters.
    static const CSTEPEntityRegistry registry = [] {
        CSTEPEntityRegistry r;
#define STEP_AP242_REGISTER_ENTITY(KW, MASK, PARENT, FURTHER) r.Add(std::make_unique<step_ap242::CSTEPEntity_##KW>());
        STEP_AP242_ENTITY_TABLE(STEP_AP242_REGISTER_ENTITY)
#undef STEP_AP242_REGISTER_ENTITY
        return r;
    }();
    return registry;
}
