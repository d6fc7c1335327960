// The clip dialogs: values or errors outside a range become absent or the bound they crossed. The range is
// the one marked in the histogram, a percentage of the data points, or fixed numbers.
#pragma once

#include "dialogs/layer/layer_calc_dlg.h"

class QRadioButton;

class KClipValueDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 802,
        kIdHistogram = 1060,
        kIdPercentMode = 1032,
        kIdFixedMode = 1144,
        kIdPercent = 1066,
        kIdLower = 1061,
        kIdUpper = 1065,
        kIdTop = 1062,
        kIdBottom = 1063,
        kIdBoth = 1064,
        kIdAbsent = 1034,
        kIdMinMax = 1036,
    };
    KClipValueDlg(session::Session& session, float histogramLower, float histogramUpper,
                  QWidget* parent = nullptr);

    float histogramLower, histogramUpper;
    float percentage = 90.0f;
    float fixedLower = 0.0f, fixedUpper = 0.0f;
    int rangeMode = 0;    // 0 histogram, 1 percentage, 2 fixed
    int side = 2;         // 0 top, 1 bottom, 2 both
    int substitution = 0; // 0 absent, 1 the bound

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;
    bool Validate() override;

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;
    void OnSourceChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetMode(int mode);
    void FieldsToControls();
    void OnRangeRadio();
};

class ClipErrorDlg : public StatLayerDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 295,
        kIdHistogram = 1060,
        kIdPercentMode = 1032,
        kIdFixedMode = 1064,
        kIdPercent = 1066,
        kIdValue = 1061,
        kIdAbsent = 1034,
        kIdMinMax = 1036,
    };
    ClipErrorDlg(session::Session& session, float histogramLower, float histogramUpper,
                 QWidget* parent = nullptr);

    float histogramLower, histogramUpper;
    float percentage = 90.0f;
    float fixedValue = 1.0f;
    int rangeMode = 0;
    int substitution = 0;

    void WriteProgram(script::KProgram& target) override;
    std::string Description() const override;
    bool Validate() override;

protected:
    void OnInitDialog() override;
    bool ControlsToFields() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetMode(int mode);
    void OnRangeRadio();
};

// The text of radio 1060: "Use range in histogram [0.10,2.00]", or "Range in histogram not defined".
QString HistogramRangeText(bool defined, float lower, float upper);
