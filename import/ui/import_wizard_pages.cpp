// The import wizard's source and experiment pages, and the design-file dialog.
#include "import/ui/import_wizard_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "dialogs/layer/annotation_dlgs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "import/engine/local_file.h"
#include "import/engine/text_file_source.h"
#include "import/experiment_design.h"
#include "import/file_names.h"
#include "import/mapping.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/import_file_filters.h"
#include "import/ui/mapping_wizard.h"
#include "import/ui/merged_format_page.h"
#include "import/ui/new_format_sequence.h"
#include "import/wizards/column_proposal.h"
#include "import/wizards/wizard_checks.h"
#include "import/xml_text.h"
#include "platform/profile.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace import_wizard_pages_local {



// `owner` becomes the Qt parent and so deletes the box; the caller still has to place it in a
// layout. The height limit leaves spare room to the list on the page, which is added with the
// stretch factor.
QPlainTextEdit* ReadOnlyText(QWidget* owner, int id) {
    auto* edit = new QPlainTextEdit(owner);
    SetControlId(edit, id);
    edit->setReadOnly(true);
    edit->setMaximumHeight(90);
    return edit;
}


// The row of a list whose text equals `name` without regard to case; -1 for none.
int FindExact(const QListWidget* list, const std::string& name) {
    // Without this test an empty stored name could match a row whose text is empty. The -1 goes
    // straight into setCurrentRow at the callers, where it means that no row is current.
    if (name.empty()) return -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(Q(name), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The first data file of the design that is not there, or empty when all are.
std::string MissingDataFile(const import::ExperimentDesign& design, const import::Format& format) {
    // The length of the first column is taken as the number of arrays. The loop below also stops
    // at each column's own end: with 4 entries in the first column, a column of 6 is checked for
    // its first 4 and a column of 2 for both.
    const std::size_t arrays = design.Descriptions.empty() ? 0 : design.Descriptions.front().Contents.size();
    for (const import::ExperimentDescript& d : design.Descriptions) {
        // Only the two quantitation column types hold names of data files; the contents of other
        // columns are not paths and would be reported as missing.
        if (d.Type != import::ExperimentColumnType::Quantitation &&
            d.Type != import::ExperimentColumnType::QuantitationColourflipped)
            continue;
        for (std::size_t k = 0; k < arrays && k < d.Contents.size(); ++k) {
            const std::string& entry = d.Contents[k];
            // An empty entry means that this array has no file in this column, which does not
            // count as missing.
            if (entry.empty()) continue;
            std::string path = import::DataFilePath(design.DataDir, entry, nullptr);
            // The overload with an error code returns false where the other one would throw, so an
            // unreadable path is handled like a missing file.
            std::error_code ec;
            if (std::filesystem::is_regular_file(import::LocalFile(path), ec)) continue;
            // A design may name its files without an extension. With the format extension GPR, the
            // entry "slide1" is first looked for as it stands and then as "slide1.GPR"; an entry
            // that has an extension gets no second try.
            if (!format.Extension.empty() && import::FileExtension(import::FileTitle(path)).empty()) {
                path += "." + format.Extension;
                if (std::filesystem::is_regular_file(import::LocalFile(path), ec)) continue;
            }
            // This is the last path tried, so after a second try the message shows the name with
            // the extension added.
            return path;
        }
    }
    return {};
}

// The filter of array and data files: the format's own extension first, when it is not TXT.
std::string DataFileFilter(const std::string& extension, bool withCsv) {
    // For GPR with CSV the order is scanner files, tab delimited text, CSV, all files, then the
    // closing separator. For TXT the scanner part is empty, so the text filter comes first and is
    // not listed twice.
    std::string filter = import_filters::ScannerFilter(extension) + import_filters::kTabText;
    if (withCsv) filter += import_filters::kCsv;
    filter += import_filters::kAllFiles;
    return filter + import_filters::kSeparator;
}

// Shared by ImportWizFile and ExperDesignFile, which differ in the caption of the annotation
// button. It fills `c` with the created controls but connects no signals and sets no design
// values; both are left to the caller. The control ids are those of ImportWizFile in either
// window.
void BuildParameterControls(QWidget* owner, ExperimentParameterControls& c, const QString& annotationText) {
    auto* layout = new QGridLayout;
    c.format = new QLabel(owner);
    SetControlId(c.format, ImportWizFile::kFormatId);
    layout->addWidget(c.format, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QObject::tr("Name"), owner), 1, 0);
    c.name = new QLineEdit(owner);
    SetControlId(c.name, ImportWizFile::kNameId);
    layout->addWidget(c.name, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QObject::tr("Species"), owner), 2, 0);
    c.species = new QComboBox(owner);
    c.species->setEditable(true);
    SetControlId(c.species, ImportWizFile::kSpeciesId);
    layout->addWidget(c.species, 2, 1, 1, 2);
    layout->addWidget(new QLabel(QObject::tr("File"), owner), 3, 0);
    c.file = new QLineEdit(owner);
    SetControlId(c.file, ImportWizFile::kFileId);
    layout->addWidget(c.file, 3, 1);
    c.browse = Button(owner, QObject::tr("Browse..."), ImportWizFile::kBrowseId);
    layout->addWidget(c.browse, 3, 2);
    c.time = new QCheckBox(QObject::tr("Time Course Experiment"), owner);
    SetControlId(c.time, ImportWizFile::kTimeId);
    layout->addWidget(c.time, 4, 1);
    c.annotation = Button(owner, annotationText, ImportWizFile::kAnnotateId);
    layout->addWidget(c.annotation, 5, 0, 1, 2, Qt::AlignLeft);
    layout->setColumnStretch(1, 1);
    // The cast is unchecked, so `owner` must already have a box layout when this function is
    // called. Both callers create a QVBoxLayout first; with no layout, or one of another type,
    // this line would be undefined behaviour.
    static_cast<QBoxLayout*>(owner->layout())->addLayout(layout);
}

