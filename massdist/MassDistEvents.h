#pragma once
// The events of the mass distribution: its curves changed, or its settings profiles did.
// Kind codes are what producers and subscribers agree on: never renumber them.

#include "foundation/events/CCADEvent.h"

#include <cstdint>
#include <utility>
#include <vector>

class CMassenverteilung;

// Mass-distribution curves changed, named by id. The single id -1 means all curves.
class CMDCurveChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CMDCurveChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_ADDED = 0, // curves added (or all changed)
        KIND_DELETED = 1,
        KIND_DATA = 2, // curve data or display changed
        KIND_ORDER = 3,
        KIND_NAME = 4,
    };
    CMDCurveChangedEvent(CMassenverteilung* pMassenverteilung, std::vector<std::int32_t> curves, EKind nKind)
        : m_pMassenverteilung(pMassenverteilung), m_curves(std::move(curves)), m_nKind(nKind) {}
    CMassenverteilung* m_pMassenverteilung;
    std::vector<std::int32_t> m_curves;
    EKind m_nKind;
};

// The settings profiles changed (kinds of EProfileChange: 0 added, 1 deleted, 3 current).
class CMDSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CMDSettingsChangedEvent)
public:
    CMDSettingsChangedEvent(EProfileChange nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    EProfileChange m_nKind;
    std::uint64_t m_nIndex;
};
