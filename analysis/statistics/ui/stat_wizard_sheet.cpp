/*
 * Runs the wizard that turns the user's choices into the expression of a statistic. The first page
 * stores orientation and subset in the sheet, the second stores the index of the statistic, and
 * that index also selects the parameter page and the reader behind CurrentReader. The
 * multiple-testing page combines what that reader has written with the chosen procedure and stores
 * the result as the sheet's expression; in compare mode a last page wraps it in a comparison.
 * Pages share data only through the sheet, and each commits its part in validatePage, so the order
 * of the pages matters.
 */
#include "analysis/statistics/ui/stat_wizard_sheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <sstream>

#include "analysis/statistics/ui/stat_arg_reader.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/image_list.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::SetControlId;
using session::Session;

namespace {

// Taken by value because ApplyRowColTerms changes the string in place.
QString WizardWords(std::string text) {
    ApplyRowColTerms(text);
    return QString::fromStdString(text);
}

// Descriptions are stored with "\r\n" line ends.
QString WizardParagraphs(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace("\r\n", "\n");
    return out;
}

QPlainTextEdit* WizardDescriptionBox(QWidget* parent, int id) {
    auto* box = new QPlainTextEdit(parent);
    SetControlId(box, id);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::StyledPanel);
    return box;
}

void WizardWarn(QWidget* parent, const std::string& text) {
    platform::qt::ShowBox(parent, text, message_box::Ok | message_box::IconWarning);
}

// The tree's pictures by result kind's category item; the first for a page at the root.
QIcon WizardCategoryIcon(int item) {
    static const std::map<int, int> pictures = {{stat_wizard::kSummarizingItem, 913},
                                                {stat_wizard::kTwoGroupsItem, 911},
                                                {stat_wizard::kMultipleGroupsItem, 912},
                                                {stat_wizard::kPairedItem, 914}};
    const auto it = pictures.find(item);
    return platform::qt::ResourceIcon(it == pictures.end() ? 913 : it->second);
}

