// The system clipboard over QClipboard.
#include "platform/qt/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/qt/gui_thread.h"
#include "platform/qt/picture.h"

namespace platform::qt {

namespace {
QClipboard* SystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}
} // namespace

bool QtClipboard::SetText(const std::string& text) {
    bool ok = false;
    RunOnGuiThread([&] {
        if (QClipboard* c = SystemClipboard()) {
            c->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            ok = true;
        }
    });
    return ok;
}

std::optional<std::string> QtClipboard::Text() {
    std::optional<std::string> out;
    RunOnGuiThread([&] {
        QClipboard* c = SystemClipboard();
        if (!c) return;
        const QMimeData* data = c->mimeData();
        if (data && data->hasText()) out = data->text().toStdString();
    });
    return out;
}

bool SetClipboardPicture(const QByteArray& svg, const QImage& image) {
    bool ok = false;
    RunOnGuiThread([&] {
        QClipboard* c = SystemClipboard();
        if (!c) return;
        auto* data = new QMimeData;
        if (!svg.isEmpty()) data->setData("image/svg+xml", svg);
        if (!image.isNull()) {
            data->setImageData(image);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            data->setData("image/png", png);
        }
        c->setMimeData(data);
        ok = true;
    });
    return ok;
}

bool SetClipboardPicture(const PictureRecorder& picture) {
    return SetClipboardPicture(picture.ToSvg(), picture.ToImage());
}

ScopedQtClipboard::ScopedQtClipboard() : previous_(SetClipboardTarget(&clipboard_)) {}
ScopedQtClipboard::~ScopedQtClipboard() {
    SetClipboardTarget(previous_);
}

} // namespace platform::qt
