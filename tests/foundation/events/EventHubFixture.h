#pragma once
// The hub and the task queue are process-wide: every test starts and ends with both drained
// and no wake callback, so one test's leftovers never reach another.

#include "foundation/events/IdleProcessing.h"

#include <gtest/gtest.h>

class EventHubTest : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }

    static void Drain()
    {
        SetUIWakeCallback(nullptr);
        RunIdleProcessing();
    }
};
