#pragma once
// A project whose background rebuild builds nothing: no products, no tools. Tests and benchmarks
// that need the plan and its pages but no 3D geometry use it, so that a rebuild neither changes
// the plan they made nor holds the document lock for seconds under the sanitizers.
#include "document/TolmirDoc.h"
#include "rolling/Kaliberplan.h"
#include "rolling/UpdateThread.h"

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
