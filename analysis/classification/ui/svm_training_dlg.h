// The support vector machine's training dialog (700): layer, subset, orientation, the kernel, the machine's
// settings and the number of components; below the diagonal correction one of two pages shows the kernel's
// own setting, the power of the polynomial kernel (page 740) or the width of the radial one (page 741).
//
// The pages carry ids the dialog also uses (1066, 1074): find their controls through the page.
#pragma once

#include <QWidget>

#include "analysis/classification/ui/classifier_data_dlg.h"

class QCheckBox;
class QLineEdit;

// "(x.y +1) ^ " and the degree (1008).
class SvmSubDlg : public QWidget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 740, kIdDegree = 1008 };
    explicit SvmSubDlg(QWidget* parent);
    int degree = 2;
    bool ControlsToFields();
    void FieldsToControls();
};

// Group "Sigma": "Calculate" (1074) and the value (1066), which is editable only while not calculated.
class SvmSub2Dlg : public QWidget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 741, kIdCalculate = 1074, kIdValue = 1066 };
    explicit SvmSub2Dlg(QWidget* parent);
    bool calculate = true;
    float sigma = 2.0f;
    bool ControlsToFields();
    void FieldsToControls();

private:
    QCheckBox* calculate_;
    QLineEdit* value_;
};

class SvmTrainingDlg : public ClassifierDataDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 700,
        kIdLinear = 1060,
        kIdPolynomial = 1061,
        kIdRadial = 1063,
        kIdTolerance = 1007,
        kIdPenalty = 1065,
        kIdDiagonal = 1066,
        kIdComponents = 1009,
        kIdComponentLabel = 1074,
        kIdDiagonalLabel = 1125,
    };

    SvmTrainingDlg(session::Session& session, script::VariableRecord* currentSubset,
                   script::VariableRecord* currentLayer, QWidget* parent = nullptr);

    // 0 linear, 1 polynomial, 2 radial basis function: the classifier kind.
    int kernel = 2;
    float tolerance = 0.001f;
    float penalty = 0.05f;
    float diagonalCorrection = 0.1f;
    int components = 0;
    // The pages' fields, read on OK.
    int degree = 2;
    bool calculateSigma = true;
    float sigma = 2.0f;

    SvmSubDlg* PolynomialPage() const { return polynomial_; }
    SvmSub2Dlg* RadialPage() const { return radial_; }

protected:
    bool ControlsToFields() override;

private:
    int ShownKernel() const;
    void ShowKernelPage();

    SvmSubDlg* polynomial_ = nullptr;
    SvmSub2Dlg* radial_ = nullptr;
};
