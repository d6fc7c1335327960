// The engine's way to the clipboard: plain text through an installed clipboard target.
#pragma once

#include <optional>
#include <string>

// Implemented by the workbench over the system clipboard; calls may come from worker threads.
class ClipboardTarget {
public:
    virtual ~ClipboardTarget() = default;
    // Replaces the clipboard's content by the text; false when the clipboard refused it.
    virtual bool SetText(const std::string& text) = 0;
    // The clipboard's text; nothing when it holds no text.
    virtual std::optional<std::string> Text() = 0;
};

// The installed target; null without one (the headless runner), when there is no clipboard to reach.
ClipboardTarget* Clipboard();
// Installs `target` (not owned; null removes it) and gives the previous one.
ClipboardTarget* SetClipboardTarget(ClipboardTarget* target);
