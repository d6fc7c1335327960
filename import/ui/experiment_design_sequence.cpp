// The experiment design sequence and its first dialog.
#include "import/ui/experiment_design_sequence.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/layer/annotation_dlgs.h"
#include "import/engine/local_file.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/mapping.h"
#include "import/organism.h"
#include "import/ui/database_experiment_design.h"
#include "import/ui/experiment_design_table.h"
#include "import/ui/ui_helpers.h"
#include "import/xml_text.h"
#include "platform/qt/control_id.h"

using namespace import_ui;
using platform::qt::SetControlId;

namespace experiment_design_sequence_local {



} // namespace experiment_design_sequence_local
using namespace experiment_design_sequence_local;

// Refills the combo box from the stored organisms and shows the given one. MatchFixedString
// ignores case, so "homo sapiens" finds "Homo sapiens" and the list's spelling is shown.
void FillOrganismCombo(QComboBox* combo, const std::string& organism) {
    import::Organisms organisms;
    organisms.Load();
    combo->clear();
    for (const import::Organism& o : organisms)
        combo->addItem(Q(o.ScientificName));
    const int match = combo->findText(Q(organism), Qt::MatchFixedString);
    if (match >= 0) combo->setCurrentIndex(match);
    // The text is set in both cases. Filling an empty combo box makes its first entry current, so
    // an organism that is not in the list would otherwise appear as that first entry.
    combo->setEditText(match >= 0 ? combo->itemText(match) : Q(organism));
}

// Adds a newly typed organism to the stored list. An empty name, or one the combo box already
// offers in any case, is left out without reading the store.
void RememberOrganism(const QComboBox* combo, const std::string& organism) {
    if (organism.empty() || combo->findText(Q(organism), Qt::MatchFixedString) >= 0) return;
    import::Organisms organisms;
    // The list is loaded again rather than rebuilt from the combo box, so that Save writes back
    // the stored entries plus the new one. The Contains test then covers an organism stored since
    // the combo box was filled.
    organisms.Load();
    if (organisms.Contains(organism)) return;
    import::Organism added;
    added.ScientificName = organism;
    organisms.push_back(std::move(added));
    organisms.Save();
}

// ------------------------------------------------------------------------------------------ ExperDesignDlg0