// Leaves value untouched when the text is no number. QString::toFloat always reads the C locale,
// so "0.05" is accepted and "0,05" is not, whatever the system's language.
bool WizardParseFloat(const QString& text, float& value) {
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (ok) value = v;
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------- population

StatWiz1::StatWiz1(StatWizardSheet& sheet) : QWizardPage(&sheet), sheet_(sheet) {
    SetControlId(this, 842);
    setTitle("Population");
    setSubTitle(
        "The Statistics Wizard provides an easy and interactive way to obtain statistical information "
        "about your data. Choose the population of the statistic.");
    auto* layout = new QVBoxLayout(this);
    auto* orientation = new QGroupBox("Orientation", this);
    auto* orientationLayout = new QVBoxLayout(orientation);
    rows_ = new QRadioButton(
        WizardWords(
            "Calculate a statistic for each _GENE_, i.e. the statistical population consists of _CHARS_ "),
        orientation);
    columns_ = new QRadioButton(
        WizardWords(
            "Calculate a statistic for each _CHAR_, i.e. the statistical population consists of _GENES_ "),
        orientation);
    SetControlId(rows_, kRowsId);
    SetControlId(columns_, kColumnsId);
    orientationLayout->addWidget(rows_);
    orientationLayout->addWidget(columns_);
    layout->addWidget(orientation);
    auto* subsetBox = new QGroupBox("Subset", this);
    auto* subsetLayout = new QVBoxLayout(subsetBox);
    subsetLayout->addWidget(new QLabel("The population is confined to the following subset:", subsetBox));
    subsets_ = new QListWidget(subsetBox);
    SetControlId(subsets_, kSubsetListId);
    subsetLayout->addWidget(subsets_, 1);
    layout->addWidget(subsetBox, 1);
    // Next follows isComplete, which QWizard asks again only after this signal.
    connect(subsets_, &QListWidget::currentRowChanged, this, &QWizardPage::completeChanged);
}

void StatWiz1::initializePage() {
    int orientation = sheet_.Orientation();
    // A remembered orientation counts only where the user may choose; anything but 0 (rows) or 1
    // (columns) is dropped in favour of the sheet's own.
    if (sheet_.PopulationChoice()) {
        ReadValue("IsGene", orientation);
        if (orientation != 0 && orientation != 1) orientation = sheet_.Orientation();
    }
    (orientation == 1 ? columns_ : rows_)->setChecked(true);
    // Without the choice only the opener's orientation can be taken.
    rows_->setEnabled(sheet_.PopulationChoice() || orientation == 0);
    columns_->setEnabled(sheet_.PopulationChoice() || orientation == 1);

    // Refilling would fire currentRowChanged for passing states; the page reports its state once,
    // at the end.
    const QSignalBlocker block(subsets_);
    subsets_->clear();
    std::vector<script::VariableRecord*> list;
    sheet_.GetSession().ListVariables(script::GetType<session::KSubsetAccess>(), list);
    for (const script::VariableRecord* v : list)
        subsets_->addItem(QString::fromStdString(v->name));
    subsets_->setCurrentRow(-1);
    // A subset confirmed earlier in this wizard run goes before the opener's. If the wanted name
    // is no longer in the list, no row is selected and Next stays disabled.
    const std::string& wanted = sheet_.Subset().empty() ? sheet_.OpenerSubset() : sheet_.Subset();
    if (!wanted.empty())
        for (int i = 0; i < subsets_->count(); ++i)
            if (subsets_->item(i)->text().toStdString() == wanted) subsets_->setCurrentRow(i);
    emit completeChanged();
}

bool StatWiz1::isComplete() const {
    return subsets_->currentRow() >= 0;
}

// Lets the user go on only with a subset that exists and can be evaluated. The sheet and the
// settings are written after that check, so a refused subset changes neither.
bool StatWiz1::validatePage() {
    QListWidgetItem* item = subsets_->currentItem();
    if (!item) return false;
    const std::string name = item->text().toStdString();
    try {
        script::VariableRecord* v = sheet_.GetSession().FindVariable(name);
        // Thrown inside the try, so a variable that has vanished since the list was filled ends in
        // the same warning as one whose evaluation fails.
        if (!v) script::ThrowUndefinedReference();
        (void)v->Value();
    } catch (const std::exception& e) {
        WizardWarn(this, e.what());
        return false;
    }
    const int orientation = columns_->isChecked() ? 1 : 0;
    sheet_.SetPopulation(orientation, name);
    WriteValue("IsGene", orientation);
    return true;
}

int StatWiz1::nextId() const {
    return StatWizardSheet::kStatisticPage;
}

// ---------------------------------------------------------------------------------------- statistic

StatWizType::StatWizType(StatWizardSheet& sheet) : QWizardPage(&sheet), sheet_(sheet) {
    SetControlId(this, 843);
    setTitle("Statistic");
    setSubTitle("Choose which statistical quantity you want to calculate.");
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    SetControlId(tree_, kTreeId);
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(16, 16));
    layout->addWidget(tree_, 1);
    auto* group = new QGroupBox("Description", this);
    auto* groupLayout = new QVBoxLayout(group);
    description_ = WizardDescriptionBox(group, kDescriptionId);
    groupLayout->addWidget(description_);
    layout->addWidget(group, 1);
    // Selecting a category is allowed and shows its description, but isComplete then refuses it,
    // so both have to be refreshed on each change.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        ShowDescription();
        emit completeChanged();
    });
}

void StatWizType::initializePage() {
    // QWizard calls this each time the page is entered with Next. Filling once keeps the selection
    // and the expanded branches when the user goes back and forth; the readers are fixed after
    // Build.
    if (filled_) return;
    filled_ = true;
    const QSignalBlocker block(tree_);
    tree_->clear();
    std::map<int, QTreeWidgetItem*> categories;
    for (int item : {stat_wizard::kSummarizingItem, stat_wizard::kTwoGroupsItem,
                     stat_wizard::kMultipleGroupsItem, stat_wizard::kPairedItem}) {
        auto* c = new QTreeWidgetItem(tree_, {QString::fromStdString(stat_wizard::CategoryName(item))});
        // Categories and statistics share this data slot: a statistic stores its reader index from
        // 0 up, and a negative value is read as a category. The category constants therefore have
        // to stay negative.
        c->setData(0, Qt::UserRole, item);
        c->setIcon(0, WizardCategoryIcon(item));
        categories[item] = c;
    }
    int chosen = -1;
    ReadValue("StatType", chosen);
    QTreeWidgetItem* selected = nullptr;
    // Index i is the statistic's identity throughout: the tree data, the "StatType" setting, the
    // reader and the page number all use it.
    for (std::size_t i = 0; i < sheet_.ReaderCount(); ++i) {
        const int category = stat_wizard::CategoryOf(sheet_.Reader(i)->ResultKind());
        const QString name = QString::fromStdString(sheet_.Reader(i)->Statistic().name);
        // A statistic whose category has no branch is placed at the root of the tree.
        auto* parent = categories.count(category) ? categories[category] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(tree_, {name});
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setIcon(0, WizardCategoryIcon(category));
        if (static_cast<int>(i) == chosen) selected = item;
    }
    if (selected) {
        // Branches start collapsed, so the parent is opened to make the remembered statistic
        // visible.
        if (selected->parent()) selected->parent()->setExpanded(true);
        tree_->setCurrentItem(selected);
    }
    // The tree's signals are blocked here, so what the selection handler would do is done by hand.
    ShowDescription();
    emit completeChanged();
}

