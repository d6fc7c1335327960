// The pictures of the variable kinds, indexed by the session's variable kind, for the variable trees.
#pragma once

#include "platform/qt/image_list.h"

// Makes a 16 x 16 list whose image i shows variable kind i (0 layer, 1 subset, 2 other, 3 session,
// 4 table, 5 vector, 6 group, 7 result).
void FillVariableKindIcons(platform::qt::ImageList& list);
