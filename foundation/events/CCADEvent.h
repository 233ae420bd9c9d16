#pragma once
// The vocabulary of the event hub: one small class per kind of change. Events carry just
// enough for a subscriber to decide what to refresh; their runtime class is what the hub
// matches on. Fields are set by the producer and only read by subscribers.
//
// Kind codes are named by enums on 32-bit integers. Their numbers are what producers and
// subscribers across the layers agree on: never renumber them.

#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <utility>
#include <vector>

// Types of higher layers that events only point at.
class CTolmirDoc;
class CSelectedObject;
class CCADViewEx;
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

// A detail of the document changed.
class CDocDetailChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CDocDetailChangedEvent)
public:
    enum EDetail : std::int32_t {
        DETAIL_SAVED = 0, // the project was saved
    };
    CDocDetailChangedEvent(CTolmirDoc* pDoc, EDetail nDetail) : CTolmirDocChangedEvent(pDoc), m_nDetail(nDetail) {}
    EDetail m_nDetail;
};

// The finished product changed.
class CFPChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CFPChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_ADDED = 0,    // cross-sections added or rearranged (index of the new one, -1 for
                           // mirror), or a position to select
        KIND_REMOVED = 1,  // cross-sections merged or one removed (index concerned)
        KIND_PROPERTY = 2, // a property of the cross-section at the index edited
        KIND_REPLACED = 3, // the whole product (or the stock) replaced (index -1)
    };
    CFPChangedEvent(CTolmirDoc* pDoc, EKind nKind, std::int32_t nIndex)
        : CTolmirDocChangedEvent(pDoc), m_nKind(nKind), m_nIndex(nIndex) {}
    EKind m_nKind;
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

// The roll pass plan changed.
class CCPChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CCPChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_SLIP = 1,    // relative motion (forward slip) recomputed
        KIND_EDITED = 2,  // plan edited: pass and position of the edit, -1 and -1 for all
        KIND_CREATED = 3, // a new plan was created
    };
    CCPChangedEvent(CTolmirDoc* pDoc, std::int32_t nPass, std::int32_t nPosition, EKind nKind)
        : CTolmirDocChangedEvent(pDoc), m_nPass(nPass), m_nPosition(nPosition), m_nKind(nKind) {}
    std::int32_t m_nPass;
    std::int32_t m_nPosition;
    EKind m_nKind;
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

// A display setting of the project changed.
class CProjectSettingsChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CProjectSettingsChangedEvent)
public:
    enum ESetting : std::int32_t {
        SETTING_DISPLAY = 0, // cold or warm display and related switches
    };
    CProjectSettingsChangedEvent(CTolmirDoc* pDoc, ESetting nSetting)
        : CTolmirDocChangedEvent(pDoc), m_nSetting(nSetting) {}
    ESetting m_nSetting;
};

// The template drawing (sheet layout) of the document changed; sent.
class CTemplateChangedEvent : public CTolmirDocChangedEvent {
    DECLARE_DYNAMIC(CTemplateChangedEvent)
public:
    explicit CTemplateChangedEvent(CTolmirDoc* pDoc) : CTolmirDocChangedEvent(pDoc) {}
};

// ---- Other events.

// A document as a whole changed.
class CDocChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CDocChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_GEOMETRY = 0, // the document's CAD geometry was set, replaced or extended
        KIND_RENAMED = 1,  // the document's title changed (saved under another name)
        KIND_OPENED = 2,  // a document was created or opened
        KIND_CLOSING = 3, // the document is closing
    };
    CDocChangedEvent(CTolmirDoc* pDoc, EKind nKind) : m_pDoc(pDoc), m_nKind(nKind) {}
    CTolmirDoc* m_pDoc;
    EKind m_nKind;
};

// A geometry changed.
class CGeoChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CGeoChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_SELECTION = 0,
        KIND_VISIBILITY = 1,
        KIND_COLOR = 2,
        KIND_NAME = 3,
        KIND_HIGHLIGHT = 4, // hover highlight
        KIND_MEMBERS = 5,   // members of a group
        KIND_DELETED = 6,   // geometry deleted
        KIND_TREE = 7,      // geometry tree
        // Views also redraw on 8 and 9, which no producer here names.
    };
    CGeoChangedEvent(std::int64_t nEntityId, EKind nKind) : m_nEntityId(nEntityId), m_nKind(nKind) {}
    std::int64_t m_nEntityId;
    EKind m_nKind;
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

// A global option changed.
class CGlobalSettingChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CGlobalSettingChangedEvent)
public:
    enum ESetting : std::int32_t {
        SETTING_DISPLAY = 0,      // a 3D display option (or the iso-colour quantity)
        SETTING_ISO_DISPLAY = 1,  // an iso-colour display option
        SETTING_ISO_OTHER = 2,    // another iso-colour setting (limits)
        SETTING_TESSELLATION = 3, // the tessellation settings
    };
    explicit CGlobalSettingChangedEvent(ESetting nSetting) : m_nSetting(nSetting) {}
    ESetting m_nSetting;
};

// View setups changed. Note the order: index before kind.
class CViewSetupsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CViewSetupsChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_ADDED = 0, // index of the new last setup
        KIND_DELETED = 1,
        KIND_MODIFIED = 2,
        KIND_RENAMED = 3,
        KIND_CURRENT = 4, // the current setup changed
    };
    CViewSetupsChangedEvent(std::uint64_t nIndex, EKind nKind) : m_nIndex(nIndex), m_nKind(nKind) {}
    std::uint64_t m_nIndex;
    EKind m_nKind;
};

// The three profile lists (3D export, drawing export, mass-distribution settings) share their
// kinds (the mass-distribution event lives with its layer, massdist/MassDistEvents.h). Kind before index.
enum EProfileChange : std::int32_t {
    PROFILE_ADDED = 0, // index of the new last profile
    PROFILE_DELETED = 1,
    PROFILE_MODIFIED = 2,
    PROFILE_CURRENT = 3, // the current profile changed
};

class CExportSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CExportSettingsChangedEvent)
public:
    CExportSettingsChangedEvent(EProfileChange nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    EProfileChange m_nKind;
    std::uint64_t m_nIndex;
};

class C2DExportSettingsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(C2DExportSettingsChangedEvent)
public:
    C2DExportSettingsChangedEvent(EProfileChange nKind, std::uint64_t nIndex) : m_nKind(nKind), m_nIndex(nIndex) {}
    EProfileChange m_nKind;
    std::uint64_t m_nIndex;
};

// Colour setups changed. The name is the old name for a rename, empty for the other kinds.
class CColorSetupsChangedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CColorSetupsChangedEvent)
public:
    enum EKind : std::int32_t {
        KIND_ADDED = 0,    // a new or copied setup
        KIND_REMOVING = 1, // about to be removed
        KIND_MODIFIED = 2, // a colour or the font modified
        KIND_RENAMED = 3,
        KIND_LIGHT = 4, // the light intensity changed
        KIND_USAGE = 5, // screen or printer usage moved to this setup
    };
    CColorSetupsChangedEvent(std::int64_t nEntityId, CString strName, EKind nKind)
        : m_nEntityId(nEntityId), m_strName(std::move(strName)), m_nKind(nKind) {}
    std::int64_t m_nEntityId;
    CString m_strName;
    EKind m_nKind;
};

// A line for the output pane, on an output channel (OUTPUT_APPLICATION or OUTPUT_PROJECT of
// foundation/Output.h).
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
