#pragma once
// Whether Caps Lock, Num Lock and Scroll Lock are on, for the status bar's indicators.
//
// The toolkit's own key-state query asks the X server twice per key, and the indicators are
// read on every tick of the application's poll: six round trips ten times a second while the
// program waits for the user. GDK keeps the lock state of the keyboard from the server's
// keyboard events; these reads ask nothing. UI thread only.

struct SLockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const SLockKeys&) const = default;
};

SLockKeys ReadLockKeys();
