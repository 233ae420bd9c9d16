#pragma once
// Small sheets for the template widget and sheet layout tests: rectangular templates of a kind
// and size, and an owner that records its lock and the hints the plan hands on.

#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/Output.h"
#include "geometry/curves/Edge.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheet_test {

// A template of that kind whose geometry is the outline of (x0, x0 + w) x (y0, y0 + h).
inline std::unique_ptr<CSchablone> Box(int kind, double w, double h, double x0 = 0.0, double y0 = 0.0)
{
    auto t = std::make_unique<CSchablone>();
    t->kind = kind;
    const CVertex p[4] = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}};
    for (int i = 0; i < 4; ++i)
        t->AddGeometry(std::make_unique<CEdge>(p[i], p[(i + 1) % 4]));
    return t;
}

// Adds a widget of a Box template at scale 1 and returns it.
inline C2DTemplate* AddBox(C2DTemplateContainer& c, int kind, double w, double h)
{
    auto t = Box(kind, w, h);
    return static_cast<C2DTemplate*>(c.AddChild(std::make_unique<C2DTemplate>(*t, 1.0), kind));
}

// An owner that hands out its plan, counts the lock's use and records the hints it is told.
struct CRecordingOwner : CCPOwner {
    std::unique_ptr<CKaliberplan> plan;
    int locks = 0, unlocks = 0, depth = 0;
    std::vector<int> hints;
    bool throwOnHint = false;
    explicit CRecordingOwner(std::unique_ptr<CKaliberplan> p) : plan(std::move(p))
    {
        if (plan)
            plan->SetOwner(this);
    }
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override { return plan.get(); }
    void Lock() override { ++locks, ++depth; }
    void Unlock() override { ++unlocks, --depth; }
    void OnPlanChanged(CPChangeHint hint, int, int) override
    {
        hints.push_back(int(hint));
        if (throwOnHint)
            throw std::runtime_error("refused");
    }
};

// Collects what is written to the project output channel while it lives.
struct SOutputCapture {
    std::vector<std::string> lines;
    SOutputCapture()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            if (channel == OUTPUT_PROJECT)
                lines.push_back(text.ToUtf8());
        });
    }
    ~SOutputCapture() { SetOutputCallback({}); }
};

} // namespace sheet_test
