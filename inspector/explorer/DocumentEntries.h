#pragma once
// The explorer root of one open project and the entries below it: the calibration plan with
// raw material, tool dimensions, process control, initial contact, finished product and roller
// products; the mass distribution with its curves; the 2D drawing with layout and title block;
// the CAD geometry; the spine line. Entries read plan data under the document lock and keep no
// reference to it beyond one operation. Lists rebuild their children when the document reports
// a change; items follow changes of their own element.

#include "inspector/explorer/ExplorerEntry.h"

#include "foundation/events/CEventManager.h"

#include <cstdint>
#include <memory>
#include <optional>

class CDocChangedEvent;
class CFPChangedEvent;
class CMDCurveChangedEvent;
class CMasListItem;
struct SMDCurveProps;
class CTolmirDoc;

// The root entry of the document (text: its title when the entry is made).
std::unique_ptr<CProjectExplorerEntry> MakeDocumentEntry(CTolmirDoc* document);

// The English texts of the entries, registered with the process's strings once.
void RegisterExplorerStrings();

// Double clicks on the plan and mass-distribution entries show the document in that view kind;
// the shell installs what does it (none: nothing happens).
enum class EExplorerView { calibrationPlan, massDistribution };
void SetExplorerShowInView(std::function<void(CTolmirDoc*, EExplorerView)> show);

class CTolmirDocEntry : public CProjectExplorerEntry {
public:
    explicit CTolmirDocEntry(CTolmirDoc* document);
    ~CTolmirDocEntry() override;
    CTolmirDoc* GetDocument() const { return m_document; }

private:
    void OnDocChanged(CDocChangedEvent* event);
    CTolmirDoc* m_document;
    CEventHandlerToken m_subscription;
};

// The initial-contact list: selected, it opens the page of the pass selected in the plan (the
// first pass when none is), whose toolbar computes or resets the initial contact of all passes.
// It holds one item per pass and follows the plan: a new plan, an undo or a replaced product
// that changes the pass count makes the items again, else the items take the passes' titles.
class CTolmirInitialContactEntry : public CProjectExplorerEntrySelectedObject {
public:
    explicit CTolmirInitialContactEntry(CTolmirDoc* document);
    ~CTolmirInitialContactEntry() override;

private:
    void Sync();
    CEventHandlerToken m_planSubscription;
    CEventHandlerToken m_productSubscription;
};

class CTolmirInitialContactItemEntry : public CProjectExplorerEntrySelectedObject {
public:
    CTolmirInitialContactItemEntry(CTolmirDoc* document, std::int32_t pass);
    std::int32_t GetPass() const { return m_pass; }
    // The title of the pass's rolled product, read under the lock.
    void Refresh();

private:
    std::int32_t m_pass;
};

// The finished-product list: selected, it opens the finished-product page (with its toolbar) of
// the position selected in the last pass, else of the last position. Its items are made again
// when positions are added or removed, and when the product was replaced (an undo, a new plan)
// with another number of positions; a replaced product's items show its sections.
class CTolmirFinishedPartEntry : public CProjectExplorerEntrySelectedObject {
public:
    explicit CTolmirFinishedPartEntry(CTolmirDoc* document);
    ~CTolmirFinishedPartEntry() override;
    void OnDoubleClick() override;

private:
    void BuildItems();
    // Makes the items again when their number is not the product's.
    void SyncCount();
    void OnFPChanged(CFPChangedEvent* event);
    CEventHandlerToken m_subscription;
    CEventHandlerToken m_planSubscription;
};

class CTolmirFinishedPartItemEntry : public CProjectExplorerEntrySelectedObject {
public:
    CTolmirFinishedPartItemEntry(CTolmirDoc* document, std::int32_t index);
    ~CTolmirFinishedPartItemEntry() override;
    std::uint32_t GetColor() const override;
    void OnDoubleClick() override;
    std::int32_t GetIndex() const { return m_index; }

private:
    // Text and icon from the position's cross-section, read under the lock.
    void Refresh();
    void OnFPChanged(CFPChangedEvent* event);
    std::int32_t m_index;
    CEventHandlerToken m_subscription;
};

class CTolmirMassDisEntry : public CProjectExplorerEntry {
public:
    explicit CTolmirMassDisEntry(CTolmirDoc* document);
    ~CTolmirMassDisEntry() override;
    void OnDoubleClick() override;

private:
    void AddItem(const CMasListItem& curve);
    void BuildItems();
    void OnCurvesChanged(CMDCurveChangedEvent* event);
    CTolmirDoc* m_document;
    CEventHandlerToken m_subscription;
};

class CTolmirMassDisItemEntry : public CProjectExplorerEntrySelectedObject {
public:
    CTolmirMassDisItemEntry(CTolmirDoc* document, const CMasListItem& curve);
    ~CTolmirMassDisItemEntry() override;
    std::vector<std::int32_t> GetStateIcons() const override;
    std::uint32_t GetColor() const override;
    void OnDoubleClick() override;
    std::int32_t GetCurveId() const { return m_curveId; }

private:
    // The curve's properties, read under the document lock (the rebuild refreshes the plan's
    // curves under it); none once the curve is gone.
    std::optional<SMDCurveProps> CurveProperties() const;
    void OnCurvesChanged(CMDCurveChangedEvent* event);
    std::int32_t m_curveId;
    CEventHandlerToken m_subscription;
};

class CProjectExplorerEntryCADGeo : public CProjectExplorerEntry {
public:
    explicit CProjectExplorerEntryCADGeo(CTolmirDoc* document);
    ~CProjectExplorerEntryCADGeo() override;

private:
    void AddGeometry();
    void OnDocChanged(CDocChangedEvent* event);
    CTolmirDoc* m_document;
    CEventHandlerToken m_subscription;
};
