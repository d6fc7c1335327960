// The dialogs that define an import format.
#include "import/ui/new_format_sequence.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "import/design/odbc_table.h"
#include "import/file_names.h"
#include "import/format.h"
#include "import/formats.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/import_file_filters.h"
#include "import/ui/merged_format_page.h"
#include "import/wizards/database_statements.h"
#include "platform/folders.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "script/runtime/tvql_internal_odbc.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace new_format_sequence_local {



// Returns nothing when the dialog gives no answer, so callers can leave their field as it was. A
// request that does give an answer must bring at least one file, because front() on an empty list
// is undefined. Further files in the answer are ignored.
std::optional<std::string> AskFileFor(QWidget* parent, const std::string& filter, const std::string& extension,
                                   const std::string& initial = {}) {
    platform::qt::FileDialogRequest request;
    request.filter = filter;
    request.defaultExtension = extension;
    request.initialName = initial;
    const auto chosen = platform::qt::RunFileDialog(parent, request);
    if (!chosen) return std::nullopt;
    return chosen->files.front();
}

// The position of a label is the code kept in Format::ExperimentColumns: 0 is "Textfield", 1 is
// "ID", 5 is "Ignore". The function box of ImportNewFormat1Db3 is filled in this order, so its
// index is the code too. Reordering or inserting labels would change the meaning of formats
// already defined; a new label belongs at the end.
const std::vector<std::string>& ExperimentColumnLabels() {
    static const std::vector<std::string> labels{"Textfield", "ID", "Quantitation", "Quantitation (Colourflipped)",
                                                 "Time", "Ignore"};
    return labels;
}

// Works on its own copy, one byte at a time. The cast to unsigned char is needed because toupper
// is undefined for negative values, which a plain char can hold for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The data sources of the driver manager, for a connect string chosen rather than typed.
class DataSourceDlg : public QDialog {
public:
    DataSourceDlg(const std::vector<std::string>& sources, QWidget* parent) : QDialog(parent) {
        setObjectName("DataSourceDlg");
        setWindowTitle(tr("Select Data Source"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(tr("Data sources of this computer:"), this));
        list_ = new QListWidget(this);
        for (const std::string& s : sources)
            list_->addItem(Q(s));
        // A first row is preselected so that OK gives a result without a click. With no sources
        // nothing is current and Chosen() returns an empty string.
        if (list_->count() > 0) list_->setCurrentRow(0);
        layout->addWidget(list_, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    }
    // An empty result means that no row is current; ImportNewFormat1Db::OnBrowse treats it the
    // same way as Cancel.
    std::string Chosen() const { return list_->currentItem() ? list_->currentItem()->text().toStdString() : std::string(); }

private:
    QListWidget* list_;
};

} // namespace new_format_sequence_local
using namespace new_format_sequence_local;

// Turns the stored CR LF line ends into the single LF the edit control works with: "a\r\nb" is
// shown as "a\nb". DescriptionFromEdit is the way back, and the two have to change together.
QString DescriptionForEdit(const std::string& text) {
    QString shown = Q(text);
    shown.replace("\r\n", "\n");
    return shown;
}

// Collapses CR LF to LF first and expands afterwards. Without the first step a text that already
// holds "a\r\nb" would come out as "a\r\r\nb"; with it, "a\nb" and "a\r\nb" both end as "a\r\nb".
std::string DescriptionFromEdit(const QString& text) {
    QString stored = text;
    stored.replace("\r\n", "\n");
    stored.replace("\n", "\r\n");
    return stored.toStdString();
}

// ------------------------------------------------------------------------------------------ ImportNewFormat0

ImportNewFormat0::ImportNewFormat0(import::Format& format, const import::Formats& formats, QWidget* parent)
    : CondiontalShowing(parent), format_(format), formats_(formats), hadName_(!format.Name.empty()) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Define Format"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Name"), this), 0, 0);
    name_ = new QLineEdit(Q(format.Name), this);
    SetControlId(name_, kNameId);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(new QLabel(tr("Description"), this), 1, 0, Qt::AlignTop);
    description_ = new QPlainTextEdit(DescriptionForEdit(format.Description), this);
    SetControlId(description_, kDescriptionId);
    grid->addWidget(description_, 1, 1);
    layout->addLayout(grid, 1);
    auto* sourceBox = new QGroupBox(tr("Source"), this);
    auto* sourceRow = new QHBoxLayout(sourceBox);
    source_ = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
        int kind;
    } kinds[] = {{kTextId, "Text file", import::SourceKind::TextFiles},
                 {kDatabaseId, "Database", import::SourceKind::Database},
                 {kOtherId, "Other", import::SourceKind::Script}};
    for (const auto& k : kinds) {
        auto* radio = new QRadioButton(tr(k.text), sourceBox);
        SetControlId(radio, k.id);
        // The SourceKind value serves as the button id, so accept() can store checkedId() without
        // a lookup.
        source_->addButton(radio, k.kind);
        sourceRow->addWidget(radio);
        if (format.Source == k.kind) radio->setChecked(true);
    }
    // A Source that matches none of the three kinds leaves no button checked, and checkedId()
    // would then be -1. The fallback relies on one of the kinds having the value 0, since
    // button(0) is null for an id that was not added.
    if (!source_->checkedButton()) source_->button(0)->setChecked(true);
    layout->addWidget(sourceBox);
    layout->addLayout(SequenceButtons(this));
    resize(460, 320);
}

