#pragma once

// Message boxes: one OK button (or Yes and No with MB_YESNO), the caption and the text, the
// warning icon with MB_ICONEXCLAMATION, modal over the owner. Every message box of the program goes through
// MessageBox, and tests can take them over at this one point.

#include "platform/window/tresid.h"

#include <functional>
#include <string>

class TWindow;

// A question with the buttons Yes and No (Yes the default); the answer is IDYES or IDNO.
inline constexpr unsigned MB_YESNO = 0x0004;
// With MB_YESNO: No is the default, for a question that Enter must not answer with Yes.
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What a message box showed (texts as UTF-8 bytes).
struct MessageBoxRecord {
    TWindow* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = MB_OK;
    bool exclamation() const { return (flags & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION; }
};

// Shows a message box owned by owner (nullptr: no owner) and returns IDOK when it was answered
// (IDYES or IDNO for MB_YESNO; closing it with Escape is No), IDNOANSWER when a pending quit
// request ended it (or it could not be shown).
int MessageBox(TWindow* owner, const std::string& text, const std::string& caption,
               unsigned flags = MB_OK);

// Test hook: while set, MessageBox shows nothing and returns what the hook returns (a hook
// answers a MB_YESNO box with IDYES or IDNO). Empty to remove. (testsupport.h has a recorder built on it.)
using MessageBoxHook = std::function<int(const MessageBoxRecord&)>;
void SetMessageBoxHook(MessageBoxHook hook);