// Gives the reader index, or -1 when nothing or only a category is selected.
int StatWizType::SelectedStatistic() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return -1;
    const int itemData = item->data(0, Qt::UserRole).toInt();
    return itemData >= 0 ? itemData : -1;
}

void StatWizType::ShowDescription() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item) {
        description_->clear();
        return;
    }
    // The sign decides where the text comes from: negative asks for the category's description, 0
    // and above is an index into the readers.
    const int itemData = item->data(0, Qt::UserRole).toInt();
    const std::string text = itemData < 0
                                 ? stat_wizard::CategoryDescription(itemData)
                                 : sheet_.Reader(static_cast<std::size_t>(itemData))->Statistic().description;
    description_->setPlainText(WizardParagraphs(text));
}

bool StatWizType::isComplete() const {
    return SelectedStatistic() >= 0;
}

bool StatWizType::validatePage() {
    const int chosen = SelectedStatistic();
    if (chosen < 0) return false;
    WriteValue("StatType", chosen);
    // From here on CurrentReader gives the reader of this statistic, which the multiple-testing
    // page needs.
    sheet_.SetCurrentStatistic(chosen);
    return true;
}

// Build registers the page of statistic i under kFirstParameterPage + i, so statistic 3 leads to
// kFirstParameterPage + 3. Without a selection the first parameter page is named, because -1 would
// tell QWizard that this is the last page and turn Next into Finish.
int StatWizType::nextId() const {
    const int chosen = SelectedStatistic();
    return StatWizardSheet::kFirstParameterPage + (chosen < 0 ? 0 : chosen);
}

// ---------------------------------------------------------------------------------------- multiple testing

StatWizMultiple::StatWizMultiple(StatWizardSheet& sheet) : QWizardPage(&sheet), sheet_(sheet) {
    SetControlId(this, 851);
    setTitle("Multiple testing");
    setSubTitle(
        "Choose a procedure to control the family wise error rate (FWER) or false discovery rate (FDR).");
    auto* layout = new QVBoxLayout(this);
    procedures_ = new QListWidget(this);
    SetControlId(procedures_, kProcedureListId);
    layout->addWidget(procedures_, 3);
    description_ = WizardDescriptionBox(this, kDescriptionId);
    layout->addWidget(description_, 2);
    permutation_ = new QCheckBox("Obtain distribution by permutation", this);
    SetControlId(permutation_, kPermutationId);
    layout->addWidget(permutation_);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Number of permutations:", this));
    count_ = new QSpinBox(this);
    SetControlId(count_, kPermutationCountId);
    count_->setRange(1, 100000000);
    count_->setGroupSeparatorShown(false);
    row->addWidget(count_);
    row->addStretch(1);
    layout->addLayout(row);
    connect(procedures_, &QListWidget::currentRowChanged, this, &StatWizMultiple::OnSelection);
}

void StatWizMultiple::initializePage() {
    bool perm = false;
    int count = 1000, index = 0;
    ReadValue("Perm", perm);
    ReadValue("PermNr", count);
    ReadValue("MultipleTesting", index);
    permutation_->setChecked(perm);
    // A stored count below 1 becomes 1000; one above the spin box's range is clamped by the box.
    count_->setValue(count < 1 ? 1000 : count);
    // Keeps the refill from calling OnSelection for each passing row; it is called once below,
    // also when the row has not changed.
    const QSignalBlocker block(procedures_);
    procedures_->clear();
    for (const stat_wizard::TestingProcedure& p : sheet_.Procedures())
        procedures_->addItem(QString::fromStdString(p.name));
    // A stored index beyond the list (a module's procedure no longer loaded) falls back to "None".
    if (index < 0 || index >= procedures_->count()) index = 0;
    procedures_->setCurrentRow(index);
    OnSelection();
}