// Nothing is written to the format until the name has passed the checks, so a refused page leaves
// it unchanged. The search for a duplicate is made for a format that came in without a name; one
// that came in with a name could otherwise be refused because of its own entry. hadName_ is fixed
// at construction and does not change when this page stores a name.
void ImportNewFormat0::accept() {
    const std::string name = name_->text().toStdString();
    if (name.empty()) {
        ShowBox(this, "Please specify a name for your format.", message_box::IconWarning);
        return;
    }
    if (!hadName_ && formats_.Contains(name)) {
        ShowBox(this, "A format with the same name already exists: please change the format name.",
                message_box::IconWarning);
        return;
    }
    format_.Name = name;
    format_.Source = source_->checkedId();
    format_.Description = DescriptionFromEdit(description_->toPlainText());
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ImportNewFormat1Txt

ImportNewFormat1Txt::ImportNewFormat1Txt(import::Format& format, QWidget* parent)
    : CondiontalShowing(parent), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Define Format"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Example file"), this));
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(this);
    SetControlId(file_, kFileId);
    fileRow->addWidget(file_, 1);
    QPushButton* browse = Button(this, tr("Browse..."), kBrowseId);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    twoColour_ = new QCheckBox(tr("Two colour design"), this);
    SetControlId(twoColour_, kTwoColourId);
    layout->addWidget(twoColour_);
    auto* contents = new QGroupBox(tr("File contents"), this);
    auto* column = new QVBoxLayout(contents);
    kind_ = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
    } kinds[] = {{kRawId, "Raw format"}, {kMergedId, "Merged format"}, {kDatabaseFileId, "Database format"}};
    // The loop index becomes both the button id and the value of Format::FileType: 0 raw, 1
    // merged, 2 database. The order of the array above is therefore part of the stored format.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(tr(kinds[i].text), contents);
        SetControlId(radio, kinds[i].id);
        kind_->addButton(radio, i);
        column->addWidget(radio);
    }
    layout->addWidget(contents);
    layout->addStretch(1);
    layout->addLayout(SequenceButtons(this));
    connect(browse, &QPushButton::clicked, this, &ImportNewFormat1Txt::OnBrowse);
    resize(460, 300);
}

// Depends on the Source that ImportNewFormat0::accept stores, so the page with the name and the
// source has to come earlier in the sequence.
bool ImportNewFormat1Txt::IsApplicable() {
    return format_.Source == import::SourceKind::TextFiles;
}

