// The MDI tab strip: one tab per MDI child with its icon and its title shortened to fit, a red close box at
// the right end, the child's system menu on the right button and the full title as tooltip.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTabBar>

class QFontMetrics;
class QMdiArea;
class QMdiSubWindow;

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

class CMDITabs : public QTabBar {
    Q_OBJECT
public:
    explicit CMDITabs(QWidget* parent = nullptr);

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
    // A tab at the end for an MDI child, or for a window without one (`window` is then its TabbedWindow),
    // as a refresh would add it; the tabs are laid out at the next refresh.
    void Append(QObject* window);
    // The first tab's window without an MDI child, or null.
    TabbedWindow* FirstTabbed() const;
    // The tab of `window` becomes the tab of `child`, in its place.
    void Replace(QObject* window, QMdiSubWindow* child);
    // The tab of a window without an MDI child goes at once; the tabs are laid out at the next refresh.
    void Remove(QObject* window);
    // The close box, in strip coordinates.
    QRect CloseBoxRect() const;
    int StripHeight() const { return images_ ? 29 : 28; }
    // How often the strip fitted its texts and tab width to the titles (for tests of what a change costs).
    int Layouts() const { return layouts_; }

signals:
    // The strip gained or lost enough tabs to change its visibility: the frame lays out again.
    void layoutChanged();

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateTexts();

    QPointer<QMdiArea> client_;
    int minViews_ = 1;
    bool images_ = false;
    bool top_ = true;
    bool enabled_ = true;
    bool wasShowing_ = false;
    int tabWidth_ = 26;
    int layouts_ = 0;
    QStringList titles_;
    // What the texts were last fitted to.
    struct Fitted {
        int count = 0;
        int width = -1;
        QFont font;
        QStringList titles;
    } fitted_;
};

} // namespace frame