// Also run from initializePage, because the enabled state depends on the statistic as well as on
// the row, and the user may have gone back and chosen another one.
void StatWizMultiple::OnSelection() {
    const int row = procedures_->currentRow();
    const auto& list = sheet_.Procedures();
    const bool valid = row >= 0 && row < static_cast<int>(list.size());
    description_->setPlainText(valid ? WizardParagraphs(list[static_cast<std::size_t>(row)].description)
                                     : QString());
    const StatArgReader* reader = sheet_.CurrentReader();
    const bool resampling = reader && reader->Statistic().resampling;
    // Permutation is offered when the statistic supports resampling and the procedure does not
    // already bring its own. The test of valid has to come before the list is indexed, since the
    // row can be -1.
    permutation_->setEnabled(resampling && valid && !list[static_cast<std::size_t>(row)].permutation);
    // Stays open without the tick, since a procedure with its own permutation leaves the box above
    // disabled.
    count_->setEnabled(resampling);
}

// Starts from the reader's Written each time, not from the sheet's expression, so going back and
// choosing another procedure replaces the earlier result instead of adding to it.
bool StatWizMultiple::validatePage() {
    const StatArgReader* reader = sheet_.CurrentReader();
    if (!reader) return false;
    int index = procedures_->currentRow();
    if (index < 0) index = 0;
    const bool ticked = permutation_->isChecked();
    const int count = count_->value();
    // Stored before the procedure is applied, so the choices are remembered even when the
    // combination is refused.
    WriteValue("MultipleTesting", index);
    WriteValue("Perm", ticked);
    WriteValue("PermNr", count);
    const stat_wizard::TestingResult result = stat_wizard::ApplyTestingProcedure(
        sheet_.Procedures(), static_cast<std::size_t>(index), reader->Statistic(), reader->Written(),
        reader->PValueOutput(), ticked, count, sheet_.Subset(), sheet_.Orientation());
    // A non-empty refusal is the reason shown to the user; the sheet's expression then stays as it
    // was.
    if (!result.refusal.empty()) {
        WizardWarn(this, result.refusal);
        return false;
    }
    sheet_.SetExpression(result.expression);
    return true;
}

// -1 makes this the last page, with Finish in place of Next; only compare mode goes on.
int StatWizMultiple::nextId() const {
    return sheet_.CompareMode() ? StatWizardSheet::kComparePage : -1;
}

// ---------------------------------------------------------------------------------------- compare

StatWizComp::StatWizComp(StatWizardSheet& sheet) : QWizardPage(&sheet), sheet_(sheet) {
    SetControlId(this, 857);
    setTitle("Compare to value");
    setSubTitle("By comparing the test statistic to a value, a criterium is obtained to select entries.");
    auto* layout = new QVBoxLayout(this);
    statistic_ = new QLabel("Statistic", this);
    SetControlId(statistic_, kStatisticTextId);
    statistic_->setWordWrap(true);
    statistic_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statistic_->setFrameShape(QFrame::StyledPanel);
    statistic_->setMargin(4);
    layout->addWidget(statistic_);
    auto* row = new QHBoxLayout;
    operator_ = new QComboBox(this);
    SetControlId(operator_, kOperatorId);
    // Editable, so an operator outside the list can be typed; validatePage only insists that it is
    // not empty.
    operator_->setEditable(true);
    operator_->addItems({"<", "<=", ">", ">=", "==", "<>"});
    operator_->setMinimumContentsLength(4);
    value_ = new QLineEdit(this);
    SetControlId(value_, kValueId);
    row->addWidget(operator_);
    row->addWidget(value_, 1);
    layout->addLayout(row);
    layout->addStretch(1);

    // The settings are read in the constructor and not in initializePage, so entries typed by the
    // user survive going back and forth.
    std::string op = "<", compare;
    ReadString("CompareOperator", op);
    ReadString("Compare", compare);
    float value = 0.01f;
    if (op.empty()) op = "<";
    if (!WizardParseFloat(QString::fromStdString(compare), value)) value = 0.01f;
    operator_->setEditText(QString::fromStdString(op));
    // Seven significant digits hide the float's rounding: 0.01f is about 0.00999999978 as a double
    // but is shown as 0.01.
    value_->setText(QString::number(static_cast<double>(value), 'g', 7));
}

// Shows the statistic as the script engine prints it, without the command end. If the expression
// cannot be parsed or printed, the user is warned and sees the raw text, and the page can still be
// used.
void StatWizComp::initializePage() {
    const std::string& expression = sheet_.Expression();
    script::KProgram program = sheet_.GetSession().NewProgram();
    try {
        program.SetSource(expression);
        std::ostringstream text;
        program.PrintReport(text);
        statistic_->setText(QString::fromStdString(script::KProgram::StripCommandEnd(text.str())));
    } catch (const std::exception& e) {
        WizardWarn(this, std::string("Internal error : ") + e.what());
        statistic_->setText(QString::fromStdString(expression));
    }
}