// The controls are filled on the first show alone. A show event comes again when the person
// returns to the page, and refilling then would overwrite what was typed but not yet accepted.
void ImportNewFormat1Txt::showEvent(QShowEvent* event) {
    if (!started_) {
        started_ = true;
        file_->setText(Q(format_.ExampleFile));
        twoColour_->setChecked(format_.TwoColour);
        // The clamp brings a stored type outside the range to the nearest button: -1 selects 0 and
        // 7 selects 2, so a button is checked for every stored value.
        if (QAbstractButton* b = kind_->button(std::clamp(format_.FileType, 0, 2))) b->setChecked(true);
    }
    CondiontalShowing::showEvent(event);
}

void ImportNewFormat1Txt::OnBrowse() {
    const auto chosen =
        AskFileFor(this,
                   import_filters::List({import_filters::kDataTables, import_filters::kTabText,
                                         import_filters::kTsv, import_filters::kCsv, import_filters::kSoft,
                                         import_filters::kScript, import_filters::kAllFiles}),
                   "TXT", file_->text().toStdString());
    if (!chosen) return;
    file_->setText(Q(*chosen));
    // The flag goes into the format at once, without waiting for accept(). Upper makes the test
    // independent of case, so an extension of "csv" or "Csv" counts as well; the comparison
    // expects the extension without its dot.
    if (Upper(import::FileExtension(*chosen)) == "CSV") format_.CSV = true;
}

void ImportNewFormat1Txt::accept() {
    const std::string path = file_->text().toStdString();
    if (path.empty()) {
        ShowBox(this, "Give a name and an example file!", message_box::IconWarning);
        return;
    }
    std::error_code ec;
    // The error_code overload reports a bad path as false instead of throwing. The regular file
    // test turns away directories, which some platforms let a stream open, and the temporary
    // stream then proves that the file can be read; it is closed again at the end of the
    // condition.
    if (!std::filesystem::is_regular_file(path, ec) || !std::ifstream(path)) {
        ShowBox(this, "Example file does not exist!", message_box::IconWarning);
        return;
    }
    format_.TwoColour = twoColour_->isChecked();
    format_.ExampleFile = path;
    format_.Extension = import::FileExtension(path);
    // checkedId() is -1 when no button is checked, and that is stored as 0, the raw format.
    format_.FileType = kind_->checkedId() < 0 ? 0 : kind_->checkedId();
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ImportNewFormat1Db

ImportNewFormat1Db::ImportNewFormat1Db(import::Format& format, quon::Tvql_internal_odbc& db, QWidget* parent)
    : CondiontalShowing(parent), format_(format), db_(db) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Database"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Connection string"), this));
    auto* row = new QHBoxLayout;
    connection_ = new QLineEdit(this);
    SetControlId(connection_, kConnectionId);
    row->addWidget(connection_, 1);
    QPushButton* browse = Button(this, tr("Browse..."), kBrowseId);
    row->addWidget(browse);
    layout->addLayout(row);
    twoColour_ = new QCheckBox(tr("Two colour design"), this);
    SetControlId(twoColour_, kTwoColourId);
    layout->addWidget(twoColour_);
    layout->addStretch(1);
    layout->addLayout(SequenceButtons(this));
    connect(browse, &QPushButton::clicked, this, &ImportNewFormat1Db::OnBrowse);
    resize(460, 200);
}

bool ImportNewFormat1Db::IsApplicable() {
    return format_.Source == import::SourceKind::Database;
}

void ImportNewFormat1Db::showEvent(QShowEvent* event) {
    if (!started_) {
        started_ = true;
        connection_->setText(Q(format_.Connection));
        twoColour_->setChecked(format_.TwoColour);
    }
    CondiontalShowing::showEvent(event);
}

