#pragma once
// The vocabulary of the event hub: one small class per kind of change. Events carry just
// enough for a subscriber to decide what to refresh; their runtime class is what the hub
// matches on. Fields are set by the producer and only read by subscribers.

#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <utility>
#include <vector>

// Types of higher layers that events only point at.
class CTolmirDoc;
class CSelectedObject;
class CCADViewEx;
class CMassenverteilung;
class C3DWidget;

// What a view shows and how: its kind, the descriptor flags and an optional alternate
// descriptor. Carried by value in CViewModeChangedEvent; the view defines the values.
struct SViewDescriptor {
    std::int32_t nKind = 1;
    std::int32_t nFlags = 0x61;
    const SViewDescriptor* pAlternate = nullptr;

    friend bool operator==(const SViewDescriptor&, const SViewDescriptor&) = default;
};

class CCADEvent : public CObject {
    DECLARE_DYNAMIC(CCADEvent)
protected:
    CCADEvent() = default;
};

// ---- Document events: a handler for CTolmirDocChangedEvent receives all of them.

class CTolmirDocChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CTolmirDocChangedEvent)
public:
    CTolmirDoc* m_pDoc;

protected:
    explicit CTolmirDocChangedEvent(CTolmirDoc* pDoc) : m_pDoc(pDoc) {}
};

// The document is closing; sent before it closes.
class CDocClosedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CDocClosedEvent)
public:
    explicit CDocClosedEvent(CTolmirDoc* pDoc) : CTolmirDocChangedEvent(pDoc) {}
};

// A detail of the document changed; detail 0 after the project was saved.
class CDocDetailChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CDocDetailChangedEvent)
public:
    CDocDetailChangedEvent(CTolmirDoc* pDoc, std::int32_t nDetail) : CTolmirDocChangedEvent(pDoc), m_nDetail(nDetail) {}
    std::int32_t m_nDetail;
};

// The finished product changed. Kinds as the commands post them: 0 cross-sections added or
// rearranged (index of the new one, -1 for mirror) or a position to select, 1 merged or
// removed, 2 a property at the index edited, 3 the whole product (or the stock) replaced
// (index -1).
class CFPChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CFPChangedEvent)
public:
    CFPChangedEvent(CTolmirDoc* pDoc, std::int32_t nKind, std::int32_t nIndex)
        : CTolmirDocChangedEvent(pDoc), m_nKind(nKind), m_nIndex(nIndex) {}
    std::int32_t m_nKind;
    std::int32_t m_nIndex;
};

// The starting stock (raw material) changed.
class CRMChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CRMChangedEvent)
public:
    explicit CRMChangedEvent(CTolmirDoc* pDoc) : CTolmirDocChangedEvent(pDoc) {}
};

// The roll (tool) dimensions changed; the value is the data word of the edited property row.
class CTDChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CTDChangedEvent)
public:
    CTDChangedEvent(CTolmirDoc* pDoc, std::uint64_t nValue) : CTolmirDocChangedEvent(pDoc), m_nValue(nValue) {}
    std::uint64_t m_nValue;
};

// The roll pass plan changed: 1 forward slip recomputed, 2 plan edited (pass and position of
// the edit, -1 for all), 3 a new plan was created.
class CCPChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CCPChangedEvent)
public:
    CCPChangedEvent(CTolmirDoc* pDoc, std::int32_t nPass, std::int32_t nPosition, std::int32_t nKind)
        : CTolmirDocChangedEvent(pDoc), m_nPass(nPass), m_nPosition(nPosition), m_nKind(nKind) {}
    std::int32_t m_nPass;
    std::int32_t m_nPosition;
    std::int32_t m_nKind;
};

// The selected rolling position changed; (-1, -1) means none.
class CRPSelectionEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CRPSelectionEvent)
public:
    CRPSelectionEvent(CTolmirDoc* pDoc, std::int32_t nPass, std::int32_t nPosition)
        : CTolmirDocChangedEvent(pDoc), m_nPass(nPass), m_nPosition(nPosition) {}
    std::int32_t m_nPass;
    std::int32_t m_nPosition;
};

// A display setting of the project changed (0: cold/warm display and related switches).
class CProjectSettingsChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CProjectSettingsChangedEvent)
public:
    CProjectSettingsChangedEvent(CTolmirDoc* pDoc, std::int32_t nSetting)
        : CTolmirDocChangedEvent(pDoc), m_nSetting(nSetting) {}
    std::int32_t m_nSetting;
};

// The template drawing (sheet layout) of the document changed; sent.
class CTemplateChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CTemplateChangedEvent)
public:
    explicit CTemplateChangedEvent(CTolmirDoc* pDoc) : CTolmirDocChangedEvent(pDoc) {}
};

// ---- Other events.

// 0 the document's CAD geometry was set, replaced or extended, 2 a document was created or
// opened, 3 the document is closing. Kind 1 is not used.
class CDocChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CDocChangedEvent)
public:
    CDocChangedEvent(CTolmirDoc* pDoc, std::int32_t nKind) : m_pDoc(pDoc), m_nKind(nKind) {}
    CTolmirDoc* m_pDoc;
    std::int32_t m_nKind;
};

