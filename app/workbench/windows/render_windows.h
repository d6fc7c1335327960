// Draws the workbench's windows into PNG files, so that anyone can look at them without a desktop.
#pragma once

#include <string>

namespace frame {

// Writes frame-start.png, frame-session.png, frame-tabs.png, menu-edit.png and splash.png into the
// folder. The frame's settings go to a temporary folder, never the user's. 0 on success.
int RenderWindows(const std::string& folder);

} // namespace frame