// The parameters into the design; false with the message when there is no file.
bool ApplyParameterControls(QWidget* owner, const ExperimentParameterControls& c, import::ExperimentDesign& design,
                            const DialogSetting& settings) {
    // The file is tested before anything is written, so a refusal leaves the design and the stored
    // species unchanged.
    const std::string file = c.file->text().toStdString();
    if (file.empty()) {
        ShowBox(owner, "Please select an input file.", message_box::IconWarning);
        return false;
    }
    design.Name = c.name->text().toStdString();
    design.IsTime = c.time->isChecked();
    design.Filename = file;
    design.Organism = c.species->currentText().toStdString();
    // The stored species is the fallback of both windows: a design without an organism starts with
    // the one applied last.
    settings.WriteString("Species", design.Organism);
    RememberOrganism(c.species, design.Organism);
    return true;
}

// Shows the writer's error in a box and returns false, so that callers can simply stay open
// without a message of their own.
bool WriteDesign(QWidget* owner, const std::string& path, const import::ExperimentDesign& design) {
    std::string error;
    if (import::WriteExperimentFile(path, design, &error)) return true;
    ShowBox(owner, error, message_box::IconWarning);
    return false;
}

} // namespace import_wizard_pages_local
using namespace import_wizard_pages_local;

namespace import_filters {

// The comparison with TXT ignores case, but the filter keeps the extension as it was given: "txt"
// gives an empty string, "gpr" gives "Scanner files (*.gpr)|*.gpr|". SelectArrayFiles also uses
// the empty result as its test for a format without a scanner extension.
std::string ScannerFilter(const std::string& extension) {
    std::string upper = extension;
    // toupper is undefined for negative values, which a plain char can have for non-ASCII letters,
    // hence the cast to unsigned char.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (extension.empty() || upper == "TXT") return {};
    return "Scanner files (*." + extension + ")|*." + extension + "|";
}

} // namespace import_filters

// ------------------------------------------------------------------------------------------ ImportWizMerged

ImportWizMerged::ImportWizMerged(ImportWizardSheet& sheet)
    : ImportWizPage(sheet, false, kTemplateId, tr("One file"),
                    tr("Choose the file you want to import and tell Tarvex Orbo how the data is structured in the "
                       "file.")) {
    auto* layout = new QVBoxLayout(this);
    auto* fileBox = new QGroupBox(tr("File to Import"), this);
    auto* fileRow = new QHBoxLayout(fileBox);
    file_ = new QLineEdit(fileBox);
    SetControlId(file_, kFileId);
    fileRow->addWidget(file_, 1);
    QPushButton* browse = Button(fileBox, tr("Browse"), kBrowseId);
    fileRow->addWidget(browse);
    layout->addWidget(fileBox);
    auto* structure = new QGroupBox(tr("Structure"), this);
    auto* column = new QVBoxLayout(structure);
    create_ = new QRadioButton(tr("The file has a structure which was not saved yet, create one now"), structure);
    select_ = new QRadioButton(tr("Select a structure which was defined before"), structure);
    SetControlId(create_, kCreateId);
    SetControlId(select_, kSelectId);
    column->addWidget(create_);
    column->addWidget(select_);
    list_ = new QListWidget(structure);
    // Sorting makes the row order differ from the order in formats_, so a row number must never be
    // used as an index; each item carries its index as user data instead.
    list_->setSortingEnabled(true);
    SetControlId(list_, kListId);
    column->addWidget(list_, 1);
    column->addWidget(new QLabel(tr("Description"), structure));
    description_ = ReadOnlyText(structure, kDescriptionId);
    column->addWidget(description_);
    layout->addWidget(structure, 1);
    // Picking a row implies the choice of an existing structure, so the radio button follows. A
    // row of -1 only says that the selection went away and must not switch the button.
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (list_->currentRow() >= 0) select_->setChecked(true);
        ShowDescription();
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        platform::qt::FileDialogRequest request;
        request.defaultExtension = "TXT";
        request.filter =
            import_filters::List({import_filters::kDataTables, import_filters::kTabText, import_filters::kTsv,
                                  import_filters::kCsv, import_filters::kSoft, import_filters::kAllFiles});
        // OnWizardNext stores this folder once a file could be opened. With the slash added, the
        // initial name is a folder and no file name.
        std::string folder;
        ReadString("MergedPath", folder);
        if (!folder.empty()) request.initialName = folder + "/";
        if (const auto f = AskFile(this, request)) file_->setText(Q(*f));
    });
}

bool ImportWizMerged::IsApplicable() {
    return sheet_.State().Applies(import::ImportWizardPage::Merged);
}

// The order matters: the stored choice sets the radio button first, and a format that is found in
// the list then overrides it. With "MergedNew" at 0 and a current format in the list, the page
// therefore opens on selecting a structure.
void ImportWizMerged::OnSetActive() {
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
    int mergedNew = 0;
    ReadValue("MergedNew", mergedNew);
    (mergedNew == 0 ? create_ : select_)->setChecked(true);
    import::ImportWizardState& state = sheet_.State();
    // formats_ holds just the merged-file formats, so an index into it is not an index into the
    // sheet's list. OnWizardNext therefore goes back to the sheet's list by name.
    formats_ = import::Formats(state.formats, import::kMergedFile);
    // Filling the list and setting the row would otherwise emit currentRowChanged, whose handler
    // switches the radio button and reads items while the list is half built. The block lasts to
    // the end of the method, which is why ShowDescription is called by hand there.
    const QSignalBlocker block(list_);
    list_->clear();
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        // Hidden formats are skipped but keep their place in formats_. With three formats of which
        // the second is hidden, the items carry the indices 0 and 2.
        if (formats_[i].Hidden) continue;
        auto* item = new QListWidgetItem(Q(formats_[i].Name));
        item->setData(Qt::UserRole, static_cast<int>(i));
        list_->addItem(item);
    }
    // A format already chosen in this run wins over the name stored in the profile, so coming back
    // to the page shows the current choice.
    const std::string preselect = state.currentFormat < 0
                                      ? DialogSetting::Store().GetProfileString("Import", "Format")
                                      : state.CurrentFormat().Name;
    const int row = FindExact(list_, preselect);
    list_->setCurrentRow(row);
    if (row >= 0) select_->setChecked(true);
    // Only an empty box is filled, so a path typed before the person left the page is still there
    // on return.
    if (state.kind == import::kMergedFile && file_->text().isEmpty()) file_->setText(Q(state.design.Filename));
    ShowDescription();
}

