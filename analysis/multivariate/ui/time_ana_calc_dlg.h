// "Time Analysis" (dialog 714): the axis, layer, subset and pattern of a time-course analysis; it writes
// "CalculateTimeShift" or "CalculateTimeShiftCol" for the main frame's analysis road.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "analysis/clustering/data_ana_program_maker.h"

class QPushButton;
class QRadioButton;

namespace quon {
class PatternEditor;
}
namespace session {
class Session;
}

// The call of a time analysis over a chosen subset and layer with a pattern given as expression text.
class TimeAnaMaker : public DataAnaMaker {
public:
    static constexpr int kViewKind = 4;
    explicit TimeAnaMaker(bool onRows) : DataAnaMaker(kViewKind, onRows) {}
    // "CalculateTimeShift" (rows) or "CalculateTimeShiftCol" (subset, layer, pattern).
    void MakeProgram(script::KProgram& program) override;
    std::string patternText;
};

class TimeAnaCalcDlg : public QDialog, public TimeAnaMaker {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 714,
        kRowsId = 1060,
        kColumnsId = 1032,
        kLayerId = 1069,
        kSubsetId = 1070,
        kPreviewId = 1006,
        kEditId = 102,
    };

    TimeAnaCalcDlg(bool rows, session::Session& session, const std::string& subset, const std::string& layer,
                   QWidget* parent = nullptr);
    ~TimeAnaCalcDlg() override;

    // The editor of the chosen direction.
    quon::PatternEditor* ChosenEditor() const;
    // The pattern of the chosen editor drawn into the preview.
    void PaintPreview(QWidget& button);

protected:
    void accept() override;

private:
    void OnDirection();
    void OnSubsetChanged();
    void OnEdit();
    void Warn(const std::string& text);

    session::Session& session_;
    std::unique_ptr<quon::PatternEditor> rowEditor_;
    std::unique_ptr<quon::PatternEditor> columnEditor_;
    QRadioButton* rowsButton_ = nullptr;
    QRadioButton* columnsButton_ = nullptr;
    QPushButton* preview_ = nullptr;
};
