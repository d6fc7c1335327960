// The MDI tab strip: one tab per MDI child with its icon and its title shortened to fit, a red close box at
// the right end, the child's system menu on the right button and the full title as tooltip.
#pragma once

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
    // The close box, in strip coordinates.
    QRect CloseBoxRect() const;
    int StripHeight() const { return images_ ? 29 : 28; }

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
    QStringList titles_;
};

} // namespace frame