void ImportWizMerged::ShowDescription() {
    const QListWidgetItem* item = list_->currentItem();
    // No current item gives -1, which clears the text rather than leaving the description of the
    // previous format.
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    description_->setPlainText(index >= 0 ? DescriptionForEdit(formats_[static_cast<std::size_t>(index)].Description)
                                          : QString());
}

// Works in one of two ways. Creating runs the format dialog on the sheet's working format and then
// offers to save the result under a name; selecting finds the chosen format in the sheet's list.
// Both put the file into the design, and returning false keeps the wizard on this page.
bool ImportWizMerged::OnWizardNext() {
    const std::string file = file_->text().toStdString();
    if (file.empty()) {
        ShowBox(this, "Please specify a filename!", message_box::IconWarning);
        return false;
    }
    // Only `opened` is used. The test comes before any change to the state, so a path that cannot
    // be read leaves the current format and design as they were.
    const import::TextPreview probe = import::ReadTextPreview(file, 1);
    if (!probe.opened) {
        ShowBox(this, ArgString("Cannot open the file %1.").Arg(file).Text(), message_box::IconWarning);
        return false;
    }
    WriteString("MergedPath", import::FileFolder(file));
    import::ImportWizardState& state = sheet_.State();
    if (create_->isChecked()) {
        // Negative means that no listed format is current. It stays so when the person declines to
        // save the new structure under a name below.
        state.SelectFormat(-1);
        import::Format& working = state.workingFormat;
        // The working format keeps this name if it is not saved; a saved format is a separate copy
        // with its own name.
        working.Name = "Generated";
        working.ExampleFile = file;
        working.Source = import::SourceKind::TextFiles;
        working.FileType = import::FileKind::Merged;
        working.Extension = import::FileExtension(file);
        state.design.Filename = file;
        // The format dialog stands over the wizard: hiding the wizard would end its modal run, and the
        // road with it.
        int result = 0;
        {
            ImportNewFormat2Merg dialog(working, &sheet_);
            result = dialog.exec();
        }
        // Leaving the dialog in another way keeps the wizard here. What was entered so far remains
        // in the working format, but name, file, source, type and extension are set again on the
        // next try.
        if (result != CondiontalShowing::kNext) return false;
        // Repeats until a name is accepted or the naming dialog is cancelled. Cancelling is no
        // failure: the import goes on with the unsaved working format. Each round opens a new
        // dialog, so a refused name has to be typed again.
        for (;;) {
            SaveMergedDlg name(&sheet_);
            if (name.exec() != QDialog::Accepted) break;
            const std::string problem = import::FormatNameProblem(state.formats, name.name);
            if (!problem.empty()) {
                ShowBox(this, problem, message_box::IconWarning);
                continue;
            }
            import::Format named = working;
            named.Name = name.name;
            // Only formats with this mark can be edited later; ImportWizFormat::OnChangeFormat
            // refuses the others.
            named.Custom = true;
            state.formats.push_back(std::move(named));
            std::string error;
            // A failed save is reported but does not stop the import: the format is already in the
            // list and is selected below for this run.
            if (!state.formats.SaveCustom(&error)) ShowBox(this, error, message_box::IconWarning);
            // The new format was appended, so it is the last one: with 12 formats before, the size
            // is now 13 and the index 12.
            state.SelectFormat(static_cast<int>(state.formats.size()) - 1);
            state.design.Filename = file;
            break;
        }
        return true;
    }
    const QListWidgetItem* item = list_->currentItem();
    if (!item) {
        ShowBox(this, "Please choose a format from the list!", message_box::IconWarning);
        return false;
    }
    // The lookup goes by name because neither the sorted row nor the item's index into formats_
    // fits the sheet's list.
    state.SelectFormat(state.formats.IndexOf(item->text().toStdString()));
    state.design.Filename = file;
    return true;
}

// ------------------------------------------------------------------------------------------ ImportWizFormat

ImportWizFormat::ImportWizFormat(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Format"),
                    tr("Select the format your data is in from the list.")) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Format"), this));
    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    layout->addWidget(new QLabel(tr("Description"), this));
    description_ = ReadOnlyText(this, kDescriptionId);
    layout->addWidget(description_);
    auto* buttons = new QHBoxLayout;
    QPushButton* change = Button(this, tr("Change Existing Format >>"), kChangeId);
    QPushButton* added = Button(this, tr("My Format is not in the List >>"), kNewId);
    buttons->addWidget(change);
    buttons->addStretch(1);
    buttons->addWidget(added);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, &ImportWizFormat::ShowDescription);
    connect(added, &QPushButton::clicked, this, &ImportWizFormat::OnNewFormat);
    connect(change, &QPushButton::clicked, this, &ImportWizFormat::OnChangeFormat);
}

bool ImportWizFormat::IsApplicable() {
    return sheet_.State().Applies(import::ImportWizardPage::Format);
}

// Replaces list and formats_ together, since the items hold indices into formats_. Afterwards no
// row is current and the description is stale, because signals were blocked; each caller must set
// the row and call ShowDescription.
void ImportWizFormat::Rebuild() {
    import::ImportWizardState& state = sheet_.State();
    const QSignalBlocker block(list_);
    list_->clear();
    formats_ = import::Formats(state.formats, state.kind);
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        // The skipped entries still count in the index, so the item data, and not the row, leads
        // back to the right format.
        if (formats_[i].Hidden) continue;
        auto* item = new QListWidgetItem(Q(formats_[i].Name), list_);
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
}

void ImportWizFormat::OnSetActive() {
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
    Rebuild();
    const import::ImportWizardState& state = sheet_.State();
    std::string preselect;
    // OnWizardNext writes this name, so a new run starts with the format used last, as long as it
    // is in the list for this kind of import.
    if (state.currentFormat < 0) ReadString("Format", preselect);
    else preselect = state.CurrentFormat().Name;
    list_->setCurrentRow(FindExact(list_, preselect));
    // Setting the row to -1 when none is current emits no signal, so the description would keep
    // its old text without this call.
    ShowDescription();
}

void ImportWizFormat::ShowDescription() {
    const QListWidgetItem* item = list_->currentItem();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    description_->setPlainText(index >= 0 ? DescriptionForEdit(formats_[static_cast<std::size_t>(index)].Description)
                                          : QString());
}

