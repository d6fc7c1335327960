// Stacks of alternative views of which one is visible at a time, sharing one scroll position, and the
// tabbed form whose tabs choose the view.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QFontMetrics;
class QTabBar;

namespace views {

// Shortens `text` to `width` pixels with "..." and returns the width it now takes (0 for ".").
int FitTextToWidth(std::string& text, int width, const QFontMetrics& metrics);

// A view of a stack that follows the stack's scroll position.
class KScrolledView {
public:
    virtual ~KScrolledView() = default;
    virtual void SetScrollY(int pos) = 0;
    virtual void SetScrollX(int pos) = 0;
};

class KMultipleViewWnd : public QWidget {
public:
    explicit KMultipleViewWnd(QWidget* parent = nullptr);

    // Appends a view; it is neither shown nor made current. False for a null view.
    bool AddView(QWidget* view);
    QWidget* GetView(int index) const;
    QWidget* CurrentView() const { return GetView(current_); }
    int GetCurrentIndex() const { return current_; }
    int ViewCount() const { return static_cast<int>(views_.size()); }
    // The width the views get.
    int DisplayWidth() const;

    virtual bool ShowView(unsigned index);
    // A view the person chose (the menu button, a pane's menu). A window that keeps the choice runs the
    // showing inside `choosing`, to see what it changed.
    bool ChooseView(unsigned index);
    std::function<void(const std::function<void()>& show)> choosing;
    bool ShowNextView();
    // With several views, view 0 becomes current first, so the stack never shows a removed view.
    virtual bool RemoveView(int index, bool destroy);
    virtual void RemoveAllViews();
    virtual void UpdateLayout();
    // The part of the client rectangle where the views lie.
    virtual QRect AdjustRect(QRect r) const { return r; }
    virtual void SetScrollY(int pos);
    virtual void SetScrollX(int pos);
    int ScrollY() const { return scrollY_; }
    int ScrollX() const { return scrollX_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Gives every view the view area.
    void PlaceViews();

    std::vector<QWidget*> views_;
    int current_ = -1;
    int scrollY_ = 0;
    int scrollX_ = 0;
};

// A stack chosen by tabs; fixed-width tabs share the width equally and shorten their labels to fit.
class KTabWnd : public KMultipleViewWnd {
public:
    static constexpr int kTabCtrlId = 130;
    // Below this height the tabs are hidden and the view takes the whole pane.
    static constexpr int kMinTabHeight = 75;

    explicit KTabWnd(bool fixedWidthTabs = false, QWidget* parent = nullptr);

    bool AddTab(QWidget* view, const std::string& label);
    bool RemoveTab(int index, bool destroy);
    bool ShowView(unsigned index) override;
    QRect AdjustRect(QRect r) const override;
    QTabBar* TabCtrl() const { return tabs_; }
    bool TabsVisible() const { return tabsVisible_; }
    // The label of tab i as shown (shortened) and the tab widths.
    QString TabText(int index) const;
    int TabWidth(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::string> labels_;
    bool fixedWidth_;
    bool tabsVisible_ = true;
    int fixedTabWidth_ = 0;
    QTabBar* tabs_;
};

} // namespace views
