// What the trees and lists of the script environment share: the tagged item data, the name rule and the
// item tips.
#pragma once

#include <functional>
#include <string>

#include <QPoint>
#include <QString>
#include <QTreeWidgetItem>

class QEvent;
class QFontMetrics;
class QWidget;

namespace tree_items {

// Item roles: node or leaf, the payload (a number for nodes, a pointer for leaves), the picture index.
enum : int { kKindRole = Qt::UserRole + 1, kDataRole, kImageRole };
enum : int { kNode = 0, kLeaf = 1 };

inline bool IsLeaf(const QTreeWidgetItem* item) {
    return item && item->data(0, kKindRole).toInt() == kLeaf;
}
inline int NodeData(const QTreeWidgetItem* item) {
    return item && !IsLeaf(item) ? item->data(0, kDataRole).toInt() : -1;
}
template <class T> T* LeafPointer(const QTreeWidgetItem* item) {
    return IsLeaf(item) ? reinterpret_cast<T*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}
inline int Image(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toInt() : -1;
}
inline void MakeNode(QTreeWidgetItem* item, int data) {
    item->setData(0, kKindRole, kNode);
    item->setData(0, kDataRole, data);
}
template <class T> void MakeLeaf(QTreeWidgetItem* item, T* payload) {
    item->setData(0, kKindRole, kLeaf);
    item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(payload)));
}

// A name the trees show: it starts with "_" or a letter or digit of the classic locale (operators do not).
bool ShowsName(const std::string& name);

// The tips are at most this wide; longer lines break between words.
inline constexpr int kTipWidth = 500;

// The text with each line broken between words so that no line is wider than `width` pixels in the font
// (a single word wider than that stays whole).
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

// Answers a tool-tip event of a view's viewport with the text for the point (none: no tip), wrapped to
// the tip width; false for any other event. `durationMs` -1 leaves the tip's time to the platform.
bool AnswerTip(QEvent* event, QWidget* viewport, const std::function<QString(const QPoint&)>& textAt,
               int durationMs = -1);

} // namespace tree_items
