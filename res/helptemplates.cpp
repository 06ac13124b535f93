// The information boxes: texts, icons and a picture, and one "Close" button (id 2, the cancel id).
// Rectangles are in dialog units. The texts keep their exact spacing: two spaces between some
// sentences, indented example lines, and "&&" for one ampersand.

#include "res/apptemplates.h"

namespace pelrin {

namespace {

// Static texts and pictures are visible but carry no TabStop, so the keyboard moves only between
// buttons. In these boxes that is just the Close button.
constexpr unsigned kStatic = ctl::Visible;
constexpr unsigned kButton = ctl::Visible | ctl::TabStop;

// Every information box gets the same style: system menu, context-help button and modal frame.
// Only the id, caption, rectangle and controls differ between boxes, and the controls are moved
// into the template rather than copied.
DialogTemplate Box(int id, const char* caption, int x, int y, int cx, int cy,
                   std::vector<ControlTemplate> controls)
{
    DialogTemplate dialog;
    dialog.id = id;
    dialog.caption = caption;
    dialog.x = x;
    dialog.y = y;
    dialog.cx = cx;
    dialog.cy = cy;
    dialog.style = ds::SysMenu | ds::ContextHelp | ds::ModalFrame;
    dialog.controls = std::move(controls);
    return dialog;
}

// The button is always 50 by 14 dialog units, and only its position changes per box. In AboutBox
// it sits at 195,128, so its right edge lands at 245 inside a box 283 wide.
ControlTemplate Close(int x, int y)
{
    return {2, ControlKind::PushButton, "Close", x, y, 50, 14, kButton, 0};
}

// The kind defaults to a left-aligned static, and callers pass a centred, sunken or bordered kind
// where needed. The last field stays 0 because a text control shows no resource.
ControlTemplate Text(int id, const char* text, int x, int y, int cx, int cy,
                     ControlKind kind = ControlKind::StaticLeft)
{
    return {id, kind, text, x, y, cx, cy, kStatic, 0};
}

// The text is empty, and the last field names the registered icon or bitmap to show. The control
// id and the resource number need not match: AboutBox's control 103 shows icon 4.
ControlTemplate Image(int id, ControlKind kind, int resource, int x, int y, int cx, int cy)
{
    return {id, kind, "", x, y, cx, cy, kStatic, resource};
}

// Box 16. The vector order is not the order on screen: text 106 at y 64 lies above text 105 at y
// 95. The two icons sit one above the other near the right edge, at y 46 and y 78, and the 50 by
// 36 bitmap sits at the top left.
DialogTemplate AboutBox()
{
    return Box(16, "About PelRin", 0, 0, 283, 150, {
        Close(195, 128),
        Text(101,
             "PelRin is a program to remove leading digits from the file names of mp3 and "
             "similar music files.\nVersion 3.0 (9/08/2005)",
             68, 6, 164, 26, ControlKind::StaticCentre),
        Text(102, "The PelRin project\nFree software (MIT licence)", 92, 39, 97, 18,
             ControlKind::StaticCentreSunken),
        Image(3, ControlKind::Icon, 3, 241, 46, 21, 20),
        Image(103, ControlKind::Icon, 4, 242, 78, 21, 20),
        Text(105,
             "Questions, ideas and bug reports are welcome:\nplease open an issue in the "
             "PelRin project's\nissue tracker.",
             11, 95, 204, 25),
        Text(106,
             "PelRin renames files and comes with no warranty.  Keep a copy of your music "
             "before you let it loose on a collection.",
             12, 64, 201, 25, ControlKind::StaticLeftBordered),
        Image(5, ControlKind::Bitmap, 5, 10, 23, 50, 36),
    });
}

// Box 17 is placed at y -1 and is 392 by 342. The last text, 110, starts at y 234 and is 68 high,
// so it ends at 302, leaving room for Close at 317. The three example texts sit side by side
// around y 97 to 172, between the wide paragraphs.
DialogTemplate GeneralHelpBox()
{
    return Box(17, "General Help", 0, -1, 392, 342, {
        Close(332, 317),
        Text(101,
             "PelRin is a program that will search a given directory-tree, that is the directory "
             "named and every subdirectory of that directory and their subdirectories, looking "
             "for files whose names start with numerals and whose name Extension can be defined.",
             12, 12, 365, 26),
        Text(102,
             "The leading numerals, up to the first non-numeric character, will be removed from "
             "the name.  If the removal of the numeric characters would result in name "
             "duplication, or if any other conflict arises, you will be consulted.",
             11, 38, 371, 19),
        Text(105,
             "Thus, a file named\n          131416 Joe35.mp3\ncan be renamed\n          Joe35.mp3",
             88, 97, 95, 32),
        Text(106,
             "The Extension options are 'mp3', 'm4a' and 'm4p', all or any of which can be "
             "selected.\nAlternatively, every file type can be examined.",
             11, 61, 363, 19),
        Text(107, "Whilst, a file named\n          131416 Joe35.dat\ncould remain unaltered.",
             189, 99, 95, 32),
        Text(108,
             "A file named\n          131416 Joe35.dat\ncould simultaneously  be renamed\n"
             "          Joe35.dat",
             188, 140, 110, 32),
        Text(109, "Or, with an alternative option:", 104, 142, 45, 24, ControlKind::StaticCentre),
        Text(104,
             "Or, of course, files of all 3 types mp3, m4a && m4p could  be renamed including or "
             "omitting other file types.",
             10, 178, 364, 13),
        Text(103,
             "There are two sets of picture to cheer-up your day.  Using the Menu 'Options' you "
             "can select which type you prefer, or a mixture, or none at all!",
             11, 208, 362, 20),
        // What the program does besides renaming: after the texts above.
        Text(110,
             "File, 'Preview Job' shows what a job would do before anything is renamed; 'Rename "
             "Now' then runs it.  File, 'Undo Last Job' gives the files of the last job their old "
             "names back (every job keeps a journal for it).  File, 'Show Results' opens "
             "results.txt.  Options, 'Rename Options' sets what else goes from a name.  The "
             "command pelrin-cli does all of this in a terminal (man pelrin-cli).  While a job, "
             "an undo or a preview runs, a 'Stop' button stands where 'Start' was: Stop or the "
             "Escape key ends it after the file in hand, and Undo Last Job can take back what a "
             "stopped job renamed.  Exit during a job, also in a question, stops the job the same "
             "way and then ends PelRin.",
             11, 234, 365, 68),
    });
}

// Box 18. Text 103 is 47 high to hold a blank line and its four sentences; it runs from y 65 to
// 112, just above Close at 123.
DialogTemplate DirectoryHelpBox()
{
    return Box(18, "Directory Selection", 0, 0, 306, 145, {
        Close(232, 123),
        Text(101,
             "You can type in the name of the Top Directory of the tree you want to search, or "
             "you can use the 'Browse' button.",
             7, 11, 269, 21),
        Text(102,
             "If you type the name in, you must give the full address of the Top Directory eg:\n"
             "                       /home/you/Music/Songs",
             7, 43, 277, 20),
        Text(103,
             "If you use the Browse button,  navigate as usual to the directory you want to use "
             "and choose it: no file in it needs to be picked.\n\nThe name of that directory "
             "will then be entered into the space provided.  '~' stands for your home folder, and "
             "a name that does not begin with '/' is taken from the folder PelRin was started in.",
             7, 65, 276, 47),
    });
}

// Box 19. Its single text runs from y 10 to 65, and Close sits well below at y 90, inside a box
// 120 high.
DialogTemplate NotesBox()
{
    return Box(19, "Some notes", 0, 0, 240, 120, {
        Close(164, 90),
        Text(101,
             "The figure given for the number of files examined will probably not be exactly the "
             "number of files in the directories.  This is because some files will be examined "
             "twice, for example if their name has changed.  \n\nThe number given for the files "
             "renamed, will, however, be accurate.",
             13, 10, 209, 55),
    });
}

// Box 21 is only 88 high. Its text ends at y 55, and Close at y 68 ends at 82.
DialogTemplate FileTypeHelpBox()
{
    return Box(21, "File Type help", 0, 0, 240, 88, {
        Close(176, 68),
        Text(101,
             "By ticking the requisit box you can arrange for PelRin to alter the name of all "
             "files in the speciifed directory tree that have leading digits in their filename, "
             "or you can select only those particular music-file types from which you wish to "
             "remove the leading numerals of the file name.",
             24, 8, 187, 47),
    });
}

}  // namespace

// Builds the five information boxes with ids 16, 17, 18, 19 and 21, in that order. No box here has
// id 20. Each template carries its own id, and the caller registers them one by one.
std::vector<DialogTemplate> InformationBoxTemplates()
{
    return {AboutBox(), GeneralHelpBox(), DirectoryHelpBox(), NotesBox(), FileTypeHelpBox()};
}

}  // namespace pelrin