// Fills the connection field from a chosen data source and tries it out. The result stays in the
// field: neither the format nor db_ is touched before accept().
void ImportNewFormat1Db::OnBrowse() {
    // The driver manager of this platform asks for no data source itself: the person picks one it knows.
    std::string chosen;
    {
        // The inner block ends the dialog before the connection attempt starts, so it is gone
        // while the driver manager is at work. A source named "Lab" becomes the connect string
        // "DSN=Lab;".
        DataSourceDlg dialog(import::OdbcDataSources(), this);
        if (dialog.exec() != QDialog::Accepted || dialog.Chosen().empty()) return;
        chosen = "DSN=" + dialog.Chosen() + ";";
    }
    platform::qt::WaitCursor wait;
    // The trial uses a connection of its own, so a working db_ stays open even if the new source
    // fails or the person then cancels the page.
    quon::Tvql_internal_odbc probe;
    if (probe.Open(chosen, "")) {
        // After a successful trial the connect string reported by the connection is preferred to
        // the short "DSN=...;" form, which is the fallback when the report is empty.
        connection_->setText(Q(import::WithoutOdbcPrefix(probe.ConnectString().empty() ? chosen : probe.ConnectString())));
        probe.Close();
    } else {
        // The short form is entered even though the trial failed, so the person can complete it by
        // hand; accept() makes its own attempt with whatever the field then holds.
        connection_->setText(Q(chosen));
        ShowBox(this, probe.ErrorText(), message_box::IconWarning);
    }
}

