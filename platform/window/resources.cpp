/*
 * Keeps four registries keyed by integer id: dialog templates, menus, bitmaps and icons, each a
 * function-local static map. Registering inserts an entry or replaces the one already there.
 * Finding returns a pointer into the map, or nullptr. An image entry holds either a finished image
 * or a factory; LoadImage runs the factory on the first request and stores its result, so later
 * loads return that stored image.
 */
#include "platform/window/resources.h"

#include <map>
#include <optional>

namespace {

struct ImageEntry {
    ImageFactory factory;
    std::optional<QImage> image;  // made on first use
};

std::map<int, DialogTemplate>& Dialogs()
{
    static std::map<int, DialogTemplate> dialogs;
    return dialogs;
}

std::map<int, MenuTemplate>& Menus()
{
    static std::map<int, MenuTemplate> menus;
    return menus;
}

std::map<int, ImageEntry>& Bitmaps()
{
    static std::map<int, ImageEntry> bitmaps;
    return bitmaps;
}

std::map<int, ImageEntry>& Icons()
{
    static std::map<int, ImageEntry> icons;
    return icons;
}

QImage LoadImage(std::map<int, ImageEntry>& images, int id)
{
    const auto found = images.find(id);
    if (found == images.end())
        return {};
    ImageEntry& entry = found->second;
    // This runs once per entry. An entry with no factory, or a factory that gives a null image,
    // stores a null QImage, and later loads return it without calling anything again.
    if (!entry.image)
        entry.image = entry.factory ? entry.factory() : QImage();
    return *entry.image;
}

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialog)
{
    const int id = dialog.id;
    Dialogs().insert_or_assign(id, std::move(dialog));
}

const DialogTemplate* FindDialogTemplate(TResId id)
{
    const auto found = Dialogs().find(id.Id());
    // std::map nodes do not move, so the pointer stays valid. Registering the same id again
    // assigns a new template into the node it points at.
    return found == Dialogs().end() ? nullptr : &found->second;
}

void RegisterMenu(MenuTemplate menu)
{
    const int id = menu.id;
    Menus().insert_or_assign(id, std::move(menu));
}

const MenuTemplate* FindMenu(TResId id)
{
    const auto found = Menus().find(id.Id());
    return found == Menus().end() ? nullptr : &found->second;
}

void RegisterBitmap(TResId id, ImageFactory factory)
{
    Bitmaps().insert_or_assign(id.Id(), ImageEntry{std::move(factory), std::nullopt});
}

void RegisterBitmap(TResId id, QImage image)
{
    Bitmaps().insert_or_assign(id.Id(), ImageEntry{nullptr, std::move(image)});
}

void RegisterIcon(TResId id, ImageFactory factory)
{
    Icons().insert_or_assign(id.Id(), ImageEntry{std::move(factory), std::nullopt});
}

void RegisterIcon(TResId id, QImage image)
{
    Icons().insert_or_assign(id.Id(), ImageEntry{nullptr, std::move(image)});
}

QImage LoadBitmapResource(TResId id) { return LoadImage(Bitmaps(), id.Id()); }

QImage LoadIconResource(TResId id) { return LoadImage(Icons(), id.Id()); }
