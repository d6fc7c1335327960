// Message boxes with the style bits and answer codes the program uses, and the open and save dialogs with
// "desc|pattern|" filters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform::qt {

// The parts of a style (message_box::Style).
namespace box_style {
enum : std::uint32_t {
    ButtonMask = 0x0000000F,
    IconMask = 0x000000F0,
    DefButtonMask = 0x00000F00,
};
}

// What a message box is asked to show; tests read it through the interceptor.
struct BoxRequest {
    std::string caption;
    std::string text;
    std::uint32_t style = 0;
};

// Shows the text in a modal box on the GUI thread and gives the button pressed (message_box::Button).
// Closing the box with Escape or its close button counts as Cancel where there is one, else as the only
// or the last answer (Ok, No). The buttons carry their answer code as object name.
int ShowBox(QWidget* parent, const std::string& text, std::uint32_t style, const std::string& caption = {});

// The box's caption when none is given.
const std::string& DefaultBoxCaption();
void SetDefaultBoxCaption(std::string caption);

// A test seam: when set, every box is handed to it instead of being shown, and a value it gives is the
// answer (nothing: the box is shown after all).
using BoxInterceptor = std::function<std::optional<int>(const BoxRequest&)>;
BoxInterceptor SetBoxInterceptor(BoxInterceptor interceptor);

// One entry of a file filter: the text shown and the patterns it stands for.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
};

// Reads "desc|pattern;pattern|desc|pattern||": pairs separated by "|", the patterns of a pair by ";".
// A trailing description without patterns is dropped; an empty text gives no filters.
std::vector<FileFilter> ParseFileFilters(const std::string& filter);
// The filter as Qt's dialog takes it: "desc (*.a *.b)", a pattern list in the description not repeated.
std::string QtFilterText(const FileFilter& filter);

struct FileDialogRequest {
    bool save = false;
    std::string title;
    // The file first selected, or the folder to start in when it ends with a separator.
    std::string initialName;
    std::string filter;
    // 1-based, as the stored dialog settings count.
    int filterIndex = 1;
    // Added to a name typed without extension (without the dot).
    std::string defaultExtension;
    bool multiple = false;
    bool confirmOverwrite = true;
    bool mustExist = true;
};

struct FileDialogResult {
    std::vector<std::string> files;
    int filterIndex = 1;
};

// The modal open or save dialog; nothing when cancelled. A request that names no folder (no initial name,
// or a bare file name) opens in the last folder used.
std::optional<FileDialogResult> RunFileDialog(QWidget* parent, const FileDialogRequest& request);
// Where the person was last: the folder of the last file chosen in a file dialog or of a document opened
// otherwise (RememberFolderOf); the home folder before any, or once that folder is gone.
std::filesystem::path LastFolderUsed();
void RememberFolderOf(const std::filesystem::path& file);
// The name with the default extension added when the name has none; a name ending in a dot keeps it off.
std::string WithDefaultExtension(const std::string& name, const std::string& extension);
// The extension a dialog adds to a name typed without one while `filter` is chosen: the default extension
// when the filter takes it, else the filter's first plain extension ("*.HTML" gives "HTML"); the default
// again for a filter of wildcards ("*.*"). No default extension: none is added, whatever the filter.
std::string ExtensionForFilter(const FileFilter& filter, const std::string& defaultExtension);

} // namespace platform::qt
