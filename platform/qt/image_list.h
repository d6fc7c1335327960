// Lists of small pictures indexed by number (tree and tool pictures), and the program's own pictures
// (SVG under resources/icons, embedded), found by resource id or by name.
#pragma once

#include <vector>

#include <QIcon>
#include <QSize>
#include <QString>

#include "platform/qt/dc.h"

namespace platform::qt {

class ImageList {
public:
    // Every image is drawn at cx x cy; the initial count and growth only reserve room.
    void Create(int cx, int cy, int initial = 0, int grow = 0);
    // Gives the index of the image added.
    int Add(const QIcon& icon);
    int Count() const { return static_cast<int>(icons_.size()); }
    QSize ImageSize() const { return size_; }
    // A null icon for an index outside the list.
    QIcon Icon(int index) const;
    // The image at (x, y) of the DC at the list's size; nothing for an index outside the list.
    void Draw(DC& dc, int index, int x, int y) const;

private:
    QSize size_{16, 16};
    std::vector<QIcon> icons_;
};

// The program's picture of that resource id (a file "<id>_<name>.svg" or "<id>.svg" under
// resources/icons); a null icon when there is none.
QIcon ResourceIcon(int id);
// The picture whose file is "<name>.svg".
QIcon ResourceIcon(const QString& name);

} // namespace platform::qt