// Gives an index into the sheet's full list, unlike the item data, which points into the formats_
// of this page. The result is -1 without a current item, and both callers test for a negative
// value before they use it.
int ImportWizFormat::SheetIndexOfSelection() const {
    const QListWidgetItem* item = list_->currentItem();
    return item ? sheet_.State().formats.IndexOf(item->text().toStdString()) : -1;
}

// Builds the format in a local object and adds it to the sheet's list only when the sequence ends
// with kNext, so a cancelled sequence leaves no trace in the list.
void ImportWizFormat::OnNewFormat() {
    import::ImportWizardState& state = sheet_.State();
    import::Format format;
    int result = 0;
    {
        // The block ends the sequence, which was given both the format and the list, before the
        // format is moved and the list grows.
        NewFormatSequence sequence(format, state.formats, sheet_.GetSession(), this);
        result = sequence.Run();
    }
    if (result != CondiontalShowing::kNext) return;
    format.Custom = true;
    // Taken before the move below, after which the name in `format` can no longer be relied on.
    const std::string name = format.Name;
    state.formats.push_back(std::move(format));
    std::string error;
    if (!state.formats.SaveCustom(&error)) ShowBox(this, error, message_box::IconWarning);
    Rebuild();
    // The state points to the new format even when it is of another kind and so has no row. In
    // that case the list shows no selection, and Next asks for a format until a row is picked.
    state.SelectFormat(static_cast<int>(state.formats.size()) - 1);
    // A format of another kind is saved but not offered here.
    list_->setCurrentRow(FindExact(list_, name));
    ShowDescription();
}

void ImportWizFormat::OnChangeFormat() {
    const int index = SheetIndexOfSelection();
    if (index < 0) {
        ShowBox(this, "Please select a format.", message_box::IconWarning);
        return;
    }
    import::ImportWizardState& state = sheet_.State();
    state.SelectFormat(index);
    import::Format& listed = state.formats[static_cast<std::size_t>(index)];
    // Formats without the custom mark can be used but not edited. The format asked for stays the
    // current one even when the change is refused.
    if (!listed.Custom) {
        ShowBox(this, "This format cannot be changed.", message_box::IconWarning);
        return;
    }
    // The sequence edits a copy: a cancelled edit leaves the format as it was.
    import::Format edited = listed;
    int result = 0;
    {
        // The index of the edited entry stays valid as long as the list is not reordered; the
        // block also ends the sequence before the edited copy is moved away.
        NewFormatSequence sequence(edited, state.formats, sheet_.GetSession(), this);
        result = sequence.Run();
    }
    if (result != CondiontalShowing::kNext) return;
    // `listed` refers to the entry in the sheet's list, so this replaces the format in place and
    // its index, selected above, still fits.
    listed = std::move(edited);
    std::string error;
    if (!state.formats.SaveCustom(&error)) ShowBox(this, error, message_box::IconWarning);
    // The name is read from the stored entry because `edited` has been moved from, and it is read
    // after the edit because the sequence may have changed it. The list is then searched for the
    // new name.
    const std::string name = listed.Name;
    Rebuild();
    list_->setCurrentRow(FindExact(list_, name));
    ShowDescription();
}

bool ImportWizFormat::OnWizardNext() {
    const int index = SheetIndexOfSelection();
    if (index < 0) {
        ShowBox(this, "Please select a format.", message_box::IconWarning);
        return false;
    }
    import::ImportWizardState& state = sheet_.State();
    state.SelectFormat(index);
    // The design gets the plain name here; later steps that build or save the design put
    // CurrentFormatText() in its place.
    state.design.Format = state.formats[static_cast<std::size_t>(index)].Name;
    WriteString("Format", state.design.Format);
    return true;
}

// ------------------------------------------------------------------------------------------ ImportWizMapping

ImportWizMapping::ImportWizMapping(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Mapping"),
                    tr("Select the quantitations you want to import into Tarvex Orbo from your data source.")) {
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(tr("Mappings matching with format %1."), this);
    SetControlId(label_, kLabelId);
    // The translated text with its %1 is kept aside, because the label itself loses the
    // placeholder as soon as a format name is filled in.
    labelTemplate_ = label_->text();
    layout->addWidget(label_);
    list_ = new QListWidget(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_, 1);
    layout->addWidget(new QLabel(tr("Description"), this));
    description_ = ReadOnlyText(this, kDescriptionId);
    layout->addWidget(description_);
    auto* buttons = new QHBoxLayout;
    edit_ = Button(this, tr("Edit Mapping >>"), kEditId);
    QPushButton* added = Button(this, tr("New Mapping >>"), kNewId);
    buttons->addWidget(edit_);
    buttons->addStretch(1);
    buttons->addWidget(added);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, &ImportWizMapping::ShowDescription);
    connect(edit_, &QPushButton::clicked, this, &ImportWizMapping::OnEdit);
    connect(added, &QPushButton::clicked, this, &ImportWizMapping::OnNew);
}

bool ImportWizMapping::IsApplicable() {
    return sheet_.State().Applies(import::ImportWizardPage::Mapping);
}

