// Pictures of the graphic query builder: its window, the Row/Column sheet and the value and field dialogs.
#pragma once

#include <QString>

// Writes them into the folder; false (with a line on stderr) when one could not be written.
bool RenderQueryBuilderPictures(const QString& folder);
