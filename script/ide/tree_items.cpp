// The name rule and the item tips of the script environment's trees and lists.
#include "script/ide/tree_items.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

namespace tree_items {

// Judges the first byte alone: ASCII letters, digits and the underscore pass, while "-x", an empty
// name or a name starting with a non-ASCII UTF-8 character does not.
bool ShowsName(const std::string& name) {
    if (name.empty()) return false;
    const auto c = static_cast<unsigned char>(name[0]);
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& line : text.split('\n')) {
        QString current;
        for (const QString& word : line.split(' ')) {
            const QString candidate = current.isEmpty() ? word : current + ' ' + word;
            // A line breaks only if it already holds a word, so a word wider than the width stays
            // whole on its own line and no empty line is put before it.
            if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                out << current;
                current = word;
            } else {
                current = candidate;
            }
        }
        out << current;
    }
    return out.join('\n');
}

bool AnswerTip(QEvent* event, QWidget* viewport, const std::function<QString(const QPoint&)>& textAt,
               int durationMs) {
    // False leaves other events to the caller's normal handling. A tooltip event counts as
    // answered even when there is no text, in which case a tip still showing is hidden.
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), WrapToWidth(text, QFontMetrics(QToolTip::font()), kTipWidth),
                           viewport, {}, durationMs);
    return true;
}

} // namespace tree_items
