// The support vector machine's training dialog and its two kernel pages.
#include "analysis/classification/ui/svm_training_dlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// Collects the settings for training a support vector machine, with a small page for each kernel
// that has parameters of its own. SvmSubDlg edits the degree of the polynomial and SvmSub2Dlg the
// width of the radial function, and each keeps its values in its own fields. SvmTrainingDlg shows
// the page that fits the checked radio. On OK its ControlsToFields() reads its own edits and both
// pages, and copies the results into the dialog's fields only when all of them could be read.
QLineEdit* SvmEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(80);
    return edit;
}

} // namespace

// ------------------------------------------------------------------------------------------ pages

SvmSubDlg::SvmSubDlg(QWidget* parent) : QWidget(parent) {
    SetControlId(this, kTemplateId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("(x.y +1) ^ "), this));
    layout->addWidget(SvmEdit(this, kIdDegree));
    layout->addStretch(1);
    // This comes last because it finds the edit by its id and writes into it.
    FieldsToControls();
}

void SvmSubDlg::FieldsToControls() {
    FindControl<QLineEdit>(this, kIdDegree)->setText(QString::number(degree));
}

bool SvmSubDlg::ControlsToFields() {
    return layer_dlg::ReadInt(this, kIdDegree, degree);
}

SvmSub2Dlg::SvmSub2Dlg(QWidget* parent) : QWidget(parent) {
    SetControlId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(tr("Sigma"), this);
    auto* row = new QHBoxLayout(box);
    calculate_ = new QCheckBox(tr("Calculate"), box);
    SetControlId(calculate_, kIdCalculate);
    row->addWidget(calculate_);
    row->addSpacing(12);
    row->addWidget(new QLabel(tr("Value :"), box));
    value_ = SvmEdit(box, kIdValue);
    row->addWidget(value_);
    row->addStretch(1);
    layout->addWidget(box);
    // A calculated width needs no value.
    connect(calculate_, &QCheckBox::toggled, value_, [this](bool on) { value_->setEnabled(!on); });
    FieldsToControls();
}

void SvmSub2Dlg::FieldsToControls() {
    calculate_->setChecked(calculate);
    // toggled is sent only when the state really changes. On a new, unchecked box
    // setChecked(false) sends nothing, so the edit's state is set here as well.
    value_->setEnabled(!calculate);
    value_->setText(layer_dlg::FloatText(sigma));
}

bool SvmSub2Dlg::ControlsToFields() {
    calculate = calculate_->isChecked();
    // The value is read even while its edit is disabled, so the text in it still counts when the
    // width is to be calculated.
    return layer_dlg::ReadFloat(this, kIdValue, sigma);
}

// ------------------------------------------------------------------------------------------ SvmTrainingDlg

