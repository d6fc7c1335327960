// The pictures of the variable kinds.
#include "session/ui/variable_kind_icons.h"

void FillVariableKindIcons(platform::qt::ImageList& list) {
    list.Create(16, 16, 20, 20);
    for (int id : {260, 272, 287, 321, 322, 323, 339, 526})
        list.Add(platform::qt::ResourceIcon(id));
}
