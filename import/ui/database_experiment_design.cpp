// The database side of the experiment design.
#include "import/ui/database_experiment_design.h"

#include <QComboBox>
#include <QDrag>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/latin1_text.h"
#include "foundation/xml_writer.h"
#include "import/design/odbc_table.h"
#include "import/design/sql_composite_query.h"
#include "import/design/sql_query.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/ui/experiment_design_table.h"
#include "import/wizards/database_statements.h"
#include "import/xml_text.h"
#include "platform/folders.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "session/session.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace database_experiment_design_local {




// The common condition of both sequence pages. A table name that is still set in a format with
// another source does not count.
bool HasExperimentTable(const import::Format& format) {
    return format.Source == import::SourceKind::Database && !format.ExperimentTable.empty();
}

// The records of the array list, dragged as tab-separated lines.
class ArrayList : public QTableWidget {
public:
    ArrayList(ArrayQueryDlg& owner, QWidget* parent) : QTableWidget(parent), owner_(owner) {
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        verticalHeader()->hide();
    }

protected:
    // The payload is only the number of selected rows as decimal text, such as "3". The records
    // themselves are put into lines by ArrayQueryDlg::Transfer(), which reads the selection again.
    void startDrag(Qt::DropActions) override {
        const int rows = static_cast<int>(selectionModel()->selectedRows().size());
        if (rows == 0) return;
        // QDrag must live on the heap, as Qt disposes of it after the drag; it also takes
        // ownership of the payload.
        auto* drag = new QDrag(this);
        auto* payload = new QMimeData;
        payload->setData(ArrayQueryDlg::kMimeType, QByteArray::number(rows));
        drag->setMimeData(payload);
        drag->setPixmap(QIcon(rows == 1 ? ":/icons/884_array.svg" : ":/icons/883_arrays.svg").pixmap(32, 32));
        // A negative hot spot puts the icon 10 pixels right of the pointer and 14 below it, so it
        // does not cover the drop position.
        drag->setHotSpot(QPoint(-10, -14));
        drag->exec(Qt::CopyAction);
        (void)owner_;
    }

private:
    ArrayQueryDlg& owner_;
};

} // namespace database_experiment_design_local
using namespace database_experiment_design_local;

// ------------------------------------------------------------------------------------------ SqlQueryEditDlg

SqlQueryEditDlg::SqlQueryEditDlg(SqlQueryChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Query"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Criterion"), this);
    auto* row = new QHBoxLayout(group);
    column_ = new QComboBox(group);
    // Editable, so that a name can still be typed when the list of columns is empty or lacks it.
    column_->setEditable(true);
    SetControlId(column_, kColumnId);
    for (const std::string& c : choice.columns)
        column_->addItem(Q(c));
    // Set after the items are added, because the first item added to an empty combo box becomes
    // current and would replace the text.
    column_->setEditText(Q(choice.column));
    operator_ = new QComboBox(group);
    SetControlId(operator_, kOperatorId);
    for (const std::string& o : choice.operators)
        operator_->addItem(Q(o));
    // The index counts in the order of choice.operators, and accept() stores it back in the same
    // numbering.
    operator_->setCurrentIndex(choice.selected);
    value_ = new QLineEdit(Q(choice.value), group);
    SetControlId(value_, kValueId);
    row->addWidget(column_, 2);
    row->addWidget(operator_, 1);
    row->addWidget(value_, 2);
    layout->addWidget(group);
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
    setMinimumWidth(480);
}

// The choice belongs to the caller and is written only here, so Cancel leaves it as it was.
void SqlQueryEditDlg::accept() {
    choice_.column = column_->currentText().toStdString();
    choice_.value = value_->text().toStdString();
    choice_.selected = operator_->currentIndex();
    QDialog::accept();
}

// Blocks until the dialog closes. True means that the choice already holds the new column,
// operator and value.
bool SqlQueryBuilderWin::EditSqlQuery(SqlQueryChoice& choice) {
    SqlQueryEditDlg dialog(choice, this);
    return dialog.exec() == QDialog::Accepted;
}

