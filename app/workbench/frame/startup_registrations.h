// What the program registers before the frame is built: the view kinds whose result parts exist, the
// toolbar kinds with their bar names and menus, and the classifier kinds of the engine.
#pragma once

#include <string>
#include <vector>

namespace frame {

// Idempotent; the first registration of an id stays.
void RegisterStartupKinds();

// The bar names of toolbar kind `id` in bar order (empty for an unknown kind).
const std::vector<std::string>& ToolBarNames(int id);

} // namespace frame
