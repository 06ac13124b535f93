#include "res/jobtemplates.h"

#include "platform/window/resources.h"

namespace pelrin {

namespace {

// Template 1: the top directory of the job and the file types to rename. No push button is the
// default one; the four check boxes carry their text on the left; the etched frame around the
// label and the boxes is not displayed. The directory entry scrolls sideways: without that it
// would stop taking characters at its right edge (about 50 in today's fonts) and cut a longer path
// typed or pasted there without a word, and the cut path could name a folder above the one meant,
// so that the job would rename a larger tree than the user chose.
DialogTemplate DirectoryDialogTemplate()
{
    using enum ControlKind;
    constexpr unsigned shown = ctl::Visible | ctl::TabStop;
    return {
        .id = 1,
        .caption = "Address of Parent Directory ",
        .x = 0,
        .y = 0,
        .cx = 240,
        .cy = 155,
        .style = ds::SysMenu | ds::ContextHelp | ds::ModalFrame,
        .controls = {
            {102, Edit, "", 22, 16, 201, 15, shown | ctl::AutoHScroll},
            {1, PushButton, "Rename Files", 173, 129, 46, 14, shown},
            {2, PushButton, "Cancel", 85, 129, 46, 14, shown},
            {103, StaticLeft, "Full address of Directory to be examined", 58, 35, 136, 10,
             ctl::Visible},
            {104, PushButton, "Browse", 173, 47, 50, 14, shown},
            {101, CheckBoxLeftText, "All files", 99, 66, 52, 9, shown},
            {109, CheckBoxLeftText, "mp3 files", 99, 77, 52, 9, shown},
            {106, CheckBoxLeftText, "m4a files", 99, 88, 52, 9, shown},
            {107, CheckBoxLeftText, "m4p files", 99, 99, 52, 9, shown},
            {105, StaticLeft, "Select files types to be renamed", 52, 74, 55, 25, ctl::Visible},
            {108, EtchedFrame, "Frame1", 47, 60, 112, 55, 0},
            {9, PushButton, "Help", 21, 129, 46, 14, shown},
        },
    };
}

// Template 12: the name-conflict question. No system menu, so no close box; no control starts a
// group, so the two radio buttons clear each other. The name entry and its prompt are hidden by
// the dialog itself until "Provide Name" is chosen; "Skip all remaining questions" goes with
// "Skip Renaming".
DialogTemplate ConflictDialogTemplate()
{
    using enum ControlKind;
    constexpr unsigned shown = ctl::Visible | ctl::TabStop;
    return {
        .id = 12,
        .caption = "No name problem",
        .x = 0,
        .y = 0,
        .cx = 240,
        .cy = 160,
        .style = ds::ModalFrame,
        .controls = {
            {104, Edit, "", 38, 79, 143, 16, shown},
            {1, DefPushButton, "DoThat!", 160, 126, 50, 14, shown},
            {101, StaticLeft, "", 24, 10, 182, 31, ctl::Visible},
            {102, AutoRadioButton, "Provide Name", 46, 48, 120, 12, shown},
            {103, AutoRadioButton, "Skip Renaming", 46, 62, 120, 12, shown},
            {105, StaticLeft, "", 14, 100, 186, 10, ctl::Visible},
            {106, PushButton, "Exit", 50, 127, 50, 14, shown},
            {107, CheckBox, "Skip all remaining questions", 50, 145, 160, 10, shown},
        },
    };
}

} // namespace

void RegisterJobDialogTemplates()
{
    RegisterDialogTemplate(DirectoryDialogTemplate());
    RegisterDialogTemplate(ConflictDialogTemplate());
}

} // namespace pelrin
