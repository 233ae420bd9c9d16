#pragma once
// Drives a project's rebuild passes the way a user's edits do, for tests that run the window's
// readers against them (under ThreadSanitizer too): the raw-material page's edit of the stock's
// size, a step up or down (which changes every product's curve), under the document lock; then
// the readers over and over while the pass the edit started runs, until it is done; and again.
// Bounded by edits, not by time.
#include "document/TolmirDoc.h"
#include "foundation/events/CEventManager.h"
#include "massdist/MassDistEvents.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Runs `edits` edits with `readers` at least once per pass; `refreshes` counts the curves the
// passes announced as added (each edit changes them, so at least one per edit).
inline void EditStockWhileReading(CTolmirDoc& doc, int edits, const std::function<void()>& readers, int& refreshes)
{
    const auto dirty = [&] {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetDirty() != 0;
    };
    CEventHandlerToken counting(CEventManager::AddHandler<CMDCurveChangedEvent>([&refreshes](CMDCurveChangedEvent* e) {
        if (e->m_nKind == CMDCurveChangedEvent::KIND_ADDED)
            ++refreshes;
    }));
    for (int edit = 0; edit < edits; ++edit) {
        {
            CCPOwnerLock lock(&doc);
            CAusgangsmaterial& stock = *lock.GetPlan()->GetStock();
            SRMData d = stock.GetData();
            d.size += (edit % 2) ? -0.1 : 0.1;
            ASSERT_EQ(stock.SetData(d), 1);
            ASSERT_NE(lock.GetPlan()->GetDirty(), 0u);
        }
        doc.Touch();
        // At least one round of readers meets the pass; the rounds end with it.
        do
            readers();
        while (dirty());
    }
    readers();
}

} // namespace testsupport
