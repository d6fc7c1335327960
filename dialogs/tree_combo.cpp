// The tree combo box.
#include "dialogs/tree_combo.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>

#include "platform/qt/control_id.h"

namespace {
// The text a node stands for in paths, where it differs from what the tree shows.
constexpr int kKeyRole = Qt::UserRole + 1;

// Takes the part before the first separator into head, so "a/b/c" gives head "a" and rest "b/c",
// and a path without a separator becomes head with an empty rest. Callers pass the same string as
// path and rest, so head has to be assigned before rest is overwritten.
void Split(const QString& path, QChar sep, QString& head, QString& rest) {
    const qsizetype at = path.indexOf(sep);
    if (at < 0) {
        head = path;
        rest.clear();
    } else {
        head = path.left(at);
        rest = path.mid(at + 1);
    }
}
} // namespace

CTreeDropList::CTreeDropList(CTreeCombo* owner) : QTreeWidget(nullptr), owner_(owner) {
    setWindowFlags(Qt::Popup);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setAnimated(false);
    // Text() and ShownText() read the current item directly, so a change needs a notification and
    // a repaint but no copy of the path. Code that moves the selection itself blocks the tree's
    // signals to keep this handler out, and must then notify and repaint on its own.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (now) owner_->Notify(tree_combo_code::SelChange);
        owner_->update();
        owner_->Display()->update();
    });
    // Single-expand: opening a node closes its open siblings.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        QTreeWidgetItem* parent = item->parent();
        const int n = parent ? parent->childCount() : topLevelItemCount();
        for (int i = 0; i < n; ++i) {
            QTreeWidgetItem* sibling = parent ? parent->child(i) : topLevelItem(i);
            if (sibling != item) sibling->setExpanded(false);
        }
    });
}

QTreeWidgetItem* CTreeDropList::FindChild(QTreeWidgetItem* parent, const QString& text) const {
    const int n = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* c = parent ? parent->child(i) : topLevelItem(i);
        if (KeyOf(c) == text) return c;
    }
    return nullptr;
}

// Consumes the path one part at a time: head is the part being looked up and rest what follows it.
// With a tree holding a > b, the path "a/b/c/d" stops with deepest at b, head "c" and rest "d",
// which is what AddPath needs to create the missing nodes. There is no backtracking: among
// siblings with equal keys the first match is followed, even if a later one holds the remaining
// parts.
QTreeWidgetItem* CTreeDropList::FindPath(const QString& path, QTreeWidgetItem* start,
                                         QTreeWidgetItem** deepest, QString* headOut,
                                         QString* restOut) const {
    QString head, rest;
    Split(path, separator, head, rest);
    QTreeWidgetItem* match = nullptr;
    if (deepest) *deepest = nullptr;
    auto finish = [&](QTreeWidgetItem* found) {
        if (headOut) *headOut = head;
        if (restOut) *restOut = rest;
        return found;
    };
    if (head.isEmpty()) return finish(nullptr);
    // The start node and its following siblings, then level by level.
    QTreeWidgetItem* parent = start ? start->parent() : nullptr;
    int from = 0;
    // The offset applies to the level of the start node; it drops back to 0 for the levels below,
    // where the search covers the full list of children.
    if (start) from = parent ? parent->indexOfChild(start) : indexOfTopLevelItem(start);
    for (;;) {
        const int n = parent ? parent->childCount() : topLevelItemCount();
        match = nullptr;
        for (int i = from; i < n; ++i) {
            QTreeWidgetItem* c = parent ? parent->child(i) : topLevelItem(i);
            if (KeyOf(c) == head) {
                match = c;
                break;
            }
        }
        if (!match) return finish(nullptr);
        if (rest.isEmpty()) {
            // An empty head together with a found node tells the caller that nothing of the path
            // is left over.
            head.clear();
            return finish(match);
        }
        // Set when more parts follow, so after a complete match deepest is the parent of the found
        // node, or null for a top-level one.
        if (deepest) *deepest = match;
        Split(rest, separator, head, rest);
        // An empty part, as in "a//b", ends the search with an empty head; AddPath takes that as
        // nothing to add.
        if (head.isEmpty()) return finish(nullptr);
        parent = match;
        from = 0;
    }
}

