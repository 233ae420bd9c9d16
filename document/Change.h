#pragma once
// Undo records. A record holds a copy of the state an edit replaced; applying it swaps that copy
// with the current state, so one record serves undo and redo alike. The document's two lists
// own them (TolmirDoc.h): the undo list oldest first, the redo list with the next to redo last.
//
//   CCPChange      a pass-plan snapshot; swaps under the document lock, then posts
//                  CCPChangedEvent (-1, -1, kind 2) and CFPChangedEvent (kind 3, -1)
//   CTPChange      a sheet layout; hands it to the sheet container (ApplyLayout) when it differs
//                  and sends CTemplateChangedEvent
//   CMDCurveChange one mass-distribution curve's properties, filters and section marks, and its
//                  points when the edit touched them (WithPoints), found by id (a curve gone
//                  meanwhile: nothing happens); swaps under the document lock and posts its
//                  curve-changed event (kind 2) itself, since setting the properties posts nothing
//
// A record whose Apply throws stays where it was (the lists move it only after success).

#include "drawing/sheet/TemplateLayout.h"
#include "massdist/MasListItem.h"
#include "platform/CString.h"
#include "rolling/Kaliberplan.h"

#include <cstdint>
#include <optional>
#include <vector>

class CTolmirDoc;

class CChange {
public:
    explicit CChange(CString description) : m_description(std::move(description)) {}
    virtual ~CChange() = default;
    CChange(const CChange&) = delete;
    CChange& operator=(const CChange&) = delete;

    virtual void Apply() = 0;
    virtual void ApplyAgain() { Apply(); }

    // The description, followed by "(Saved)" without a separator when a save marked it.
    CString GetText() const;
    const CString& GetDescription() const { return m_description; }
    const CString& GetSavedMarker() const { return m_saved; }
    void SetSavedMarker(const CString& path) { m_saved = path; }

private:
    CString m_description;
    CString m_saved;
};

class CDocChange : public CChange {
public:
    CTolmirDoc* GetDocument() const { return m_pDoc; }

protected:
    CDocChange(CString description, CTolmirDoc* doc) : CChange(std::move(description)), m_pDoc(doc) {}
    CTolmirDoc* m_pDoc; // not owned: the document owns the record
};

class CCPChange : public CDocChange {
public:
    CCPChange(CString description, CTolmirDoc* doc, SCPSnapshot snapshot)
        : CDocChange(std::move(description), doc), m_snapshot(std::move(snapshot)) {}
    void Apply() override;
    const SCPSnapshot& GetSnapshot() const { return m_snapshot; }

private:
    SCPSnapshot m_snapshot;
};

class CTPChange : public CDocChange {
public:
    CTPChange(CString description, CTolmirDoc* doc, const STemplateLayout& layout)
        : CDocChange(std::move(description), doc), m_layout(layout) {}
    void Apply() override;
    const STemplateLayout& GetLayout() const { return m_layout; }

private:
    STemplateLayout m_layout;
};

class CMDCurveChange : public CDocChange {
public:
    enum class EPoints { Kept, Restored };
    // The curve's state before the edit; with EPoints::Restored the record holds the points too
    // (an edit of the points), otherwise undo leaves them as they are.
    CMDCurveChange(CString description, CTolmirDoc* doc, const CMasListItem& before, EPoints points = EPoints::Kept);
    void Apply() override;
    std::int32_t GetCurveId() const { return m_id; }
    bool HoldsPoints() const { return m_points.has_value(); }

private:
    std::int32_t m_id;
    SMDCurveProps m_props;
    CFilterArray m_filters;
    std::vector<std::int32_t> m_marks;
    std::optional<CPoint2DArray> m_points;
};
