// Stacks whose view is chosen with a drop-down button in a strip beside the pane's own scroll bar: below
// the views with the horizontal bar, or right of them with the vertical bar and upright text.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <string>
#include <vector>

#include "views/matrix/view_stack.h"

class QMenu;
class QScrollBar;

namespace views {

class KMenuButton : public QAbstractButton {
public:
    static constexpr int kFirstCommand = 32801;

    // angle 0 for a horizontal button, 90 for an upright one; `choose` shows a view of the owner.
    KMenuButton(float angle, KMultipleViewWnd* owner, QWidget* parent);
    // A button whose choice goes to `choose` with the item's index (windows that are no stack).
    KMenuButton(float angle, std::function<void(int)> choose, QWidget* parent);

    bool AppendItem(const std::string& text);
    bool RemoveItem(int position);
    // A view that now shows something else keeps its place under a new title.
    bool SetItemText(int position, const std::string& text);
    void RemoveAllItems();
    void SelectItem(int index);
    int ItemCount() const { return static_cast<int>(items_.size()); }
    int CurrentItem() const { return current_; }
    // The command id of item i, 0 outside.
    int ItemCommand(int index) const;
    // Runs the command of a menu item as a choice from the menu would.
    void OnMenuCommand(int id);
    int PreferredLength() const;
    bool Pressed() const { return pressed_; }
    bool Upright() const { return angle_ != 0.0f; }
    QMenu* Menu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Item {
        std::string text;
        int command;
    };
    std::vector<Item> items_;
    int current_ = -1;
    bool pressed_ = false;
    float angle_;
    std::function<void(int)> choose_;
    QMenu* menu_;
};

// Where the parts of a menu-button pane go: the bar beside the strip, the strip's bar and the button.
struct MenuStripLayout {
    QRect otherBar; // empty without that bar
    QRect stripBar; // empty when the strip's bar is not needed
    QRect button;
};
// `client` the pane, `strip` the strip's thickness, `barSize` the other bar's; `hasOtherBar` whether
// the pane has the other bar, `stripBarNeeded` whether the strip's bar is enabled.
MenuStripLayout LayoutMenuStrip(bool upright, QRect client, int strip, int barSize, bool hasOtherBar,
                                bool stripBarNeeded, int preferredLength);

class KMenuBtnWnd : public KMultipleViewWnd {
public:
    static constexpr int kButtonId = 61223;
    static constexpr int kHorzBarId = 63721;
    static constexpr int kVertBarId = 63722;

    KMenuBtnWnd(bool upright, bool hasHorzBar, bool hasVertBar, QWidget* parent);

    bool AddView(QWidget* view, const std::string& title);
    bool ShowView(unsigned index) override;
    bool RemoveView(int index, bool destroy) override;
    void RemoveAllViews() override;
    void UpdateLayout() override;
    QRect AdjustRect(QRect r) const override;
    void RecalcLayout();

    KMenuButton* Button() const { return button_; }
    QScrollBar* HorzBar() const { return hbar_; }
    QScrollBar* VertBar() const { return vbar_; }
    // Scroll extents of the views (content size); the bars are needed when the content exceeds the area.
    void SetContentSize(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateBars();
    bool upright_;
    int strip_;
    int barSize_;
    int contentW_ = 0;
    int contentH_ = 0;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    KMenuButton* button_;
};

class KHorMenuBtnWnd : public KMenuBtnWnd {
public:
    explicit KHorMenuBtnWnd(bool hasHorzBar = true, bool hasVertBar = false, QWidget* parent = nullptr)
        : KMenuBtnWnd(false, hasHorzBar, hasVertBar, parent) {
        setObjectName("KHorMenuBtnWnd");
    }
};

class KVertMenuBtnWnd : public KMenuBtnWnd {
public:
    explicit KVertMenuBtnWnd(bool hasHorzBar = false, bool hasVertBar = true, QWidget* parent = nullptr)
        : KMenuBtnWnd(true, hasHorzBar, hasVertBar, parent) {
        setObjectName("KVertMenuBtnWnd");
    }
};

} // namespace views
