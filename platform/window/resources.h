#pragma once

// The program's resources as C++ tables: dialog templates, menus, bitmaps and icons, each under an
// integer id. res/ registers them at start-up; windows look them up by id when they are built.
// Registering an id again replaces the earlier entry (tests register tables of their own).

#include "platform/window/tresid.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

// ---- Dialog templates -------------------------------------------------------------------------

// What a template control is. Static texts always wrap at word boundaries within their rectangle.
enum class ControlKind {
    StaticLeft,          // left-aligned text
    StaticCentre,        // centred text
    StaticCentreSunken,  // centred text with a sunken edge
    StaticLeftBordered,  // left-aligned text inside a thin border
    Icon,                // an icon resource (ControlTemplate::resource) at its own size
    Bitmap,              // a bitmap resource (ControlTemplate::resource) at its own size
    PushButton,          // push button, text centred
    DefPushButton,       // the default push button (Enter presses it)
    Edit,                // single-line edit with a border
    CheckBoxLeftText,    // automatic check box, text left of the box and right-aligned
    CheckBox,            // automatic check box, text right of the box
    AutoRadioButton,     // automatic radio button (see ctl::Group)
    EtchedFrame,         // an etched rectangle; usually not visible
};

// Control flags, combined with |.
namespace ctl {
inline constexpr unsigned Visible = 1u << 0;      // shown with the window
inline constexpr unsigned TabStop = 1u << 1;      // Tab stops on it
inline constexpr unsigned Group = 1u << 2;        // starts a new group: radio buttons from here on
                                                  // up to the next Group control clear each other
inline constexpr unsigned AutoHScroll = 1u << 3;  // edit: text may scroll sideways; without it,
                                                  // typing stops at the right edge
inline constexpr unsigned Disabled = 1u << 4;     // greyed out, takes no input
}  // namespace ctl

// One control of a dialog template; rectangle in dialog units of the template's font.
struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::StaticLeft;
    std::string text;  // UTF-8; '&' marks a mnemonic, "&&" is one '&'
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned flags = ctl::Visible;
    int resource = 0;  // Icon and Bitmap: the icon or bitmap resource id
};

// Dialog frame styles, combined with |.
namespace ds {
inline constexpr unsigned SysMenu = 1u << 0;      // caption with the system menu and its close box
inline constexpr unsigned ContextHelp = 1u << 1;  // caption carries a context-help button
inline constexpr unsigned ModalFrame = 1u << 2;   // modal dialog frame (fixed size)
}  // namespace ds

// A dialog template. x and y place the dialog relative to the top-left corner of its parent's
// client area (no centring); cx and cy are the size of its client area. All in dialog units.
// The font face is recorded as the template names it; dialogs are always drawn in DialogFont()
// (dialogunits.h), the system's sans serif at fontPoints.
struct DialogTemplate {
    int id = 0;
    std::string caption;  // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = ds::SysMenu | ds::ModalFrame;
    std::string fontFace = "MS Sans Serif";
    int fontPoints = 8;
    std::vector<ControlTemplate> controls;  // in template order, which is also the tab order
};

// ---- Menus ------------------------------------------------------------------------------------

enum class MenuEntryKind { Item, Separator, Popup };

// An entry of a menu: a command item, a separator, or a pop-up with entries of its own. On the
// menu bar an Item is a plain item that sends its id when chosen.
struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string text;  // UTF-8; '&' marks the mnemonic letter
    int id = 0;        // Item: the command id it sends
    std::vector<MenuEntry> items;  // Popup: its entries in order
};

inline MenuEntry MenuItem(std::string text, int id)
{
    return {MenuEntryKind::Item, std::move(text), id, {}};
}
inline MenuEntry MenuSeparator() { return {MenuEntryKind::Separator, {}, 0, {}}; }
inline MenuEntry MenuPopup(std::string text, std::vector<MenuEntry> items)
{
    return {MenuEntryKind::Popup, std::move(text), 0, std::move(items)};
}

// A menu bar: its entries in order.
struct MenuTemplate {
    int id = 0;
    std::vector<MenuEntry> bar;
};

// ---- Registry ---------------------------------------------------------------------------------

// Makes an image when a window asks for it (drawn by code, or loaded from a Qt resource).
using ImageFactory = std::function<QImage()>;

void RegisterDialogTemplate(DialogTemplate dialog);
// The template registered under id, or nullptr.
const DialogTemplate* FindDialogTemplate(TResId id);

void RegisterMenu(MenuTemplate menu);
// The menu registered under id, or nullptr.
const MenuTemplate* FindMenu(TResId id);

// Bitmaps and icons are kept as factories and made on first use; the image is then kept.
void RegisterBitmap(TResId id, ImageFactory factory);
void RegisterBitmap(TResId id, QImage image);
void RegisterIcon(TResId id, ImageFactory factory);
void RegisterIcon(TResId id, QImage image);
// The image registered under id; a null QImage when there is none.
QImage LoadBitmapResource(TResId id);
QImage LoadIconResource(TResId id);
