// The dialog that applies the current classifier.
#include "analysis/classification/ui/classify_dlg.h"

#include <sstream>

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "analysis/classification/classification_report.h"
#include "analysis/classification/classifier.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// Lets the user apply an existing classifier to a layer and a subset, with a threshold and choices
// for groups and profiles. The constructor takes the starting threshold from the classifier,
// arranges its own controls around the shared layer and subset part, sets them from the fields and
// ends with Initialise(). On OK the base class's accept() calls ControlsToFields(), which brings
// the controls back into the fields. The classifier may be null: the dialog is then still built in
// full, with an empty description, and rejects itself once it is shown.
QGroupBox* RadioGroup(QWidget* parent, const QString& title, std::initializer_list<std::pair<int, QString>> items) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (const auto& [id, text] : items) {
        auto* radio = new QRadioButton(text, box);
        SetControlId(radio, id);
        group->addButton(radio);
        layout->addWidget(radio);
    }
    return box;
}

} // namespace

ClassifyDlg::ClassifyDlg(const Classifier* classifier, session::Session& session,
                         script::VariableRecord* currentSubset, script::VariableRecord* currentLayer,
                         QWidget* parent)
    : ClassifierDataDlg(session, currentSubset, currentLayer, kTemplateId, parent), classifier_(classifier) {
    setWindowTitle(tr("Classify"));
    // This has to come before the threshold edit is filled further down. Without a classifier the
    // field keeps its initial 50.
    if (classifier) threshold = DefaultThresholdPercentage(*classifier);
    auto* layout = new QVBoxLayout(this);

    auto* current = new QGroupBox(tr("Current Classifier"), this);
    auto* currentLayout = new QVBoxLayout(current);
    std::ostringstream description;
    if (classifier) classifier->Describe(description);
    auto* text = new QLabel(QString::fromStdString(description.str()), current);
    SetControlId(text, kIdDescription);
    text->setWordWrap(true);
    currentLayout->addWidget(text);
    layout->addWidget(current);
    // With no orientation radios and no reduction group in this dialog, the orientation stays 0
    // and UpdateComponentRange() returns at once.
    layout->addLayout(MakeDataGroups(false));

    auto* middle = new QHBoxLayout;
    middle->addWidget(RadioGroup(this, tr("Groups"),
                                 {{kIdNoGroups, tr("Don't generate groups")}, {kIdOverwrite, tr("Overwrite")}}),
                      1);
    auto* thresholdBox = new QWidget(this);
    auto* thresholdLayout = new QVBoxLayout(thresholdBox);
    thresholdLayout->setContentsMargins(0, 0, 0, 0);
    thresholdLayout->addStretch(1);
    thresholdLayout->addWidget(new QLabel(tr("Threshold percentage (0-100)"), thresholdBox));
    auto* edit = new QLineEdit(thresholdBox);
    SetControlId(edit, kIdThreshold);
    edit->setMaximumWidth(80);
    thresholdLayout->addWidget(edit);
    middle->addWidget(thresholdBox);
    layout->addLayout(middle);
    layout->addWidget(RadioGroup(this, tr("Profiles"),
                                 {{kIdNoProfiles, tr("No profiles")},
                                  {kIdMainView, tr("Profiles in Main View (removing other profiles)")},
                                  {kIdPlotView, tr("Profiles in Plot View")}}));
    layout->addLayout(MakeButtons());
    // The dialog takes the size its contents ask for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // RadioGroup() gives each box its own button group, so checking a radio for the groups does
    // not clear the choice for the profiles.
    FindControl<QRadioButton>(this, groups == 1 ? kIdOverwrite : kIdNoGroups)->setChecked(true);
    FindControl<QRadioButton>(this, profiles == 0 ? kIdNoProfiles : profiles == 2 ? kIdPlotView : kIdMainView)
        ->setChecked(true);
    edit->setText(layer_dlg::FloatText(threshold));
    Initialise();
}

// The rejection goes through a zero timer instead of a direct call. It then runs from the event
// loop after the show has been handled, when a modal run is already waiting and can return the
// rejected result.
void ClassifyDlg::showEvent(QShowEvent* event) {
    ClassifierDataDlg::showEvent(event);
    // Without a classifier there is nothing to apply.
    if (!classifier_) QTimer::singleShot(0, this, &QDialog::reject);
}

// The threshold comes first because it is the one entry here that can be refused; on a refusal
// groups and profiles keep their former values.
bool ClassifyDlg::ControlsToFields() {
    if (!layer_dlg::ReadFloat(this, kIdThreshold, threshold)) return false;
    groups = FindControl<QRadioButton>(this, kIdOverwrite)->isChecked() ? 1 : 0;
    profiles = FindControl<QRadioButton>(this, kIdNoProfiles)->isChecked() ? 0
               : FindControl<QRadioButton>(this, kIdPlotView)->isChecked() ? 2
                                                                            : 1;
    return true;
}
