/*
 * Draws list captions as raised push buttons with wrapped, shortened text, and turns a left click
 * beyond the last column into a message for the list's holder. The height from sizeHint and the
 * line count in paintSection depend on each other: changing the margins or the extra pixels of one
 * changes how many lines fit in the other.
 */
#include "views/matrix/header_ctrl_ex.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "platform/qt/message_port.h"

namespace views {

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName("CHeaderCtrlEx");
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize CHeaderCtrlEx::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(HeightFor(fontMetrics().height()));
    return s;
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = rect;
    button.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, painter, this);
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->setClipRect(rect.adjusted(1, 1, -1, -1));
    // Wrapped onto the lines that fit (two in a header of its own height, whose last line may touch the
    // frame by a pixel); a longer caption ends in "..." on the last of them.
    const QFontMetrics m = fontMetrics();
    // For a text height of 15 the header is 33 high and `inner` 29, so (29 + 1) / 15 gives two
    // lines; without the added pixel it would be one.
    const int lines = std::max(1, (inner.height() + 1) / std::max(1, m.height()));
    const auto fits = [&](const QString& t) {
        return m.boundingRect(inner, Qt::AlignCenter | Qt::TextWordWrap, t).height() <=
               lines * m.lineSpacing() + 2;
    };
    QString shown = text;
    if (!fits(shown)) {
        QString cut = text;
        // Drops one character at a time until the caption with its dots fits; if nothing does, the
        // bare "..." is drawn.
        while (!cut.isEmpty()) {
            cut.chop(1);
            shown = cut.trimmed() + "...";
            if (fits(shown)) break;
        }
    }
    // Gives back a pixel above and below, since `inner` is one pixel short of two full text lines.
    painter->drawText(inner.adjusted(0, -1, 0, 1), Qt::AlignCenter | Qt::TextWordWrap, shown);
    painter->restore();
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* event) {
    if (count() > 0 && event->button() == Qt::LeftButton) {
        // The last column on screen, which need not be the last logical one once sections have
        // been moved.
        const int last = logicalIndex(count() - 1);
        const int right = sectionViewportPosition(last) + sectionSize(last);
        QWidget* list = parentWidget();
        QWidget* holder = list ? list->parentWidget() : nullptr;
        // The holder is the list's parent, two levels above the header; without one the click only
        // gets the usual handling.
        if (event->position().x() > right && holder) {
            platform::Message message;
            message.id = kAddColumnMessage;
            platform::qt::MessageEvent notice(std::move(message));
            // Sent, not posted: the holder has dealt with the notice before the base class sees
            // the press, and the event can live on the stack.
            QCoreApplication::sendEvent(holder, &notice);
        }
    }
    QHeaderView::mousePressEvent(event);
}

} // namespace views
