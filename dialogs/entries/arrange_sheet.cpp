// The pages build their calls with the program builder; the sheet hands the first one to the session,
// which evaluates it, sorts the entries and records the step. Nothing is arranged here.
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/arrange_pattern_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/entry_dialogs.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSubsetAccess;
using session::KTableInfo;
using session::Session;
using session::Subset;

using platform::qt::SetControlId;

namespace arrange_calls {

// Builds the call piece by piece, the function first and then its argument; Finish tells whether
// it worked. The field number must already count the internal field as 0, as the list of
// ArrangePage1 does.
bool BuildFieldProgram(script::KProgram& program, bool rows, int field) {
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "RowFieldToVector" : "ColFieldToVector");
    builder.PushInt(field);
    return builder.Finish();
}

// Appends one program per entry, or one for the average. The list must not be empty when `average`
// is set, as the averaging call would then hold the layer alone; ArrangePage2 checks this first. A
// program whose Finish fails is left out without a message, so callers must expect fewer programs
// than entries, or none.
void BuildEntryPrograms(Session& session, std::vector<script::KProgram>& programs, bool rows,
                        const std::string& layer, const std::vector<std::uint32_t>& entries, bool average) {
    // The entries are of the other axis: columns when the vector runs over the rows.
    const KTableInfo& table = *session.GetTableInfo(!rows);
    const char* index = rows ? "ColIndex" : "RowIndex";
    // A single entry takes the plain call even when averaging is asked for, since its average is
    // the profile itself.
    if (entries.size() == 1 || !average) {
        for (std::uint32_t e : entries) {
            script::KProgram p = session.NewProgram();
            script::ProgramBuilder builder(p);
            builder.PushFunctionTaking(rows ? "Column" : "Row", 2);
            builder.PushVariable(layer);
            builder.PushFunction(index);
            // The entry goes in as its key from the other axis's table, wrapped in the index
            // function, not as the raw number.
            builder.PushString(entry_calls::EntryKey(table, e));
            if (builder.Finish()) programs.push_back(p);
        }
        return;
    }
    script::KProgram p = session.NewProgram();
    script::ProgramBuilder builder(p);
    // The count covers the layer and one index call per entry: three entries make four arguments.
    builder.PushFunctionTaking(rows ? "AverageCol" : "AverageRow", entries.size() + 1);
    builder.PushVariable(layer);
    for (std::uint32_t e : entries) {
        builder.PushFunction(index);
        builder.PushString(entry_calls::EntryKey(table, e));
    }
    if (builder.Finish()) programs.push_back(p);
}

} // namespace arrange_calls

ArrangePage::ArrangePage(QString caption, Session& session, bool rows, KSubsetAccess* subset, QWidget* parent)
    : ResizePropPage(std::move(caption), parent), session_(session), rows_(rows), subset_(subset) {}

void ArrangePage::Warn(const std::string& text) {
    platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
}

ArrangePage1::ArrangePage1(Session& session, bool rows, KSubsetAccess* subset, QWidget* parent)
    : ArrangePage("By Field", session, rows, subset, parent) {
    SetControlId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Select field", this);
    SetControlId(box, 1093);
    auto* boxLayout = new QVBoxLayout(box);
    fields_ = new QComboBox(box);
    SetControlId(fields_, kFieldId);
    const KTableInfo& table = *session.GetTableInfo(rows);
    fields_->addItem("Internal Field");
    for (int f = 0; f < table.GetFieldCount(); ++f)
        fields_->addItem(QString::fromStdString(table.GetField(f).title));
    const int key = table.GetKeyFieldIndex();
    // The list starts with the internal field, so information field i sits at i + 1: key field 2
    // selects item 3. A key index outside the table selects the internal field.
    fields_->setCurrentIndex(key >= 0 && key < table.GetFieldCount() ? key + 1 : 0);
    boxLayout->addWidget(fields_);
    layout->addWidget(box);
    layout->addStretch(1);
}

