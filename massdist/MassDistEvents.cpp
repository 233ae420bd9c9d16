/*
 * Supplies the run-time class information of both mass-distribution events.
 */
#include "massdist/MassDistEvents.h"

IMPLEMENT_DYNAMIC(CMDCurveChangedEvent, CCADEvent)
IMPLEMENT_DYNAMIC(CMDSettingsChangedEvent, CCADEvent)
