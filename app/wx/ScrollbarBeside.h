#pragma once
// A scrolled window whose scrollbar takes its own strip beside the content.
//
// GTK 3 draws scrollbars over the content by default and widens one when the pointer comes near
// it. Where the rightmost pixels of a row are a button (the "+" of a number's spin buttons), the
// widened bar lies over that button: a click meant for "+" lands on the bar's trough and pages
// the window instead. Such a window keeps its bar beside the content, so the value column ends
// where the bar begins.

class wxWindow;

void KeepScrollbarBesideContent(wxWindow& window);