// Leaves the page only with db_ connected, because the table, statement and column pages that
// follow work through the same object. When opening fails the page stays and the format keeps its
// old values, but a connection with another connect string has been closed by then.
void ImportNewFormat1Db::accept() {
    const std::string connection = connection_->text().toStdString();
    if (connection.empty()) {
        ShowBox(this, "Please provide a connection string!", message_box::IconWarning);
        return;
    }
    // Another connect string than the open one opens anew.
    if (db_.IsConnected() && db_.ConnectionText() != connection) db_.Close();
    // A connection that is still open here has the same text as the field and is reused, so going
    // back and forth through the pages does not connect again.
    if (!db_.IsConnected()) {
        platform::qt::WaitCursor wait;
        if (!db_.Open(connection, "")) {
            ShowBox(this, db_.ErrorText(), message_box::IconWarning);
            return;
        }
    }
    format_.TwoColour = twoColour_->isChecked();
    format_.Connection = connection;
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ImportNewFormat1Db2

ImportNewFormat1Db2::ImportNewFormat1Db2(import::Format& format, quon::Tvql_internal_odbc& db, bool designTable,
                                         QWidget* parent)
    : CondiontalShowing(parent), format_(format), db_(db), designTable_(designTable) {
    // One class serves two pages. designTable_ decides the wording here, and in showEvent() and
    // accept() which pair of fields is used: ExperimentTable with IsExperimentTable, or Table with
    // IsTable.
    SetControlId(this, kTemplateId);
    setWindowTitle(designTable ? tr("Experimental Design Table") : tr("Expression Values Table"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        designTable ? tr("Choose a table or view or compose a select statement to obtain a table that links "
                         "biological samples to arrays and relevant biological information.")
                    : tr("Choose a table or view or compose a select statement to obtain the table of expression "
                         "values: one record per spot and array."),
        this);
    explanation->setWordWrap(true);
    SetControlId(explanation, kExplanationId);
    layout->addWidget(explanation);
    tableMode_ = new QRadioButton(tr("From single table or view"), this);
    SetControlId(tableMode_, kTableModeId);
    layout->addWidget(tableMode_);
    table_ = new QComboBox(this);
    SetControlId(table_, kTableId);
    layout->addWidget(table_);
    selectMode_ = new QRadioButton(tr("From a SELECT statement"), this);
    SetControlId(selectMode_, kSelectModeId);
    layout->addWidget(selectMode_);
    select_ = new QPlainTextEdit(this);
    SetControlId(select_, kSelectId);
    layout->addWidget(select_, 1);
    auto* validateRow = new QHBoxLayout;
    validate_ = Button(this, tr("Validate SQL"), kValidateId);
    validateRow->addStretch(1);
    validateRow->addWidget(validate_);
    layout->addLayout(validateRow);
    layout->addLayout(SequenceButtons(this));
    auto* group = new QButtonGroup(this);
    group->addButton(tableMode_, 0);
    group->addButton(selectMode_, 1);
    // The clicked signal comes from the person's action and not from setChecked(), which is why
    // showEvent() calls ApplyMode() itself after it has set the mode.
    connect(tableMode_, &QRadioButton::clicked, this, &ImportNewFormat1Db2::ApplyMode);
    connect(selectMode_, &QRadioButton::clicked, this, &ImportNewFormat1Db2::ApplyMode);
    connect(validate_, &QPushButton::clicked, this, [this] {
        const long count = CheckStatement(select_->toPlainText().toStdString());
        // A negative count means that CheckStatement has already shown its own message, so nothing
        // more is said here.
        if (count >= 0)
            ShowBox(this, ArgString("SQL statement OK: contains %1 records.").Arg(count).Text(),
                    message_box::IconInformation);
    });
    resize(500, 380);
}

bool ImportNewFormat1Db2::IsApplicable() {
    return format_.Source == import::SourceKind::Database;
}

// Keeps the controls of the mode not chosen disabled. Their contents stay, so switching back and
// forth loses neither the table nor the statement.
void ImportNewFormat1Db2::ApplyMode() {
    const bool table = tableMode_->isChecked();
    table_->setEnabled(table);
    select_->setEnabled(!table);
    validate_->setEnabled(!table);
}

// Unlike the connection page, this one is filled anew at every show, because the person may have
// gone back and connected to another database with other tables. What is shown comes from the
// format, so entries that were not accepted are replaced.
void ImportNewFormat1Db2::showEvent(QShowEvent* event) {
    const std::string& text = designTable_ ? format_.ExperimentTable : format_.Table;
    const bool isTable = designTable_ ? format_.IsExperimentTable : format_.IsTable;
    table_->clear();
    const int tables = db_.TableCount();
    // Table numbers start at 1 and run up to and including the count. Empty names are left out, so
    // a row of the box need not match the table number, and the table has to be found by its name.
    for (int i = 1; i <= tables; ++i) {
        const std::string name = db_.TableName(i);
        if (!name.empty()) table_->addItem(Q(name));
    }
    if (isTable) {
        // findText returns -1 for a table this database does not have. The box then has no current
        // entry, and accept() stays on the page until one is picked.
        table_->setCurrentIndex(table_->findText(Q(text)));
        tableMode_->setChecked(true);
    } else {
        select_->setPlainText(Q(text));
        selectMode_->setChecked(true);
    }
    ApplyMode();
    CondiontalShowing::showEvent(event);
}

// Returns the number of records, or -1 after showing the reason. Both the validate button and
// accept() rely on that: any value from 0 up lets the statement pass, so a query without records
// is valid.
long ImportNewFormat1Db2::CheckStatement(const std::string& statement) {
    if (!designTable_ && statement.empty()) return 0;
    // Tested before the database sees anything, so a refused statement is never run, not even
    // inside the count query.
    if (import::IsRefusedStatement(statement)) {
        ShowBox(this, import::kRefusedStatementText, message_box::IconWarning);
        return -1;
    }
    platform::qt::WaitCursor wait;
    // The connect string is empty here: the page relies on ImportNewFormat1Db::accept having left
    // db_ connected. The count query is run rather than the statement itself, so its records need
    // not be fetched to be counted.
    if (!db_.Open("", import::CountQueryText(statement), false, 0)) {
        ShowBox(this, db_.ErrorText(), message_box::IconWarning);
        return -1;
    }
    long count = 0;
    // The count is the first value of the first record. No record, no value or a text that does
    // not start with a number gives 0, which callers take as success.
    if (!db_.IsEnd() && db_.GetValue(0)) count = std::strtol(db_.Value().c_str(), nullptr, 10);
    return count;
}

// The statement is checked again here, as it may have been edited since the validate button was
// used, or never validated at all. The format is written after the check, text and mode together,
// because the text cannot be read correctly without knowing whether it is a table name or a
// statement.
void ImportNewFormat1Db2::accept() {
    std::string text;
    const bool table = tableMode_->isChecked();
    if (table) {
        if (table_->currentIndex() < 0) return;
        text = table_->currentText().toStdString();
    } else {
        text = select_->toPlainText().toStdString();
        if (CheckStatement(text) < 0) return;
    }
    if (designTable_) {
        format_.ExperimentTable = text;
        format_.IsExperimentTable = table;
    } else {
        format_.Table = text;
        format_.IsTable = table;
    }
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ImportNewFormat1Db3

ImportNewFormat1Db3::ImportNewFormat1Db3(import::Format& format, quon::Tvql_internal_odbc& db, QWidget* parent)
    : CondiontalShowing(parent), format_(format), db_(db) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Experimental Column Setup"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Columns of the experimental design table:"), this));
    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Function"), this));
    function_ = new QComboBox(this);
    SetControlId(function_, kFunctionId);
    for (const std::string& label : ExperimentColumnLabels())
        function_->addItem(Q(label));
    row->addWidget(function_, 1);
    layout->addLayout(row);
    layout->addLayout(SequenceButtons(this));
    connect(list_, &QListWidget::currentRowChanged, this, &ImportNewFormat1Db3::ShowEntry);
    // The activated signal is sent for a choice by the person and not for setCurrentIndex().
    // ShowEntry can therefore move the box to the function of a newly selected row without that
    // being written back as a change.
    connect(function_, &QComboBox::activated, this, [this](int f) {
        const int current = list_->currentRow();
        // currentRow() is -1 when no row is selected, for instance with an empty list; the cast to
        // an unsigned type is made only after that has been ruled out.
        if (current < 0 || static_cast<std::size_t>(current) >= functions_.size()) return;
        const auto at = static_cast<std::size_t>(current);
        functions_[at] = f;
        list_->item(current)->setText(Q(names_[at] + " - " + ExperimentColumnLabels()[static_cast<std::size_t>(f)]));
    });
    resize(420, 360);
}

