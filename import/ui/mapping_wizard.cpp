// The mapping wizard.
#include "import/ui/mapping_wizard.h"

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
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "import/format.h"
#include "import/mapping.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

using import::PrincipalLayerNames;
using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace mapping_wizard_local {


} // namespace mapping_wizard_local
using namespace mapping_wizard_local;

// ------------------------------------------------------------------------------------------ name page

ImportMappingPage0::ImportMappingPage0(const import::Format& format, import::Mapping& mapping, QWidget* parent)
    : MappingPage(format, mapping, kTemplateId, tr("Mapping"), tr("Choose a unique name for this mapping."), parent) {
    // The boxes stay empty here; OnSetActive fills them from the mapping. The format's name is a
    // plain label because this page edits only the mapping.
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Format"), this), 0, 0);
    auto* formatName = new QLabel(Q(format.Name), this);
    SetControlId(formatName, kFormatId);
    layout->addWidget(formatName, 0, 1);
    layout->addWidget(new QLabel(tr("Name"), this), 1, 0);
    name_ = new QLineEdit(this);
    SetControlId(name_, kNameId);
    layout->addWidget(name_, 1, 1);
    layout->addWidget(new QLabel(tr("Description"), this), 2, 0, Qt::AlignTop);
    description_ = new QPlainTextEdit(this);
    SetControlId(description_, kDescriptionId);
    layout->addWidget(description_, 2, 1);
}

