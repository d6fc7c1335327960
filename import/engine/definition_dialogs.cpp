// The installed definition dialogs.
#include "import/engine/definition_dialogs.h"

#include <atomic>

namespace import {

namespace {
// Keeps one shared pointer, null until dialogs are installed and swapped atomically, so lookups
// and installs may come from different threads.
std::atomic<DefinitionDialogs*> installedDefinitionDialogs{nullptr};
}

DefinitionDialogs* InstalledDefinitionDialogs() {
    return installedDefinitionDialogs.load();
}

DefinitionDialogs* SetDefinitionDialogs(DefinitionDialogs* dialogs) {
    return installedDefinitionDialogs.exchange(dialogs);
}

} // namespace import