// Lists just the mappings of the current format and picks a row: the current mapping if there is
// one, otherwise the stored one, otherwise the first.
void ImportWizMapping::OnSetActive() {
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
    const import::ImportWizardState& state = sheet_.State();
    const std::string& format = state.CurrentFormat().Name;
    // Without the block, the changes below would call ShowDescription while list and indices_ do
    // not match yet.
    const QSignalBlocker block(list_);
    list_->clear();
    indices_.clear();
    // indices_ runs parallel to the rows. If five mappings belong to the formats A, B, A, B, A and
    // A is current, indices_ becomes 0, 2, 4, and row 1 stands for mapping 2. This holds only
    // while the list is not sorted.
    for (std::size_t i = 0; i < state.mappings.size(); ++i)
        if (state.mappings[i].Format == format) {
            list_->addItem(Q(state.mappings[i].Name));
            indices_.push_back(static_cast<int>(i));
        }
    // replace changes the string it is called on, so it works on a copy and the template keeps its
    // placeholder for the next visit.
    label_->setText(QString(labelTemplate_).replace("%1", Q(format)));
    int row = -1;
    if (state.currentMapping < 0) {
        std::string stored;
        ReadString("Mapping", stored);
        // The first row that begins with the stored name is taken, without regard to case: "log"
        // finds "Log ratio". An empty stored name is ruled out because every text begins with it.
        for (int i = 0; !stored.empty() && i < list_->count() && row < 0; ++i)
            if (list_->item(i)->text().startsWith(Q(stored), Qt::CaseInsensitive)) row = i;
        if (row < 0 && list_->count() > 0) row = 0;
    } else {
        // A current mapping that belongs to another format is not found here, and the row stays at
        // -1: the person has to choose, and no first row is picked for them.
        const auto at = std::find(indices_.begin(), indices_.end(), state.currentMapping);
        if (at != indices_.end()) row = static_cast<int>(at - indices_.begin());
    }
    list_->setCurrentRow(row);
    edit_->setEnabled(list_->count() > 0);
    ShowDescription();
}

void ImportWizMapping::ShowDescription() {
    const int row = list_->currentRow();
    const auto& mappings = sheet_.State().mappings;
    // The test against the size of indices_ covers the moment in OnNew when a row has been added
    // but its index has not.
    description_->setPlainText(row >= 0 && static_cast<std::size_t>(row) < indices_.size()
                                   ? DescriptionForEdit(mappings[static_cast<std::size_t>(indices_[static_cast<std::size_t>(row)])].Description)
                                   : QString());
}

// Runs the mapping wizard, whose name page refuses a name that is not one of the mapping's own; false
// when the person cancels.
static bool RunMappingWizard(QWidget* owner, const import::Format& format, import::Mapping& mapping,
                             const import::Mappings& mappings, int ownIndex) {
    // The check holds the list by reference, which is sound because exec returns before this
    // function does. `ownIndex` is the position of the mapping being edited, or -1 for a new one.
    MappingImportWizard wizard(format, mapping, true, owner, [&mappings, ownIndex](const import::Mapping& m) {
        return import::MappingNameProblem(mappings, m, ownIndex);
    });
    return wizard.exec() == QDialog::Accepted;
}

void ImportWizMapping::OnEdit() {
    const int row = list_->currentRow();
    if (row < 0) {
        ShowBox(this, "Please select a mapping.", message_box::IconWarning);
        return;
    }
    import::ImportWizardState& state = sheet_.State();
    const int index = indices_[static_cast<std::size_t>(row)];
    import::Mapping& listed = state.mappings[static_cast<std::size_t>(index)];
    if (!listed.Custom) {
        ShowBox(this, "This mapping cannot be changed.", message_box::IconWarning);
        return;
    }
    import::Mapping copy = listed;
    // The wizard works on the copy, so cancelling leaves the listed mapping as it was. An accepted
    // change is only in memory at first; OnWizardNext saves the custom mappings.
    if (!RunMappingWizard(this, state.CurrentFormat(), copy, state.mappings, index)) return;
    listed = std::move(copy);
    // The mapping keeps its place, so changing the text of its row is enough and indices_ stays
    // right.
    list_->item(row)->setText(Q(listed.Name));
    ShowDescription();
}

void ImportWizMapping::OnNew() {
    import::ImportWizardState& state = sheet_.State();
    import::Mapping mapping;
    // The mapping is tied to the current format, which is what makes OnSetActive list it on the
    // next visit.
    mapping.Format = state.CurrentFormat().Name;
    // The first mapping of a format gets a proposed name, which the person can change in the
    // wizard.
    if (list_->count() == 0) mapping.Name = "default";
    if (!RunMappingWizard(this, state.CurrentFormat(), mapping, state.mappings, -1)) return;
    mapping.Custom = true;
    state.mappings.push_back(mapping);
    list_->addItem(Q(mapping.Name));
    // Comes after the append, so the new mapping is at size minus one, and before setCurrentRow,
    // whose signal makes ShowDescription look the row up in indices_.
    indices_.push_back(static_cast<int>(state.mappings.size()) - 1);
    list_->setCurrentRow(list_->count() - 1);
    ShowDescription();
    edit_->setEnabled(true);
}

// Makes the chosen mapping current, saves the custom ones and stores the name for the next run.
// For a database source it also runs the design dialogs, and the wizard moves on only if they end
// with kNext.
bool ImportWizMapping::OnWizardNext() {
    const int row = list_->currentRow();
    if (row < 0) {
        ShowBox(this, "Please select a mapping.", message_box::IconWarning);
        return false;
    }
    import::ImportWizardState& state = sheet_.State();
    state.SelectMapping(indices_[static_cast<std::size_t>(row)]);
    std::string error;
    // A failed save is shown but does not hold the wizard back, since the mapping is still usable
    // from memory.
    if (!state.mappings.SaveCustom(&error)) ShowBox(this, error, message_box::IconWarning);
    // The pointer can be followed without a test because a listed mapping was selected just above.
    const import::Mapping& mapping = *state.CurrentMapping();
    WriteString("Mapping", mapping.Name);
    if (state.CurrentFormat().Source == import::SourceKind::Database) {
        state.design.Mapping = mapping.Name;
        state.design.Format = state.CurrentFormatText();
        // The sequence gets copies of format and mapping. They are declared before it, so they
        // live longer than the sequence and do not move if the sheet's lists change while it runs.
        const import::Format format = state.CurrentFormat();
        const import::Mapping chosen = mapping;
        ExperimentDesignSequence sequence(state.design, format, &chosen, state.designFilePath, true, this);
        if (sequence.Run() != CondiontalShowing::kNext) return false;
        state.designFilePath = sequence.SavePath();
    }
    return true;
}

// ------------------------------------------------------------------------------------------ ImportWizExperiment

