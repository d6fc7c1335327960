// The name rule and the item tips of the script environment's trees and lists.
#include "script/ide/tree_items.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace tree_items {

bool ShowsName(const std::string& name) {
    if (name.empty()) return false;
    const auto c = static_cast<unsigned char>(name[0]);
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool AnswerTip(QEvent* event, QWidget* viewport, const std::function<QString(const QPoint&)>& textAt,
               int durationMs) {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport, {}, durationMs);
    return true;
}

} // namespace tree_items