// Builds the path from the leaf upwards, putting each ancestor's key in front: c, then b/c, then
// a/b/c. A null item gives an empty string.
QString CTreeDropList::PathOf(const QTreeWidgetItem* item) const {
    QString path;
    for (const QTreeWidgetItem* n = item; n; n = n->parent())
        path = n == item ? KeyOf(n) : KeyOf(n) + separator + path;
    return path;
}

QString CTreeDropList::ShownPathOf(const QTreeWidgetItem* item) const {
    QString path;
    for (const QTreeWidgetItem* n = item; n; n = n->parent())
        path = n == item ? n->text(0) : n->text(0) + separator + path;
    return path;
}

// Nodes that did not come from MakeNode may have no stored key, and their visible text then serves
// as the key.
QString CTreeDropList::KeyOf(const QTreeWidgetItem* item) {
    const QVariant key = item->data(0, kKeyRole);
    return key.isValid() ? key.toString() : item->text(0);
}

// The node comes back without a parent, and the caller has to attach it to the tree. shownText
// runs here once, so replacing that function later does not relabel nodes that already exist.
QTreeWidgetItem* CTreeDropList::MakeNode(const QString& key) const {
    auto* item = new QTreeWidgetItem(QStringList{shownText ? shownText(key) : key});
    item->setData(0, kKeyRole, key);
    return item;
}

void CTreeDropList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        owner_->Accept();
        return;
    case Qt::Key_Escape:
        owner_->Cancel();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Accepting first closes the popup, so the focus moves on from the box and not from inside
        // the tree.
        owner_->Accept();
        QWidget* box = owner_;
        if (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) {
            if (QWidget* w = box->previousInFocusChain()) w->setFocus(Qt::BacktabFocusReason);
        } else {
            // Forward movement starts at the display part, the child that holds the focus for the
            // box, while backward movement starts at the box itself.
            QWidget* w = owner_->Display()->nextInFocusChain();
            if (w) w->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

void CTreeDropList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class handles the click first, so the selection is up to date when the
    // notifications go out and Accept reads it.
    QTreeWidget::mouseDoubleClickEvent(event);
    owner_->Notify(tree_combo_code::DblClk);
    owner_->Accept();
}

void CTreeDropList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    owner_->Notify(tree_combo_code::SetFocus);
}

// Enter, Escape, the toggle and a click outside all end in a hide, so the closing work hangs on
// this event and not on the separate triggers.
void CTreeDropList::hideEvent(QHideEvent* event) {
    QTreeWidget::hideEvent(event);
    owner_->TreeHidden();
}

CComboEdit::CComboEdit(CTreeCombo* owner) : QWidget(owner), owner_(owner) {
    platform::qt::SetControlId(this, kId);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void CComboEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    // The text is shortened to 30 pixels less than the widget's width, so a long path ends in an
    // ellipsis.
    option.currentText = fontMetrics().elidedText(owner_->ShownText(), Qt::ElideRight, width() - 30);
    option.subControls = QStyle::SC_All;
    if (hasFocus()) option.state |= QStyle::State_HasFocus | QStyle::State_Selected;
    if (owner_->IsDropped()) option.state |= QStyle::State_On;
    // The frame and arrow go first and the label is drawn over them; the style treats these as two
    // separate elements.
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, this);
}

void CComboEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) owner_->Toggle();
}

void CComboEdit::keyPressEvent(QKeyEvent* event) {
    // Typed characters are ignored; the keys that open a drop-down list open the tree.
    if (event->key() == Qt::Key_F4 ||
        ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_Down) ||
        event->key() == Qt::Key_Space) {
        owner_->Toggle();
        return;
    }
    // An ignored event travels on to the parent widget, so keys such as Enter and Escape can still
    // reach the dialog while the tree is closed.
    event->ignore();
}

void CComboEdit::focusInEvent(QFocusEvent*) {
    update();
}
void CComboEdit::focusOutEvent(QFocusEvent*) {
    update();
}