bool StatWizComp::validatePage() {
    float value = 0;
    // The number is parsed only as a check. The expression and the setting get the trimmed text as
    // typed, so no digits are lost in the float.
    if (!WizardParseFloat(value_->text(), value)) {
        WizardWarn(this, "Please enter a number.");
        value_->setFocus();
        return false;
    }
    const std::string op = operator_->currentText().trimmed().toStdString();
    if (op.empty()) {
        WizardWarn(this, "Please choose how the statistic is compared to the value.");
        operator_->setFocus();
        return false;
    }
    WriteString("Compare", value_->text().trimmed().toStdString());
    WriteString("CompareOperator", op);
    // Wraps the expression that StatWizMultiple::validatePage stored; that page sets it afresh
    // whenever it is passed, so a comparison is not wrapped in another one after going back.
    sheet_.SetExpression(
        stat_wizard::CompareExpression(sheet_.Expression(), op, value_->text().trimmed().toStdString()));
    return true;
}

// ---------------------------------------------------------------------------------------- sheet

StatWizardSheet::StatWizardSheet(Session& session, const session::KGraphicRepr* view, QWidget* parent,
                                 int orientation, bool populationChoice, bool compareMode)
    : QWizard(parent), session_(session), orientation_(orientation == 1 ? 1 : 0),
      populationChoice_(populationChoice), compareMode_(compareMode) {
    // A given view decides alone: if it has no layer or subset the name stays empty, and the
    // session's current one is not used instead.
    const script::VariableRecord* layer = view ? view->LayerRecord() : session.CurrentLayerVariable();
    const script::VariableRecord* subset = view ? view->SubsetRecord() : session.CurrentSubsetVariable();
    openerSubset_ = subset ? subset->name : std::string();
    // Has to come last, because the pages made in Build get a reference to this sheet.
    Build(layer ? layer->name : std::string());
}

StatWizardSheet::StatWizardSheet(Session& session, const std::string& layer, const std::string& subset,
                                 QWidget* parent, int orientation, bool populationChoice, bool compareMode)
    : QWizard(parent), session_(session), openerSubset_(subset), orientation_(orientation == 1 ? 1 : 0),
      populationChoice_(populationChoice), compareMode_(compareMode) {
    Build(layer);
}

void StatWizardSheet::Build(const std::string& openerLayer) {
    setObjectName("StatWizardSheet");
    setWindowTitle("Statistics Wizard");
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    SetControlId(button(QWizard::BackButton), kBackId);
    SetControlId(button(QWizard::NextButton), kNextId);
    SetControlId(button(QWizard::FinishButton), kFinishId);
    SetControlId(button(QWizard::CancelButton), kCancelId);

    std::string layer;
    ReadString("Layer", layer);
    // The remembered layer is used only while the session still has a variable of that name;
    // otherwise the opener's layer, possibly empty, takes its place.
    if (layer.empty() || !session_.FindVariable(layer)) layer = openerLayer;

    statistics_ = stat_wizard::WizardStatistics();
    procedures_ = stat_wizard::TestingProcedures();
    population_ = new StatWiz1(*this);
    type_ = new StatWizType(*this);
    multiple_ = new StatWizMultiple(*this);
    compare_ = new StatWizComp(*this);
    setPage(kPopulationPage, population_);
    setPage(kStatisticPage, type_);
    setPage(kMultipleTestingPage, multiple_);
    setPage(kComparePage, compare_);
    // Page number and place in readers_ both follow from i, so neither may be reordered alone.
    // This range grows with the number of statistics, so the fixed page ids have to stay outside
    // it.
    for (std::size_t i = 0; i < statistics_.size(); ++i) {
        std::unique_ptr<StatArgReader> reader = MakeStatArgReader(*this, session_, statistics_[i], layer);
        readers_.push_back(reader.get());
        // setPage makes the wizard the page's owner, hence the release; readers_ keeps plain
        // pointers that must not be deleted.
        setPage(kFirstParameterPage + static_cast<int>(i), reader.release());
    }
    setStartId(kPopulationPage);
    resize(600, 520);
}

void StatWizardSheet::SetPopulation(int orientation, const std::string& subset) {
    // Any value other than 1 counts as 0, as in the constructors, so Orientation yields only these
    // two.
    orientation_ = orientation == 1 ? 1 : 0;
    subset_ = subset;
}

StatArgReader* StatWizardSheet::CurrentReader() const {
    // Null while no valid statistic is chosen, so callers have to check the result.
    if (current_ < 0 || current_ >= static_cast<int>(readers_.size())) return nullptr;
    return readers_[static_cast<std::size_t>(current_)];
}
