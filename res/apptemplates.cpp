// Menu 1 and the picture options dialog. Rectangles are in dialog units.

#include "res/apptemplates.h"

namespace pelrin {

// Menu 1 lists its top-level entries in display order. File opens with a separator before Start
// and has another before Exit, and Help keeps one before About, whose command is 101.
MenuTemplate MainMenuTemplate()
{
    return {1,
            {
                MenuPopup("&File", {MenuSeparator(), MenuItem("&Start", 11842),
                                    MenuItem("Pre&view Job", 11855), MenuItem("&Undo Last Job", 11847),
                                    MenuItem("Show &Results", 11860), MenuSeparator(),
                                    MenuItem("&Exit", 11849)}),
                MenuPopup("&Options", {MenuItem("&Picture Options", 11846),
                                       MenuItem("&Rename Options", 11856)}),
                MenuItem("", 18873),
                MenuPopup("&Help", {MenuItem("&General Help", 11843),
                                    MenuItem("&Selecting Directory", 11844),
                                    MenuItem("Some &Notes", 11845), MenuSeparator(),
                                    MenuItem("&About", 101)}),
            }};
}

DialogTemplate PictureOptionsTemplate()
{
    // No control starts a group, so the four radio buttons clear one another; no push button is
    // the default one.
    constexpr unsigned kTab = ctl::Visible | ctl::TabStop;
    DialogTemplate dialog;
    dialog.id = 20;
    dialog.caption = "Picture options";
    dialog.x = 0;
    dialog.y = 0;
    dialog.cx = 240;
    dialog.cy = 130;
    // The context help flag is the only style this dialog has beyond those Rename options uses.
    dialog.style = ds::SysMenu | ds::ContextHelp | ds::ModalFrame;
    // Each row gives id, kind and text, then the rectangle's x, y, width and height, then the
    // style and a last 0. The radio buttons are 16 units high and 17 apart (20, 37, 54, 71), so
    // they never overlap. OK at 181 + 50 ends 9 units inside the 240-wide dialog.
    dialog.controls = {
        {1, ControlKind::PushButton, "OK", 181, 103, 50, 14, kTab, 0},
        {2, ControlKind::PushButton, "Cancel", 96, 103, 50, 14, kTab, 0},
        {9, ControlKind::PushButton, "Help", 13, 103, 50, 14, kTab, 0},
        {101, ControlKind::AutoRadioButton, "Show Pretty Cats", 46, 20, 136, 16, kTab, 0},
        {102, ControlKind::AutoRadioButton, "Shoe Pretty Girls", 46, 37, 136, 16, kTab, 0},
        {103, ControlKind::AutoRadioButton, "Show Both Kinds", 46, 54, 136, 16, kTab, 0},
        {104, ControlKind::AutoRadioButton, "Don't Show Pictures", 46, 71, 136, 16, kTab, 0},
    };
    return dialog;
}

// Like Picture options, but 260 x 126 dialog units and without the context help style.
DialogTemplate RenameOptionsTemplate()
{
    constexpr unsigned kTab = ctl::Visible | ctl::TabStop;
    DialogTemplate dialog;
    dialog.id = 22;
    dialog.caption = "Rename options";
    dialog.x = 0;
    dialog.y = 0;
    dialog.cx = 260;
    dialog.cy = 126;
    dialog.style = ds::SysMenu | ds::ModalFrame;
    // The check boxes run down x 14 in 18-unit steps, and 14 + 236 reaches 250 of the 260 width.
    // OK is the only DefPushButton here, so this dialog, unlike Picture options, has a default
    // button.
    dialog.controls = {
        {101, ControlKind::CheckBox, "Also remove '-', '.' or '_' after the number", 14, 14, 236, 14,
         kTab, 0},
        {102, ControlKind::CheckBox, "Keep numbers that begin the title or the artist (reads the tags)",
         14, 32, 236, 14, kTab, 0},
        {103, ControlKind::CheckBox, "Also rename other music files (flac, ogg, opus, wma, wav, ...)", 14,
         50, 236, 14, kTab, 0},
        {104, ControlKind::CheckBox, "Update playlists, cue sheets and files named like the track", 14,
         68, 236, 14, kTab, 0},
        {1, ControlKind::DefPushButton, "OK", 196, 100, 50, 14, kTab, 0},
        {2, ControlKind::PushButton, "Cancel", 136, 100, 50, 14, kTab, 0},
    };
    return dialog;
}

}  // namespace pelrin
