#pragma once
// The idle handler of the shell: one pass of RunIdleProcessing that never lets an exception
// out into the toolkit's event loop (which would end the program).

// Delivers the queued events, then runs the queued UI tasks. An event handler or a task that
// throws is logged and its text written to the "Application" output; the events after it in
// that pass are dropped (as the hub does), the tasks after it stay queued and the UI thread is
// woken for them. UI thread only.
void RunIdlePass();