// A geometry changed: 0 selection, 1 visibility, 2 colour, 3 name, 4 hover highlight,
// 5 members of a group, 6 geometry deleted, 7 geometry tree; views also redraw on 8 and 9.
class CGeoChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CGeoChangedEvent)
public:
    CGeoChangedEvent(std::int64_t nEntityId, std::int32_t nKind) : m_nEntityId(nEntityId), m_nKind(nKind) {}
    std::int64_t m_nEntityId;
    std::int32_t m_nKind;
};

// The properties pane shows another object (or was cleared: both null); sent.
class CSelectionEvent : public CCADEvent {
    DECLARE_DYNAMIC(CSelectionEvent)
public:
    CSelectionEvent(CSelectedObject* pCurrent, CSelectedObject* pSelected) : m_pCurrent(pCurrent), m_pSelected(pSelected) {}
    CSelectedObject* m_pCurrent;
    CSelectedObject* m_pSelected;
};

// A view switched its view kind.
class CViewModeChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CViewModeChangedEvent)
public:
    CViewModeChangedEvent(CCADViewEx* pView, const SViewDescriptor& desc) : m_pView(pView), m_desc(desc) {}
    CCADViewEx* m_pView;
    SViewDescriptor m_desc;
};

// A global option changed: 0 a 3D display option (or iso-colour quantity), 1 an iso-colour
// display option, 2 another iso-colour setting (limits), 3 the tessellation settings.
class CGlobalSettingChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CGlobalSettingChangedEvent)
public:
    explicit CGlobalSettingChangedEvent(std::int32_t nSetting) : m_nSetting(nSetting) {}
    std::int32_t m_nSetting;
};

// Mass-distribution curves changed. The single id -1 means all curves. Kinds: 0 curves added
// (or all), 1 curve deleted, 2 curve data or display changed, 3 curve order, 4 curve name.
class CMDCurveChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CMDCurveChangedEvent)
public:
    CMDCurveChangedEvent(CMassenverteilung* pMassenverteilung, std::vector<std::int32_t> curves, std::int32_t nKind)
        : m_pMassenverteilung(pMassenverteilung), m_curves(std::move(curves)), m_nKind(nKind) {}
    CMassenverteilung* m_pMassenverteilung;
    std::vector<std::int32_t> m_curves;
    std::int32_t m_nKind;
};

// View setups: 0 added (index of the new last one), 1 deleted, 2 modified, 3 renamed,
// 4 current setup changed. Note the order: index before kind.
class CViewSetupsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CViewSetupsChangedEvent)
public:
    CViewSetupsChangedEvent(std::uint64_t nIndex, std::int32_t nKind) : m_nIndex(nIndex), m_nKind(nKind) {}
    std::uint64_t m_nIndex;
    std::int32_t m_nKind;
};

// The three profile lists share their kinds: 0 added (index of the new last profile),
// 1 deleted, 2 modified, 3 current profile changed. Kind before index.

class CExportSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CExportSettingsChangedEvent)
public:
    CExportSettingsChangedEvent(std::int32_t nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    std::int32_t m_nKind;
    std::uint64_t m_nIndex;
};

class C2DExportSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(C2DExportSettingsChangedEvent)
public:
    C2DExportSettingsChangedEvent(std::int32_t nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    std::int32_t m_nKind;
    std::uint64_t m_nIndex;
};

class CMDSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CMDSettingsChangedEvent)
public:
    CMDSettingsChangedEvent(std::int32_t nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    std::int32_t m_nKind;
    std::uint64_t m_nIndex;
};

// Colour setups: 0 added, 1 about to be removed, 2 a colour or the font modified, 3 renamed
// (the name is the old name; empty for the other kinds), 4 light intensity changed,
// 5 screen or printer usage moved to this setup.
class CColorSetupsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CColorSetupsChangedEvent)
public:
    CColorSetupsChangedEvent(std::int64_t nEntityId, CString strName, std::int32_t nKind)
        : m_nEntityId(nEntityId), m_strName(std::move(strName)), m_nKind(nKind) {}
    std::int64_t m_nEntityId;
    CString m_strName;
    std::int32_t m_nKind;
};

// A line for the output pane: channel 12 application, 13 project.
class COutputEvent : public CCADEvent {
    DECLARE_DYNAMIC(COutputEvent)
public:
    COutputEvent(std::int32_t nChannel, CString strText) : m_nChannel(nChannel), m_strText(std::move(strText)) {}
    std::int32_t m_nChannel;
    CString m_strText;
};

// A 3D widget changed; the view that owns it invalidates itself.
class C3DWidgetChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(C3DWidgetChangedEvent)
public:
    explicit C3DWidgetChangedEvent(C3DWidget* pWidget) : m_pWidget(pWidget) {}
    C3DWidget* m_pWidget;
};