// ------------------------------------------------------------------------------------------ ExperDesignBd1Dlg

ExperDesignBd1Dlg::ExperDesignBd1Dlg(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                                     QWidget* parent)
    : CondiontalShowing(parent), modified_(modified), design_(design), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Experiment Query"));
    // The order of the following steps matters: the prototypes need the column names, the palette
    // needs the registered prototypes, and the builder window keeps using the model and the
    // session, which must therefore exist first.
    registry_ = std::make_unique<QueryRegistry>("Sql");
    if (!format.ExperimentTable.empty() && format.Source == import::SourceKind::Database) {
        platform::qt::WaitCursor wait;
        const import::OdbcTable table = import::ReadOdbcTable(format.Connection, format.ExperimentTable, 0);
        // A failed read is only reported. The page is still built, with whatever names came back.
        if (!table.ok) ShowBox(parent, table.error, message_box::IconWarning);
        columns_ = table.names;
    }
    RegisterSqlQueryPrototypes(*registry_, columns_);
    session_ = std::make_unique<session::Session>();
    model_ = std::make_unique<QueryBuilderModel>(platform::StartupFolder());
    model_->FillPalette(*registry_);
    builder_ = new SqlQueryBuilderWin(*model_, *session_, this);
    SetControlId(builder_, kBuilderId);
    auto* layout = new QVBoxLayout(this);
    // The builder is not in the layout but placed by hand in resizeEvent() and showEvent(). The
    // stretch holds its space and pushes the buttons to the bottom.
    layout->addStretch(1);
    layout->addLayout(SequenceButtons(this));
    resize(620, 520);
}

ExperDesignBd1Dlg::~ExperDesignBd1Dlg() {
    // The window reads the model and the session while it goes.
    delete builder_;
}

// A Query without QueryCode is text that has no graph to show. The second page produces this state
// when its text is edited, so Back from a later page then passes over this one, unless the text
// was emptied.
bool ExperDesignBd1Dlg::IsApplicable() {
    return HasExperimentTable(format_) && (design_.Query.empty() || !design_.QueryCode.empty());
}

void ExperDesignBd1Dlg::resizeEvent(QResizeEvent* event) {
    CondiontalShowing::resizeEvent(event);
    // Leaves a strip of 45 pixels for the buttons: a dialog of 620 by 520 gives a builder of 610
    // by 475. The lower limit of 1 keeps the size positive in a very small window.
    builder_->setGeometry(0, 0, std::max(1, width() - 10), std::max(1, height() - 45));
}

void ExperDesignBd1Dlg::showEvent(QShowEvent* event) {
    builder_->setGeometry(0, 0, std::max(1, width() - 10), std::max(1, height() - 45));
    builder_->show();
    // The graph is read from the design at each showing. With no stored code, nothing is loaded
    // and the model stays as it is.
    if (!design_.QueryCode.empty()) {
        std::istringstream in(import::StoredXmlForm(design_.QueryCode));
        const EmptyQuerySession none;
        std::string error;
        if (!model_->Load(in, none, &error)) ShowBox(this, error, message_box::IconWarning);
        builder_->Refresh();
    }
    CondiontalShowing::showEvent(event);
}

