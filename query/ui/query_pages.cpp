// The query dialog's pages.
#include "query/ui/query_pages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "query/advanced_query.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/pattern_query.h"
#include "query/ui/pattern_editor_hook.h"
#include "query/ui/query_builder_window.h"
#include "platform/qt/dc.h"
#include "session/subset.h"
#include "query/leaves/session_variable.h"
#include "query/leaves/string_query.h"
#include "query/ui/select_advanced_dlg.h"
#include "query/ui/select_value_dialogs.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/histogram.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset_layer.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// The box is a Qt child of the page, which deletes it. Its layout is added by the caller, and
// widgets put in that layout move under the box. Ids such as 1093 and 1095 recur on several pages,
// so a control has to be looked up from its own page rather than from the whole sheet.
QGroupBox* Group(QWidget* page, const char* title, int id) {
    auto* box = new QGroupBox(page->tr(title), page);
    SetControlId(box, id);
    return box;
}

QLabel* Label(QWidget* owner, const char* text, int id) {
    auto* label = new QLabel(owner->tr(text), owner);
    SetControlId(label, id);
    return label;
}

QLineEdit* Edit(QWidget* owner, int id) {
    auto* edit = new QLineEdit(owner);
    SetControlId(edit, id);
    return edit;
}

// At six digits 1234567 shows as 1.23457e+06, and SaveFields reads back 1234570. The rounding is
// at most 5 parts in a million of the value.
QString Number(float value) {
    // Six significant digits, as a float field shows; what is applied is what is shown.
    return QString::number(static_cast<double>(value), 'g', 6);
}

// Text made only of blanks gives an empty string, which both field parsers then refuse.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// Accepts the text only if the whole of it is one finite number that fits a float. On failure
// value is left as it was, so callers may pass a variable they still need.
bool ParseFloatField(const std::string& text, float& value) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(t.c_str(), &end);
    // The end test refuses trailing text such as "1.5x". strtod itself accepts "inf" and "nan", so
    // finiteness is tested separately.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(d)) return false;
    // A number such as 1e39 is fine as a double but beyond the largest float, about 3.4e38, and
    // has to be refused before the cast.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(d);
    return true;
}

