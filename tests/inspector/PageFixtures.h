#pragma once
// Fixtures of the project pages: a real project document (its rebuild builds nothing) holding a
// plan copied in from a plan fixture, a recording frame interface with a properties pane, and
// the idle pass (events, then UI tasks) the tests run themselves.

#include "../document/DocFixtures.h"
#include "../rolling/PlanFixtures.h"
#include "inspector/ActiveView.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"
#include "inspector/PropertyGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pagetest {

using doctest::Idle;

class CRecordingUI : public CCadUI {
public:
    CRecordingUI() : pane(*this) {}
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return activeDoc; }
    void UpdateAllDocumentViews(std::int32_t hint) override { hints.push_back(hint); }
    void ShowPassPlanEditor() override { ++editorShown; }
    CActiveDocumentView* GetActiveDocumentView() override { return activeView; }

    CPropertiesPane pane;
    CTolmirDoc* activeDoc = nullptr;
    CActiveDocumentView* activeView = nullptr;
    std::vector<std::int32_t> hints;
    int editorShown = 0;
};

// Counts the rows the grid adds (a refill shows as a jump).
struct SRowCounter : IPropertyGridListener {
    int added = 0;
    void OnRowAdded(CPropertyItem&) override { ++added; }
    void OnRowRemoving(CPropertyItem&) override {}
    void OnRowChanged(CPropertyItem&) override {}
    void OnRedraw(bool) override {}
    void CommitPendingEdit(bool) override {}
};

// A new project whose plan is replaced by the given one (its passes, stock and roll values).
struct SProject {
    doctest::SShellScope shell;
    doctest::CTestDoc doc;
    CRecordingUI ui;

    explicit SProject(std::unique_ptr<CKaliberplan> plan = nullptr)
    {
        EXPECT_TRUE(doc.OnNewDocument());
        Idle();
        if (plan) {
            plan->TakeSnapshot();
            CCPOwnerLock lock(&doc);
            lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        }
        // The pass of the new plan ends here, not in the middle of the test.
        doc.FinishPendingRebuild();
        ui.activeDoc = &doc;
    }
    ~SProject()
    {
        ui.SetSelectedObject(nullptr);
        Idle();
        doc.OnCloseDocument();
        Idle();
    }
    CKaliberplan& Plan() { return *doc.GetKaliberplan(); }
    CPropertyGrid& Grid() { return ui.pane.GetGrid(); }
    CPropertyItem* Row(std::uint64_t id) { return Grid().FindItemByData(id); }
    CNumberWithUnitProp* Number(std::uint64_t id) { return dynamic_cast<CNumberWithUnitProp*>(Row(id)); }
    double Value(std::uint64_t id)
    {
        const CPropertyItem* row = Row(id);
        const double* v = row ? std::get_if<double>(&row->GetValue()) : nullptr;
        return v ? *v : -12345.0;
    }
    // The user typed a number into the row.
    void Enter(std::uint64_t id, double value)
    {
        CPropertyItem* row = Row(id);
        ASSERT_NE(row, nullptr) << id;
        row->SetValue(value);
        ui.pane.OnPropertyChanged(row);
    }
    // The user set a check box row (0 or 1) or a number row's check state (1 or 2).
    void Tick(std::uint64_t id, std::int32_t state)
    {
        CPropertyItem* row = Row(id);
        ASSERT_NE(row, nullptr) << id;
        if (auto* number = dynamic_cast<CNumberWithUnitProp*>(row))
            number->m_checkState = state;
        else
            row->SetValue(state);
        ui.pane.OnPropertyChanged(row);
    }
    std::vector<std::string> UndoTexts()
    {
        std::vector<std::string> out;
        for (const auto& change : doc.GetUndoList())
            out.push_back(change->GetDescription().ToUtf8());
        return out;
    }
};

// Records the plan events of a document.
struct SPlanEvents {
    struct SEvent {
        int pass;
        int position;
        int kind;
        bool operator==(const SEvent&) const = default;
    };
    std::vector<SEvent> plan;
    std::vector<CEventHandlerToken> tokens;
    SPlanEvents()
    {
        tokens.emplace_back(CEventManager::AddHandler<CCPChangedEvent>(
            [this](CCPChangedEvent* e) { plan.push_back({e->m_nPass, e->m_nPosition, e->m_nKind}); }));
    }
};

} // namespace pagetest
