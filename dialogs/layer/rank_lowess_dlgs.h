// Ranks, lowess normalisation, and the choice of a layer to discard.
#pragma once

#include <QDialog>

#include "dialogs/layer/layer_calc_dlg.h"

class RankDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int { kTemplateId = 686, kIdRows = 1060, kIdColumns = 1061, kIdBoth = 1062 };
    explicit RankDlg(session::Session& session, QWidget* parent = nullptr);
    int direction = 0; // 0 rows, 1 columns, 2 the whole layer

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;
};

class LowessDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 823,
        kIdPrintTip = 1022,
        kIdIntensity = 1069,
        kIdDegree = 1030,
        kIdField = 1031,
        kIdSmoothing = 1061,
        kIdStart = 1065,
    };
    explicit LowessDlg(session::Session& session, QWidget* parent = nullptr);

    int printTip = 0;
    std::string intensityLayer;
    int degree = 1;
    int fieldIndex = 0;
    float smoothing = 0.4f;
    float startValue = -1000.0f;

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;
    // A print-tip normalisation needs a field that exists.
    bool Validate() override;

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;
};

// Chooses the layer whose numbers are erased; the opener writes the command.
class DiscardDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 886, kIdLayer = 1069 };
    DiscardDlg(const std::string& layer, session::Session& session, QWidget* parent = nullptr);
    std::string layer;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    session::Session& session_;
    bool initialised_ = false;
};