// Needs the table or statement stored by the design table page, so that page has to come before
// this one.
bool ImportNewFormat1Db3::IsApplicable() {
    return format_.Source == import::SourceKind::Database && !format_.ExperimentTable.empty();
}

// Reads the columns again at every show, since the design table may have been changed on the page
// before. names_, functions_ and the rows of the list run in parallel and are rebuilt together;
// the handlers use one row number for all three.
void ImportNewFormat1Db3::showEvent(QShowEvent* event) {
    {
        platform::qt::WaitCursor wait;
        const import::OdbcTable table = import::ReadOdbcTable(db_, format_.Connection, format_.ExperimentTable, 0);
        if (!table.ok) ShowBox(this, table.error, message_box::IconWarning);
        names_ = table.names;
    }
    functions_.clear();
    list_->clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Stored codes are matched to columns by position, not by name. With {1, 2} stored and
        // three columns, the first two become "ID" and "Quantitation" and the third gets 0,
        // "Textfield".
        int f = i < format_.ExperimentColumns.size() ? format_.ExperimentColumns[i] : 0;
        // A code outside the label list, such as -1 or 9, falls back to 0; without this the label
        // lookup below would read past the list.
        if (f < 0 || static_cast<std::size_t>(f) >= ExperimentColumnLabels().size()) f = 0;
        functions_.push_back(f);
        list_->addItem(Q(names_[i] + " - " + ExperimentColumnLabels()[static_cast<std::size_t>(f)]));
    }
    // Selecting the first row runs ShowEntry through the signal and so sets the function box. It
    // has to follow the loop, when functions_ is complete.
    if (list_->count() > 0) list_->setCurrentRow(0);
    CondiontalShowing::showEvent(event);
}

// Also called with row -1 when the selection disappears, as when the list is cleared; the function
// box then keeps its last value.
void ImportNewFormat1Db3::ShowEntry(int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < functions_.size())
        function_->setCurrentIndex(functions_[static_cast<std::size_t>(row)]);
}