SvmTrainingDlg::SvmTrainingDlg(session::Session& session, script::VariableRecord* currentSubset,
                               script::VariableRecord* currentLayer, QWidget* parent)
    : ClassifierDataDlg(session, currentSubset, currentLayer, kTemplateId, parent) {
    setWindowTitle(tr("Support Vector Machine Training"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeDataGroups(true));

    auto* kernelBox = new QGroupBox(tr("Kernel"), this);
    auto* kernelLayout = new QVBoxLayout(kernelBox);
    kernelLayout->addWidget(new QLabel(tr("Euclidean kernel functions"), kernelBox));
    auto* kernelRow = new QHBoxLayout;
    auto* kernels = new QButtonGroup(kernelBox);
    for (auto [id, text] : {std::pair{int(kIdLinear), tr("Linear")},
                            {int(kIdPolynomial), tr("Polynomial")},
                            {int(kIdRadial), tr("Radial base function")}}) {
        auto* radio = new QRadioButton(text, kernelBox);
        SetControlId(radio, id);
        kernels->addButton(radio);
        kernelRow->addWidget(radio);
        // clicked comes from the user or from click(), not from setChecked(), so the first page
        // has to be chosen separately at the end of the constructor.
        connect(radio, &QRadioButton::clicked, this, [this] { ShowKernelPage(); });
    }
    kernelRow->addStretch(1);
    kernelLayout->addLayout(kernelRow);
    layout->addWidget(kernelBox);

    auto* settings = new QGroupBox(tr("Settings"), this);
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel(tr("Tolerance"), settings), 0, 0);
    grid->addWidget(SvmEdit(settings, kIdTolerance), 0, 1);
    grid->addWidget(new QLabel(tr("Penalty"), settings), 0, 3);
    grid->addWidget(SvmEdit(settings, kIdPenalty), 0, 4);
    auto* diagonalLabel = new QLabel(tr("Diagonal correction"), settings);
    SetControlId(diagonalLabel, kIdDiagonalLabel);
    grid->addWidget(diagonalLabel, 1, 0);
    grid->addWidget(SvmEdit(settings, kIdDiagonal), 1, 1);
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(2, 1);
    // The kernel's page sits directly below the diagonal correction, its left edge on the label's; the
    // area keeps the height of the taller page, so that the dialog does not jump when the kernel changes.
    auto* pageArea = new QWidget(settings);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 3, 0, 0);
    polynomial_ = new SvmSubDlg(pageArea);
    radial_ = new SvmSub2Dlg(pageArea);
    pageLayout->addWidget(polynomial_);
    pageLayout->addWidget(radial_);
    pageLayout->addStretch(1);
    // Both pages count, although at most one is visible. If their hints were 30 and 60 high, the
    // area would get at least 63, the 3 being the top margin set above.
    pageArea->setMinimumHeight(std::max(polynomial_->sizeHint().height(), radial_->sizeHint().height()) + 3);
    grid->addWidget(pageArea, 2, 0, 1, 5);
    layout->addWidget(settings);

    layout->addWidget(MakeReductionGroup(kIdComponentLabel, kIdComponents));
    layout->addLayout(MakeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // 0 and 1 select linear and polynomial; any other value selects the radial kernel, which
    // matches the fallback in ShownKernel().
    FindControl<QRadioButton>(this, kernel == 0 ? kIdLinear : kernel == 1 ? kIdPolynomial : kIdRadial)
        ->setChecked(true);
    // The search starts at the settings box instead of the dialog, so a control with the same id
    // in another group cannot be picked up.
    FindControl<QLineEdit>(settings, kIdTolerance)->setText(layer_dlg::FloatText(tolerance));
    FindControl<QLineEdit>(settings, kIdPenalty)->setText(layer_dlg::FloatText(penalty));
    FindControl<QLineEdit>(settings, kIdDiagonal)->setText(layer_dlg::FloatText(diagonalCorrection));
    // The label's parent is the reduction group's box, which limits this search in the same way.
    // MakeReductionGroup() has to have run by now, since it sets componentLabel_.
    componentLabel_->parentWidget()->findChild<QLineEdit*>(platform::qt::ControlName(kIdComponents))
        ->setText(QString::number(components));
    // No click has happened yet, so the page that does not belong to the starting kernel is hidden
    // here.
    ShowKernelPage();
    Initialise();
}

// The radial kernel is not tested for: it is the answer when neither of the other two radios is
// checked.
int SvmTrainingDlg::ShownKernel() const {
    if (FindControl<QRadioButton>(this, kIdLinear)->isChecked()) return 0;
    if (FindControl<QRadioButton>(this, kIdPolynomial)->isChecked()) return 1;
    return 2;
}

void SvmTrainingDlg::ShowKernelPage() {
    const int shown = ShownKernel();
    // For the linear kernel, 0, both conditions are false and the area stays empty.
    polynomial_->setVisible(shown == 1);
    radial_->setVisible(shown == 2);
}

// The dialog's own edits are read into locals, so a refusal changes none of its fields: with a
// readable tolerance and a refused penalty, tolerance keeps its old value. The pages read into
// their own fields, which are copied only after everything has succeeded.
bool SvmTrainingDlg::ControlsToFields() {
    QWidget* settings = FindControl<QLineEdit>(this, kIdTolerance)->parentWidget();
    QWidget* reduction = componentLabel_->parentWidget();
    float readTolerance = tolerance, readPenalty = penalty, readDiagonal = diagonalCorrection;
    int readComponents = components;
    // The || chain stops at the first refusal. Both pages are read whichever kernel is chosen, so
    // a hidden page takes part in the check too.
    if (!layer_dlg::ReadFloat(settings, kIdTolerance, readTolerance) ||
        !layer_dlg::ReadFloat(settings, kIdPenalty, readPenalty) ||
        !layer_dlg::ReadFloat(settings, kIdDiagonal, readDiagonal) ||
        !layer_dlg::ReadInt(reduction, kIdComponents, readComponents) || !polynomial_->ControlsToFields() ||
        !radial_->ControlsToFields())
        return false;
    kernel = ShownKernel();
    tolerance = readTolerance;
    penalty = readPenalty;
    diagonalCorrection = readDiagonal;
    components = readComponents;
    // The page values are passed on for each kernel, so even a linear choice comes with a degree
    // and a sigma; kernel tells which one was chosen.
    degree = polynomial_->degree;
    calculateSigma = radial_->calculate;
    sigma = radial_->sigma;
    return true;
}