ImportWizExperiment::ImportWizExperiment(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Experiment"),
                    tr("Specify the arrays you want to import into Tarvex Orbo")) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Experiment"), this);
    auto* column = new QVBoxLayout(group);
    way_ = new QButtonGroup(this);
    const char* const texts[3] = {"Import array files (without extra biological information)",
                                  "Import array files and enter sample information",
                                  "Import array files and open a text file which contains sample information"};
    // The position of a text is also its button id, the stored "ExperimentImportType" and the case
    // in OnWizardNext, so the three must be changed together.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(tr(texts[i]), group);
        SetControlId(radio, kFirstOptionId + i);
        way_->addButton(radio, i);
        column->addWidget(radio);
    }
    layout->addWidget(group);
    save_ = new QCheckBox(tr("Save this information in an experimental design file, which can later be used to do "
                             "the same import again."),
                          this);
    SetControlId(save_, kSaveId);
    layout->addWidget(save_);
    layout->addStretch(1);
}

bool ImportWizExperiment::IsApplicable() {
    return sheet_.State().Applies(import::ImportWizardPage::Experiment);
}

void ImportWizExperiment::OnSetActive() {
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton);
    int way = 0;
    int useXps = 1;
    ReadValue("ExperimentImportType", way);
    ReadValue("UseXps", useXps);
    // A stored number outside the three ways is moved to the nearest one: 7 becomes 2 and -1
    // becomes 0. Some button is therefore checked once the page has been shown.
    if (QAbstractButton* b = way_->button(std::clamp(way, 0, 2))) b->setChecked(true);
    save_->setChecked(useXps != 0);
}

// Lets the person pick several array files and turns them into the sheet's design. Cancelling
// returns false before the design is touched.
bool ImportWizExperiment::SelectArrayFiles() {
    import::ImportWizardState& state = sheet_.State();
    const import::Format& format = state.CurrentFormat();
    platform::qt::FileDialogRequest request;
    request.title = "Select arrays to import";
    request.multiple = true;
    // The default extension must fit the first filter: a GPR format opens with its own extension,
    // while a TXT format or one without an extension opens with txt.
    const bool scanner = !import_filters::ScannerFilter(format.Extension).empty();
    request.defaultExtension = scanner ? format.Extension : "txt";
    request.filter = DataFileFilter(format.Extension, false);
    const auto chosen = platform::qt::RunFileDialog(this, request);
    if (!chosen) return false;
    const import::Mapping* mapping = state.CurrentMapping();
    import::DesignFromArrayFiles(state.design, chosen->files, mapping ? mapping->Name : std::string(),
                                 state.CurrentFormatText());
    return true;
}

// Runs the design dialogs on the sheet's design and remembers the result. `again` says that the
// same design was finished before and is only reopened; `initialPath` is the file it is stored in,
// or empty for none.
bool ImportWizExperiment::RunDesignDialogs(int way, bool again, const std::string& initialPath) {
    import::ImportWizardState& state = sheet_.State();
    const import::Format format = state.CurrentFormat();
    // The optional keeps a copy of the mapping alive for the sequence and still allows for no
    // mapping, which is passed on as a null pointer.
    const std::optional<import::Mapping> mapping =
        state.CurrentMapping() ? std::optional<import::Mapping>(*state.CurrentMapping()) : std::nullopt;
    ExperimentDesignSequence sequence(state.design, format, mapping ? &*mapping : nullptr, initialPath,
                                      save_->isChecked(), this);
    // A design just made from the files must be stored on Finish; one finished before is stored already.
    sequence.modified = way == 1 && !again;
    // OnWizardNext has already reset finishedWay_, so after a cancel the next try does not count
    // as a reopening and asks for the files again.
    if (sequence.Run() != CondiontalShowing::kNext) return false;
    state.designFilePath = DesignFileHolding(sequence.SavePath(), state.design);
    // The design is remembered as text, so that OnWizardNext can tell by a comparison whether
    // anything has changed since. This happens before the check for missing data files: when that
    // check keeps the person here, Next reopens the dialogs with the finished design instead of
    // starting over.
    finishedDesign_ = import::WriteXmlText(state.design);
    finishedWay_ = way;
    finishedPath_ = sequence.SavePath();
    const std::string missing = MissingDataFile(state.design, format);
    if (missing.empty()) return true;
    ShowBox(this,
            ArgString("The data file %1 of the experimental design cannot be found.").Arg(missing).Text(),
            message_box::IconWarning);
    return false;
}

// Asks for what the chosen way needs, then writes the design or runs the design dialogs on it. The
// option and the save mark are stored first, so they are kept even when the person cancels
// afterwards.
bool ImportWizExperiment::OnWizardNext() {
    import::ImportWizardState& state = sheet_.State();
    const int way = way_->checkedId();
    WriteValue("ExperimentImportType", way);
    WriteValue("UseXps", save_->isChecked() ? 1 : 0);
    // After finishing the second way, going back and pressing Next with the design unchanged gives
    // true, and no files are asked for. Another way or an altered design gives false. It must be
    // worked out before finishedWay_ is reset in the next line.
    const bool again = way == finishedWay_ && import::WriteXmlText(state.design) == finishedDesign_;
    finishedWay_ = -1;
    switch (way) {
    case 0: {
        if (!SelectArrayFiles()) return false;
        if (!save_->isChecked()) {
            // A path left from an earlier round would belong to another design, so it is dropped
            // when this one is not to be saved.
            state.designFilePath.clear();
            return true;
        }
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.title = "Save experimental design";
        request.initialName = import::kDefaultExperimentFile;
        request.filter = import_filters::List({import_filters::kExperimentalSetup});
        request.defaultExtension = "XPS";
        const auto chosen = AskFile(this, request);
        if (!chosen) {
            // Cancelling keeps the wizard here without a design file. The next try begins with the
            // choice of the array files again.
            state.designFilePath.clear();
            return false;
        }
        state.designFilePath = *chosen;
        return WriteDesign(this, state.designFilePath, state.design);
    }
    case 1: {
        if (!again && !SelectArrayFiles()) return false;
        // A design just made from array files has no file yet, so its path is empty; a reopened
        // one gets the path from the last run.
        return RunDesignDialogs(way, again, again ? finishedPath_ : std::string());
    }
    case 2: {
        if (!again) {
            platform::qt::FileDialogRequest request;
            request.title = "Select biological information file";
            request.defaultExtension = "txt";
            request.filter = import_filters::List({import_filters::kTabText, import_filters::kAllFiles});
            const auto chosen = AskFile(this, request);
            if (!chosen) return false;
            const import::Mapping* mapping = state.CurrentMapping();
            // Starting from an empty design keeps columns and parameters of an earlier one out.
            // Mapping, format and name are set first, and ReadSampleInformation then works on the
            // same object.
            state.design = import::ExperimentDesign();
            state.design.Mapping = mapping ? mapping->Name : std::string();
            state.design.Format = state.CurrentFormatText();
            state.design.Name = import::FileTitle(*chosen);
            // The ending is added to the full name, not put in place of the old one: "samples.txt"
            // leads to "samples.txt.XPS" in the same folder. Further down it is the initial path
            // for the design dialogs.
            state.designFilePath = *chosen + ".XPS";
            std::string message;
            if (!import::ReadSampleInformation(*chosen, state.design, &message)) {
                ShowBox(this, message, message_box::IconWarning);
                return false;
            }
        }
        return RunDesignDialogs(way, again, again ? finishedPath_ : state.designFilePath);
    }
    // With no button checked the id is -1, and the wizard goes on without touching the design.
    default:
        return true;
    }
}