// Accepts a decimal whole number from 0 to 4294967295 and leaves value alone on failure.
bool ParseUnsignedField(const std::string& text, std::uint32_t& value) {
    const std::string t = Trimmed(text);
    // strtoull accepts a minus sign and wraps the result, so "-1" would come back as a huge number
    // instead of an error. The sign is therefore refused first.
    if (t.empty() || t[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(t.c_str(), &end, 10);
    // unsigned long long is wider than the field: 4294967296 parses without ERANGE and is stopped
    // only by the last comparison.
    if (end != t.c_str() + t.size() || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Widens both ends by a ten-thousandth of their size. The absolute values keep the shift outward
// for negative bounds: -200 to 1000 becomes -200.02 to 1000.1. The margin is larger than the
// rounding of Number, so the extremes still lie inside the range after it has been shown and read
// back. A bound of zero stays zero.
ProposedRange ProposeValueRange(float lo, float hi) {
    return {lo - std::fabs(lo) * 0.0001f, hi + std::fabs(hi * 0.0001f)};
}

// Only the upper end needs the margin, because the lower one is a plain zero: a largest error of
// 0.5 gives 0 to 0.50005.
ProposedRange ProposeErrorRange(float maxError) {
    return {0.0f, maxError + maxError * 0.0001f};
}

// ------------------------------------------------------------------------------------------ QueryPage

QueryPage::QueryPage(QString caption, session::Session& s, bool row, session::KGraphicRepr* v,
                     QWidget* parent)
    : ResizePropPage(std::move(caption), parent), session(&s), isRow(row), view(v) {}

// The dialog sets the relay to its OnPageApplied, which calls MakeQuery on the active page. The
// result is 1 when a query was made; without a relay it is 0, as for a page that made none.
int QueryPage::OnApply() {
    return applyRelay ? applyRelay() : 0;
}

// The view's own layer wins; the session's current one serves only when the page was opened
// without a view. CurrentSubset follows the same rule.
script::VariableRecord* QueryPage::CurrentLayer() const {
    return view ? view->LayerRecord() : session->CurrentLayerVariable();
}

script::VariableRecord* QueryPage::CurrentSubset() const {
    return view ? view->SubsetRecord() : session->CurrentSubsetVariable();
}

// ChosenVariable passes a missing choice on as null without complaint, so the pages that need both
// records test the pair here before they build a query.
bool QueryPage::ChoiceComplete(const script::VariableRecord* layer, const script::VariableRecord* subset) {
    // Without either the query could only fail when the selection evaluates it; say so here instead.
    if (layer && subset) return true;
    Warn("Please, select a layer and a subset.");
    return false;
}

void QueryPage::Warn(const std::string& text) {
    platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
}

// The combo is still empty when the page is laid out, so a minimum of 16 characters gives it a
// usable width. Keeping the pointer is what makes RefillLayerCombos fill it later.
QComboBox* QueryPage::AddLayerCombo(int id) {
    layerCombo_ = new QComboBox(this);
    SetControlId(layerCombo_, id);
    layerCombo_->setMinimumContentsLength(16);
    return layerCombo_;
}

QComboBox* QueryPage::AddSubsetCombo(int id) {
    subsetCombo_ = new QComboBox(this);
    SetControlId(subsetCombo_, id);
    subsetCombo_->setMinimumContentsLength(16);
    return subsetCombo_;
}

// Fills the combos that the page has added and selects the current layer and subset in them. The
// signals are blocked, so handlers connected to currentIndexChanged do not run on the half-filled
// lists; a page that depends on the new choice must act on it itself afterwards.
void QueryPage::RefillLayerCombos() {
    // Null stands for no current record. Otherwise the pointer refers to the record's own name, so
    // it must not be kept beyond the call.
    auto name = [](script::VariableRecord* v) { return v ? v->name.c_str() : nullptr; };
    if (layerCombo_) {
        const QSignalBlocker block(layerCombo_);
        FillLayerCombo(this, platform::qt::ControlId(layerCombo_), *session, name(CurrentLayer()));
    }
    if (subsetCombo_) {
        const QSignalBlocker block(subsetCombo_);
        FillSubsetCombo(this, platform::qt::ControlId(subsetCombo_), *session, name(CurrentSubset()));
    }
}

// Tells two cases apart: nothing chosen returns null, for the caller to handle, while a record
// that no longer has a value throws. A non-null result can therefore be used with Value() at once.
script::VariableRecord* QueryPage::ChosenVariable(int comboId) const {
    script::VariableRecord* v = GetComboSelectionData(this, comboId);
    if (v && !v->Value()) throw KError("Accessing undefined reference!");
    return v;
}

// ------------------------------------------------------------------------------------------ QueryPage1

QueryPage1::QueryPage1(bool error, session::Session& s, bool row, session::KGraphicRepr* v, QWidget* parent)
    : QueryPage(error ? "Error" : "Value", s, row, v, parent), isError(error) {
    // One class serves both pages; the flag picks the control id here, the proposed range in
    // RefreshRange and the kind of query in MakeQuery.
    SetControlId(this, error ? 813 : 314);
    auto* layout = new QGridLayout(this);
    auto* layerBox = Group(this, "Layer", 1093);
    auto* layerLayout = new QVBoxLayout(layerBox);
    layerLayout->addWidget(AddLayerCombo(kLayerId));
    auto* subsetBox = Group(this, "Subset", 1095);
    auto* subsetLayout = new QVBoxLayout(subsetBox);
    subsetLayout->addWidget(AddSubsetCombo(kSubsetId));
    auto* rangeBox = Group(this, "Range", 1096);
    auto* rangeLayout = new QGridLayout(rangeBox);
    range_ = new QLabel("Static", rangeBox);
    SetControlId(range_, kRangeId);
    rangeLayout->addWidget(range_, 0, 0, 1, 2);
    rangeLayout->addWidget(Label(rangeBox, "Minimum Value: ", 1097), 1, 0);
    rangeLayout->addWidget(min_ = Edit(rangeBox, kMinId), 1, 1);
    rangeLayout->addWidget(Label(rangeBox, "Maximum Value: ", 1098), 2, 0);
    rangeLayout->addWidget(max_ = Edit(rangeBox, kMaxId), 2, 1);
    rangeLayout->addWidget(Label(rangeBox, "Mismatched allowed:", 1099), 3, 0);
    rangeLayout->addWidget(mismatches_ = Edit(rangeBox, kMismatchId), 3, 1);
    rangeLayout->setRowStretch(4, 1);
    layout->addWidget(layerBox, 0, 0);
    layout->addWidget(subsetBox, 1, 0);
    // The range box spans three rows, and the third takes the spare height, so the two combo boxes
    // stay together at the top left.
    layout->addWidget(rangeBox, 0, 1, 3, 1);
    layout->setRowStretch(2, 1);
    // Choosing another layer or subset proposes a new range. The lookup by id works because the
    // Add functions have already set the ids.
    for (int id : {kLayerId, kSubsetId})
        connect(FindControl<QComboBox>(this, id), &QComboBox::currentIndexChanged, this,
                &QueryPage1::RefreshRange);
    ShowFields();
}

// The kept fields are shown first, so they remain if no range can be proposed. The refill sends no
// signals, so the range for the new choice has to be asked for explicitly, and only after the
// combos are filled.
void QueryPage1::OnOpen() {
    ShowFields();
    RefillLayerCombos();
    RefreshRange();
}

void QueryPage1::ShowFields() {
    min_->setText(Number(min));
    max_->setText(Number(max));
    mismatches_->setText(QString::number(mismatches));
}

// Replaces the kept minimum and maximum with a proposal for the chosen pair and shows the true
// extremes in the label. An incomplete choice, a missing histogram or an exception before the
// assignment leaves the kept bounds as they were.
void QueryPage1::RefreshRange() {
    script::VariableRecord* l = GetComboSelectionData(this, kLayerId);
    script::VariableRecord* s = GetComboSelectionData(this, kSubsetId);
    if (!l || !s || !l->Value() || !s->Value()) return;
    try {
        // The casts are unchecked: they rely on the first combo holding only layers and the second
        // only subsets.
        auto* layerValue = static_cast<session::KLayerAccess*>(l->Value());
        auto* subsetValue = static_cast<session::KSubsetAccess*>(s->Value());
        session::Histogram* histogram = session::GetLayerHistogram(*layerValue, *subsetValue);
        if (!histogram) return;
        // The histogram must be calculated before its extremes are read on the next line.
        histogram->Calculate(ProgressLink());
        const float lo = histogram->Min(), hi = histogram->Max(), e = histogram->ErrorMax();
        const float shownLow = isError ? 0.0f : lo, shownHigh = isError ? e : hi;
        // The resource text is used as a printf format, so it must take exactly two doubles, the
        // low value first. A changed text with other conversions would read the arguments wrongly.
        range_->setText(QString::asprintf(LoadResString(61237).c_str(), static_cast<double>(shownLow),
                                          static_cast<double>(shownHigh)));
        // The label shows the plain extremes while the fields get the slightly widened ones, so
        // applying the proposal does not lose the extreme values to rounding.
        const ProposedRange proposed = isError ? ProposeErrorRange(e) : ProposeValueRange(lo, hi);
        min = proposed.min;
        max = proposed.max;
        ShowFields();
    } catch (const std::exception&) {
        // A pairing without data proposes nothing; making the query tells why.
    }
}

// Parses everything into locals and assigns the members only when all three fields are good, so a
// failure never leaves a half-saved page. On false the dialog keeps this page active when the user
// tries to leave it.
bool QueryPage1::SaveFields() {
    float lo = 0, hi = 0;
    std::uint32_t m = 0;
    if (!ParseFloatField(min_->text().toStdString(), lo) ||
        !ParseFloatField(max_->text().toStdString(), hi)) {
        // The minimum is parsed once more to find the field at fault: if it is good, the maximum
        // must be the bad one. When both are bad, the minimum gets the focus.
        Warn("Please enter a number.");
        (ParseFloatField(min_->text().toStdString(), lo) ? max_ : min_)->setFocus();
        return false;
    }
    if (!ParseUnsignedField(mismatches_->text().toStdString(), m)) {
        Warn("Please enter an unsigned integer.");
        mismatches_->setFocus();
        return false;
    }
    min = lo;
    max = hi;
    mismatches = m;
    return true;
}

// A null result means that no query is to be applied; the dialog then stays open on OK. The fields
// are saved first because the query is built from the members, not from the controls.
std::unique_ptr<quon::Tquery> QueryPage1::MakeQuery() {
    if (!SaveFields()) return nullptr;
    layer = ChosenVariable(kLayerId);
    subset = ChosenVariable(kSubsetId);
    if (!ChoiceComplete(layer, subset)) return nullptr;
    if (isError) {
        // Over the complete set, brought up to date first: a layer without errors selects nothing useful.
        auto* complete = session->CompleteSet();
        // Without a complete set or its histogram the test is skipped and the query is made
        // anyway. The test looks at the whole layer, while the query itself keeps the chosen
        // subset.
        if (complete) {
            session::Histogram* h =
                session::GetLayerHistogram(*static_cast<session::KLayerAccess*>(layer->Value()), *complete);
            if (h) {
                h->Calculate(ProgressLink());
                if (h->ErrorMax() == 0.0f) {
                    Warn("All errors are set to zero!");
                    return nullptr;
                }
            }
        }
    }
    // The query constructors take the subset before the layer, the reverse of ChoiceComplete.
    if (isError) return std::make_unique<KErrorQuery>(subset, layer, isRow, min, max, mismatches);
    return std::make_unique<KValueQuery>(subset, layer, isRow, min, max, mismatches);
}

// ------------------------------------------------------------------------------------------ QueryPage3

std::string PartOnlyExplanation(const std::string& text, const std::string& field, bool allFields,
                                std::int64_t partOnly) {
    // The field name is used only when a single field is searched; with allFields it is ignored.
    const std::string where = allFields ? "in any field" : "in the field \"" + field + "\"";
    // Singular and plural are worded separately: a count of 3 for "AB1" reads: 3 entries hold
    // "AB1" as a part of their text.
    const std::string holders = partOnly == 1 ? "1 entry holds \"" + text + "\" as a part of its text"
                                              : std::to_string(partOnly) + " entries hold \"" + text +
                                                    "\" as a part of their text";
    return "No entry has the whole text \"" + text + "\" " + where +
           ": the field query compares the whole text of each entry.\n" + holders +
           ". To find a part of a text, check \"Use Regular Expressions\".\n\n"
           "OK applies the query as it is; Cancel goes back to it.";
}

QueryPage3::QueryPage3(session::Session& s, bool row, session::KGraphicRepr* v, QWidget* parent)
    : QueryPage("Field", s, row, v, parent) {
    SetControlId(this, 315);
    auto* layout = new QVBoxLayout(this);
    auto* textBox = Group(this, "Text", 1093);
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->addWidget(text_ = Edit(textBox, kTextId));
    auto* searchBox = Group(this, "Search in", 1095);
    auto* searchLayout = new QHBoxLayout(searchBox);
    fields_ = new QComboBox(searchBox);
    SetControlId(fields_, kFieldId);
    searchLayout->addWidget(fields_, 1);
    auto* checks = new QVBoxLayout;
    case_ = new QCheckBox(tr("Case Sensitive"), searchBox);
    SetControlId(case_, kCaseId);
    regex_ = new QCheckBox(tr("Use Regular Expressions"), searchBox);
    SetControlId(regex_, kRegexId);
    checks->addWidget(case_);
    checks->addWidget(regex_);
    searchLayout->addLayout(checks);
    layout->addWidget(textBox);
    layout->addWidget(searchBox);
    // The note is given the regular expression box, so that box must exist by now.
    layout->addWidget(MakeStringMatchNote(this, regex_));
    layout->addStretch(1);
    // The combo is still empty here, so this call saves no index; it only sets the axis and fills
    // the list.
    SetDirection(row);
}

// Each axis keeps its own field index, because the row and column tables have different fields.
// With field 3 chosen for rows, switching to columns stores 3 in rowFieldIndex and takes up
// columnFieldIndex.
void QueryPage3::SetDirection(bool row) {
    // This must run before isRow changes, or the index would be stored for the wrong axis. The
    // count test keeps the -1 of an empty combo out of the saved index.
    if (fields_->count() > 0) (isRow ? rowFieldIndex : columnFieldIndex) = fields_->currentIndex();
    isRow = row;
    fieldIndex = row ? rowFieldIndex : columnFieldIndex;
    FillFields();
}

void QueryPage3::OnOpen() {
    // The table may have gained or lost fields since the last opening.
    FillFields();
    text_->setText(QString::fromStdString(text));
    case_->setChecked(caseSensitive != 0);
    regex_->setChecked(useRegex != 0);
}

// Entry 0 stands for all fields, so entry n of the combo is field n - 1 of the table. Without a
// table that entry is the only one and table is null.
void QueryPage3::FillFields() {
    const QSignalBlocker block(fields_);
    fields_->clear();
    fields_->addItem(tr("All fields"));
    session::KTableInfo* info = session->GetTableInfo(isRow);
    table = info ? query_variables::VariableOf(*info) : nullptr;
    if (info)
        for (int i = 0; i < info->GetFieldCount(); ++i)
            fields_->addItem(QString::fromStdString(info->GetField(i).title));
    // The table may have shrunk since the index was saved: index 5 with three fields, thus four
    // entries, becomes 3. The combo is never left without a selection, since entry 0 always
    // exists.
    fields_->setCurrentIndex(std::clamp(fieldIndex, 0, fields_->count() - 1));
}

// Text, field and the two checks have no invalid state, so this never holds the user on the page.
// The index is stored for the current axis too, so that SetDirection finds it again.
bool QueryPage3::SaveFields() {
    text = text_->text().toStdString();
    fieldIndex = std::max(0, fields_->currentIndex());
    (isRow ? rowFieldIndex : columnFieldIndex) = fieldIndex;
    caseSensitive = case_->isChecked() ? 1 : 0;
    useRegex = regex_->isChecked() ? 1 : 0;
    return true;
}

std::unique_ptr<quon::Tquery> QueryPage3::MakeQuery() {
    SaveFields();
    if (table && !table->Value()) throw KError("Accessing undefined reference!");
    try {
        // Subtracting one turns the combo entry into a table field: 0, all fields, becomes -1, and
        // entry 1 becomes field 0. The query is built inside the try, so an exception from it ends
        // in the warning and a null result.
        auto query = std::make_unique<KStringQuery>(table, text, fieldIndex - 1, caseSensitive != 0, useRegex != 0);
        // A part of an id typed as the whole text selects nothing: the person is told why, and may go back.
        if (!useRegex && !text.empty() && table && table->Value()) {
            const StringMatchCounts counts =
                CountStringMatches(query_variables::TableOf(table), fieldIndex - 1, text, caseSensitive != 0);
            // The question comes only when the query would surely select nothing but a partial
            // match exists. For "AB1" with the entries "AB10" and "AB11" the counts are 0 whole
            // and 2 partial, so it is asked; one entry "AB1" would silence it. Any answer but OK
            // drops the query.
            if (counts.whole == 0 && counts.partOnly > 0 &&
                platform::qt::ShowBox(this, PartOnlyExplanation(text, fields_->currentText().toStdString(),
                                                                fieldIndex == 0, counts.partOnly),
                                      message_box::OkCancel | message_box::IconInformation) != message_box::IdOk)
                return nullptr;
        }
        return query;
    } catch (const std::exception& e) {
        Warn(std::string(
                 "An error occured while processing your regular expression.\nThe following characters "
                 "are to be preceded by a '' if you want them literary: '.|*?+(){}[]^$'.\nError : ") +
             e.what());
        return nullptr;
    }
}

// ------------------------------------------------------------------------------------------ QueryPage4

QueryPage4::QueryPage4(session::Session& s, bool row, session::KGraphicRepr* v, QWidget* parent)
    : QueryPage("Statistics Query", s, row, v, parent) {
    SetControlId(this, 317);
    const QueryExpressionLayout layout = MakeQueryExpressionLayout(this);
    edit_ = layout.edit;
    // The builder works on the edit itself, so the expression member has to be brought in line
    // once it returns.
    connect(layout.builder, &QPushButton::clicked, this, [this] {
        RunQueryExpressionBuilder(*session, edit_);
        SaveFields();
    });
    connect(layout.statistics, &QPushButton::clicked, this, &QueryPage4::OnStatisticsBuilder);
}

void QueryPage4::OnStatisticsBuilder() {
    SaveFields();
    const script::VariableRecord* layer = CurrentLayer();
    const script::VariableRecord* subset = CurrentSubset();
    // The row dialog selects rows: a statistic of each row, compared with a value.
    StatWizardSheet wizard(*session, layer ? layer->name : std::string(), subset ? subset->name : std::string(),
                           this, isRow ? 0 : 1, false, true);
    if (wizard.exec() == QDialog::Accepted) TakeStatistic(wizard.Expression());
}

// The edit must hold the call before the relay runs: the relay leads back to MakeQuery, whose
// SaveFields reads the expression from the edit and would otherwise restore the old text.
void QueryPage4::TakeStatistic(const std::string& call) {
    expression = call;
    edit_->setPlainText(QString::fromStdString(expression));
    if (applyRelay) applyRelay();
}

// Setting the text emits textChanged, which the dialog takes as a modification. It therefore
// disables Apply only after every page has been opened.
void QueryPage4::OnOpen() {
    edit_->setPlainText(QString::fromStdString(expression));
}

bool QueryPage4::SaveFields() {
    expression = edit_->toPlainText().toStdString();
    return true;
}

// The program is new for each query, so nothing of an earlier expression stays in it. An
// expression that does not compile gives no query.
std::unique_ptr<quon::Tquery> QueryPage4::MakeQuery() {
    SaveFields();
    script::KProgram program = session->NewProgram();
    if (!CompileQueryExpressionOrWarn(expression, program)) return nullptr;
    return std::make_unique<KAdvancedQuery>(program);
}

// ------------------------------------------------------------------------------------------ QueryPage5

namespace {

// The disabled owner-drawn preview of the pattern.
class PatternPreviewButton : public QPushButton {
public:
    using Painter = std::function<void(platform::qt::DC&, const platform::qt::Rect&)>;
    PatternPreviewButton(Painter painter, QWidget* parent) : QPushButton(parent), painter_(std::move(painter)) {}

protected:
    // The base class is not called, so neither a button frame nor a disabled look is drawn; the
    // painter has to fill the whole area itself.
    void paintEvent(QPaintEvent*) override {
        platform::qt::DC dc(this);
        painter_(dc, platform::qt::Rect{0, 0, width(), height()});
    }

private:
    Painter painter_;
};

} // namespace


QueryPage5::QueryPage5(session::Session& s, bool row, session::KGraphicRepr* v, QWidget* parent)
    : QueryPage("Pattern", s, row, v, parent) {
    SetControlId(this, 525);
    auto* layout = new QGridLayout(this);
    auto* layerBox = Group(this, "Layer", 1093);
    (new QVBoxLayout(layerBox))->addWidget(AddLayerCombo(kLayerId));
    auto* subsetBox = Group(this, "Subset", 1095);
    (new QVBoxLayout(subsetBox))->addWidget(AddSubsetCombo(kSubsetId));
    auto* mismatchRow = new QHBoxLayout;
    mismatchRow->addWidget(Label(this, "Mismatches : ", 1099));
    mismatchRow->addWidget(mismatches_ = Edit(this, kMismatchId));
    // The pattern editors live with the plot windows, reached through the hook the workbench installs.
    if (const quon::PatternEditorFactory& make = quon::PatternEditors(); make && s.CompleteSet()) {
        // Each axis has its own editor, so a pattern made for rows survives a switch to columns.
        // Without a factory or a complete set both stay null, and the code that uses them has to
        // allow for that.
        rowEditor_ = make(*s.CompleteSet(), s, true, std::string());
        columnEditor_ = make(*s.CompleteSet(), s, false, std::string());
    }
    // The painter asks for the editor at each paint instead of capturing one, so after a change of
    // axis a repaint is enough to show the other pattern. Without an editor only the window colour
    // is drawn.
    auto* preview = new PatternPreviewButton([this](platform::qt::DC& dc, const platform::qt::Rect& r) {
        dc.FillSolidRect(r, platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
        if (quon::PatternEditor* editor = Editor()) editor->PaintPreview(dc, r);
    }, this);
    preview_ = preview;
    SetControlId(preview, kPreviewId);
    preview->setEnabled(false);
    preview->setMinimumSize(180, 90);
    auto* edit = new QPushButton(tr("Edit..."), this);
    SetControlId(edit, kEditId);
    // This is decided once, so the factory must be installed before the page is built.
    edit->setEnabled(rowEditor_ != nullptr);
    connect(edit, &QPushButton::clicked, this, &QueryPage5::OnEditPattern);
    if (auto* subsets = platform::qt::FindControl<QComboBox>(this, kSubsetId))
        connect(subsets, &QComboBox::currentIndexChanged, this, [this] { OnSubsetChanged(); });
    layout->addWidget(layerBox, 0, 0);
    layout->addWidget(subsetBox, 1, 0);
    layout->addLayout(mismatchRow, 2, 0);
    layout->addWidget(preview, 0, 1, 2, 1);
    layout->addWidget(edit, 2, 1, Qt::AlignRight);
    layout->setRowStretch(3, 1);
    mismatches_->setText(QString::number(mismatches));
}

void QueryPage5::OnOpen() {
    mismatches_->setText(QString::number(mismatches));
    RefillLayerCombos();
}

bool QueryPage5::SaveFields() {
    std::uint32_t m = 0;
    if (!ParseUnsignedField(mismatches_->text().toStdString(), m)) {
        Warn("Please enter an unsigned integer.");
        mismatches_->setFocus();
        return false;
    }
    mismatches = m;
    return true;
}

// The checks run from the cheapest to the most specific: the number field, the chosen records,
// then the pattern. Each failure returns null and leaves the dialog open.
std::unique_ptr<quon::Tquery> QueryPage5::MakeQuery() {
    if (!SaveFields()) return nullptr;
    layer = ChosenVariable(kLayerId);
    subset = ChosenVariable(kSubsetId);
    if (!ChoiceComplete(layer, subset)) return nullptr;
    quon::PatternEditor* editor = Editor();
    if (!editor || !editor->HasPattern()) {
        Warn("No pattern defined!");
        return nullptr;
    }
    const auto count = static_cast<std::int32_t>(mismatches);
    // A manual pattern is handed over as its two limit vectors, any other as the two programs that
    // yield the limits. In both cases the upper limit comes first.
    if (editor->Manual())
        return std::make_unique<PatternQuery>(subset, layer, isRow, editor->UpperVector(), editor->LowerVector(),
                                              count);
    return std::make_unique<PatternQuery>(subset, layer, isRow, editor->UpperProgram(), editor->LowerProgram(),
                                          count);
}

QueryPage5::~QueryPage5() = default;

quon::PatternEditor* QueryPage5::Editor() const {
    return isRow ? rowEditor_.get() : columnEditor_.get();
}

// The editor changes with the axis, so the preview has to be repainted to show the other one's
// pattern.
void QueryPage5::SetDirection(bool row) {
    QueryPage::SetDirection(row);
    if (preview_) preview_->update();
}

// Passes the chosen subset to the editor of the current axis only; the other one is told when it
// is next edited. If the editor refuses the subset, the message is shown and the preview is still
// repainted.
void QueryPage5::OnSubsetChanged() {
    quon::PatternEditor* editor = Editor();
    script::VariableRecord* chosen = ChosenVariable(kSubsetId);
    if (!editor || !chosen) return;
    try {
        editor->SetSubset(*static_cast<const session::KSubsetAccess*>(chosen->Value()));
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    if (preview_) preview_->update();
}

void QueryPage5::OnEditPattern() {
    if (quon::PatternEditor* editor = Editor()) {
        // RefillLayerCombos changes the subset without a signal, and the other axis may have been
        // active when it was last chosen, so the editor is given the present choice before it
        // opens.
        OnSubsetChanged();
        editor->Show(this);
        if (preview_) preview_->update();
    }
}

// ------------------------------------------------------------------------------------------ QueryPage6

QueryPage6::QueryPage6(session::Session& s, bool row, session::KGraphicRepr* v, QWidget* parent)
    : QueryPage("Limit Fold Change", s, row, v, parent) {
    SetControlId(this, 687);
    auto* layout = new QGridLayout(this);
    auto* layerBox = Group(this, "Layer", 1093);
    (new QVBoxLayout(layerBox))->addWidget(AddLayerCombo(kLayerId));
    auto* subsetBox = Group(this, "Subset", 1095);
    (new QVBoxLayout(subsetBox))->addWidget(AddSubsetCombo(kSubsetId));
    auto* limitBox = Group(this, "Limit", 1096);
    auto* limitLayout = new QGridLayout(limitBox);
    limitLayout->addWidget(Label(limitBox, "Percentage: ", 1097), 0, 0);
    limitLayout->addWidget(percentage_ = Edit(limitBox, kPercentageId), 0, 1);
    fitted_ = new QCheckBox(tr("Fitted to a 1/x curve"), limitBox);
    SetControlId(fitted_, kFittedId);
    limitLayout->addWidget(fitted_, 1, 0, 1, 2);
    limitLayout->setRowStretch(2, 1);
    // The viewer is a scatter plot of the plot windows, which the workbench hands in.
    auto* visualize = new QPushButton(tr("Visualize >>"), this);
    SetControlId(visualize, kVisualizeId);
    // The hook is looked up when the page is built, so it must be installed by then for the button
    // to be usable.
    visualize->setEnabled(static_cast<bool>(quon::QueryLeafEditors().foldChangeViewer));
    connect(visualize, &QPushButton::clicked, this, &QueryPage6::OnVisualize);
    layout->addWidget(layerBox, 0, 0);
    layout->addWidget(subsetBox, 1, 0);
    layout->addWidget(limitBox, 0, 1, 2, 1);
    layout->addWidget(visualize, 2, 1, Qt::AlignRight);
    layout->setRowStretch(3, 1);
    percentage_->setText(Number(percentage));
    fitted_->setChecked(fitted != 0);
}

void QueryPage6::OnOpen() {
    percentage_->setText(Number(percentage));
    fitted_->setChecked(fitted != 0);
    RefillLayerCombos();
}

void QueryPage6::OnVisualize() {
    // Both records are read before anything is applied; if either is missing, nothing happens at
    // all.
    script::VariableRecord* chosenLayer = ChosenVariable(kLayerId);
    script::VariableRecord* chosenSubset = ChosenVariable(kSubsetId);
    if (!chosenLayer || !chosenSubset) return;
    // The query is applied first, so the viewer shows the selection it makes.
    if (applyRelay) applyRelay();
    if (const auto& viewer = quon::QueryLeafEditors().foldChangeViewer)
        viewer(this, *session, isRow, chosenLayer, chosenSubset);
}

// The percentage is parsed into a local, so a bad entry leaves both kept members unchanged.
bool QueryPage6::SaveFields() {
    float p = 0;
    if (!ParseFloatField(percentage_->text().toStdString(), p)) {
        Warn("Please enter a number.");
        percentage_->setFocus();
        return false;
    }
    percentage = p;
    fitted = fitted_->isChecked() ? 1 : 0;
    return true;
}

std::unique_ptr<quon::Tquery> QueryPage6::MakeQuery() {
    if (!SaveFields()) return nullptr;
    layer = ChosenVariable(kLayerId);
    subset = ChosenVariable(kSubsetId);
    if (!ChoiceComplete(layer, subset)) return nullptr;
    // The field holds a percentage while the query takes a fraction: 5 becomes 0.05.
    return std::make_unique<LimitFoldChangeQuery>(subset, layer, isRow, percentage * 0.01f, fitted != 0);
}
