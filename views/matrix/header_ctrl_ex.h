// The header of list controls whose captions may take two lines: twice a text line high, each caption a
// push button with its text centred and wrapped, and a click right of the last column asking the window
// that holds the list for a new column.
#pragma once

#include <QHeaderView>

namespace views {

class CHeaderCtrlEx : public QHeaderView {
public:
    // Sent to the window that holds the list on a click right of the last column.
    static constexpr std::uint32_t kAddColumnMessage = 0x2738;

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

    // Two lines of text and a little room: 2c + 3 for a text height c.
    static int HeightFor(int textHeight) { return 2 * textHeight + 3; }
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace views
