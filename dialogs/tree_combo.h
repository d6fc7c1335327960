// A drop-down list whose list is a tree: nodes are addressed by paths of their texts.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

class CTreeCombo;

// The notification codes the box sends its parent (the combo box codes).
namespace tree_combo_code {
enum : int {
    SelChange = 1,
    DblClk = 2,
    SetFocus = 3,
    KillFocus = 4,
    DropDown = 7,
    SelEndOk = 9,
    SelEndCancel = 10
};
}

class CTreeDropList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeDropList(CTreeCombo* owner);
    QChar separator = '/';
    // How a node's text is shown; paths are matched and built by the text itself.
    std::function<QString(const QString&)> shownText;
    // 2 while open and undecided, 1 accepted, 0 cancelled.
    int closeState = 0;

    // The first child of `parent` (the top level for null) whose text equals `text` exactly.
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& text) const;
    // The node of the complete path from `start` (the first root when null), or null; `deepest` is the
    // deepest node matched and `head`/`rest` the part of the path not matched.
    QTreeWidgetItem* FindPath(const QString& path, QTreeWidgetItem* start, QTreeWidgetItem** deepest,
                              QString* head, QString* rest) const;
    QString PathOf(const QTreeWidgetItem* item) const;
    QString ShownPathOf(const QTreeWidgetItem* item) const;
    // The text that paths hold for a node, and a new node of that text (shown through `shownText`).
    static QString KeyOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* MakeNode(const QString& key) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CTreeCombo* owner_;
};

// The display part: paints the selected path and a drop-down button, and toggles the tree on a click.
class CComboEdit : public QWidget {
    Q_OBJECT
public:
    enum : int { kId = 4318 };
    explicit CComboEdit(CTreeCombo* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CTreeCombo* owner_;
};

class CTreeCombo : public QWidget {
    Q_OBJECT
public:
    explicit CTreeCombo(QWidget* parent = nullptr);
    ~CTreeCombo() override;

    // Takes the place, id and tab position of a placeholder control, which is deleted.
    static CTreeCombo* CreateFromItem(QWidget* placeholder);

    void SetSeparator(QChar separator) { tree_->separator = separator; }
    void SetShownText(std::function<QString(const QString&)> shown) { tree_->shownText = std::move(shown); }
    // The new last node, or null when the path is empty or exists completely.
    QTreeWidgetItem* AddPath(const QString& path);
    // Selects the node of the path (searched from `start` or the first root) and notifies a change.
    QTreeWidgetItem* SelectPath(const QString& path, QTreeWidgetItem* start = nullptr);
    // 0, or -1 for a node the tree does not hold.
    int DeleteItem(QTreeWidgetItem* item);
    void DeleteAllItems();
    int SetItemData(QTreeWidgetItem* item, quintptr data);
    quintptr GetItemData(QTreeWidgetItem* item) const;
    QTreeWidgetItem* GetSelectedItem() const { return tree_->currentItem(); }
    void SetText(const QString& text);
    // The text of the display part: the full path of the selected node.
    QString Text() const;
    // The path as the person reads it.
    QString ShownText() const;

    void ShowDropDown();
    void Toggle();
    bool IsDropped() const { return dropped_; }
    CTreeDropList* Tree() const { return tree_; }
    CComboEdit* Display() const { return edit_; }
    int dropWidth = 200;
    int dropHeight = 200;

    // Called by the tree.
    void Accept();
    void Cancel();
    void Notify(int code) { emit Notification(code); }
    void TreeHidden();

signals:
    void Notification(int code);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CTreeDropList* tree_;
    CComboEdit* edit_;
    QString previousPath_;
    QString text_;
    bool dropped_ = false;
    bool hiding_ = false;
};
