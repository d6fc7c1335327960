// The annotation file dialog reads only the titles of the file's table; the pattern value dialog edits
// three numbers.
#include "dialogs/layer/annotation_dlgs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/arg_string.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/wizards/column_proposal.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::TableField;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// Works byte by byte, so only single-byte letters change. The cast to unsigned char is needed
// because std::tolower is undefined for a negative char, which a letter beyond ASCII can be.
// SelectColumn lowers both sides before it compares.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool ReadAnnotationHeader(const std::filesystem::path& path, std::vector<std::string>& columns) {
    // The import reads the table below the description block of an archive's file, so its titles are
    // the columns to choose from; only the top of the file is read for them.
    const import::TextPreview preview = import::ReadTextPreview(path, 1, '\t');
    // A file that does not open leaves `columns` as the caller passed it; a file that opens but
    // has no rows gives true with an empty list.
    if (!preview.opened) return false;
    columns.clear();
    if (preview.titleLine > 0)
        columns = preview.rows[static_cast<std::size_t>(preview.titleLine - 1)];
    else if (!preview.rows.empty())
        columns = preview.rows.front();
    return true;
}

// ------------------------------------------------------------------------------------------ TafDlg

TafDlg::TafDlg(import::ExperimentDesign& design, const import::Format* format, const import::Mapping*,
               QWidget* parent)
    : QDialog(parent), path(design.GeneAnnotFile), skipList(design.SkipGeneID), design_(design),
      format_(format) {
    // path and skipList start as copies of the design's settings, and the controls stay empty
    // until showEvent fills them. The design itself is held by reference and must outlive the
    // dialog, because accept writes into it.
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Gene Annotation File"));
    auto* layout = new QVBoxLayout(this);
    auto* fileBox = new QGroupBox(tr("Gene Annotation File"), this);
    auto* fileRow = new QHBoxLayout(fileBox);
    auto* pathEdit = new QLineEdit(fileBox);
    SetControlId(pathEdit, kIdPath);
    auto* browse = new QPushButton(tr("Browse..."), fileBox);
    SetControlId(browse, kIdBrowse);
    fileRow->addWidget(pathEdit, 1);
    fileRow->addWidget(browse);
    layout->addWidget(fileBox);
    for (auto [id, group, text] : {std::tuple{int(kIdSpot), tr("Spot ID"), tr("Specify the spot ID column")},
                                   {int(kIdGene), tr("Gene ID"), tr("Specify the gene ID column")}}) {
        auto* box = new QGroupBox(group, this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(new QLabel(text, box));
        auto* list = new QComboBox(box);
        SetControlId(list, id);
        boxLayout->addWidget(list);
        layout->addWidget(box);
    }
    auto* skipLabel = new QLabel(
        tr("List the entries in the gene column to be skipped and separate them by a pipe (|)"), this);
    skipLabel->setWordWrap(true);
    layout->addWidget(skipLabel);
    auto* skip = new QLineEdit(this);
    SetControlId(skip, kIdSkip);
    layout->addWidget(skip);
    layout->addWidget(layer_dlg::OkCancelButtons(this));
    connect(browse, &QPushButton::clicked, this, &TafDlg::OnBrowse);
    // textEdited fires for typing but not for setText, so showEvent and OnBrowse, which set the
    // text themselves, call ReadHeader on their own.
    connect(pathEdit, &QLineEdit::textEdited, this, [this] { ReadHeader(); });
    resize(420, sizeHint().height());
}

// Takes both texts from the controls before any early return, so path and skipList are current
// even when no header is read.
void TafDlg::ReadHeader() {
    path = FindControl<QLineEdit>(this, kIdPath)->text().toStdString();
    skipList = FindControl<QLineEdit>(this, kIdSkip)->text().toStdString();
    // The lists are filled only for a known format of file type 0 or 1; otherwise they stay as
    // they are.
    if (!format_ || (format_->FileType != 0 && format_->FileType != 1)) return;
    std::vector<std::string> columns;
    // While a path is being typed most of its states name no file. Returning here keeps the
    // columns of the last file that opened.
    if (!ReadAnnotationHeader(path, columns)) return;
    // "None" is at index 0 in both lists, so columns[i] is item i + 1; SelectColumn and accept
    // rely on this. Adding it to the emptied list also makes it the current item, so a reread
    // drops an earlier choice.
    for (int id : {int(kIdSpot), int(kIdGene)}) {
        auto* list = FindControl<QComboBox>(this, id);
        list->clear();
        list->addItem(tr("None"));
        for (const std::string& column : columns)
            list->addItem(QString::fromStdString(column));
    }
}

// Compares without regard to case and takes the first match. It starts at 1 so that a file column
// titled "None" is not confused with the fixed entry. For the titles ID, GeneID the name "geneid"
// gives index 2; an empty or unknown name gives 0.
void TafDlg::SelectColumn(int listId, const std::string& name) {
    auto* list = FindControl<QComboBox>(this, listId);
    int chosen = 0;
    if (!name.empty())
        for (int i = 1; i < list->count(); ++i)
            if (Lower(list->itemText(i).toStdString()) == Lower(name)) {
                chosen = i;
                break;
            }
    // A list without items can only have the index -1.
    list->setCurrentIndex(list->count() ? chosen : -1);
}

void TafDlg::showEvent(QShowEvent* event) {
    // Runs at the first showing only; hiding and showing the dialog again keeps what the user
    // entered.
    if (!initialised_) {
        initialised_ = true;
        // Both texts must be in the controls before ReadHeader runs, because it copies the
        // controls back into path and skipList and would otherwise empty them.
        FindControl<QLineEdit>(this, kIdPath)->setText(QString::fromStdString(path));
        FindControl<QLineEdit>(this, kIdSkip)->setText(QString::fromStdString(skipList));
        if (path.empty()) {
            for (int id : {int(kIdSpot), int(kIdGene)})
                FindControl<QComboBox>(this, id)->addItem(tr("None"));
        } else {
            ReadHeader();
        }
        // Must follow the filling of the lists, since the stored names are looked up among their
        // items.
        SelectColumn(kIdSpot, design_.SpotKey);
        SelectColumn(kIdGene, design_.GeneKey);
    }
    QDialog::showEvent(event);
}

void TafDlg::OnBrowse() {
    path = FindControl<QLineEdit>(this, kIdPath)->text().toStdString();
    // The working folder is saved here and put back after the file dialog, so relative paths keep
    // their meaning wherever the user browsed to.
    const QString folder = QDir::currentPath();
    platform::qt::FileDialogRequest request;
    request.title = "Open";
    // Each description is followed by its pattern, separated by a pipe; two pipes end the filter.
    request.filter = "Tarvex Annotation Files (*.TAF)|*.TAF|All (*.*)|*.*||";
    // The trailing slash makes the default a folder to start in rather than a file name.
    request.initialName =
        path.empty() ? (platform::ProgramFolder() / "GeneAssociations").string() + "/" : path;
    const auto result = platform::qt::RunFileDialog(this, request);
    QDir::setCurrent(folder);
    // After a cancel the path control and the lists are unchanged.
    if (!result || result->files.empty()) return;
    FindControl<QLineEdit>(this, kIdPath)->setText(QString::fromStdString(result->files.front()));
    ReadHeader();
}

void TafDlg::accept() {
    // The controls are read again because nothing else picks up the skip text when the user edits
    // it last.
    path = FindControl<QLineEdit>(this, kIdPath)->text().toStdString();
    skipList = FindControl<QLineEdit>(this, kIdSkip)->text().toStdString();
    // Gives an empty string for "None" and for a list without a selection. SelectColumn turns that
    // empty name back into "None" the next time the dialog opens.
    const auto chosen = [this](int id) {
        auto* list = FindControl<QComboBox>(this, id);
        return list->count() > 0 && list->currentIndex() > 0 ? list->currentText().toStdString()
                                                             : std::string();
    };
    // The design is written nowhere else in this dialog, so Cancel leaves it untouched.
    design_.GeneKey = chosen(kIdGene);
    design_.SpotKey = chosen(kIdSpot);
    design_.GeneAnnotFile = path;
    design_.SkipGeneID = skipList;
    QDialog::accept();
}

// ------------------------------------------------------------------------------------------ EditPatternDlg

EditPatternDlg::EditPatternDlg(const KTableInfo& table, int entry, float v, float up, float low,
                               QWidget* parent)
    : QDialog(parent), value(v), upper(up), lower(low) {
    // value, upper and lower are the dialog's own copies; the opener reads them back after OK.
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Edit Values"));
    auto* layout = new QVBoxLayout(this);
    // A key field index outside the table's fields falls back to the internal field, so the label
    // can still name the entry.
    const TableField& key = table.GetKeyFieldIndex() >= 0 && table.GetKeyFieldIndex() < table.GetFieldCount()
                                ? table.GetField(table.GetKeyFieldIndex())
                                : table.InternalField();
    // An entry outside the key's values gives an empty name instead of reading past the end.
    const std::string keyText = entry >= 0 && static_cast<std::size_t>(entry) < key.values.size()
                                    ? key.values[static_cast<std::size_t>(entry)]
                                    : std::string();
    auto* label = new QLabel(
        QString::fromStdString(ArgString("Values for %1 %2").Arg(table.EntryWord()).Arg(keyText).text), this);
    SetControlId(label, kIdLabel);
    layout->addWidget(label);
    auto* form = new QFormLayout;
    for (auto [id, text, number] : {std::tuple{int(kIdValue), tr("Value"), value},
                                    {int(kIdUpper), tr("Upper Limit"), upper},
                                    {int(kIdLower), tr("Lower limit"), lower}}) {
        auto* edit = new QLineEdit(layer_dlg::FloatText(number), this);
        SetControlId(edit, id);
        form->addRow(text, edit);
    }
    layout->addLayout(form);
    layout->addWidget(layer_dlg::OkCancelButtons(this));
}

void EditPatternDlg::accept() {
    // Stops at the first number that cannot be read and keeps the dialog open. The members before
    // it may already hold their new values: when the upper limit fails, `value` has been read.
    if (!layer_dlg::ReadFloat(this, kIdValue, value) || !layer_dlg::ReadFloat(this, kIdUpper, upper) ||
        !layer_dlg::ReadFloat(this, kIdLower, lower))
        return;
    QDialog::accept();
}