// The tree is a popup created without a parent, so the destructor has to delete it; the display
// part is a child and goes with the box. The focus proxy hands focus given to the box to the
// display part.
CTreeCombo::CTreeCombo(QWidget* parent)
    : QWidget(parent), tree_(new CTreeDropList(this)), edit_(new CComboEdit(this)) {
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    tree_->resize(dropWidth, dropHeight);
    setMinimumHeight(fontMetrics().height() + 8);
}

CTreeCombo::~CTreeCombo() {
    // Set before the deletion so that a hide of the tree during teardown makes TreeHidden return
    // at once instead of sending notifications from a half-destroyed box.
    hiding_ = true;
    delete tree_;
}

// Returns null for a placeholder that is null or has no parent. On success the placeholder is
// gone, so pointers to it must not be used afterwards; the new box belongs to the same parent.
CTreeCombo* CTreeCombo::CreateFromItem(QWidget* placeholder) {
    if (!placeholder || !placeholder->parentWidget()) return nullptr;
    auto* box = new CTreeCombo(placeholder->parentWidget());
    box->setObjectName(placeholder->objectName());
    box->setGeometry(placeholder->geometry());
    if (auto* combo = qobject_cast<QComboBox*>(placeholder)) {
        box->dropWidth = std::max(combo->width(), combo->view()->sizeHintForColumn(0));
        // At least 200 pixels high: 10 rows of 16 give 160 and become 200, while 20 rows give 320.
        // An empty list reports a row hint of -1, which the minimum also absorbs.
        box->dropHeight = std::max(200, combo->maxVisibleItems() * combo->view()->sizeHintForRow(0));
    }
    // The placeholder is the anchor for the tab order, so this has to happen before it is deleted.
    QWidget::setTabOrder(placeholder, box);
    box->show();
    delete placeholder;
    return box;
}

// Lets FindPath locate the existing part of the path and creates the remainder below it. With "a"
// present, adding "a/b/c" attaches b to a and c to b, and returns c. The tree owns the new nodes.
QTreeWidgetItem* CTreeCombo::AddPath(const QString& path) {
    QTreeWidgetItem* deepest = nullptr;
    QString head, rest;
    if (tree_->FindPath(path, nullptr, &deepest, &head, &rest) || head.isEmpty()) return nullptr;
    QTreeWidgetItem* last = tree_->MakeNode(head);
    if (deepest) deepest->addChild(last);
    else tree_->addTopLevelItem(last);
    while (!rest.isEmpty()) {
        Split(rest, tree_->separator, head, rest);
        QTreeWidgetItem* child = tree_->MakeNode(head);
        last->addChild(child);
        last = child;
    }
    return last;
}

// Signals are blocked around the change so that the tree's own handler does not report it as well;
// the single notification below goes out even if the node was already current. An unknown path
// leaves the selection as it was.
QTreeWidgetItem* CTreeCombo::SelectPath(const QString& path, QTreeWidgetItem* start) {
    QTreeWidgetItem* item = tree_->FindPath(path, start, nullptr, nullptr, nullptr);
    if (!item) return nullptr;
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(item);
    text_ = tree_->PathOf(item);
    Notify(tree_combo_code::SelChange);
    edit_->update();
    return item;
}

int CTreeCombo::DeleteItem(QTreeWidgetItem* item) {
    if (!item || item->treeWidget() != tree_) return -1;
    // Compared before the deletion, because the pointer is no longer valid afterwards.
    const bool wasSelected = tree_->currentItem() == item;
    {
        const QSignalBlocker block(tree_);
        delete item;
    }
    if (wasSelected) {
        text_.clear();
        // Qt may make another node current when the selected one goes. The blocker has silenced
        // that change, so it is reported here; with no node left current there is no notification.
        if (tree_->currentItem()) Notify(tree_combo_code::SelChange);
        edit_->update();
    }
    return 0;
}

// Sends no notification. The stored text has to be cleared too, since it is what the display shows
// once no node is current.
void CTreeCombo::DeleteAllItems() {
    const QSignalBlocker block(tree_);
    tree_->clear();
    text_.clear();
    edit_->update();
}

int CTreeCombo::SetItemData(QTreeWidgetItem* item, quintptr itemData) {
    if (!item || item->treeWidget() != tree_) return -1;
    // Caller data sits under Qt::UserRole, next to the key's role, so setting it does not disturb
    // path lookup.
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(itemData));
    return 0;
}

