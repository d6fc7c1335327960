/*
 * Builds three modal option dialogs on a common base and hands the choices back through public
 * fields. The base constructor creates the layout and the "Simulate" box, each derived constructor
 * adds its own group boxes, and AddSimulateAndButtons closes the layout. On OK the base's accept
 * calls the derived TakeChoices, which copies the controls into the fields; on Cancel the fields
 * keep their earlier values.
 */
#include "analysis/statistics/ui/stat_test_dlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/curve_list_box.h"
#include "platform/qt/control_id.h"
#include "session/curve_list.h"
#include "session/groups.h"

using platform::qt::SetControlId;

StatTestDlgBase::StatTestDlgBase(int id, const std::string& caption, QWidget* parent, bool simulation)
    : QDialog(parent) {
    SetControlId(this, id);
    setWindowTitle(QString::fromStdString(caption));
    layout_ = new QVBoxLayout(this);
    simulate_ = new QCheckBox("Simulate", this);
    SetControlId(simulate_, kSimulateId);
    // Hiding the box explicitly is what accept later tests with isHidden.
    simulate_->setVisible(simulation);
}

// Must be the last call of a derived constructor: the layout stacks widgets in the order they are
// added, and the stretch pushes the buttons to the bottom.
void StatTestDlgBase::AddSimulateAndButtons() {
    layout_->addWidget(simulate_);
    layout_->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(buttons);
}

// The list goes into the caller's group box, but the caller still has to add it to that box's
// layout.
CurveComboBox* StatTestDlgBase::AddProfileList(QWidget* parent, int id, session::CurveList& profiles,
                                               session::CurveItem* chosen) {
    auto* list = new CurveComboBox(parent);
    SetControlId(list, id);
    list->SetList(profiles);
    list->SelectItem(chosen);
    list->setMinimumContentsLength(30);
    // The width follows the 30 characters set above and not the longest profile name, so a long
    // name cannot stretch the dialog.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

// The fields are filled before QDialog::accept, so they are ready when the accepted signal is sent
// and exec returns.
void StatTestDlgBase::accept() {
    TakeChoices();
    // A hidden box keeps the flag as it was.
    if (!simulate_->isHidden()) simulate = simulate_->isChecked();
    QDialog::accept();
}

StatTest1Dlg::StatTest1Dlg(const std::string& caption, session::CurveList& profiles,
                           session::CurveItem* chosen, QWidget* parent, bool simulation)
    : StatTestDlgBase(766, caption, parent, simulation) {
    auto* sample = new QGroupBox("Sample", this);
    auto* sampleLayout = new QVBoxLayout(sample);
    list_ = AddProfileList(sample, kProfileId, profiles, chosen);
    sampleLayout->addWidget(list_);
    layout_->addWidget(sample);
    AddSimulateAndButtons();
}

void StatTest1Dlg::TakeChoices() {
    profile = list_->GetSelectedItem();
}

// An empty caption selects the default title; StatTest1Dlg has no such default and shows what it
// is given.
StatTest2Dlg::StatTest2Dlg(const std::string& caption, session::CurveList& profiles,
                           session::CurveItem* first, session::CurveItem* second, QWidget* parent,
                           bool simulation)
    : StatTestDlgBase(764, caption.empty() ? std::string("Statistical Test") : caption, parent, simulation) {
    auto* samples = new QGroupBox("Samples", this);
    auto* samplesLayout = new QVBoxLayout(samples);
    list1_ = AddProfileList(samples, kProfile1Id, profiles, first);
    list2_ = AddProfileList(samples, kProfile2Id, profiles, second);
    samplesLayout->addWidget(list1_);
    samplesLayout->addWidget(list2_);
    layout_->addWidget(samples);
    AddSimulateAndButtons();
}

void StatTest2Dlg::TakeChoices() {
    profile1 = list1_->GetSelectedItem();
    profile2 = list2_->GetSelectedItem();
}

IndepTTestDlg::IndepTTestDlg(const std::string& caption, session::CurveList& profiles,
                             session::CurveItem* chosen, const session::Groups& groups, QWidget* parent,
                             bool simulation)
    : StatTestDlgBase(767, caption.empty() ? std::string("t-Test (Independent Samples)") : caption, parent,
                      simulation) {
    auto* sample = new QGroupBox("Sample", this);
    auto* sampleLayout = new QVBoxLayout(sample);
    list_ = AddProfileList(sample, kProfileId, profiles, chosen);
    sampleLayout->addWidget(list_);
    layout_->addWidget(sample);
    auto* split = new QGroupBox("Differentiating Groups", this);
    auto* splitLayout = new QVBoxLayout(split);
    auto* text =
        new QLabel("These groups provide the entries which belong to the two independent samples", split);
    text->setWordWrap(true);
    splitLayout->addWidget(text);
    groups1_ = new QComboBox(split);
    groups2_ = new QComboBox(split);
    SetControlId(groups1_, kGroup1Id);
    SetControlId(groups2_, kGroup2Id);
    // Both lists take the groups in the order of groups.order, so a combo index is also the
    // position in that order, even when two groups share a name.
    for (const session::Group* g : groups.order) {
        groups1_->addItem(QString::fromStdString(g->name));
        groups2_->addItem(QString::fromStdString(g->name));
    }
    // The first and the second group; a list without that group has no selection.
    groups1_->setCurrentIndex(groups1_->count() > 0 ? 0 : -1);
    // A combo box selects its first entry by itself when it is filled, so "no selection" has to be
    // set. With a single group the first list stands at 0 and this one at -1.
    groups2_->setCurrentIndex(groups2_->count() > 1 ? 1 : -1);
    splitLayout->addWidget(groups1_);
    splitLayout->addWidget(groups2_);
    layout_->addWidget(split);
    AddSimulateAndButtons();
}

void IndepTTestDlg::TakeChoices() {
    profile = list_->GetSelectedItem();
    // Positions in groups.order, not names; -1 where the list has no selection.
    group1 = groups1_->currentIndex();
    group2 = groups2_->currentIndex();
}
