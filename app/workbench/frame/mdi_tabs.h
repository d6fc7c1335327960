// The MDI tab strip: one tab per MDI child with its icon and its title shortened to fit, a red close box at
// the right end, the child's system menu on the right button and the full title as tooltip. Tabs that do
// not fit scroll, with buttons beside the close box.
#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QFontMetrics;
class QMdiArea;
class QMdiSubWindow;
class QStyleOptionTab;
class QToolButton;

namespace frame {

// The text shortened to at most `width` pixels: "..." after as many characters as fit, "." when even
// "..." does not fit.
QString FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width);
// max(26, min(4m/5 + 26, W/n - 2)) for a strip W wide, n tabs, the widest shortened text m.
int TabWidth(int stripWidth, int tabs, int widestText);
// The area's MDI children in z-order, the topmost last.
QList<QMdiSubWindow*> StackingOrder(const QMdiArea& client);

// A window the strip shows that has no MDI child yet: it gets one when it is to be seen.
class TabbedWindow {
public:
    virtual ~TabbedWindow() = default;
    virtual QString TabTitle() const = 0;
    virtual QIcon TabIcon() const = 0;
    // Into the MDI area and to the front; its tab becomes its MDI child's (CMDITabs::Replace).
    virtual void ShowFront() = 0;
};

// A strip of tabs of one width, drawn by the style as tabs are: a tab bar of its own, since a study's
// thousands of windows would cost a general tab bar a layout of all its tabs at each one added.
class CMDITabs : public QWidget {
    Q_OBJECT
public:
    explicit CMDITabs(QWidget* parent = nullptr);
    ~CMDITabs() override;

    // Flags: bit 0 top, bit 1 images, bit 2 hidden while fewer than two children.
    void Install(QMdiArea* client, int flags);
    // Brings the tabs in line with the MDI children (topmost child = active tab).
    void Refresh();
    // Whether the strip should take space now: enabled and enough children.
    bool WantsToShow() const;

    void SetEnabledFlag(bool on) { enabled_ = on; }
    bool EnabledFlag() const { return enabled_; }
    int MinimumViews() const { return minViews_; }
    const QStringList& Titles() const { return titles_; }
    QMdiSubWindow* ChildAt(int index) const;
    // The window of a tab that has no MDI child, or null.
    TabbedWindow* TabbedAt(int index) const;
    // The tab of a window, or -1.
    int IndexOf(const QObject* window) const;
    // A tab at the end for an MDI child, or for a window without one (`window` is then its TabbedWindow),
    // as a refresh would add it; the tabs are laid out at the next refresh.
    void Append(QObject* window);
    // The first tab's window without an MDI child, or null.
    TabbedWindow* FirstTabbed() const;
    // The tab of `window` becomes the tab of `child`, in its place.
    void Replace(QObject* window, QMdiSubWindow* child);
    // The tab of a window without an MDI child no longer knows it; it goes at the next refresh.
    void Remove(QObject* window);
    // Every tab goes at once: the session's windows are all going.
    void Clear();
    // The window of the next (or the previous) tab in the strip's order, round its ends, comes to the
    // front; false when there is no other tab.
    bool ActivateNeighbour(bool forward);

    // The tabs as a tab bar offers them.
    int count() const { return static_cast<int>(tabs_.size()); }
    int currentIndex() const { return current_; }
    // Selects the tab; its window comes to the front (currentChanged).
    void setCurrentIndex(int index);
    QString tabText(int index) const;
    QIcon tabIcon(int index) const;
    QSize iconSize() const { return QSize(16, 16); }
    // Where the tab stands in the strip now (empty while it is scrolled out of view).
    QRect tabRect(int index) const;
    int tabAt(const QPoint& point) const;

    // The close box, in strip coordinates.
    QRect CloseBoxRect() const;
    int StripHeight() const { return images_ ? 29 : 28; }
    // The least width of a tab once they no longer all fit: its icon and the beginning of its title and
    // "...", in the font that draws it: of every title the part up to its first ": " (a data-matrix
    // window's subset), or the whole title, six characters at least and sixteen at most. The strip then
    // scrolls.
    int LeastTabWidth() const;
    int TabWidthNow() const { return tabWidth_; }
    // Where the style draws the text of a tab.
    QRect TextRect(int index) const;
    // The first tab shown at the strip's left end, and the scroll buttons, shown while the tabs do not
    // all fit (object names "ScrollLeft" and "ScrollRight").
    int FirstShown() const { return first_; }
    QToolButton* ScrollButton(bool forward) const { return forward ? right_ : left_; }
    // How often the strip fitted its texts and tab width to the titles (for tests of what a change costs).
    int Layouts() const { return layouts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The selected tab changed by a click, a key or a call: its window is to come to the front.
    void currentChanged(int index);
    // The strip gained or lost enough tabs to change its visibility: the frame lays out again.
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What a tab stands for: a guarded pointer, emptied when its window goes from the strip.
    struct Slot {
        QPointer<QObject> window;
        // What the window is found by, while it is the slot's.
        const QObject* key = nullptr;
    };
    struct Tab {
        std::unique_ptr<Slot> slot;
        QString text;
        QIcon icon;
    };

    QObject* WindowOfTab(int index) const;
    Slot* SlotOf(const QObject* window) const;
    // The slot stands for `window` from now on (null: for none).
    void Rekey(Slot& slot, QObject* window);
    void AddTab(QObject* window, const QString& title, const QIcon& icon);
    void SetCurrent(int index, bool notify);
    void UpdateTexts();
    // The width the style leaves the text of a tab `tabWidth` wide.
    int TextRoom(int tabWidth) const;
    void MakeOption(QStyleOptionTab& option, int index) const;
    // Where the tabs may stand: left of the scroll buttons and the close box.
    int TabsRight() const;
    bool Scrolls() const;
    // How many tabs stand whole in the strip.
    int ShownTabs() const;
    // The first tab shown moves there, within what scrolling allows.
    void ScrollTo(int first);
    void EnsureVisible(int index);
    void LayOutButtons();

    QPointer<QMdiArea> client_;
    int minViews_ = 1;
    bool images_ = false;
    bool top_ = true;
    bool enabled_ = true;
    bool wasShowing_ = false;
    int tabWidth_ = 26;
    int leastWidth_ = 26;
    int layouts_ = 0;
    int current_ = -1;
    int first_ = 0;
    int hover_ = -1;
    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
    QStringList titles_;
    std::vector<Tab> tabs_;
    // Each window's slot, found at once among thousands.
    QHash<const QObject*, Slot*> byWindow_;
    // What the texts were last fitted to.
    struct Fitted {
        int count = 0;
        int width = -1;
        QFont font;
        QStringList titles;
    } fitted_;
    // Titles already measured and shortened, for the font and the room they were fitted to.
    struct Measured {
        int full = -1;
        int named = -1;
        QString shown;
        int room = -1;
    };
    QHash<QString, Measured> measured_;
    QFont measuredFont_;
};

// Ctrl+Tab and Ctrl+Shift+Tab in `window` bring the next and the previous window of the strip to the
// front, in the strip's order, whether built yet or not.
void InstallTabCycling(QWidget& window, CMDITabs& tabs);

} // namespace frame