bool ArrangePage1::BuildPrograms(std::vector<script::KProgram>& programs) {
    if (fields_->currentIndex() < 0) {
        Warn("Select a field.");
        return false;
    }
    script::KProgram p = session_.NewProgram();
    if (!arrange_calls::BuildFieldProgram(p, rows_, fields_->currentIndex())) return false;
    programs.push_back(p);
    return true;
}

// The caption stays empty here; the sheet names the tab later, with words that depend on the axis.
ArrangePage2::ArrangePage2(Session& session, bool rows, KSubsetAccess* subset, int initialEntry,
                           const std::string& layer, QWidget* parent)
    : ArrangePage(QString(), session, rows, subset, parent) {
    SetControlId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    layers_ = new QComboBox(this);
    SetControlId(layers_, kLayerId);
    layout->addWidget(layers_);
    FillLayerCombo(this, kLayerId, session, layer.empty() ? nullptr : layer.c_str());
    list_ = new IndexListCtrl(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    auto* modes = new QHBoxLayout;
    averaged_ = new QRadioButton("Averaged", this);
    individual_ = new QRadioButton("Individual profiles", this);
    SetControlId(averaged_, kAveragedId);
    SetControlId(individual_, kIndividualId);
    individual_->setChecked(true);
    modes->addWidget(averaged_);
    modes->addWidget(individual_);
    modes->addStretch(1);
    layout->addLayout(modes);
    // Hidden to match the initial hideMode_; while that is set, BuildPrograms averages whatever
    // these buttons say.
    averaged_->hide();
    individual_->hide();
    std::vector<std::uint32_t> entries;
    // The entries offered come from the complete set, not from the subset being arranged; without
    // a complete set the list is empty.
    if (KSubsetAccess* complete = session.CompleteSet(); complete && !complete->IsEmpty()) {
        const Subset& s = complete->GetSubset();
        entries = rows ? s.Columns().Entries() : s.Rows().Entries();
    }
    std::vector<std::uint32_t> preselected;
    if (initialEntry >= 0) preselected.push_back(static_cast<std::uint32_t>(initialEntry));
    list_->SetEntries(*session.GetTableInfo(!rows), std::move(entries), preselected);
}

void ArrangePage2::SetHideMode(bool hide) {
    hideMode_ = hide;
    averaged_->setVisible(!hide);
    individual_->setVisible(!hide);
}

bool ArrangePage2::BuildPrograms(std::vector<script::KProgram>& programs) {
    const std::vector<std::uint32_t> chosen = list_->GetSelectedEntries();
    if (chosen.empty()) {
        Warn("Select a field.");
        return false;
    }
    if (layers_->currentIndex() < 0 || layers_->currentText().isEmpty()) {
        Warn("Select a layer.");
        return false;
    }
    mode = averaged_->isChecked() ? 0 : 1;
    // With the buttons left hidden, mode is 1 from the default choice, yet the average is forced:
    // two entries give one AverageCol call when rows are arranged. With the buttons shown,
    // "Individual profiles" gives a program for each.
    const bool average = hideMode_ || mode == 0;
    arrange_calls::BuildEntryPrograms(session_, programs, rows_, layers_->currentText().toStdString(), chosen,
                                      average);
    // True only says that the input was complete; the list of programs may still be empty, which
    // OnPageApplied tests for itself.
    return true;
}

ArrangePage3::ArrangePage3(Session& session, bool rows, KSubsetAccess* subset, QWidget* parent,
                           std::string layer)
    : ArrangePage("By Function", session, rows, subset, parent), layer_(std::move(layer)) {
    SetControlId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel("Enter a program which returns a vector:", this);
    SetControlId(prompt, kPromptId);
    layout->addWidget(prompt);
    text_ = new QPlainTextEdit(this);
    SetControlId(text_, kTextId);
    layout->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    auto* expression = new QPushButton("Expression Builder >>", this);
    SetControlId(expression, kExpressionBuilderId);
    connect(expression, &QPushButton::clicked, this, &ArrangePage3::OnExpressionBuilder);
    buttons->addWidget(expression);
    auto* statistics = new QPushButton("Statistics Builder >>", this);
    SetControlId(statistics, kStatisticsBuilderId);
    connect(statistics, &QPushButton::clicked, this, &ArrangePage3::OnStatisticsBuilder);
    buttons->addWidget(statistics);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void ArrangePage3::OnExpressionBuilder() {
    KEasyEdit builder(session_, nullptr, this);
    // The builder starts from the present text, and cancelling it leaves that text as it was.
    builder.expression = text_->toPlainText().toStdString();
    if (builder.exec() == QDialog::Accepted) text_->setPlainText(QString::fromStdString(builder.expression));
}

void ArrangePage3::OnStatisticsBuilder() {
    // A vector along the arranged axis is a statistic over the entries of the other one.
    StatWizardSheet wizard(session_, layer_, subset_ ? subset_->GetName() : std::string(), this, rows_ ? 0 : 1,
                           false, false);
    if (wizard.exec() == QDialog::Accepted) text_->setPlainText(QString::fromStdString(wizard.Expression()));
}

bool ArrangePage3::BuildPrograms(std::vector<script::KProgram>& programs) {
    const std::string text = text_->toPlainText().toStdString();
    if (text.empty()) return false;
    script::KProgram p = session_.NewProgram();
    try {
        // SetSource can refuse the text by returning false or by throwing; either way nothing is
        // appended.
        if (!p.SetSource(text)) return false;
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
    programs.push_back(p);
    return true;
}

Arrangesheet::Arrangesheet(bool rows, int initialEntry, Session& session, KSubsetAccess& subset,
                           const std::string& layer, const QString& caption, QWidget* parent, int firstPage)
    : ResizePropSheet(caption, parent, firstPage), session_(session), rows_(rows), subset_(subset) {
    // The order matters: tab 1 must be the entry page, which is renamed below, and firstPage
    // counts in this order.
    pages_ = {new ArrangePage1(session, rows, &subset),
              new ArrangePage2(session, rows, &subset, initialEntry, layer),
              new ArrangePage3(session, rows, &subset, nullptr, layer),
              new ArrangePage4(session, rows, &subset, layer)};
    // The title names the axis the entries are chosen from, not the arranged one. The underscored
    // words are placeholders that ApplyRowColTerms replaces in the string itself.
    std::string title = rows ? "By _CHAR_" : "By _GENE_";
    ApplyRowColTerms(title);
    for (ArrangePage* p : pages_) {
        // Relays a page's Apply to the sheet; with this unset, OnApply would return 1 without
        // arranging anything.
        p->applied = [this] { return OnPageApplied(); };
        AddPage(p);
    }
    Tabs()->setTabText(1, QString::fromStdString(title));
    // Done after the pages are added, because the base constructor received firstPage while the
    // sheet was still empty.
    SetActivePage(firstPage);
}

ArrangePage* Arrangesheet::PageAt(int i) const {
    return i >= 0 && i < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(i)] : nullptr;
}

// Gives 0 when no page is active, the page refuses its input or yields no program, the subset has
// no variable, or the session's arrange fails. Nothing is handed to the session before the other
// checks have passed.
int Arrangesheet::OnPageApplied() {
    ArrangePage* page = PageAt(ActiveIndex());
    if (!page) return 0;
    std::vector<script::KProgram> programs;
    if (!page->BuildPrograms(programs) || programs.empty()) return 0;
    script::VariableRecord* variable = subset_.GetVariable();
    if (!variable) return 0;
    // Only the first program counts. The entry page averages by default, so several chosen entries
    // arrive as one program; after SetHideMode(false), individual profiles would be arranged by
    // the first entry alone.
    return session_.ArrangeSubset(*variable, programs.front(), rows_, false) ? 1 : 0;
}

void Arrangesheet::accept() {
    // OK applies the active page once, as Apply does.
    if (OnPageApplied()) QDialog::accept();
}
