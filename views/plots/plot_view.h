// The plot's drawing window: the current renderer's picture kept in a cached image, two scroll bars over
// the zoom and offsets, the rubber band, and the plot window's mouse, key, tooltip and menu handling.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/qt/gdi.h"
#include "views/matrix/field_texts.h"

class QScrollBar;

namespace views {

class PlotFrame;
class PlotSettings;
class PlotTypeBase;

// A rectangle dragged from a fixed corner; the free corner stays inside the bounds.
class RubberBand {
public:
    void SetWindow(QWidget* owner) { owner_ = owner; }
    void SetBounds(int left, int top, int right, int bottom) { bounds_ = {left, top, right, bottom}; }
    void Begin(int x, int y);
    void Track(int x, int y);
    // Normalised; all zero when no band was active.
    platform::qt::Rect End();
    bool IsActive() const { return active_; }
    const platform::qt::Rect& Band() const { return band_; }

private:
    bool active_ = false;
    platform::qt::Rect band_;
    QWidget* owner_ = nullptr;
    platform::qt::Rect bounds_{-1000000, -1000000, 1000000, 1000000};
};

class PlotViewBase : public QWidget {
public:
    // The scroll bars' ids, as their object names.
    static constexpr int kHorizontalBarId = 61221;
    static constexpr int kVerticalBarId = 61222;

    PlotViewBase(QWidget* parent, PlotSettings* settings, PlotTypeBase* const* renderer, int margin);
    ~PlotViewBase() override;

    // Ranges and positions from the zoom and offsets; a bar shows only while its zoom is below 1.
    void UpdateScrollBars();
    // A new scroll position: the offset follows, clamped.
    void SetScrollX(int position);
    void SetScrollY(int position);
    void DropPicture();
    bool HasPicture() const { return hasPicture_; }
    // The cached picture; only meaningful while HasPicture().
    const QImage& Picture() const { return buffer_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    int Margin() const { return margin_; }
    void SetKeepPicture(bool keep) { keepPicture_ = keep; }
    // Counts the renders, for the checks that inactive windows cost nothing.
    int RenderCount() const { return renders_; }

protected:
    // Whether this view may render a new picture now (the plot window: only while it is the active one).
    virtual bool MayRender() const { return true; }
    PlotTypeBase* Renderer() const { return renderer_ ? *renderer_ : nullptr; }
    PlotSettings& Settings() const { return *settings_; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    RubberBand band_;

private:
    void Render();

    int margin_;
    bool keepPicture_ = true;
    PlotSettings* settings_;
    PlotTypeBase* const* renderer_;
    QImage buffer_;
    bool hasPicture_ = false;
    QScrollBar* hBar_;
    QScrollBar* vBar_;
    int renders_ = 0;
};

class PlotView : public PlotViewBase {
public:
    PlotView(PlotFrame& frame, PlotSettings* settings, PlotTypeBase* const* renderer);

    // The popup menu of plot settings as (text, command) pairs; 0 is a separator, negative ids open the
    // "Profile Appearance" submenu.
    static const std::vector<std::pair<const char*, int>>& MenuItems();

protected:
    bool MayRender() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    PlotFrame& frame_;
    FieldPopup popup_;
};

// Puts the text on the clipboard; false without an application.
bool CopyTextToClipboard(const std::string& text);

} // namespace views
