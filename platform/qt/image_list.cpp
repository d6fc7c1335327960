// Picture lists and the embedded pictures of the program.
#include "platform/qt/image_list.h"

#include <map>

#include <QDir>
#include <QPainter>

namespace platform::qt {

// Pictures are kept as icons in a vector whose position is the index callers use, and are turned
// into pixels only when drawn, at the size given here. Apart from that, embedded pictures are
// found by number through a map built on first use, or by name straight from the resource path.
void ImageList::Create(int cx, int cy, int initial, int) {
    size_ = QSize(cx, cy);
    icons_.clear();
    icons_.reserve(static_cast<std::size_t>(std::max(0, initial)));
}

int ImageList::Add(const QIcon& icon) {
    icons_.push_back(icon);
    return Count() - 1;
}

QIcon ImageList::Icon(int index) const {
    return index >= 0 && index < Count() ? icons_[static_cast<std::size_t>(index)] : QIcon();
}

void ImageList::Draw(DC& dc, int index, int x, int y) const {
    const QIcon icon = Icon(index);
    if (icon.isNull()) return;
    dc.DrawImage(Rect::XYWH(x, y, size_.width(), size_.height()), icon.pixmap(size_).toImage());
}

namespace {

// The embedded pictures by id, read once from the resource folder.
const std::map<int, QString>& PicturesById() {
    static const std::map<int, QString> byId = [] {
        std::map<int, QString> m;
        for (const QString& file : QDir(":/icons").entryList({"*.svg"}, QDir::Files)) {
            const QString stem = file.section('.', 0, 0);
            bool ok = false;
            // "12_open.svg" has the stem "12_open" and so the id 12; a file whose leading part is
            // not a number is left out.
            const int id = stem.section('_', 0, 0).toInt(&ok);
            // Where two files share an id, emplace keeps the first one listed.
            if (ok) m.emplace(id, ":/icons/" + file);
        }
        return m;
    }();
    return byId;
}

} // namespace

QIcon ResourceIcon(int id) {
    const auto& m = PicturesById();
    const auto it = m.find(id);
    return it == m.end() ? QIcon() : QIcon(it->second);
}

QIcon ResourceIcon(const QString& name) {
    const QString path = ":/icons/" + name + ".svg";
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace platform::qt
