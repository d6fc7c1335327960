// The engine's way to the clipboard: plain text through an installed clipboard target.
#include "foundation/clipboard.h"

#include <atomic>

namespace {
std::atomic<ClipboardTarget*> installed{nullptr};
} // namespace

ClipboardTarget* Clipboard() {
    return installed.load();
}

ClipboardTarget* SetClipboardTarget(ClipboardTarget* target) {
    return installed.exchange(target);
}
