#pragma once
// A project whose background rebuild builds nothing: no products, no tools. Tests and benchmarks
// that need the plan and its pages but no 3D geometry use it, so that a rebuild neither changes
// the plan they made nor holds the document lock for seconds under the sanitizers.
#include "document/TolmirDoc.h"
#include "rolling/Kaliberplan.h"
#include "rolling/UpdateThread.h"

#include <cstdint>

class CQuietDoc : public CTolmirDoc {
public:
    ~CQuietDoc() override { StopUpdateThread(); }

protected:
    SUpdateThreadContext MakeUpdateContext() override
    {
        SUpdateThreadContext c = CTolmirDoc::MakeUpdateContext();
        c.buildProducts = [](CKaliberplan&) {};
        c.buildTools = [](CKaliberplan&) {};
        return c;
    }
};

// Time that has always settled: the rebuild starts a pass at its next look after an edit and
// looks every millisecond. For tests that run the window's readers against many passes.
class CSettledUpdateClock final : public CUpdateClock {
public:
    std::int64_t NowMs() override { return std::int64_t{1} << 60; }
    void Wait(std::int64_t, CUpdateSignal& signal) override { signal.WaitFor(1); }
};

// A quiet project whose rebuild runs a pass right after every edit; the pass's refresh of the
// plan's curves builds the products' sides itself (it writes the sections' contours and
// records and the curves).
class CEagerQuietDoc final : public CQuietDoc {
public:
    ~CEagerQuietDoc() override { StopUpdateThread(); }

protected:
    SUpdateThreadContext MakeUpdateContext() override
    {
        SUpdateThreadContext c = CQuietDoc::MakeUpdateContext();
        c.clock = &m_clock;
        return c;
    }

private:
    CSettledUpdateClock m_clock;
};
