/*
 * Lets the user fix the parameters of a chosen statistic on a wizard page and turns them into the
 * expression handed to the sheet. MakeStatArgReader picks the page class from the statistic's page
 * kind. The base class drives the sequence: initializePage fills the controls through InitDialog,
 * and validatePage runs ReadControls, Validate and BuildExpression in that order. Derived pages
 * extend these steps and call the base version for the shared part. Options such as the p-value
 * choice pass through members, so ReadControls has to run before FillChoice collects them, while
 * combo choices are read directly from the controls.
 */
#include "analysis/statistics/ui/stat_arg_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/statistics/statistics_strings.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::SetControlId;
using stat_wizard::PageKind;

namespace {

void ReaderWarnBox(QWidget* parent, const std::string& text) {
    platform::qt::ShowBox(parent, text, message_box::Ok | message_box::IconWarning);
}

// Gives null for an empty name, an unknown variable, a value of another type and a value whose
// evaluation throws, so callers need only one test. The type comparison comes before the cast
// because Value() is untyped and static_cast checks nothing.
const session::Groups* ReaderGroupsNamed(session::Session& session, const std::string& name) {
    script::VariableRecord* v = name.empty() ? nullptr : session.FindVariable(name);
    if (!v || !v->Type() || !v->Type()->IsSameType(script::GetType<session::Groups>())) return nullptr;
    try {
        return static_cast<const session::Groups*>(v->Value());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Follows the same contract as ReaderGroupsNamed, with null standing for every way the lookup can
// fail.
const session::KSubsetAccess* ReaderSubsetNamed(session::Session& session, const std::string& name) {
    script::VariableRecord* v = name.empty() ? nullptr : session.FindVariable(name);
    if (!v || !v->Type() || !v->Type()->IsSameType(script::GetType<session::KSubsetAccess>())) return nullptr;
    try {
        return static_cast<const session::KSubsetAccess*>(v->Value());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The group tests' combos: groupings of the population's orientation, the current one selected.
void ReaderFillGroupings(QComboBox* combo, session::Session& session, int orientation) {
    // A statistic for each row has the columns as its population, whose groupings are column groupings.
    const bool rows = orientation == 1;
    // The name only decides which entry is preselected. If the current grouping can't be had, it
    // stays empty and the combo is filled without a preference instead of the page failing.
    std::string current;
    try {
        if (const session::Groups* g = session.GetCurrentGroupsConst(rows)) current = g->Name();
    } catch (const std::exception&) {
        current.clear();
    }
    // The filler is given a parent and a control id, not the combo itself, so the combo must have
    // received its id before this runs.
    auto* page = combo->parentWidget();
    FillGroupingCombo(page, platform::qt::ControlId(combo), session,
                      current.empty() ? nullptr : current.c_str(), rows);
}

} // namespace

// ---------------------------------------------------------------------------------------- base

StatArgReader::StatArgReader(StatWizardSheet& sheet, session::Session& session,
                             stat_wizard::Statistic statistic, const std::string& layer)
    : QWizardPage(&sheet), sheet_(sheet), session_(session), statistic_(std::move(statistic)), layer_(layer) {
    setTitle("Parameters");
    setSubTitle("Fixes the other parameters needed to calculate the statistic.");
}

// Without a second layer layer2Combo_ is not created, and the paired page tests that pointer to
// know whether there is a second choice to fill, read or store. Both combos emit completeChanged
// because QWizard asks isComplete again only on that signal; without it the Next button would keep
// its old state.
void StatArgReader::AddLayerGroup(QVBoxLayout* layout, bool secondLayer) {
    auto* group = new QGroupBox("Layer", this);
    auto* form = new QFormLayout(group);
    layerCombo_ = new QComboBox(group);
    SetControlId(layerCombo_, kLayerId);
    // Sizes the combo by a fixed minimum of characters, so that one long layer name can't widen
    // the whole wizard.
    layerCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layerCombo_->setMinimumContentsLength(18);
    if (secondLayer) {
        layer2Combo_ = new QComboBox(group);
        SetControlId(layer2Combo_, kSecondLayerId);
        layer2Combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        layer2Combo_->setMinimumContentsLength(18);
        form->addRow("First layer:", layerCombo_);
        form->addRow("Second layer:", layer2Combo_);
        connect(layer2Combo_, &QComboBox::currentIndexChanged, this, &QWizardPage::completeChanged);
    } else {
        form->addRow(layerCombo_);
    }
    connect(layerCombo_, &QComboBox::currentIndexChanged, this, &QWizardPage::completeChanged);
    layout->addWidget(group);
}

// Every control is created whatever the statistic, and those that don't apply are hidden.
// InitDialog and ReadControls can therefore use them without null tests, but ReadControls has to
// ask the statistic, not just the control, whether an option counts.
void StatArgReader::AddOutputAndOptions(QVBoxLayout* layout) {
    outputGroup_ = new QGroupBox("Output", this);
    SetControlId(outputGroup_, kOutputGroupId);
    auto* outputLayout = new QHBoxLayout(outputGroup_);
    testValue_ = new QRadioButton("Test value", outputGroup_);
    pValueButton_ = new QRadioButton("p-Value", outputGroup_);
    SetControlId(testValue_, kTestValueId);
    SetControlId(pValueButton_, kPValueId);
    outputLayout->addWidget(testValue_);
    outputLayout->addWidget(pValueButton_);
    outputLayout->addStretch(1);
    layout->addWidget(outputGroup_);
    outputGroup_->setVisible(statistic_.ShowsOutput());

    simulatedBox_ = new QCheckBox("Simulated", this);
    SetControlId(simulatedBox_, kSimulatedId);
    simulatedBox_->setVisible(statistic_.simulation);
    layout->addWidget(simulatedBox_);

    extraButton_ = new QPushButton("Extra Parameters >>", this);
    SetControlId(extraButton_, kExtraParametersId);
    extraButton_->setVisible(statistic_.IsScriptPage() && !statistic_.script.empty());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(extraButton_);
    layout->addLayout(row);
    connect(extraButton_, &QPushButton::clicked, this, &StatArgReader::RunExtraParameterScript);
}

// Works from the members, so a page entered again shows what was accepted before: BuildExpression
// keeps the layer in layer_, and ReadControls keeps the two options.
void StatArgReader::InitDialog() {
    FillLayerCombo(this, kLayerId, session_, layer_.empty() ? nullptr : layer_.c_str());
    (pValue_ ? pValueButton_ : testValue_)->setChecked(true);
    simulatedBox_->setChecked(simulated_);
}

bool StatArgReader::ReadControls() {
    // A statistic without an output choice always gets pValue_ = true, whatever its hidden buttons
    // say. Where the choice is shown, only a checked "Test value" gives false.
    pValue_ = !statistic_.ShowsOutput() || !testValue_->isChecked();
    simulated_ = statistic_.simulation && simulatedBox_->isChecked();
    return true;
}

// Layer, subset and orientation are taken live from the combo and the sheet, but simulated_ and
// pValue_ are as ReadControls last left them. Derived pages call this first and then add their own
// fields.
void StatArgReader::FillChoice(stat_wizard::Choice& c) const {
    c.layer = Chosen(layerCombo_);
    c.subset = sheet_.Subset();
    c.orientation = sheet_.Orientation();
    c.simulated = simulated_;
    c.pValue = pValue_;
    c.extraArgs = statistic_.IsScriptPage() ? extraArgs_ : std::string();
}

// The subset is chosen on another page but is tested here too, since no expression can be built
// without a population.
bool StatArgReader::InputComplete() const {
    return layerCombo_->currentIndex() >= 0 && !sheet_.Subset().empty();
}

void StatArgReader::WriteSettings() {
    const std::string layer = Chosen(layerCombo_);
    // With no layer selected the remembered one is kept, not overwritten by a blank.
    if (!layer.empty()) WriteString("Layer", layer);
}

// Turns both a missing combo and one without a selection into an empty string, which the rest of
// the code reads as "nothing chosen".
std::string StatArgReader::Chosen(const QComboBox* combo) {
    return combo && combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string();
}

// The base page has no further conditions; pages that need a usable grouping override this.
bool StatArgReader::Validate() {
    return true;
}

void StatArgReader::BuildExpression() {
    stat_wizard::Choice choice;
    FillChoice(choice);
    written_ = stat_wizard::WriteStatistic(statistic_, choice);
    // An empty expression means that none could be written. The layer and the settings are then
    // left alone, so only choices that led to a statistic are remembered.
    if (!written_.expression.empty()) {
        layer_ = choice.layer;
        WriteSettings();
    }
}

// Runs from the button as often as it is pressed, and from validatePage only if scriptRan_ is
// still false. The text it returns becomes extraArgs_, which FillChoice passes on for script
// pages.
void StatArgReader::RunExtraParameterScript() {
    if (statistic_.script.empty()) return;
    script::KProgram program = session_.NewProgram();
    try {
        program.SetSource(statistic_.script);
        program.Run(ProgressLink());
    } catch (const std::exception& e) {
        // A script that throws counts as run. The user is warned once, and the next press of Next
        // goes on with the arguments already held, without raising the same error again.
        scriptRan_ = true;
        ReaderWarnBox(this, e.what());
        return;
    }
    if (!program.ResultType() || !program.ResultType()->IsSameType(script::GetType<std::string>())) return;
    scriptRan_ = true;
    if (const script::KObject* result = program.GetResultValue(); result && result->value) {
        const auto& text = *static_cast<const std::string*>(result->value);
        // An empty answer keeps the arguments of an earlier run.
        if (!text.empty()) extraArgs_ = text;
    }
}

void StatArgReader::initializePage() {
    // The controls are filled here and not in the constructor, because a virtual call made while
    // the base is being constructed wouldn't reach the derived InitDialog.
    InitDialog();
    // Refilling a combo may leave its index as it was and so emit nothing, hence the explicit
    // signal.
    emit completeChanged();
}

bool StatArgReader::isComplete() const {
    return InputComplete();
}

// Returning false keeps the wizard on this page. ReadControls comes first since BuildExpression
// depends on the members it sets, and Validate comes before the script so that nobody is asked for
// extra parameters on a page that is then refused.
bool StatArgReader::validatePage() {
    if (!ReadControls()) return false;
    if (!Validate()) return false;
    // Has to come before BuildExpression, which copies extraArgs_ into the choice; run later, the
    // script's answer would miss the expression.
    if (statistic_.IsScriptPage() && !statistic_.script.empty() && !scriptRan_) RunExtraParameterScript();
    BuildExpression();
    if (written_.expression.empty()) return false;
    sheet_.SetExpression(written_.expression);
    return true;
}

// Multiple testing goes ahead of the comparison when the statistic has it. The value -1 tells
// QWizard that this is the last page, so it offers Finish in place of Next.
int StatArgReader::nextId() const {
    if (statistic_.multipleTesting) return StatWizardSheet::kMultipleTestingPage;
    return sheet_.CompareMode() ? StatWizardSheet::kComparePage : -1;
}

// ---------------------------------------------------------------------------------------- dialog 844

StatPairedTestReader::StatPairedTestReader(StatWizardSheet& sheet, session::Session& session,
                                           stat_wizard::Statistic statistic, const std::string& layer)
    : StatArgReader(sheet, session, std::move(statistic), layer) {
    SetControlId(this, 844);
    auto* layout = new QVBoxLayout(this);
    AddLayerGroup(layout, statistic_.ShowsSecondLayer());

    // Created even for statistics without a percentile and then hidden, so InitDialog can set the
    // text without a test.
    percentileGroup_ = new QGroupBox("Percentile", this);
    SetControlId(percentileGroup_, kPercentileGroupId);
    auto* percentileLayout = new QHBoxLayout(percentileGroup_);
    auto* prompt = new QLabel("Specify the percentile of the population (0-100)", percentileGroup_);
    SetControlId(prompt, kPercentileTextId);
    percentileEdit_ = new QLineEdit(percentileGroup_);
    SetControlId(percentileEdit_, kPercentileId);
    percentileEdit_->setMaximumWidth(90);
    percentileLayout->addWidget(prompt, 1);
    percentileLayout->addWidget(percentileEdit_);
    layout->addWidget(percentileGroup_);
    percentileGroup_->setVisible(statistic_.ShowsPercentile());

    AddOutputAndOptions(layout);
    layout->addStretch(1);

    // One-layer and paired pages remember their options; descriptive pages have none to remember.
    if (statistic_.ShowsOutput()) {
        // The output choice is stored as a number: 0 is the test value and anything else the
        // p-value. WriteSettings writes it back as 0 or 1.
        int pValue = 1;
        ReadValue("Simul", simulated_);
        ReadValue("PVal", pValue);
        pValue_ = pValue != 0;
    }
    if (statistic_.ShowsSecondLayer()) {
        std::string second;
        ReadString("Layer2", second);
        // The remembered layer may come from another session, so it is taken up only if a variable
        // of that name exists now. Otherwise layer2_ stays as it is.
        if (!second.empty() && session_.FindVariable(second)) layer2_ = second;
    }
    if (statistic_.ShowsPercentile()) {
        std::string stored;
        ReadString("Percentile", stored);
        bool ok = false;
        const float value = QString::fromStdString(stored).trimmed().toFloat(&ok);
        // Missing or unreadable text fails the conversion and leaves percentile_ at its starting
        // value. A number is still clamped, because the stored text may hold anything.
        if (ok) percentile_ = stat_wizard::ClampPercentile(value);
    }
}

void StatPairedTestReader::InitDialog() {
    StatArgReader::InitDialog();
    // The combo exists only on pages with a second layer; an empty layer2_ asks the filler for no
    // particular entry.
    if (layer2Combo_)
        FillLayerCombo(this, kSecondLayerId, session_, layer2_.empty() ? nullptr : layer2_.c_str());
    percentileEdit_->setText(QString::fromStdString(stat_wizard::PercentileText(percentile_)));
}

// The percentile is checked before any member changes, so a refused entry leaves the page's
// earlier state whole. QString::toFloat reads in the C locale: "12.5" is accepted, while "12,5" or
// an empty field brings up the warning and returns the focus to the edit.
bool StatPairedTestReader::ReadControls() {
    if (statistic_.ShowsPercentile()) {
        bool ok = false;
        const float value = percentileEdit_->text().trimmed().toFloat(&ok);
        if (!ok) {
            ReaderWarnBox(this, "Please enter a number.");
            percentileEdit_->setFocus();
            return false;
        }
        percentile_ = stat_wizard::ClampPercentile(value);
        // The clamped value is shown again, so the field agrees with what goes into the
        // expression.
        percentileEdit_->setText(QString::fromStdString(stat_wizard::PercentileText(percentile_)));
    }
    // Kept in the member so that InitDialog can select the same layer when the page is entered
    // again.
    if (layer2Combo_) layer2_ = Chosen(layer2Combo_);
    return StatArgReader::ReadControls();
}

void StatPairedTestReader::FillChoice(stat_wizard::Choice& c) const {
    StatArgReader::FillChoice(c);
    c.layer2 = layer2Combo_ ? Chosen(layer2Combo_) : std::string();
    c.percentile = percentile_;
}

bool StatPairedTestReader::InputComplete() const {
    // A page without the second combo is complete on the base conditions alone.
    return StatArgReader::InputComplete() && (!layer2Combo_ || layer2Combo_->currentIndex() >= 0);
}

// Stores only the options this statistic shows. Writing the others would replace values remembered
// from a different statistic with those of hidden controls.
void StatPairedTestReader::WriteSettings() {
    StatArgReader::WriteSettings();
    if (layer2Combo_ && layer2Combo_->currentIndex() >= 0) WriteString("Layer2", Chosen(layer2Combo_));
    if (statistic_.ShowsOutput()) {
        WriteValue("Simul", simulated_);
        WriteValue("PVal", pValue_ ? 1 : 0);
    }
    if (statistic_.ShowsPercentile()) WriteString("Percentile", stat_wizard::PercentileText(percentile_));
}

// ---------------------------------------------------------------------------------------- dialog 845

StatIndepTestReader::StatIndepTestReader(StatWizardSheet& sheet, session::Session& session,
                                         stat_wizard::Statistic statistic, const std::string& layer)
    : StatArgReader(sheet, session, std::move(statistic), layer) {
    SetControlId(this, 845);
    auto* layout = new QVBoxLayout(this);
    AddLayerGroup(layout, false);
    auto* groups = new QGroupBox("Groups", this);
    SetControlId(groups, kGroupsGroupId);
    auto* form = new QFormLayout(groups);
    groupingCombo_ = new QComboBox(groups);
    group1Combo_ = new QComboBox(groups);
    group2Combo_ = new QComboBox(groups);
    SetControlId(groupingCombo_, kGroupingId);
    SetControlId(group1Combo_, kGroup1Id);
    SetControlId(group2Combo_, kGroup2Id);
    form->addRow("Grouping", groupingCombo_);
    form->addRow("Group 1", group1Combo_);
    form->addRow("Group 2", group2Combo_);
    layout->addWidget(groups);
    AddOutputAndOptions(layout);
    weightedBox_ = new QCheckBox("Weighted by errors", this);
    SetControlId(weightedBox_, kWeightedId);
    weightedBox_->setVisible(statistic_.weights);
    // Placed by the position of simulatedBox_, so AddOutputAndOptions must already have put that
    // box into this layout.
    layout->insertWidget(layout->indexOf(simulatedBox_) + 1, weightedBox_);
    layout->addStretch(1);
    // OnGroupingChanged blocks the signals of the two group combos while it refills them, so
    // completeChanged is emitted here, after the new selection stands.
    connect(groupingCombo_, &QComboBox::currentIndexChanged, this, [this] {
        OnGroupingChanged();
        emit completeChanged();
    });
    // Group 1 can be without a selection, and InputComplete tests it. Group 2 plays no part in
    // that test, so its changes needn't be announced.
    connect(group1Combo_, &QComboBox::currentIndexChanged, this, &QWizardPage::completeChanged);
}

void StatIndepTestReader::InitDialog() {
    StatArgReader::InitDialog();
    weightedBox_->setChecked(weighted_);
    ReaderFillGroupings(groupingCombo_, session_, sheet_.Orientation());
    // Called directly because filling the grouping combo need not change its index, and without an
    // index change the group lists would stay empty. A second run after a signal only rebuilds the
    // same lists.
    OnGroupingChanged();
}

void StatIndepTestReader::OnGroupingChanged() {
    // Clearing and adding items moves the index several times; blocked, these passing states don't
    // make the wizard re-evaluate a half-filled page.
    const QSignalBlocker block1(group1Combo_), block2(group2Combo_);
    group1Combo_->clear();
    group2Combo_->clear();
    // The entry for all other groups must stay at index 0: FillChoice and Validate recognise it by
    // that position, not by its text.
    group2Combo_->addItem(kAllOtherGroups);
    const session::Groups* groups = ReaderGroupsNamed(session_, Chosen(groupingCombo_));
    // With no usable grouping Group 1 is left without a selection, which makes InputComplete false
    // and holds the user on the page.
    if (!groups) {
        group1Combo_->setCurrentIndex(-1);
        group2Combo_->setCurrentIndex(-1);
        return;
    }
    for (const session::Group* g : groups->order) {
        group1Combo_->addItem(QString::fromStdString(g->name));
        group2Combo_->addItem(QString::fromStdString(g->name));
    }
    group1Combo_->setCurrentIndex(group1Combo_->count() > 0 ? 0 : -1);
    // Group 2's list is shifted by one by its leading entry. For groups A, B and C, index 0 in the
    // first combo is A, and index 2 in the second is B, so two different groups are preselected.
    // With a single group the second combo falls back to index 0, all others.
    group2Combo_->setCurrentIndex(groups->GetCount() >= 2 ? 2 : 0);
}

bool StatIndepTestReader::ReadControls() {
    weighted_ = statistic_.weights && weightedBox_->isChecked();
    return StatArgReader::ReadControls();
}

void StatIndepTestReader::FillChoice(stat_wizard::Choice& c) const {
    StatArgReader::FillChoice(c);
    c.grouping = Chosen(groupingCombo_);
    c.group1 = Chosen(group1Combo_);
    // Index 0 is passed on as an empty name, which stands for all groups other than group1; the
    // entry's display text never reaches the expression.
    c.group2 = group2Combo_->currentIndex() > 0 ? group2Combo_->currentText().toStdString() : std::string();
    c.weighted = weighted_;
}

bool StatIndepTestReader::InputComplete() const {
    return StatArgReader::InputComplete() && groupingCombo_->currentIndex() >= 0 &&
           group1Combo_->currentIndex() >= 0;
}

bool StatIndepTestReader::Validate() {
    const session::Groups* groups = ReaderGroupsNamed(session_, Chosen(groupingCombo_));
    // A single group leaves nothing to compare it with, so the grouping is refused before any
    // members are counted.
    if (!groups || groups->GetCount() < 2) {
        ReaderWarnBox(this, ArgString(LoadResString(180)).Arg(statistic_.name).Text());
        return false;
    }
    // A test between groups needs samples in both: count the members within the population.
    const session::KSubsetAccess* subset = ReaderSubsetNamed(session_, sheet_.Subset());
    // Without the subset's entries there is nothing to count, so the page is accepted on the
    // grouping check alone.
    if (!subset) return true;
    const session::Subset& s = subset->GetSubset();
    // Orientation 1 has the rows as its population, so the row entries are counted; otherwise it
    // is the columns. This matches the orientation for which ReaderFillGroupings offers groupings.
    const std::vector<std::uint32_t>& population =
        sheet_.Orientation() == 1 ? s.Rows().Entries() : s.Columns().Entries();
    const std::string first = Chosen(group1Combo_);
    const std::string second =
        group2Combo_->currentIndex() > 0 ? group2Combo_->currentText().toStdString() : std::string();
    std::size_t inFirst = 0, inSecond = 0;
    for (std::uint32_t e : population) {
        // The population may reach beyond the entries the grouping covers. Such entries belong to
        // no group here and must not be used as an index for GroupsOf.
        if (e >= groups->EntryCount()) continue;
        // The flags are gathered over all groups of the entry before counting, so an entry counts
        // at most once per side. One that lies in both A and B counts on both sides when A is
        // compared with all others.
        bool isFirst = false, isOther = false, isSecond = false;
        for (const session::Group* g : groups->GroupsOf(e)) {
            if (g->name == first)
                isFirst = true;
            else
                isOther = true;
            if (!second.empty() && g->name == second) isSecond = true;
        }
        inFirst += isFirst ? 1 : 0;
        // With A = {0, 1}, B = {2}, C = {3} and population 0 to 3, A against all others gives 2
        // and 2. A against B gives 2 and 1, which is enough for a rank test but is refused for a
        // t-test.
        inSecond += (second.empty() ? isOther : isSecond) ? 1 : 0;
    }
    // A t-test needs a variance in each group; the rank tests rank what there is.
    const bool tTest = statistic_.rowFunction == "StatTTestIndep" ||
                       statistic_.rowFunction == "StatWelchTTestIndep" ||
                       statistic_.rowFunction == "StatErrorTTestIndep";
    const std::size_t needed = tTest ? 2 : 1;
    if (inFirst < needed || inSecond < needed) {
        ReaderWarnBox(this, LoadResString(statistics::kStrGroupTooFewSamples));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------- dialog 895

GroupReader::GroupReader(StatWizardSheet& sheet, session::Session& session, stat_wizard::Statistic statistic,
                         const std::string& layer)
    : StatArgReader(sheet, session, std::move(statistic), layer) {
    SetControlId(this, 895);
    auto* layout = new QVBoxLayout(this);
    AddLayerGroup(layout, false);
    auto* groups = new QGroupBox("Groups", this);
    SetControlId(groups, kGroupsGroupId);
    auto* form = new QFormLayout(groups);
    groupingCombo_ = new QComboBox(groups);
    SetControlId(groupingCombo_, kGroupingId);
    form->addRow("Grouping", groupingCombo_);
    layout->addWidget(groups);
    AddOutputAndOptions(layout);
    layout->addStretch(1);
    // The grouping is the only control this page adds to the completeness test, so its changes
    // have to be announced like those of the layer.
    connect(groupingCombo_, &QComboBox::currentIndexChanged, this, &QWizardPage::completeChanged);
}

void GroupReader::InitDialog() {
    StatArgReader::InitDialog();
    // Selects the session's current grouping each time the page is entered, so a different choice
    // made earlier on this page isn't restored.
    ReaderFillGroupings(groupingCombo_, session_, sheet_.Orientation());
}

void GroupReader::FillChoice(stat_wizard::Choice& c) const {
    StatArgReader::FillChoice(c);
    c.grouping = Chosen(groupingCombo_);
}

bool GroupReader::InputComplete() const {
    return StatArgReader::InputComplete() && groupingCombo_->currentIndex() >= 0;
}

// The test runs over all groups of the grouping, so there are no names to check, only that there
// are at least two groups to compare.
bool GroupReader::Validate() {
    const session::Groups* groups = ReaderGroupsNamed(session_, Chosen(groupingCombo_));
    if (!groups || groups->GetCount() < 2) {
        ReaderWarnBox(this, ArgString(LoadResString(180)).Arg(statistic_.name).Text());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------- factory

std::unique_ptr<StatArgReader> MakeStatArgReader(StatWizardSheet& sheet, session::Session& session,
                                                 const stat_wizard::Statistic& statistic,
                                                 const std::string& layer) {
    // Script pages share a class with their plain counterparts, since the base class handles the
    // script. The default takes every other kind, and StatPairedTestReader then shows or hides the
    // second layer, percentile and output by asking the statistic. The page is already a Qt child
    // of the sheet, so whoever receives the pointer must release it or destroy the page before the
    // sheet goes, or it would be deleted twice.
    switch (statistic.page) {
    case PageKind::IndepTest:
    case PageKind::IndepScript:
        return std::make_unique<StatIndepTestReader>(sheet, session, statistic, layer);
    case PageKind::Group:
    case PageKind::GroupScript:
        return std::make_unique<GroupReader>(sheet, session, statistic, layer);
    default:
        return std::make_unique<StatPairedTestReader>(sheet, session, statistic, layer);
    }
}
