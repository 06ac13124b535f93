/*
 * Registers the main menu, then the picture- and rename-options dialogs, then each information box
 * moved out of its temporary vector, then the job dialogs. It then registers one drawing callback
 * per bitmap id and per icon group, each capturing its own id by value.
 */
#include "res/resources.h"

#include "res/apptemplates.h"
#include "res/art/artwork.h"
#include "res/jobtemplates.h"

#include "platform/window/resources.h"

namespace pelrin {

void RegisterResources()
{
    RegisterMenu(MainMenuTemplate());
    RegisterDialogTemplate(PictureOptionsTemplate());
    RegisterDialogTemplate(RenameOptionsTemplate());
    for (DialogTemplate& box : InformationBoxTemplates())
        RegisterDialogTemplate(std::move(box));
    RegisterJobDialogTemplates();

    // Pictures and icons are drawn on first use.
    for (int id = kFirstBitmapId; id <= kLastBitmapId; ++id)
        RegisterBitmap(id, [id] { return DrawBitmap(id); });
    for (int group : {kCyanIconGroup, kYellowIconGroup})
        RegisterIcon(group, [group] { return DrawIcon(group); });
}

}  // namespace pelrin
