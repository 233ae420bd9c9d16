#pragma once
// The base of the pages of a project and of the settings profiles. It carries what those pages
// share:
//   - the document of a document page: the domain object handed to SetObject is the project
//     (CTolmirDoc*); the frame stamps its change time after every edit on the page, also for a
//     hint of 0. Settings pages (IsDocumentPage false) have no document and stamp nothing.
//   - event subscriptions that end with the page: KeepHandler stores the token, the destructor
//     releases every token, so no handler outlives its page.
//   - row data ids of repeated rows, index << 16 | kind: the kind is the low 16 bits, the index
//     bits 16-31 read as a signed number (the 32-bit row word shifted right by 16, sign-extended);
//     a negative index is refused, so at most 32767 elements are addressable.
//   - the shared cross-section shape row (data id 26).
//   - work deferred past the running handler (RunOnMainThread) that acts only while this
//     showing of the page is still current: a page never destroys itself directly.
//
// One edit of a document page runs under one CCPOwnerLock (CEditCourse below): the plan takes
// its snapshot before any setter, an undo record and the change event follow only a setter's
// "changed" answer.

#include "inspector/SelectedObject.h"
#include "rolling/CPOwner.h"

#include "foundation/events/CEventManager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class CCPOwner;
class CCrossSectionProperty;
class CKaliberplan;
class CPropertyItem;
class CTolmirDoc;

class CSelectedTolmirObject : public CSelectedObject {
    DECLARE_DYNAMIC(CSelectedTolmirObject)
public:
    CSelectedTolmirObject() = default;
    ~CSelectedTolmirObject() override;
    CSelectedTolmirObject(const CSelectedTolmirObject&) = delete;
    CSelectedTolmirObject& operator=(const CSelectedTolmirObject&) = delete;

    // Document pages take the object as their CTolmirDoc.
    void SetObject(void* object) override;
    CTolmirDoc* GetDocument() const override { return m_pDoc; }
    std::atomic<std::int64_t>* GetDocumentChangeStamp() override;
    // Whether the page shows a project's data (and so needs one); settings pages answer false.
    virtual bool IsDocumentPage() const { return false; }

    // ---- row data ids of repeated rows
    static constexpr std::uint64_t MakeRowId(std::int32_t index, std::uint16_t kind)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 16) | kind;
    }
    static constexpr std::uint16_t RowKind(std::uint64_t data) { return static_cast<std::uint16_t>(data & 0xFFFFu); }
    // The element index of a repeated row; none when it is negative.
    static std::optional<std::int32_t> RowIndex(std::uint64_t data);

    // The cross-section shape choice (name 31019, description 30151, data id 26), preset to the
    // low 4 bits of the shape code; added to the parent when one is given, else the caller's.
    static CCrossSectionProperty* AddCrossSectionTypeProperty(std::uint32_t shapeCode, CPropertyItem* parent);

    // Writes each (row data id, number) into its row when the row shows another value: computed
    // rows follow the model without disturbing a row that already holds its value.
    static void WriteChangedNumbers(CPropertyGrid& grid, std::span<const std::pair<std::uint64_t, double>> rows);

    // The short label of a command: the part of its string after the first line break.
    static CString CommandLabel(std::uint32_t commandId);

protected:
    CCPOwner* GetOwner() const;
    // Keeps a subscription for the page's life.
    void KeepHandler(std::uint32_t handlerId);
    void ReleaseHandlers();
    // Runs the task once the current dispatch has returned, if this showing of the page is
    // still current then (no newer page, no refresh, frame alive).
    void RunForThisPage(std::function<void()> task);
    // Asks the frame (later, as above) to clear the pane: a page never deletes itself.
    void CloseLater();

    CTolmirDoc* m_pDoc = nullptr;

private:
    std::vector<CEventHandlerToken> m_tokens;
};

// One edit of the pass plan: takes the document lock (held to the end of the scope, while the
// undo record is made and events are posted), then has the plan take its snapshot.
class CEditCourse {
public:
    explicit CEditCourse(CTolmirDoc* doc);
    CEditCourse(const CEditCourse&) = delete;
    CEditCourse& operator=(const CEditCourse&) = delete;

    // The plan under the lock; null without document or plan.
    CKaliberplan* GetPlan() const { return m_plan; }
    // Snapshot before the first setter (once).
    void TakeSnapshot();
    // The undo record holding the snapshot (after a setter's "changed" answer).
    void Record(const CString& description);

private:
    CTolmirDoc* m_doc;
    CCPOwnerLock m_lock;
    CKaliberplan* m_plan;
    bool m_snapshot = false;
};

// Unit strings of the number rows, and the check states of a number row's box: the entered
// value applies (ticked) or the computed one, shown grey (unticked).
inline constexpr std::uint32_t IDS_UNIT_MM = 31339;
inline constexpr std::uint32_t IDS_UNIT_MM2 = 31340;
inline constexpr std::uint32_t IDS_UNIT_PERCENT = 31342;
inline constexpr std::uint32_t IDS_UNIT_DEGREE = 31334;
inline constexpr std::uint32_t IDS_UNIT_CM3 = 31333;
inline constexpr std::uint32_t IDS_BLANK_LABEL = 12901;
inline constexpr std::int32_t kCheckTicked = 1;
inline constexpr std::int32_t kCheckUnticked = 2;

// Unit conversions of the rows: percent rows hold fractions, angle rows radians.
inline constexpr double kPercent = 100.0;
double DegToRad(double degrees);
double RadToDeg(double radians);
