#pragma once
// One recorded edit of a project's plan, as a property page makes it: the stock's density set
// under the document lock, with the undo entry the page records (`description` is its text).

#include "document/TolmirDoc.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"

namespace testsupport {

inline void EditDensity(CTolmirDoc& doc, double density, const char* description = "Density")
{
    CCPOwnerLock lock(&doc);
    CKaliberplan* plan = lock.GetPlan();
    plan->TakeSnapshot();
    const SCPSnapshot before = plan->GetSnapshot();
    SRMData stock = plan->GetStock()->GetData();
    stock.density = density;
    plan->GetStock()->SetData(stock);
    doc.RecordCPChange(CString(description), before);
}

} // namespace testsupport
