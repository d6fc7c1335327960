// The system clipboard for the engine (text) and for the views (text and pictures as SVG and PNG).
#pragma once

#include <QByteArray>
#include <QImage>

#include "foundation/clipboard.h"

namespace platform::qt {

class PictureRecorder;

// Calls may come from any thread; the clipboard itself is used on the GUI thread.
class QtClipboard : public ClipboardTarget {
public:
    bool SetText(const std::string& text) override;
    std::optional<std::string> Text() override;
};

// Puts a picture on the clipboard as SVG ("image/svg+xml") and as an image (PNG for other programs).
bool SetClipboardPicture(const QByteArray& svg, const QImage& image);
bool SetClipboardPicture(const PictureRecorder& picture);

// Installs a QtClipboard as the engine's clipboard for its lifetime and puts the previous back.
class ScopedQtClipboard {
public:
    ScopedQtClipboard();
    ~ScopedQtClipboard();
    ScopedQtClipboard(const ScopedQtClipboard&) = delete;
    ScopedQtClipboard& operator=(const ScopedQtClipboard&) = delete;

private:
    QtClipboard clipboard_;
    ClipboardTarget* previous_;
};

} // namespace platform::qt