void ImportNewFormat1Db3::accept() {
    format_.ExperimentColumns = functions_;
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ImportNewFormat1Script

ImportNewFormat1Script::ImportNewFormat1Script(import::Format& format, QWidget* parent)
    : CondiontalShowing(parent), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Script Input"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Script"), this), 0, 0);
    // This page takes its values in the constructor, so it shows the format as it was when the
    // sequence was built, not as earlier pages may have changed it since.
    script_ = new QLineEdit(Q(format.PreScript), this);
    SetControlId(script_, kScriptId);
    layout->addWidget(script_, 0, 1);
    QPushButton* browseScript = Button(this, tr("Browse..."), kBrowseScriptId);
    layout->addWidget(browseScript, 0, 2);
    ask_ = new QCheckBox(tr("Use an experiment setup file as input (a file which groups input files in an experiment)"),
                         this);
    SetControlId(ask_, kAskId);
    ask_->setChecked(format.AskExperiments);
    layout->addWidget(ask_, 1, 0, 1, 3);
    multiple_ = new QCheckBox(tr("Multiple files in experiment file"), this);
    SetControlId(multiple_, kMultipleId);
    // The box asks the opposite of what the format stores: checked means OneFile is false.
    // accept() inverts it again, and the two places have to stay in step.
    multiple_->setChecked(!format.OneFile);
    layout->addWidget(multiple_, 2, 0, 1, 3);
    layout->addWidget(new QLabel(tr("Default output file"), this), 3, 0);
    output_ = new QLineEdit(Q(format.DefaultName), this);
    SetControlId(output_, kOutputId);
    layout->addWidget(output_, 3, 1);
    QPushButton* browseOutput = Button(this, tr("Browse..."), kBrowseOutputId);
    layout->addWidget(browseOutput, 3, 2);
    twoColour_ = new QCheckBox(tr("Two colour design"), this);
    SetControlId(twoColour_, kTwoColourId);
    twoColour_->setChecked(format.TwoColour);
    layout->addWidget(twoColour_, 4, 0, 1, 3);
    layout->setRowStretch(5, 1);
    layout->addLayout(SequenceButtons(this, tr("Finish")), 6, 0, 1, 3);
    connect(browseScript, &QPushButton::clicked, this, [this] {
        if (auto f = AskFileFor(this, import_filters::List({import_filters::kScript, import_filters::kAllFiles}), "TXT"))
            script_->setText(Q(*f));
    });
    connect(browseOutput, &QPushButton::clicked, this, [this] {
        if (auto f = AskFileFor(this,
                             import_filters::List({import_filters::kTabText, import_filters::kExperimentalSetup,
                                                   import_filters::kAllFiles}),
                             ""))
            output_->setText(Q(*f));
    });
    resize(560, 260);
}

bool ImportNewFormat1Script::IsApplicable() {
    return format_.Source == import::SourceKind::Script;
}

void ImportNewFormat1Script::accept() {
    if (script_->text().isEmpty()) {
        ShowBox(this, "Give a name and an example file!", message_box::IconWarning);
        return;
    }
    format_.TwoColour = twoColour_->isChecked();
    format_.DefaultName = output_->text().toStdString();
    format_.PreScript = script_->text().toStdString();
    format_.AskExperiments = ask_->isChecked();
    format_.OneFile = !multiple_->isChecked();
    done(kNext);
}

// ------------------------------------------------------------------------------------------ AdvancedImportFormatDlg

