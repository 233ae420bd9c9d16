/*
 * Defines the runtime class record that derived pages build on.
 */
#include "inspector/SelectedObject.h"

IMPLEMENT_DYNAMIC(CSelectedObject, CObject)
