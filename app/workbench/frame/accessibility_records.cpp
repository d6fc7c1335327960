#include "app/workbench/frame/accessibility_records.h"

#include <QAccessible>
#include <QString>
#include <vector>

namespace frame {

namespace {

int noting = 0;

std::vector<QPointer<QObject>>& Noted() {
    static std::vector<QPointer<QObject>> noted;
    return noted;
}

// Asked first whenever Qt is about to make a record of an object: it notes the widget and lets Qt's own
// factories make the record. Asked once for each class up the object's hierarchy, hence the one entry.
QAccessibleInterface* NoteRecord(const QString&, QObject* object) {
    if (noting > 0 && object && object->isWidgetType()) {
        std::vector<QPointer<QObject>>& noted = Noted();
        if (noted.empty() || noted.back() != object) noted.emplace_back(object);
    }
    return nullptr;
}

} // namespace

WindowAccessibilityRecords::WindowAccessibilityRecords(QWidget* window) : window_(window) {
    static const bool installed = [] {
        // Installed after the application's own factories, so asked before them.
        QAccessible::installFactory(&NoteRecord);
        return true;
    }();
    (void)installed;
    first_ = Noted().size();
    ++noting;
}

WindowAccessibilityRecords::~WindowAccessibilityRecords() {
    --noting;
    std::vector<QPointer<QObject>>& noted = Noted();
    std::vector<QPointer<QObject>> mine(noted.begin() + static_cast<std::ptrdiff_t>(first_), noted.end());
    noted.resize(first_);
    // A listening assistive technology knows the records by their ids: they stay.
    if (!window_ || QAccessible::isActive()) return;
    for (const QPointer<QObject>& object : mine) {
        auto* widget = static_cast<QWidget*>(object.data());
        if (!widget || (widget != window_ && !window_->isAncestorOf(widget))) continue;
        if (QAccessibleInterface* record = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(record));
    }
}

} // namespace frame