AdvancedImportFormatDlg::AdvancedImportFormatDlg(import::Format& format, QWidget* parent)
    : QDialog(parent), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Advanced settings"));
    auto* layout = new QVBoxLayout(this);
    // Builds one group of explanation, line edit and browse button, and returns the edit so that
    // the caller can keep it for accept().
    const auto row = [this, layout](const QString& title, const QString& explanation, int editId, int browseId,
                                    const std::string& value, bool fromStartup) {
        auto* group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        auto* text = new QLabel(explanation, group);
        text->setWordWrap(true);
        grid->addWidget(text, 0, 0, 1, 2);
        auto* edit = new QLineEdit(Q(value), group);
        SetControlId(edit, editId);
        grid->addWidget(edit, 1, 0);
        QPushButton* browse = Button(group, tr("Browse..."), browseId);
        grid->addWidget(browse, 1, 1);
        layout->addWidget(group);
        // edit is a local variable of the outer lambda and is captured by value; a reference would
        // be dangling by the time the button is clicked.
        connect(browse, &QPushButton::clicked, this, [this, edit, fromStartup] {
            // The postscripts usually live with the program's own scripts.
            const std::string start = fromStartup ? platform::StartupFolder().string() : std::string();
            if (auto f = AskFileFor(this, import_filters::List({import_filters::kScript, import_filters::kAllFiles}), "",
                                 start))
                edit->setText(Q(*f));
        });
        return edit;
    };
    header_ = row(tr("Header script"),
                  tr("Header script process the header: it returns a string containing the number of the first line "
                     "of data and a tab-delimited string of column names."),
                  kHeaderId, kHeaderBrowseId, format.HeaderScript, false);
    pre_ = row(tr("Prescript"), tr("Prescripts can be used to preprocess input files or other sources of information."),
               kPreId, kPreBrowseId, format.PreScript, false);
    post_ = row(tr("Postscript"),
                tr("Postscripts can be used to further process the input: e.g. transform a p-value back to an error "
                   "bar, download addional annotations, etc."),
                kPostId, kPostBrowseId, format.PostScript, true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = Button(this, tr("OK"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
}

// The three scripts are stored together on OK, and Cancel leaves the format as it was. The texts
// are taken as typed, so an emptied line removes that script. PreScript is the same field that
// ImportNewFormat1Script edits.
void AdvancedImportFormatDlg::accept() {
    format_.HeaderScript = header_->text().toStdString();
    format_.PreScript = pre_->text().toStdString();
    format_.PostScript = post_->text().toStdString();
    QDialog::accept();
}

// ------------------------------------------------------------------------------------------ NewFormatSequence

NewFormatSequence::NewFormatSequence(import::Format& format, const import::Formats& formats,
                                     session::Session& session, QWidget* parent)
    : db_(std::make_unique<quon::Tvql_internal_odbc>()) {
    // Keeps each page twice: pages_ holds the plain pointers that RunDialogSequence takes, owned_
    // keeps the pages alive. The pointer has to be taken before the move, which leaves page empty.
    const auto add = [this](std::unique_ptr<CondiontalShowing> page) {
        pages_.push_back(page.get());
        owned_.push_back(std::move(page));
    };
    // The order matters, as later pages use what earlier ones store: the source decides which
    // pages apply, the connection page opens the shared *db_, and the design table page supplies
    // the table whose columns are set up next. All pages are built before the first is shown, so
    // values that depend on earlier answers have to be read in showEvent().
    add(std::make_unique<ImportNewFormat0>(format, formats, parent));
    add(std::make_unique<ImportNewFormat1Txt>(format, parent));
    add(std::make_unique<ImportNewFormat1Db>(format, *db_, parent));
    add(std::make_unique<ImportNewFormat1Db2>(format, *db_, false, parent));
    add(std::make_unique<ImportNewFormat1Db2>(format, *db_, true, parent));
    add(std::make_unique<ImportNewFormat1Db3>(format, *db_, parent));
    add(std::make_unique<ImportNewFormat1Script>(format, parent));
    add(std::make_unique<ImportNewFormat2>(format, *db_, session, false, parent));
    add(std::make_unique<ImportNewFormat2Merg>(format, parent));
}

NewFormatSequence::~NewFormatSequence() {
    // The database pages hold references to *db_, so they are destroyed before the connection is
    // closed. The pages also have a Qt parent: it must outlive this object, since a parent
    // destroyed first deletes its children and owned_ would delete them again.
    owned_.clear();
    db_->Close();
}

// Accepted pages write straight into the caller's format while the sequence runs. If it is left
// halfway, the format keeps the answers of the pages already accepted, so a caller that wants to
// discard them has to pass in a copy.
int NewFormatSequence::Run() {
    return RunDialogSequence(pages_);
}