// Turns the one top-level compound into both the condition text and the XML from which showEvent()
// restores the graph. The two must be stored together, since IsApplicable() judges by them.
void ExperDesignBd1Dlg::accept() {
    model_->FindTopLevel();
    const auto& top = model_->TopLevel();
    // An empty graph leaves the design untouched, including a condition stored earlier, and moves
    // on.
    if (top.empty()) {
        done(kNext);
        return;
    }
    // The page stays open here, because done() is not called.
    if (top.size() > 1) {
        ShowBox(this, "Only one top-level query compound is allowed.", message_box::IconWarning);
        return;
    }
    std::unique_ptr<quon::GraphicComposable> copy = top.front()->Clone();
    std::ostringstream text;
    copy->Print(text);
    // Compared before Query is overwritten. The flag is only ever raised here, so passing through
    // without a change keeps an earlier change on record.
    if (text.str() != design_.Query) design_.queryChanged = true;
    design_.Query = text.str();
    if (design_.queryChanged) modified_ = true;
    std::ostringstream xml;
    {
        // The inner block ends the writer's life before the text of the stream is taken.
        XmlWriter writer(xml);
        registry_->WriteQuery(copy.get(), writer);
    }
    std::string code;
    AppendUtf8FromLatin1(code, xml.str());
    design_.QueryCode = code;
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ExperDesignBd2Dlg

ExperDesignBd2Dlg::ExperDesignBd2Dlg(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                                     QWidget* parent)
    : CondiontalShowing(parent), modified_(modified), design_(design), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Edit SQL"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Table"), this), 0, 0);
    table_ = new QLineEdit(this);
    table_->setReadOnly(true);
    SetControlId(table_, kTableId);
    grid->addWidget(table_, 0, 1);
    grid->addWidget(new QLabel(tr("Query"), this), 1, 0, Qt::AlignTop);
    query_ = new QPlainTextEdit(this);
    SetControlId(query_, kQueryId);
    grid->addWidget(query_, 1, 1);
    layout->addLayout(grid, 1);
    layout->addLayout(SequenceButtons(this));
    connect(query_, &QPlainTextEdit::textChanged, this, [this] { edited_ = true; });
    resize(520, 300);
}

// Unlike the graphic page this one applies to a typed condition too, so such a condition can still
// be edited.
bool ExperDesignBd2Dlg::IsApplicable() {
    return HasExperimentTable(format_);
}

void ExperDesignBd2Dlg::showEvent(QShowEvent* event) {
    table_->setText(Q(format_.ExperimentTable));
    query_->setPlainText(Q(design_.Query));
    // setPlainText() emits textChanged when it fills the box, which sets edited_. The reset has to
    // come after it, so that only the user's edits count.
    edited_ = false;
    CondiontalShowing::showEvent(event);
}

void ExperDesignBd2Dlg::accept() {
    design_.Query = query_->toPlainText().toStdString();
    if (edited_) {
        // The stored graph no longer matches edited text. Dropping it marks a non-empty condition
        // as typed, and the graphic page stops applying.
        design_.QueryCode.clear();
        design_.queryChanged = true;
    }
    // The flag may also have been raised by the graphic page, so modified_ can be set without an
    // edit here.
    if (design_.queryChanged) modified_ = true;
    done(kNext);
}

// ------------------------------------------------------------------------------------------ ArrayQueryDlg

ArrayQueryDlg::ArrayQueryDlg(import::ExperimentDesign& design, const import::Format& format, ExperDesignDlg1& table,
                             QWidget* parent)
    : QDialog(parent), design_(design), format_(format), table_(table) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Select Arrays"));
    // Not modal, so the design table can be used while this window is open.
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Query"), this));
    query_ = new QLineEdit(QStringLiteral("*"), this);
    SetControlId(query_, kQueryId);
    top->addWidget(query_, 1);
    QPushButton* evaluate = Button(this, tr("Evaluate"), kEvaluateId);
    top->addWidget(evaluate);
    layout->addLayout(top);
    list_ = new ArrayList(*this, this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    count_ = new QLabel(tr("%1 arrays selected by current query."), this);
    SetControlId(count_, kCountId);
    layout->addWidget(count_);
    auto* buttons = new QHBoxLayout;
    QPushButton* transfer = Button(this, tr("< Transfer Arrays"), kTransferId);
    QPushButton* exit = Button(this, tr("Exit"), 2);
    buttons->addWidget(transfer);
    buttons->addStretch(1);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(evaluate, &QPushButton::clicked, this, [this] {
        // An unchanged text is not queried again.
        if (query_->text() != listed_) List();
    });
    connect(transfer, &QPushButton::clicked, this, &ArrayQueryDlg::Transfer);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    resize(560, 420);
}

void ArrayQueryDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing sets up the window; later ones keep the query and the records as they
    // were.
    if (started_) return;
    started_ = true;
    // The first text column of kind ArrayId gives the name. Without one, nothing is listed.
    for (const import::DataColumn& c : format_.DataColumns)
        if (c.Type == import::ColumnType::Text && c.TextType == import::TextKind::ArrayId) {
            arrayIdColumn_ = c.Name;
            break;
        }
    if (arrayIdColumn_.empty()) {
        ShowBox(this, "Error in database format: no array ID column present!", message_box::IconWarning);
        return;
    }
    // Saved while the label still holds "%1", since List() overwrites the label with a number.
    countTemplate_ = count_->text();
    // Without a stored condition the box keeps its "*", and every record is listed.
    if (!design_.Query.empty()) query_->setText(Q(design_.Query));
    List();
}

void ArrayQueryDlg::List() {
    list_->clear();
    // clear() removes the cells and titles but keeps the table's dimensions, so the rows are
    // dropped separately.
    list_->setRowCount(0);
    listed_ = query_->text();
    // The box's condition, "*" for every record.
    const std::string typed = query_->text().trimmed().toStdString();
    // The text is trimmed first, so " * " also gives the empty condition.
    const std::string condition = typed == "*" ? std::string() : typed;
    platform::qt::WaitCursor wait;
    const std::string statement =
        import::ExperimentStatement(format_.ExperimentTable, format_.IsExperimentTable, condition, true);
    const import::OdbcTable table = import::ReadOdbcTable(format_.Connection, statement);
    if (!table.ok) {
        ShowBox(this, table.error, message_box::IconWarning);
        return;
    }
    list_->setColumnCount(static_cast<int>(table.names.size()));
    QStringList titles;
    for (const std::string& name : table.names)
        titles << Q(name);
    list_->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->setColumnWidth(c, 80);
    // One description for each column of the result. Going from 3 columns to 5 keeps the first
    // three and adds two default ones; going back to 3 drops the last two.
    design_.Descriptions.resize(table.names.size());
    // The rows must exist before setItem() can place cells in them. The table then owns the items.
    list_->setRowCount(static_cast<int>(table.records.size()));
    for (std::size_t r = 0; r < table.records.size(); ++r)
        for (std::size_t c = 0; c < table.records[r].size(); ++c)
            list_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(table.records[r][c])));
    // replace() changes its string in place, so it works on a copy and the template keeps its
    // "%1". With 12 records the label reads "12 arrays selected by current query."
    count_->setText(QString(countTemplate_).replace("%1", QString::number(table.records.size())));
}

// Without a selection nothing is sent, not even the titles.
void ArrayQueryDlg::Transfer() {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    std::vector<int> ordered;
    for (const QModelIndex& index : rows)
        ordered.push_back(index.row());
    // Selected rows need not come in table order. Rows picked as 5, 2, 3 are sent as 2, 3, 5.
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> lines;
    std::string titles;
    for (int c = 0; c < list_->columnCount(); ++c)
        titles += (c ? "\t" : "") + list_->horizontalHeaderItem(c)->text().toStdString();
    lines.push_back(titles);
    for (int r : ordered) {
        std::string line;
        for (int c = 0; c < list_->columnCount(); ++c) {
            const QTableWidgetItem* item = list_->item(r, c);
            // A cell without an item becomes an empty field, so each line has as many fields as
            // the title line. With three columns and only the first filled, the value is followed
            // by two tabs.
            line += (c ? "\t" : "") + (item ? item->text().toStdString() : std::string());
        }
        lines.push_back(line);
    }
    // Two selected records make three lines, with the titles at index 0.
    table_.InsertRows(lines);
}
