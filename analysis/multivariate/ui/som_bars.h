// The contents of the SOM window's docking bars: "Cell", the whole map in miniature with the visible
// area and the current cell, which moves the current cell on a click; "Profiles", the window profile's
// colour and program; "Components", the current cell's members (an entry list, made by the workbench).
#pragma once

#include <QPointer>
#include <QWidget>

class QTextEdit;
class SOMFrame;

class SomCellOverview : public QWidget {
public:
    enum : int { kButtonId = 102 };
    explicit SomCellOverview(QWidget* parent = nullptr);
    // The window it shows; null: the button face only.
    void SetFrame(SOMFrame* frame);
    SOMFrame* Frame() const { return frame_; }
    QSize sizeHint() const override { return {200, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<SOMFrame> frame_;
};

// Dialog 447: the colour swatch 1006 and the program listing 1061.
class SOMCurveDlg : public QWidget {
public:
    enum : int { kTemplateId = 447, kSwatchId = 1006, kTextId = 1061 };
    explicit SOMCurveDlg(QWidget* parent = nullptr);
    void SetOwner(SOMFrame* frame);
    QString Text() const;

private:
    class Swatch;
    QPointer<SOMFrame> frame_;
    Swatch* swatch_;
    QTextEdit* text_;
};