bool ImportWizExperiment::OnWizardFinish() {
    // Finish does the same work as Next. The choices are saved before that, so they are kept even
    // if the step then refuses.
    sheet_.SaveChoices();
    return OnWizardNext();
}

// ------------------------------------------------------------------------------------------ ImportWizFile

ImportWizFile::ImportWizFile(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Experiment parameters"),
                    tr("Specify the experiment parameters")) {
    auto* layout = new QVBoxLayout(this);
    (void)layout;
    BuildParameterControls(this, c_, tr("Annotate Genes >>"));
    auto* buttons = new QHBoxLayout;
    QPushButton* load = Button(this, tr("Load Experiment"), kLoadId);
    QPushButton* save = Button(this, tr("Save Experiment"), kSaveId);
    QPushButton* saveAs = Button(this, tr("Save Experiment As"), kSaveAsId);
    buttons->addWidget(load);
    buttons->addWidget(save);
    buttons->addWidget(saveAs);
    buttons->addStretch(1);
    static_cast<QVBoxLayout*>(this->layout())->addStretch(1);
    static_cast<QVBoxLayout*>(this->layout())->addLayout(buttons);
    // textEdited and clicked report only what the person does, not setText or setChecked, so
    // filling the page from the design does not count as a change.
    const auto touched = [this] { changed_ = true; };
    connect(c_.name, &QLineEdit::textEdited, this, touched);
    connect(c_.file, &QLineEdit::textEdited, this, touched);
    connect(c_.time, &QCheckBox::clicked, this, touched);
    connect(c_.browse, &QPushButton::clicked, this, [this] {
        const import::Format& format = sheet_.State().CurrentFormat();
        platform::qt::FileDialogRequest request;
        request.defaultExtension = format.Extension;
        request.filter = DataFileFilter(format.Extension, true);
        if (const auto f = AskFile(this, request)) {
            c_.file->setText(Q(*f));
            // setText does not emit textEdited, so a file picked in the dialog has to be marked as
            // a change by hand.
            changed_ = true;
        }
    });
    connect(c_.annotation, &QPushButton::clicked, this, [this] {
        import::ImportWizardState& state = sheet_.State();
        TafDlg dialog(state.design, &state.CurrentFormat(), state.CurrentMapping(), this);
        dialog.exec();
    });
    connect(load, &QPushButton::clicked, this, &ImportWizFile::OnLoad);
    connect(save, &QPushButton::clicked, this, [this] { SaveExperiment(); });
    connect(saveAs, &QPushButton::clicked, this, [this] {
        // An empty path is what makes SaveExperiment ask for a file; otherwise it would write over
        // the present one.
        sheet_.State().designFilePath.clear();
        SaveExperiment();
    });
}

bool ImportWizFile::IsApplicable() {
    return sheet_.State().Applies(import::ImportWizardPage::File);
}

// Fills the controls from the sheet's design on each visit, and changes are counted anew from
// there.
void ImportWizFile::OnSetActive() {
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton | DynamicWizard::FinishButton);
    changed_ = false;
    const import::ImportWizardState& state = sheet_.State();
    const import::ExperimentDesign& design = state.design;
    c_.file->setText(Q(design.Filename));
    // The merged file was already chosen and opened on an earlier page, so it is locked here and
    // its title becomes the experiment name. Without a file name the box stays open, since
    // ApplyParameters refuses an empty one.
    const bool fixedFile = state.kind == import::kMergedFile && !design.Filename.empty();
    c_.file->setEnabled(!fixedFile);
    c_.browse->setEnabled(!fixedFile);
    c_.name->setText(Q(fixedFile ? import::FileTitle(design.Filename) : design.Name));
    c_.time->setChecked(design.IsTime);
    c_.format->setText(Q("Format : " + state.CurrentFormat().Name));
    std::string species = design.Organism;
    if (species.empty()) ReadString("Species", species);
    FillOrganismCombo(c_.species, species);
}

bool ImportWizFile::ApplyParameters() {
    import::ImportWizardState& state = sheet_.State();
    if (!ApplyParameterControls(this, c_, state.design, *this)) return false;
    // Format and mapping come from the sheet's current choice, not from the design, so they also
    // replace what a loaded experiment file brought along.
    state.design.Format = state.CurrentFormatText();
    const import::Mapping* mapping = state.CurrentMapping();
    state.design.Mapping = mapping ? mapping->Name : std::string();
    return true;
}

void ImportWizFile::OnLoad() {
    platform::qt::FileDialogRequest request;
    request.defaultExtension = "XPS";
    request.filter = import_filters::List({import_filters::kExperimentalSetup});
    const auto chosen = AskFile(this, request);
    if (!chosen) return;
    import::ImportWizardState& state = sheet_.State();
    import::ExperimentDesign read;
    std::string error;
    // The file is read into a separate object, so a failed read leaves the sheet's design, its
    // path and the controls as they are.
    if (!import::ReadExperimentFile(*chosen, read, &error)) {
        ShowBox(this, error, message_box::IconWarning);
        return;
    }
    state.designFilePath = *chosen;
    state.design = std::move(read);
    // The wizard goes on with the format chosen earlier, whatever the loaded file names.
    state.design.Format = state.CurrentFormat().Name;
    FillOrganismCombo(c_.species, state.design.Organism);
    c_.file->setText(Q(state.design.Filename));
    c_.name->setText(Q(state.design.Name));
    c_.time->setChecked(state.design.IsTime);
    changed_ = false;
}

