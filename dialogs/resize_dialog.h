// Dialogs, property pages and sheets that the user resizes: anchored controls, a minimum size, a size grip
// and a remembered placement.
#pragma once

#include <map>
#include <string>

#include <QDialog>
#include <QRect>
#include <QWidget>

#include "dialogs/dialog_setting.h"

class QSizeGrip;
class QTabWidget;
class QPushButton;

namespace anchor {
enum : int { Left = 1, Right = 2, Top = 4, Bottom = 8 };
}

struct AnchorRecord {
    int id = -1;
    int flags = 0;
    int left = 0;
    int top = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
    int width = 0;
    int height = 0;
    bool opaque = true;
};

// Where a recorded control goes for a client of width w and height h; an unrecorded record (all four
// positions 0) keeps the control where it is and gives a null rectangle.
QRect AnchoredGeometry(const AnchorRecord& record, int w, int h);

// Whether a control paints its whole rectangle (group boxes and text labels do not).
bool IsOpaqueControl(const QWidget* control);

class ResizeControls {
public:
    // Creates the record when missing; again for the same id replaces the flags.
    AnchorRecord& GetAnchor(int id, int flags);
    void RecordAll(const QWidget* owner);
    void ResetAll();
    void RelayoutAll(QWidget* owner, int width, int height);
    const std::map<unsigned, AnchorRecord>& Anchors() const { return anchors_; }

protected:
    void ClearAnchors() { anchors_.clear(); }

private:
    std::map<unsigned, AnchorRecord> anchors_;
};

// The edges a border drag moves, as the window manager reports them.
namespace sizing_edge {
enum : int {
    Left = 1,
    Right = 2,
    Top = 3,
    TopLeft = 4,
    TopRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    BottomRight = 8
};
}

class MinMaxResize {
public:
    // The rectangle of a border drag held to the limits (-1: none); the minimum wins over the maximum.
    QRect ClampSizing(int edge, QRect rect) const;
    void RecordMinSize(QWidget* owner);
    int minWidth = -1;
    int minHeight = -1;
    int maxWidth = -1;
    int maxHeight = -1;
};

// A rectangle of the size asked for, moved (never resized beyond the screen) so that it lies on `screen`.
QRect ClampToScreen(const QRect& wanted, const QRect& screen);

class ResizeDialog : public QDialog, public MinMaxResize, public ResizeControls, public DialogSetting {
    Q_OBJECT
public:
    explicit ResizeDialog(QWidget* parent = nullptr);

    void RestorePlacement();
    void SavePlacement();
    bool placementSaving = false;
    QSizeGrip* Grip() const { return grip_; }

protected:
    // Runs once, when the dialog is first shown: the grip, the anchors; derived dialogs call it first.
    virtual void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void PlaceGrip();

private:
    QSizeGrip* grip_ = nullptr;
    bool initialised_ = false;
};

// A page of a sheet. OnApply gives the apply result: 0 keeps the sheet open.
class ResizePropPage : public QWidget, public ResizeControls {
    Q_OBJECT
public:
    explicit ResizePropPage(QString caption, QWidget* parent = nullptr);
    const QString& Caption() const { return caption_; }
    virtual int OnApply() { return 1; }
    virtual void OnInitDialog() { RecordAll(this); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString caption_;
    bool initialised_ = false;
};

// Tab control 0x3020; OK 1, Cancel 2, Apply 0x3021; a wizard shows Back 0x3023, Next 0x3024 and Finish
// 0x3025 instead of the tabs, OK and Apply.
class ResizePropSheet : public QDialog, public MinMaxResize, public ResizeControls {
    Q_OBJECT
public:
    enum : int { kTabId = 0x3020, kApplyId = 0x3021, kBackId = 0x3023, kNextId = 0x3024, kFinishId = 0x3025 };
    ResizePropSheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0,
                    bool wizard = false);
    void AddPage(ResizePropPage* page);
    int ActiveIndex() const;
    void SetActivePage(int index);
    ResizePropPage* Page(int index) const;
    int PageCount() const;
    QTabWidget* Tabs() const { return tabs_; }
    bool IsWizard() const { return wizard_; }
    // Applies every page in order; false (the sheet stays open) at the first page that answers 0.
    bool ApplyAll();

signals:
    // A page was applied (the apply relay), with its result.
    void PageApplied(int index, int result);

protected:
    virtual void OnInitDialog();
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void accept() override;

private:
    void UpdateWizardButtons();
    QTabWidget* tabs_ = nullptr;
    QSizeGrip* grip_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    int firstPage_ = 0;
    bool wizard_ = false;
    bool initialised_ = false;
};
