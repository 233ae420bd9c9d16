/*
 * Keeps one process-wide identity behind the getter and setter.
 */
#include "foundation/AppIdentity.h"

namespace {
SAppIdentity& Identity()
{
    // Built on first use, even during static initialisation.
    static SAppIdentity identity;
    return identity;
}
} // namespace

const SAppIdentity& GetAppIdentity() { return Identity(); }

void SetAppIdentity(const SAppIdentity& identity) { Identity() = identity; }