// A result of 0 can mean a null item, a node without data, or a stored 0.
quintptr CTreeCombo::GetItemData(QTreeWidgetItem* item) const {
    return item ? item->data(0, Qt::UserRole).value<quintptr>() : 0;
}

// The stored text is visible while no node is current; a selected node's path takes precedence in
// Text() and ShownText().
void CTreeCombo::SetText(const QString& text) {
    text_ = text;
    edit_->update();
}

QString CTreeCombo::Text() const {
    QTreeWidgetItem* item = tree_->currentItem();
    return item ? tree_->PathOf(item) : text_;
}

QString CTreeCombo::ShownText() const {
    QTreeWidgetItem* item = tree_->currentItem();
    return item ? tree_->ShownPathOf(item) : text_;
}

// Opens below the box, or above it if the bottom would leave the screen. On a 1920 x 1080 screen,
// a box at x 1700, 200 wide, with a 300 wide tree would reach x 1999, so the tree's right edge
// moves to the box's own, 1899.
void CTreeCombo::ShowDropDown() {
    const QPoint below = mapToGlobal(QPoint(0, height()));
    QRect r(below, QSize(std::max(dropWidth, width()), dropHeight));
    QScreen* screen = QGuiApplication::screenAt(below);
    if (!screen) screen = this->screen();
    if (screen) {
        const QRect s = screen->availableGeometry();
        if (r.bottom() > s.bottom()) r.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        if (r.right() > s.right()) r.moveRight(mapToGlobal(QPoint(width() - 1, 0)).x());
    }
    // Marks the tree as open and undecided before it is shown, so a hide without Accept or Cancel
    // can be recognised in TreeHidden.
    tree_->closeState = 2;
    tree_->setGeometry(r);
    // Cancel restores the selection from this path. Being text and not a node pointer, it stays
    // usable if the node is deleted while the tree is open.
    previousPath_ = tree_->currentItem() ? tree_->PathOf(tree_->currentItem()) : QString();
    dropped_ = true;
    tree_->show();
    tree_->setFocus(Qt::PopupFocusReason);
}

void CTreeCombo::Toggle() {
    if (dropped_) {
        dropped_ = false;
        // closeState is still 2 here, so the hide runs through TreeHidden and counts as accepting
        // the current node.
        tree_->hide();
    } else {
        ShowDropDown();
        Notify(tree_combo_code::DropDown);
    }
    edit_->update();
}

void CTreeCombo::Accept() {
    if (QTreeWidgetItem* item = tree_->currentItem()) text_ = tree_->PathOf(item);
    Notify(tree_combo_code::SelEndOk);
    // Must change before hide(), which leads to TreeHidden; a state still at 2 would make it
    // accept a second time.
    tree_->closeState = 1;
    tree_->hide();
}

// Puts back the selection from before the opening, or none if there was none. Signals are blocked,
// so the parent hears SelEndCancel but no SelChange. The repaint comes from TreeHidden.
void CTreeCombo::Cancel() {
    {
        const QSignalBlocker block(tree_);
        QTreeWidgetItem* item = previousPath_.isEmpty()
                                    ? nullptr
                                    : tree_->FindPath(previousPath_, nullptr, nullptr, nullptr, nullptr);
        tree_->setCurrentItem(item);
    }
    Notify(tree_combo_code::SelEndCancel);
    tree_->closeState = 0;
    tree_->hide();
}

// Closing work common to every way of hiding the tree. Accept hides the tree again, so hiding_
// stops a nested call. The parent receives SelEndOk or SelEndCancel before KillFocus.
void CTreeCombo::TreeHidden() {
    if (hiding_) return;
    hiding_ = true;
    dropped_ = false;
    // Closing the tree by clicking elsewhere keeps the node selected in it.
    if (tree_->closeState == 2) Accept();
    Notify(tree_combo_code::KillFocus);
    edit_->update();
    hiding_ = false;
}

void CTreeCombo::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(rect());
}
void CTreeCombo::focusInEvent(QFocusEvent*) {
    edit_->setFocus();
}
