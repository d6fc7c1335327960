// The completion dialog of a training.
#include "analysis/classification/ui/classif_compl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/classification/classification_report.h"
#include "analysis/classification/classifier.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

// Lists a trained classifier's groups with their risks and asks where the predictions are shown
// and whether the classifier is saved. The constructor takes what it shows from the classifier and
// keeps no reference to it, then sets the controls from the profiles and save fields. accept()
// carries the controls back into those two fields before it closes the dialog, so the opener reads
// them after an accepted run. A cancel leaves them at their initial values.
ClassifCompl::ClassifCompl(const Classifier& classifier, QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Classification Complete"));
    auto* layout = new QVBoxLayout(this);

    auto* riskBox = new QGroupBox(tr("Risk"), this);
    auto* riskLayout = new QVBoxLayout(riskBox);
    auto* list = new QTreeWidget(riskBox);
    SetControlId(list, kIdRisks);
    list->setRootIsDecorated(false);
    list->setColumnCount(2);
    list->setHeaderLabels({tr("Group"), tr("Risk")});
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 100);
    for (std::size_t g = 0; g < classifier.GetGroupCount(); ++g) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::fromStdString(classifier.GetGroup(g).name));
        // groupRisk may be shorter than the list of groups. With three groups and two risks, the
        // third row gets 0 instead of a read past the end of the vector.
        const float risk = g < classifier.groupRisk.size() ? classifier.groupRisk[g] : 0.0f;
        item->setText(1, QString::fromStdString(RiskText(risk)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->setMinimumHeight(120);
    riskLayout->addWidget(list);
    // Each kind measures its risk its own way; the number means nothing without it.
    auto* measure = new QLabel(QString::fromStdString(RiskMeasure(classifier)), riskBox);
    measure->setObjectName("riskMeasure");
    measure->setWordWrap(true);
    riskLayout->addWidget(measure);
    // An empty note adds no label, so the warning takes up room only when there is something to
    // say.
    if (const std::string note = TrainingNote(classifier); !note.empty()) {
        auto* warning = new QLabel(QString::fromStdString(note), riskBox);
        warning->setObjectName("trainingNote");
        warning->setWordWrap(true);
        warning->setStyleSheet("color: #a00000;");
        riskLayout->addWidget(warning);
    }
    layout->addWidget(riskBox, 1);

    auto* profileBox = new QGroupBox(tr("&Profiles"), this);
    auto* profileLayout = new QVBoxLayout(profileBox);
    auto* group = new QButtonGroup(profileBox);
    // The std::pair in the first element fixes the type of the list; the braced elements after it
    // are converted to that type.
    for (auto [id, text] : {std::pair{int(kIdNoProfiles), tr("Don't show predictions as profiles")},
                            {int(kIdMainView), tr("Show in Main View (removing other profiles)")},
                            {int(kIdPlotView), tr("Show in Plot View")}}) {
        auto* radio = new QRadioButton(text, profileBox);
        SetControlId(radio, id);
        group->addButton(radio);
        profileLayout->addWidget(radio);
    }
    layout->addWidget(profileBox);
    auto* saveBox = new QCheckBox(tr("Save classifier"), this);
    SetControlId(saveBox, kIdSave);
    layout->addWidget(saveBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(layer_dlg::OkCancelButtons(this));
    layout->addLayout(buttons);

    // The lookup goes by control id, so it has to follow the loop that creates the radios. 0
    // selects no profiles, 2 the plot view and any other value the main view, which is where the
    // default of 1 leads.
    FindControl<QRadioButton>(this, profiles == 0 ? kIdNoProfiles : profiles == 2 ? kIdPlotView : kIdMainView)
        ->setChecked(true);
    saveBox->setChecked(save);
}

void ClassifCompl::accept() {
    // The main view is what remains when neither of the other two radios is checked, the
    // counterpart of the choice in the constructor.
    profiles = FindControl<QRadioButton>(this, kIdNoProfiles)->isChecked() ? 0
               : FindControl<QRadioButton>(this, kIdPlotView)->isChecked() ? 2
                                                                            : 1;
    save = FindControl<QCheckBox>(this, kIdSave)->isChecked();
    QDialog::accept();
}