// Asks for a path if there is none, takes over the controls and writes the design. False means
// that nothing was saved, and changed_ then keeps its value, which OnWizardNext relies on.
bool ImportWizFile::SaveExperiment() {
    import::ImportWizardState& state = sheet_.State();
    if (state.designFilePath.empty()) {
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.defaultExtension = "XPS";
        // The proposal joins the current folder and the name in the box: in "/work" with the name
        // "liver" it is "/work/liver.XPS".
        request.initialName = (std::filesystem::current_path() / (c_.name->text().toStdString() + ".XPS")).string();
        request.filter = import_filters::List({import_filters::kExperimentalSetup});
        const auto chosen = AskFile(this, request);
        if (!chosen) return false;
        state.designFilePath = *chosen;
    }
    // The controls must be applied before the write, or the file would hold the old values.
    if (!ApplyParameters()) return false;
    if (!WriteDesign(this, state.designFilePath, state.design)) return false;
    changed_ = false;
    return true;
}

bool ImportWizFile::OnWizardNext() {
    if (!ApplyParameters()) return false;
    import::ImportWizardState& state = sheet_.State();
    std::error_code ec;
    // Only text sources have a file that can be looked for on disk; for other sources the test is
    // skipped.
    if (state.CurrentFormat().Source == import::SourceKind::TextFiles &&
        !std::filesystem::is_regular_file(import::LocalFile(state.design.Filename), ec)) {
        ShowBox(this, ArgString("Cannot open the file %1.").Arg(state.design.Filename).Text(),
                message_box::IconWarning);
        return false;
    }
    if (changed_) {
        SaveExperiment();
        // A mark that is still set shows that the save was cancelled or failed. The import goes
        // on, but the path is cleared because the file there does not hold the changed design.
        if (changed_) state.designFilePath.clear();
    }
    return true;
}

bool ImportWizFile::OnWizardFinish() {
    sheet_.SaveChoices();
    return OnWizardNext();
}

// ------------------------------------------------------------------------------------------ ExperDesignFile

ExperDesignFile::ExperDesignFile(import::ExperimentDesign& design, QWidget* parent) : QDialog(parent), design_(design) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Experimental Design"));
    auto* layout = new QVBoxLayout(this);
    (void)layout;
    BuildParameterControls(this, c_, tr("Gene Annotation File >>"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = Button(this, tr("OK"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    static_cast<QVBoxLayout*>(this->layout())->addStretch(1);
    static_cast<QVBoxLayout*>(this->layout())->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // rfind with position 0 tests only the beginning of the text. A format entry that starts with
    // an opening angle bracket is not a plain name, so the label stays empty; "Array A" would show
    // as "Format : Array A".
    c_.format->setText(design.Format.rfind('<', 0) == 0 ? QString() : Q("Format : " + design.Format));
    c_.file->setText(Q(design.Filename));
    c_.name->setText(Q(design.Name));
    c_.time->setChecked(design.IsTime);
    std::string species = design.Organism;
    if (species.empty()) ReadString("Species", species);
    FillOrganismCombo(c_.species, species);
    const auto touched = [this] { changed_ = true; };
    connect(c_.name, &QLineEdit::textEdited, this, touched);
    connect(c_.file, &QLineEdit::textEdited, this, touched);
    connect(c_.time, &QCheckBox::clicked, this, touched);
    connect(c_.browse, &QPushButton::clicked, this, [this] {
        platform::qt::FileDialogRequest request;
        request.defaultExtension = "TXT";
        request.filter = DataFileFilter(std::string(), true);
        if (const auto f = AskFile(this, request)) {
            c_.file->setText(Q(*f));
            changed_ = true;
        }
    });
    connect(c_.annotation, &QPushButton::clicked, this, [this] {
        import::ExperimentDesign lookup = design_;
        // Format and mapping are looked up in a copy, while the dialog works on the caller's
        // design itself. If a lookup throws, the message is shown and this window stays open.
        try {
            const import::Format format = lookup.GetFormat();
            const import::Mapping* mapping = lookup.GetMapping();
            TafDlg dialog(design_, &format, mapping, this);
            dialog.exec();
        } catch (const std::exception& e) {
            ShowBox(this, e.what(), message_box::IconWarning);
        }
    });
    resize(480, 260);
}

bool ExperDesignFile::ApplyParameters() {
    return ApplyParameterControls(this, c_, design_, *this);
}

// The OK button is connected to QDialog::accept, which is virtual, so the click arrives here.
// Returning without the base call keeps the dialog open, as happens for a missing input file or a
// failed write.
void ExperDesignFile::accept() {
    if (!ApplyParameters()) return;
    if (changed_) {
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.defaultExtension = "XPS";
        request.initialName = c_.name->text().toStdString() + ".XPS";
        request.filter = import_filters::List({import_filters::kExperimentalSetup});
        // Cancelling the file dialog does not stop the OK: the changes stay in the caller's
        // design, and savedPath is left as it was.
        if (const auto chosen = AskFile(this, request)) {
            if (!WriteDesign(this, *chosen, design_)) return;
            // Set only after the write has succeeded, so the caller can take it as the file that
            // holds this design.
            savedPath = *chosen;
            changed_ = false;
        }
    }
    QDialog::accept();
}

// ------------------------------------------------------------------------------------------ SaveMergedDlg

SaveMergedDlg::SaveMergedDlg(QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Save Merged File Format"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Name"), this);
    auto* row = new QHBoxLayout(group);
    edit_ = new QLineEdit(group);
    SetControlId(edit_, kNameId);
    row->addWidget(edit_);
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
    setMinimumWidth(340);
}

void SaveMergedDlg::accept() {
    // The text is kept in a public field for ImportWizMerged::OnWizardNext, which reads it after
    // exec. No check is made here: an empty or taken name also closes the dialog, and the caller
    // tests it with FormatNameProblem and asks again.
    name = edit_->text().toStdString();
    QDialog::accept();
}