ExperDesignDlg0::ExperDesignDlg0(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                                 const import::Mapping* mapping, QWidget* parent)
    : CondiontalShowing(parent), modified_(modified), design_(design), format_(format), mapping_(mapping) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Experimental Design"));
    auto* layout = new QVBoxLayout(this);
    formatLine_ = new QLabel(this);
    SetControlId(formatLine_, kFormatLabelId);
    layout->addWidget(formatLine_);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(tr("Name"), this), 0, 0);
    name_ = new QLineEdit(this);
    SetControlId(name_, kNameId);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(new QLabel(tr("Organism"), this), 1, 0);
    organism_ = new QComboBox(this);
    organism_->setEditable(true);
    SetControlId(organism_, kOrganismId);
    fields->addWidget(organism_, 1, 1);
    time_ = new QCheckBox(tr("Time Course Experiment"), this);
    SetControlId(time_, kTimeId);
    fields->addWidget(time_, 2, 1);
    layout->addLayout(fields);

    auto* replicates = new QGroupBox(tr("Replicates"), this);
    auto* grid = new QGridLayout(replicates);
    variable_ = new QRadioButton(tr("Variable number of replicates: store average"), replicates);
    fixed_ = new QRadioButton(tr("Fixed number of replicates on a chip: "), replicates);
    SetControlId(variable_, kVariableId);
    SetControlId(fixed_, kFixedId);
    weighted_ = new QCheckBox(tr("weighted by errors."), replicates);
    SetControlId(weighted_, kWeightedId);
    replicates_ = new QSpinBox(replicates);
    // Starts at 1 because 0 and -1 have their own meaning in ReplicatesOnChip: a variable number
    // of replicates, plain or weighted by errors.
    replicates_->setRange(1, 999);
    SetControlId(replicates_, kReplicatesId);
    grid->addWidget(variable_, 0, 0);
    grid->addWidget(weighted_, 0, 1);
    grid->addWidget(fixed_, 1, 0);
    grid->addWidget(replicates_, 1, 1);
    layout->addWidget(replicates);
    auto* group = new QButtonGroup(this);
    group->addButton(variable_, 0);
    group->addButton(fixed_, 1);
    // The clicked signal comes from the user's clicks and not from setChecked, so code that sets
    // the radio buttons has to call ApplyModeRule itself, as showEvent does.
    connect(variable_, &QRadioButton::clicked, this, &ExperDesignDlg0::ApplyModeRule);
    connect(fixed_, &QRadioButton::clicked, this, &ExperDesignDlg0::ApplyModeRule);

    layout->addWidget(new QLabel(tr("Description"), this));
    description_ = new QPlainTextEdit(this);
    SetControlId(description_, kDescriptionId);
    layout->addWidget(description_, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* annotation = Button(this, tr("Gene Annotation File >>"), kAnnotationId);
    buttons->addWidget(annotation);
    buttons->addStretch(1);
    // Its "< Back" has the identity of Cancel: there is nothing before it in the sequence.
    QPushButton* back = Button(this, tr("< Back"), kBackId);
    QPushButton* next = Button(this, tr("Next >"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    // Enter then leads on to the next dialog of the sequence.
    next->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(annotation, &QPushButton::clicked, this, [this] {
        TafDlg dialog(design_, &format_, mapping_, this);
        dialog.exec();
        modified_ = true;
    });
    resize(520, 440);
}

// Loads the fields from the design at each show, so coming back to this dialog shows what accept
// stored in the design. The fields are filled before the base class handles the event.
void ExperDesignDlg0::showEvent(QShowEvent* event) {
    // The rfind with position 0 looks at the first character only. A design format that begins
    // with "<" is replaced in the line by the name of the format object; any other is shown as it
    // stands.
    std::string line = "Format : " + (design_.Format.rfind('<', 0) == 0 ? format_.Name : design_.Format);
    if (format_.NeedsMapping()) line += "\t\tMapping : " + design_.Mapping;
    formatLine_->setText(Q(line));
    std::string organism = design_.Organism;
    // A design without an organism starts from the value that accept stored under the same key.
    if (organism.empty()) ReadString("Organism", organism);
    bool isTime = design_.IsTime;
    int replicates = design_.ReplicatesOnChip;
    // While the design has no descriptions yet, the time course and replicate settings come from
    // the stored values instead of the design. Once it has some, its own settings count.
    if (design_.Descriptions.empty()) {
        ReadValue("Time", isTime);
        ReadValue("Replicates", replicates);
    }
    FillOrganismCombo(organism_, organism);
    name_->setText(Q(design_.Name));
    time_->setChecked(isTime);
    description_->setPlainText(Q(design_.DescriptionText));
    // One number drives three controls. 4 selects the fixed mode with 4 in the spin box; 0 selects
    // the variable mode; -1 selects the variable mode with the weighting ticked. For 0 and -1 the
    // spin box shows 1, its lowest value.
    replicates_->setValue(replicates > 0 ? replicates : 1);
    (replicates > 0 ? fixed_ : variable_)->setChecked(true);
    weighted_->setChecked(replicates == -1);
    ApplyModeRule();
    CondiontalShowing::showEvent(event);
}

// Enables the control that belongs to the chosen mode. The other one keeps its value while
// disabled, so switching back and forth loses nothing, and accept does not read it.
void ExperDesignDlg0::ApplyModeRule() {
    replicates_->setEnabled(fixed_->isChecked());
    weighted_->setEnabled(variable_->isChecked());
}

void ExperDesignDlg0::accept() {
    const std::string organism = organism_->currentText().toStdString();
    const std::string name = name_->text().toStdString();
    // The reverse of the mapping in showEvent: the fixed mode gives the spin box value, 1 to 999,
    // and the variable mode gives -1 when weighted and 0 when not. A tick left on the disabled
    // weighting box has no effect in the fixed mode.
    const int replicates = fixed_->isChecked() ? replicates_->value() : (weighted_->isChecked() ? -1 : 0);
    // Compared before the design is overwritten below, as afterwards there would be no difference
    // left to see. The flag is raised here but not cleared, because it is shared with the other
    // dialogs of the sequence and may already record a change of theirs.
    if (organism != design_.Organism || name != design_.Name || time_->isChecked() != design_.IsTime ||
        replicates != design_.ReplicatesOnChip)
        modified_ = true;
    design_.Organism = organism;
    // Relies on the combo box still holding the list loaded by showEvent, which is how a newly
    // typed name is told from a known one.
    RememberOrganism(organism_, organism);
    design_.Name = name;
    design_.IsTime = time_->isChecked();
    design_.ReplicatesOnChip = replicates;
    design_.DescriptionText = description_->toPlainText().toStdString();
    // These three keys are the ones showEvent reads back, so the settings confirmed here become
    // the starting values for a design that has none of its own.
    WriteString("Organism", design_.Organism);
    WriteValue("Time", design_.IsTime);
    WriteValue("Replicates", design_.ReplicatesOnChip);
    CondiontalShowing::accept();
}

// ------------------------------------------------------------------------------------------ the sequence

ExperimentDesignSequence::ExperimentDesignSequence(import::ExperimentDesign& design, const import::Format& format,
                                                   const import::Mapping* mapping, std::string initialSavePath,
                                                   bool askToSave, QWidget* parent) {
    // The four dialogs receive the same flag and the same design by reference, so a change made in
    // one is seen by those after it. The caller's design and format have to outlive the sequence.
    // The save path goes to the last dialog alone.
    dlg0_ = std::make_unique<ExperDesignDlg0>(modified, design, format, mapping, parent);
    bd1_ = std::make_unique<ExperDesignBd1Dlg>(modified, design, format, parent);
    bd2_ = std::make_unique<ExperDesignBd2Dlg>(modified, design, format, parent);
    dlg1_ = std::make_unique<ExperDesignDlg1>(modified, design, format, mapping, std::move(initialSavePath),
                                              askToSave, parent);
}

// Defaulted in this file, where the dialog headers are included, because deleting through
// unique_ptr needs the complete dialog types.
ExperimentDesignSequence::~ExperimentDesignSequence() = default;

// The list gives the order of the dialogs. The raw pointers do not pass ownership: the dialogs
// stay with the sequence, so their contents and the save path can still be read after the run.
int ExperimentDesignSequence::Run() {
    return RunDialogSequence({dlg0_.get(), bd1_.get(), bd2_.get(), dlg1_.get()});
}

std::string ExperimentDesignSequence::SavePath() const {
    return dlg1_->savePath;
}

// Returns the path if the file there holds this very design, and an empty string otherwise. An
// empty path or a file that can't be read also gives an empty string, so callers need no separate
// error check.
std::string DesignFileHolding(const std::string& path, const import::ExperimentDesign& design) {
    if (path.empty()) return path;
    import::ExperimentDesign saved;
    if (!import::ReadExperimentFile(import::LocalFile(path), saved)) return {};
    // Both designs are compared by the XML written for them, not by the bytes of the file.
    // Differences of layout in the file therefore don't count, nor does anything in the design
    // that the XML leaves out.
    return import::WriteXmlText(saved) == import::WriteXmlText(design) ? path : std::string();
}