// Copies the mapping's name and description into the boxes on the first visit only. On a later
// visit the boxes still hold what was typed, so coming back from a later page does not disturb it.
void ImportMappingPage0::OnSetActive() {
    if (!shown_) {
        shown_ = true;
        name_->setText(Q(mapping_.Name));
        description_->setPlainText(Q(mapping_.Description));
    }
    SetButtons(DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
}

// Stores both texts before asking, because the check is handed the whole mapping and not the typed
// name. An empty answer from the check means the name is accepted; any other text is shown and
// keeps the page open with the cursor in the name box. Without a check every name passes.
bool ImportMappingPage0::OnWizardNext() {
    mapping_.Name = name_->text().toStdString();
    mapping_.Description = description_->toPlainText().toStdString();
    // Refused here, where the name is typed, not after the last page.
    if (check_) {
        if (const std::string problem = check_(mapping_); !problem.empty()) {
            ShowBox(this, problem, message_box::IconWarning);
            name_->setFocus();
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------------------------------ text fields

ImportMappingPage4::ImportMappingPage4(const import::Format& format, import::Mapping& mapping, QWidget* parent)
    : ImportChoicesPage(kTemplateId, format, mapping, tr("Textfields"),
                        tr("Here you can select textfields to be imported into the session."),
                        tr("Text columns of the format"), tr("Textfields of the session"), parent) {}

bool ImportMappingPage4::IsApplicable() {
    return import::TextFieldPageApplies(format_);
}

// Fills both lists once; later visits keep the person's choices. Each entry carries the index of
// its column in format_.DataColumns, so OnWizardNext can find the column again whatever text the
// entry shows.
void ImportMappingPage4::OnSetActive() {
    if (!shown_) {
        shown_ = true;
        for (std::size_t i = 0; i < format_.DataColumns.size(); ++i)
            if (format_.DataColumns[i].Type == import::ColumnType::Text)
                AddEntry(Available(), Q(format_.DataColumns[i].Name), static_cast<int>(i));
        // The mapping names its columns by text, so each is looked up in the format to get its
        // index. The entry shows the title, not the column's name. A text column that the format
        // does not have gets no entry.
        for (const import::TextColumn& text : mapping_.TextColumns)
            for (std::size_t i = 0; i < format_.DataColumns.size(); ++i)
                if (format_.DataColumns[i].Name == text.Column) AddEntry(Chosen(), Q(text.Title), static_cast<int>(i));
    }
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
}

// Rebuilds the mapping's text columns from the chosen list, in list order. The list is the full
// state of this page, so the old ones are cleared first; otherwise a second pass through the page
// would add them twice.
bool ImportMappingPage4::OnWizardNext() {
    mapping_.TextColumns.clear();
    for (int i = 0; i < Chosen()->count(); ++i) {
        const int column = ColumnOf(Chosen(), i);
        // An entry without a valid column index is passed over, so the lookup below stays inside
        // DataColumns.
        if (column < 0 || static_cast<std::size_t>(column) >= format_.DataColumns.size()) continue;
        import::TextColumn text;
        text.Column = format_.DataColumns[static_cast<std::size_t>(column)].Name;
        text.Title = Chosen()->item(i)->text().toStdString();
        mapping_.TextColumns.push_back(std::move(text));
    }
    return true;
}

// Gives the prompt for one chosen entry, built from the name of its column in the format and not
// from the title shown. An index outside DataColumns gives a prompt for an empty name.
std::string ImportMappingPage4::ChoicePrompt(int index) {
    const int column = ColumnOf(Chosen(), index);
    const std::string name =
        column >= 0 && static_cast<std::size_t>(column) < format_.DataColumns.size()
            ? format_.DataColumns[static_cast<std::size_t>(column)].Name
            : std::string();
    return import::TextFieldPrompt(name);
}

// ------------------------------------------------------------------------------------------ principal layers

ImportMappingPage1::ImportMappingPage1(const import::Format& format, import::Mapping& mapping, QWidget* parent)
    : MappingPage(format, mapping, kTemplateId, tr("Source"),
                  tr("Each array contains some principal quantitations. These can be linked to columns from the "
                     "format here. "),
                  parent) {
    // One grid row per principal layer, below the heading row: layer i sits in row i + 1. The same
    // i indexes signal_, error_, kSignalIds, kErrorIds and PrincipalLayerNames, so these five must
    // keep one order.
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Signal"), this), 0, 1);
    grid->addWidget(new QLabel(tr("Error"), this), 0, 2);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(Q(PrincipalLayerNames()[static_cast<std::size_t>(i)]), this), i + 1, 0);
        signal_[i] = new QComboBox(this);
        error_[i] = new QComboBox(this);
        SetControlId(signal_[i], kSignalIds[i]);
        SetControlId(error_[i], kErrorIds[i]);
        grid->addWidget(signal_[i], i + 1, 1);
        grid->addWidget(error_[i], i + 1, 2);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    twoChannels_ = new QCheckBox(tr("Load both target and reference channels in a separate layer\n(e.g. Cy3 and Cy5)"),
                                 this);
    SetControlId(twoChannels_, kTwoChannelsId);
    backgrounds_ = new QCheckBox(tr("Load the background in a separate layer for each channel"), this);
    SetControlId(backgrounds_, kBackgroundsId);
    layout->addWidget(twoChannels_);
    layout->addWidget(backgrounds_);
    layout->addStretch(1);
    // Listens to clicked, which Qt emits for the person's click but not for setChecked.
    // OnSetActive can therefore set the boxes from flags_ without running these handlers.
    connect(twoChannels_, &QCheckBox::clicked, this, [this](bool on) {
        flags_.twoChannels = on;
        ApplyEnabling();
    });
    connect(backgrounds_, &QCheckBox::clicked, this, [this](bool on) {
        flags_.backgrounds = on;
        ApplyEnabling();
    });
}

bool ImportMappingPage1::IsApplicable() {
    return import::PrincipalPageApplies(format_);
}

// The first visit sets the flags and fills the boxes from the format. Each visit then selects the
// columns that the mapping holds, so a mapping opened for editing and a return to this page go the
// same way.
void ImportMappingPage1::OnSetActive() {
    if (!shown_) {
        shown_ = true;
        // Set on the first visit only, so that what the person ticks later survives leaving the
        // page. A format marked as two-colour turns the reference channel on even if its column
        // routes do not.
        flags_ = import::FlagsOfRoutes(format_);
        flags_.twoChannels = flags_.twoChannels || format_.TwoColour;
        // Puts "Don't read value" at index 0 of every error box. OnWizardNext relies on this
        // position: index 0 or below means no error column.
        for (QComboBox* box : error_)
            box->addItem(kNoValue);
        // Offers a column only in the box it is routed to: a route with layer 2 and error set adds
        // the name to error_[2], without error to signal_[2]. A column without a route appears in
        // no box.
        for (const import::DataColumn& column : format_.DataColumns)
            if (const auto route = import::RouteColumn(column))
                (route->error ? error_ : signal_)[route->layer]->addItem(Q(column.Name));
        for (int i = 0; i < 4; ++i) {
            // A combo box selects its first item by itself when items are added. Resetting to -1
            // makes an unchosen signal visible as empty, and OnWizardNext then asks for it instead
            // of taking the first column.
            signal_[i]->setCurrentIndex(-1);
            error_[i]->setCurrentIndex(0);
            FitComboDropWidth(signal_[i]);
            FitComboDropWidth(error_[i]);
        }
    }
    // A layer missing from the mapping leaves its boxes as they are, so the columns of a channel
    // that was switched off are still selected when it is switched on again.
    for (const import::ValueColumn& value : mapping_.ValueColumns) {
        const auto& names = PrincipalLayerNames();
        const auto at = std::find(names.begin(), names.end(), value.Name);
        // The additional layers share ValueColumns with the principal ones; they belong to the
        // next page and are skipped here.
        if (at == names.end()) continue;
        const int i = static_cast<int>(at - names.begin());
        // findText gives -1 for a column this box does not offer. The signal box then shows
        // nothing and must be filled before Next; an error box at -1 counts as no error column.
        signal_[i]->setCurrentIndex(signal_[i]->findText(Q(value.ValueColumn)));
        error_[i]->setCurrentIndex(value.ErrorColumn.empty() ? 0 : error_[i]->findText(Q(value.ErrorColumn)));
    }
    twoChannels_->setChecked(flags_.twoChannels);
    backgrounds_->setChecked(flags_.backgrounds);
    // Needed because setChecked above does not run the click handlers that normally call this.
    ApplyEnabling();
}

// Enables each signal and error box by its layer and the current flags. This governs only what can
// be clicked; a disabled box keeps its selection, and OnWizardNext decides from the flags which
// layers are stored.
void ImportMappingPage1::ApplyEnabling() {
    for (int i = 0; i < 4; ++i) {
        signal_[i]->setEnabled(import::PrincipalBoxEnabled(i, false, flags_));
        error_[i]->setEnabled(import::PrincipalBoxEnabled(i, true, flags_));
    }
}

// Brings the principal entries of ValueColumns in line with the boxes, layer by layer, and leaves
// the additional layers alone. It stops at the first layer without a signal. The layers before it
// are stored by then, and the next attempt finds them by name and overwrites them.
bool ImportMappingPage1::OnWizardNext() {
    for (int i = 0; i < 4; ++i) {
        const std::string& name = PrincipalLayerNames()[static_cast<std::size_t>(i)];
        auto& values = mapping_.ValueColumns;
        // A layer that its flag excludes is removed from the mapping and needs no column. A layer
        // that is both background and reference stays only with both flags on.
        if ((import::IsBackgroundLayer(i) && !flags_.backgrounds) || (import::IsReferenceLayer(i) && !flags_.twoChannels)) {
            std::erase_if(values, [&](const import::ValueColumn& v) { return v.Name == name; });
            continue;
        }
        if (signal_[i]->currentIndex() < 0 || signal_[i]->currentText().isEmpty()) {
            ShowBox(this, "Please fill in the " + name + " column.", message_box::IconWarning);
            return false;
        }
        // Changes the name and columns of an entry and nothing else, so the presence criteria of
        // an existing layer survive. With the errors flag off, the error column also stays as it
        // was.
        const auto fill = [&](import::ValueColumn& v) {
            v.Name = name;
            v.ValueColumn = signal_[i]->currentText().toStdString();
            if (flags_.errors)
                v.ErrorColumn = error_[i]->currentIndex() <= 0 ? std::string() : error_[i]->currentText().toStdString();
        };
        // An existing entry is updated where it stands, which keeps the order of the layers; only
        // a layer that the mapping lacks is appended.
        bool found = false;
        for (import::ValueColumn& v : values)
            if (v.Name == name) {
                fill(v);
                found = true;
            }
        if (!found) {
            import::ValueColumn v;
            fill(v);
            values.push_back(std::move(v));
        }
    }
    return true;
}

// ------------------------------------------------------------------------------------------ additional layers

ImportMappingPage2::ImportMappingPage2(const import::Format& format, import::Mapping& mapping, QWidget* parent)
    : ImportChoicesPage(kTemplateId, format, mapping, tr("Additional Quantitations"),
                        tr("Here you can optionally select other quantitations to import as a layer in the session."),
                        tr("Signal"), tr("Layer"), parent) {
    // The base class has already laid out the two lists in a grid. The cast depends on that layout
    // being a QGridLayout; the error list goes under the available columns, in rows 2 and 3 of
    // column 0, with half their stretch.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(new QLabel(tr("Error"), this), 2, 0);
    errors_ = new QListWidget(this);
    SetControlId(errors_, kErrorListId);
    errors_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(errors_, 3, 0);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(3, 1);
}

bool ImportMappingPage2::IsApplicable() {
    return import::AdditionalPageApplies(format_, mapping_);
}

// Fills the available and error lists once, but rebuilds the chosen list from the mapping on every
// visit.
void ImportMappingPage2::OnSetActive() {
    if (!shown_) {
        shown_ = true;
        addAll_->setEnabled(false);
        // The index -1 marks this entry as no column. OnAdd tests for an index of 0 or more, so
        // picking it has the same effect as picking no error at all.
        AddEntry(errors_, kNoError, -1);
        for (std::size_t i = 0; i < format_.DataColumns.size(); ++i) {
            const import::DataColumn& column = format_.DataColumns[i];
            if (column.Type != import::ColumnType::Quantitation) continue;
            // A column that already supplies the values of a principal layer is not offered a
            // second time. Only value columns are compared, not the error columns of those layers.
            const bool principal = std::any_of(mapping_.ValueColumns.begin(), mapping_.ValueColumns.end(),
                                               [&](const import::ValueColumn& v) {
                                                   return import::IsPrincipalLayerName(v.Name) &&
                                                          v.ValueColumn == column.Name;
                                               });
            if (principal) continue;
            AddEntry(Available(), Q(column.Name), static_cast<int>(i));
            // A column marked as an error column stands in both lists: it can be imported as a
            // layer of its own or serve as the error of another.
            if (column.Error) AddEntry(errors_, Q(column.Name), static_cast<int>(i));
        }
        FitListExtent(Available());
        FitListExtent(errors_);
    }
    SetButtons(DynamicWizard::BackButton | DynamicWizard::NextButton);
    // Cleared first, because the loop below adds every additional layer of the mapping again on
    // each visit.
    Chosen()->clear();
    // Writes each layer in the form that OnWizardNext parses: the name alone, or name and error
    // column joined by a comma. A layer "Ratio" with error column "RatioSD" becomes
    // "Ratio,RatioSD".
    for (const import::ValueColumn& v : mapping_.ValueColumns) {
        if (import::IsPrincipalLayerName(v.Name)) continue;
        for (std::size_t i = 0; i < format_.DataColumns.size(); ++i)
            if (format_.DataColumns[i].Name == v.ValueColumn)
                AddEntry(Chosen(), Q(v.Name + (v.ErrorColumn.empty() ? "" : "," + v.ErrorColumn)), static_cast<int>(i));
    }
}

// Adds every selected column as its own layer, all with the one selected error column. With A and
// B selected and the error SD, the chosen list gains "A,SD" and "B,SD". The entry keeps the
// column's index, so its text can differ from the column's name.
void ImportMappingPage2::OnAdd() {
    const QListWidgetItem* error = errors_->currentItem();
    // The current item of a list is not necessarily selected, so both are asked. A negative index
    // is the "No error" entry.
    const bool withError = error && error->isSelected() && error->data(Qt::UserRole).toInt() >= 0;
    for (int i = 0; i < Available()->count(); ++i) {
        const QListWidgetItem* item = Available()->item(i);
        // Compares by prefix because a chosen entry may carry an error column after the name: with
        // "A,SD" chosen, plain "A" is already taken.
        if (!item->isSelected() || HoldsPrefix(Chosen(), item->text())) continue;
        AddEntry(Chosen(), item->text() + (withError ? "," + error->text() : QString()),
                 item->data(Qt::UserRole).toInt());
    }
}

// Parses every chosen entry into a separate list, and replaces the additional layers only once all
// of them have passed. The first entry that fails shows its problem and keeps the page.
bool ImportMappingPage2::OnWizardNext() {
    std::vector<import::ValueColumn> added;
    for (int i = 0; i < Chosen()->count(); ++i) {
        std::string problem;
        // The layer's name and error column come from the entry's text, the value column from its
        // index. An entry with another name therefore still reads the same column.
        const auto layer = import::ParseAdditionalLayer(Chosen()->item(i)->text().toStdString(), format_, &problem);
        if (!layer) {
            ShowBox(this, problem, message_box::Ok);
            return false;
        }
        const int column = ColumnOf(Chosen(), i);
        if (column < 0 || static_cast<std::size_t>(column) >= format_.DataColumns.size()) continue;
        import::ValueColumn v;
        v.Name = layer->name;
        v.ValueColumn = format_.DataColumns[static_cast<std::size_t>(column)].Name;
        v.ErrorColumn = layer->errorColumn;
        added.push_back(std::move(v));
    }
    // Checked first, so that a refused entry leaves the mapping as it was.
    std::erase_if(mapping_.ValueColumns, [](const import::ValueColumn& v) { return !import::IsPrincipalLayerName(v.Name); });
    // Appended after the principal layers, which the removal above leaves in their order.
    for (import::ValueColumn& v : added)
        mapping_.ValueColumns.push_back(std::move(v));
    return true;
}

// Names the column behind the chosen entry, found by index, since the entry's own text may hold
// another layer name and an error column.
std::string ImportMappingPage2::ChoicePrompt(int index) {
    const int column = ColumnOf(Chosen(), index);
    const std::string name =
        column >= 0 && static_cast<std::size_t>(column) < format_.DataColumns.size()
            ? format_.DataColumns[static_cast<std::size_t>(column)].Name
            : std::string();
    return import::AdditionalLayerPrompt(name);
}

// ------------------------------------------------------------------------------------------ presence

ImportMappingPage3::ImportMappingPage3(const import::Format& format, import::Mapping& mapping, QWidget* parent)
    : MappingPage(format, mapping, kTemplateId, tr("Present/Absent"),
                  tr("Here you can translate the quality control columns to presence or absence of one or more value "
                     "columns."),
                  parent) {
    // Add and Delete below change the mapping at once, so this page has nothing left to store when
    // the wizard ends and needs no OnWizardNext.
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Layer to add an absent/present criterion to"), this), 0, 0);
    layer_ = new QComboBox(this);
    SetControlId(layer_, kLayerId);
    grid->addWidget(layer_, 0, 1);
    grid->addWidget(new QLabel(tr("Quality control column"), this), 1, 0);
    column_ = new QComboBox(this);
    SetControlId(column_, kColumnId);
    grid->addWidget(column_, 1, 1);
    grid->addWidget(new QLabel(tr("must be"), this), 2, 0);
    criterion_ = new QLineEdit(this);
    SetControlId(criterion_, kCriterionId);
    grid->addWidget(criterion_, 2, 1);
    auto* add = new QPushButton(tr("Add"), this);
    SetControlId(add, kAddId);
    // Push buttons in a dialog are auto-default, so Enter in the criterion box could otherwise
    // press this one.
    add->setAutoDefault(false);
    grid->addWidget(add, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* explanation = new QLabel(tr("The criteria are composed of a quality control column in the format and a "
                                      "condition. This condition can be text (e.g. ==P or <>A if present) or a value "
                                      "(e.g. <0.001)"),
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* overview = new QGroupBox(tr("Overview"), this);
    auto* overviewLayout = new QVBoxLayout(overview);
    overviewLabel_ = new QLabel(tr("Elements in layer %1 are present values if they fulfill:"), overview);
    SetControlId(overviewLabel_, kOverviewLabelId);
    // Keeps the text with its %1. Refresh overwrites the label, so after the first layer name
    // there would be no placeholder left to replace.
    labelTemplate_ = overviewLabel_->text();
    overviewLayout->addWidget(overviewLabel_);
    auto* row = new QHBoxLayout;
    overview_ = new QListWidget(overview);
    SetControlId(overview_, kOverviewId);
    row->addWidget(overview_, 1);
    auto* remove = new QPushButton(tr("Delete"), overview);
    SetControlId(remove, kDeleteId);
    remove->setAutoDefault(false);
    row->addWidget(remove, 0, Qt::AlignTop);
    overviewLayout->addLayout(row);
    layout->addWidget(overview, 1);
    connect(layer_, &QComboBox::currentIndexChanged, this, &ImportMappingPage3::Refresh);
    connect(add, &QPushButton::clicked, this, [this] {
        import::ValueColumn* layer = SelectedLayer();
        // Nothing is added without a layer to hold the criterion or a column for it to test.
        if (!layer || column_->currentIndex() < 0) return;
        import::Presence presence;
        presence.Column = column_->currentText().toStdString();
        presence.Criterium = criterion_->text().toStdString();
        layer->Presences.push_back(std::move(presence));
        Refresh();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        import::ValueColumn* layer = SelectedLayer();
        const int entry = overview_->currentRow();
        // A row of the overview is also the index into Presences, because Refresh lists them one
        // by one in order. currentRow is -1 when nothing is current.
        if (!layer || entry < 0 || static_cast<std::size_t>(entry) >= layer->Presences.size()) return;
        layer->Presences.erase(layer->Presences.begin() + entry);
        Refresh();
    });
}

bool ImportMappingPage3::IsApplicable() {
    return import::PresencePageApplies(format_);
}

import::ValueColumn* ImportMappingPage3::SelectedLayer() {
    // The index in the box serves as the index into ValueColumns, which holds because OnSetActive
    // adds one item per value column in the same order. Returns null when no layer is selected.
    // The pointer leads into the vector, so it must not be kept across a change to ValueColumns.
    const int i = layer_->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= mapping_.ValueColumns.size()) return nullptr;
    return &mapping_.ValueColumns[static_cast<std::size_t>(i)];
}

// Fills the boxes anew on each visit, because the pages before this one add, rename and remove
// layers. The criteria themselves stay in the mapping and are only shown here.
void ImportMappingPage3::OnSetActive() {
    {
        // Clearing and filling the box changes its index, and each change would run Refresh on a
        // half-filled list. One call at the end does it instead.
        const QSignalBlocker block(layer_);
        layer_->clear();
        for (const import::ValueColumn& v : mapping_.ValueColumns)
            layer_->addItem(Q(v.Name));
        if (layer_->count() > 0) layer_->setCurrentIndex(0);
    }
    column_->clear();
    // Only quantitation columns that the format marks for presence can carry a criterion.
    for (const import::DataColumn& c : format_.DataColumns)
        if (c.Type == import::ColumnType::Quantitation && c.Presence) column_->addItem(Q(c.Name));
    SetButtons(DynamicWizard::BackButton | DynamicWizard::FinishButton);
    Refresh();
}

// Lists the criteria of the selected layer, each as column and condition run together: "Flags"
// with "<0.001" reads "Flags<0.001". Without a layer the list is empty and the label names none.
void ImportMappingPage3::Refresh() {
    overview_->clear();
    const import::ValueColumn* layer = SelectedLayer();
    if (layer)
        for (const import::Presence& p : layer->Presences)
            overview_->addItem(Q(p.Column + p.Criterium));
    // Works on a copy, since QString::replace changes the string it is called on and the template
    // is needed again.
    overviewLabel_->setText(QString(labelTemplate_).replace("%1", layer ? Q(layer->Name) : QString()));
}

// ------------------------------------------------------------------------------------------ the wizard

MappingImportWizard::MappingImportWizard(const import::Format& format, import::Mapping& mapping, bool withNamePage,
                                         QWidget* parent, MappingNameCheck nameCheck)
    : DynamicWizard(tr("Import Mapping"), parent) {
    SetControlId(this, 869);
    SetPictures(":/icons/796_wizard-header.svg", ":/icons/793_wizard-watermark.svg");
    // All pages are built, whether they take part or not, so the page getters never return null.
    // They share one format and one mapping by reference; both must outlive the wizard.
    page0_ = new ImportMappingPage0(format, mapping, this);
    page0_->SetNameCheck(std::move(nameCheck));
    page4_ = new ImportMappingPage4(format, mapping, this);
    page1_ = new ImportMappingPage1(format, mapping, this);
    page2_ = new ImportMappingPage2(format, mapping, this);
    page3_ = new ImportMappingPage3(format, mapping, this);
    // The name page takes part only when asked for. Otherwise it is not added, and the name check,
    // which is asked only there, is never run.
    if (withNamePage) {
        AddPage(page0_);
        AddCandidate(page0_);
    } else {
        AddPage(page4_);
    }
    // The order matters: the additional page leaves out the columns that the principal page has
    // stored in the mapping, and the presence page lists the layers that both have stored.
    AddCandidate(page4_);
    AddCandidate(page1_);
    AddCandidate(page2_);
    AddCandidate(page3_);
    resize(620, 480);
}
