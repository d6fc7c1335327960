// The import wizard: the sheet, its welcome and start-type pages.
#include "import/ui/import_wizard_sheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/message_box.h"
#include "import/experiment_design.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/import_file_filters.h"
#include "import/ui/import_wizard_pages.h"
#include "import/xml_text.h"
#include "platform/profile.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "session/session.h"
#include "session/subset.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace import_wizard_sheet_local {


// A picture or a line of text that chooses its option when clicked.
class ChoosingLabel : public QLabel {
public:
    // The callback is run on each left press. The labels are children of the page that the
    // callback points back to, so a label never calls into a page that is gone.
    ChoosingLabel(std::function<void()> choose, QWidget* parent) : QLabel(parent), choose_(std::move(choose)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only the left button chooses; other buttons go straight on to QLabel. The callback is called
    // without a test, so a label must be built with a real function.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) choose_();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> choose_;
};

} // namespace import_wizard_sheet_local
using namespace import_wizard_sheet_local;

// ------------------------------------------------------------------------------------------ ImportWizPage

ImportWizPage::ImportWizPage(ImportWizardSheet& sheet, bool startedAtStartup, int templateId, QString headerTitle,
                             QString headerSubtitle)
    : DynamicPage(templateId, std::move(headerTitle), std::move(headerSubtitle), &sheet), sheet_(sheet) {
    // Started at startup, a page takes the welcome page's title; otherwise the title the base
    // class gave it stays.
    if (startedAtStartup) SetPageTitle(tr("Start Wizard"));
}

DynamicWizard* ImportWizPage::GetSheet() const {
    return &sheet_;
}

// ------------------------------------------------------------------------------------------ ImportWizWelcome

ImportWizWelcome::ImportWizWelcome(ImportWizardSheet& sheet)
    : ImportWizPage(sheet, true, kTemplateId, QString(), QString()) {
    exterior = true;
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Start Wizard"), this);
    QFont big = title->font();
    big.setBold(true);
    // The title is scaled from the widget's own font, so it follows the user's settings: 10 points
    // become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);
    layout->addWidget(title);
    auto* text = new QLabel(tr("The Start Wizard guides you step by step through the process of importing data in "
                               "Tarvex Orbo and starting a session."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* picture = new QLabel(this);
    SetControlId(picture, kPictureId);
    picture->setPixmap(QIcon(":/icons/839_start-wizard.svg").pixmap(200, 120));
    picture->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives the picture all spare height, which keeps the text at the top and the
    // check box at the bottom.
    layout->addWidget(picture, 1);
    dontShow_ = new QCheckBox(tr("Don't show this wizard again at startup."), this);
    SetControlId(dontShow_, kDontShowId);
    layout->addWidget(dontShow_);
}

// Only a wizard opened at program start has this page. The sheet's constructor makes the same test
// before it adds the page.
bool ImportWizWelcome::IsApplicable() {
    return sheet_.StartedAtStartup();
}

void ImportWizWelcome::OnSetActive() {
    SetButtons(DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
}

// The setting is written as the page is left, so it does not wait for the import to finish. An
// unticked box writes nothing and leaves the stored value as it was.
void ImportWizWelcome::OnKillActive() {
    if (dontShow_->isChecked()) DialogSetting::Store().WriteProfileInt("Settings", "StartWizard", 0);
}

// ------------------------------------------------------------------------------------------ ImportWizType

ImportWizType::ImportWizType(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Source"),
                    tr("The Import Wizard guides you through the process of importing data in Tarvex Orbo and starting "
                       "a session.")) {
    // The position in this table is the option's number everywhere: in options_, in Choose and
    // Chosen, in the stored "StartType" and in the kind that OnWizardNext switches on. Moving a
    // row changes the meaning of values already stored, so the order must agree with the import
    // kinds.
    static const struct {
        const char* first;
        const char* second;
        const char* icon;
        int iconId;
        int labelId;
    } kOptions[5] = {
        {"Load an existing Tarvex Orbo Session", "", ":/icons/903_load-session.svg", 903, 1101},
        {"Import one text file containing set of arrays",
         "Typically used if preprocessing was carried out outside Tarvex Orbo", ":/icons/904_merged-file.svg", 904,
         1103},
        {"Import a set of files each containing one array",
         "Typically used for importing files straight from the image analysis software", ":/icons/905_array-files.svg",
         905, 1104},
        {"Import from other sources", "Examples are databases, internet repositories, XML files, etc.",
         ":/icons/906_other-sources.svg", 906, 1105},
        {"Add or remove arrays from an existing experimental design",
         "All the existing calculations are repeated automatically", ":/icons/908_existing-design.svg", 908, 1106},
    };
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(2);
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value, because the loop variable is gone by the time of the
        // click. Icon and both text lines lead to the same Choose call.
        auto* icon = new ChoosingLabel([this, i] { Choose(i); }, this);
        SetControlId(icon, kOptions[i].iconId);
        icon->setPixmap(QIcon(kOptions[i].icon).pixmap(32, 32));
        // The buttons share the page as parent, and Qt makes radio buttons of one parent
        // exclusive, so no button group is needed.
        options_[i] = new QRadioButton(this);
        SetControlId(options_[i], kFirstOptionId + i);
        firstLines_[i] = new ChoosingLabel([this, i] { Choose(i); }, this);
        SetControlId(firstLines_[i], kOptions[i].labelId);
        firstLines_[i]->setText(tr(kOptions[i].first));
        QFont bold = firstLines_[i]->font();
        bold.setWeight(QFont::Bold);
        firstLines_[i]->setFont(bold);
        secondLines_[i] = new ChoosingLabel([this, i] { Choose(i); }, this);
        SetControlId(secondLines_[i], 1110 + i);
        secondLines_[i]->setText(tr(kOptions[i].second));
        // Each option takes three grid rows: two for its text lines and one as a gap. Option 2 has
        // its lines in rows 6 and 7 and its gap in row 8. The icon spans the two text rows.
        const int row = 3 * i;
        layout->addWidget(icon, row, 0, 2, 1, Qt::AlignTop);
        layout->addWidget(options_[i], row, 1);
        layout->addWidget(firstLines_[i], row, 2);
        layout->addWidget(secondLines_[i], row + 1, 2);
        layout->setRowMinimumHeight(row + 2, 12);
    }
    layout->setColumnStretch(2, 1);
    // Five options fill rows 0 to 14. Row 15 is empty and takes the spare height, so the options
    // stay together at the top.
    layout->setRowStretch(15, 1);
}

// Gives the index of the checked button, or -1 when none is checked.
int ImportWizType::Chosen() const {
    for (int i = 0; i < 5; ++i)
        if (options_[i]->isChecked()) return i;
    return -1;
}

// A number outside 0 to 4 is ignored and the present choice stays. Checking one button unchecks
// the others through Qt's exclusivity.
void ImportWizType::Choose(int option) {
    if (option >= 0 && option < 5) options_[option]->setChecked(true);
}

void ImportWizType::OnSetActive() {
    SetButtons(DynamicWizard::NextButton | DynamicWizard::DisabledFinish);
    // The stored choice is applied only on the first showing. When the user comes back to the
    // page, the option picked in this run stays.
    if (!shown_) {
        shown_ = true;
        // The preset is 0 (load a session) at program start and 1 (one text file) otherwise, and a
        // stored value takes precedence. Anything out of range, such as -1 or 7, ends as option 1.
        int type = sheet_.StartedAtStartup() ? 0 : 1;
        ReadValue("StartType", type);
        Choose(type < 0 || type > 4 ? 1 : type);
    }
    // With no rows in the session there are no arrays to add to or remove from, so the last option
    // is worded as an import from a design file.
    if (sheet_.GetSession().RowCount() == 0) {
        firstLines_[4]->setText(tr("Import from an existing experimental design file"));
        secondLines_[4]->setText(tr("E.g. add arrays to an earlier defined experimental design"));
    }
}

// Lets the user edit the design held in the wizard's state, in place, and records the file path
// that results. False means cancelled or failed, and the callers then stay on the page.
// initialPath serves only the dialog sequence, not the single-file dialog.
bool ImportWizType::EditDesign(const std::string& initialPath) {
    import::ImportWizardState& state = sheet_.State();
    // A design with a Filename takes its data from a single file and has a dialog of its own; the
    // others go through the sequence below.
    if (!state.design.Filename.empty()) {
        ExperDesignFile dialog(state.design, &sheet_);
        if (dialog.exec() != QDialog::Accepted) return false;
        state.designFilePath = dialog.savedPath;
        return true;
    }
    // The design's own format and mapping: a design of a database names one that the wizard has not chosen.
    import::Format format = state.CurrentFormat();
    // The wizard's current format and mapping are only the starting values. The mapping is held by
    // value, so it stays valid after the design it was looked up in is gone.
    std::optional<import::Mapping> mapping;
    if (const import::Mapping* current = state.CurrentMapping()) mapping = *current;
    try {
        import::ExperimentDesign lookup = state.design;
        // The lookup runs on a local copy of the design, so nothing it may change there reaches
        // the wizard's state. An exception shows its message and ends the edit before any dialog
        // opens.
        format = lookup.GetFormat();
        // A design without a mapping of its own keeps the wizard's. If neither has one, the
        // sequence gets a null pointer.
        if (const import::Mapping* own = lookup.GetMapping()) mapping = *own;
    } catch (const std::exception& e) {
        ShowBox(&sheet_, e.what(), message_box::IconWarning);
        return false;
    }
    ExperimentDesignSequence sequence(state.design, format, mapping ? &*mapping : nullptr, initialPath, true, nullptr);
    if (sequence.Run() != 1) return false;
    state.designFilePath = DesignFileHolding(sequence.SavePath(), state.design);
    return true;
}

// Two ways lead on from here: change the active session's design, or load a design from a file.
// True lets the wizard go on to its next page; false keeps it from doing so, also when the first
// way has already closed the sheet.
bool ImportWizType::ExistingDesignRoad() {
    import::ImportWizardState& state = sheet_.State();
    session::Session& s = sheet_.GetSession();
    // The question is put only when the session has columns, a design, recalculation mode 2 and
    // program 1. If one of these is lacking, the user goes straight to the file dialog.
    if (s.ColumnCount() >= 1 && s.ExperimentDesign() && s.GetRecalcMode() == 2 && s.FindProgramById(1)) {
        const int answer = ShowBox(&sheet_,
                                   "Do you want to change the active session by adding arrays\n or editing the "
                                   "experimental design in any other way?",
                                   message_box::YesNoCancel | message_box::IconQuestion);
        if (answer == message_box::IdCancel) return false;
        if (answer == message_box::IdYes) {
            // This tells accept() that the open session is kept, so it does not ask about
            // replacing it.
            state.newSession = false;
            state.design = *s.ExperimentDesign();
            // Where the session's design carries an original as XML text, that original is edited
            // instead. It is parsed into a separate object first, so a text that can't be read
            // never leaves a half-filled design in the state.
            if (!state.design.OrginalExperiment.empty()) {
                import::ExperimentDesign original;
                std::string error;
                if (!import::ReadXmlText(state.design.OrginalExperiment, original, &error)) {
                    ShowBox(&sheet_, error, message_box::IconWarning);
                    return false;
                }
                state.design = std::move(original);
            }
            // The suggested file name comes from the design: a design named Study gives Study.XPS.
            if (!EditDesign(state.design.Name + ".XPS")) return false;
            // The edit was the whole task, so the sheet closes here. The false that follows stops
            // the wizard from also turning to a next page.
            sheet_.accept();
            return false;
        }
    }
    platform::qt::FileDialogRequest request;
    request.filter = import_filters::List({import_filters::kExperimentalSetup, import_filters::kAllFiles});
    request.multiple = true;
    const auto chosen = platform::qt::RunFileDialog(&sheet_, request);
    if (!chosen) return false;
    const std::string path = chosen->files.front();
    // LoadDesignFile has already shown its message when it fails, so there is none here.
    if (!sheet_.LoadDesignFile(path)) return false;
    const int answer =
        ShowBox(&sheet_, "Do you want to edit your experimental design?", message_box::YesNoCancel | message_box::IconQuestion);
    if (answer == message_box::IdCancel) return false;
    if (answer == message_box::IdYes) {
        // The path is set before the edit, and a completed edit replaces it with the path that its
        // dialogs report.
        state.designFilePath = path;
        if (!EditDesign(path)) return false;
    }
    return true;
}

bool ImportWizType::OnWizardNext() {
    import::ImportWizardState& state = sheet_.State();
    const int kind = Chosen();
    state.kind = kind;
    // The choice is stored before it is carried out, so it is remembered even when the road below
    // is cancelled.
    WriteValue("StartType", kind);
    // Reset on every Next, because an earlier try at changing the active session may have set it
    // to false and then been cancelled.
    state.newSession = true;
    switch (kind) {
    case import::kLoadSession: {
        // Success is judged by the session's current subset after the call, not by a result of the
        // call. The subset needs a variable and at least one entry: no rows and 3 columns is
        // enough, none of either stays on the page.
        sheet_.OpenSession();
        session::KSubsetAccess* subset = sheet_.GetSession().CurrentSubset();
        if (!subset || subset->IsEmpty() || !subset->GetVariable()) return false;
        const session::Subset& entries = subset->GetSubsetUnchecked();
        return entries.Rows().Size() + entries.Columns().Size() > 0;
    }
    case import::kExistingDesign: return ExistingDesignRoad();
    default: return true;
    }
}

// ------------------------------------------------------------------------------------------ ImportWizCalculation

ImportWizCalculation::ImportWizCalculation(ImportWizardSheet& sheet, bool startedAtStartup)
    : ImportWizPage(sheet, startedAtStartup, kTemplateId, tr("Calculation"), QString()) {}

// ------------------------------------------------------------------------------------------ ImportWizardSheet

ImportWizardSheet::ImportWizardSheet(QWidget* mainFrame, session::Session& session, bool startedAtStartup,
                                     std::function<void()> openSession)
    : DynamicWizard(tr("Import Wizard"), mainFrame), session_(session), openSession_(std::move(openSession)),
      state_(startedAtStartup) {
    SetControlId(this, 792);
    SetPictures(":/icons/796_wizard-header.svg", ":/icons/793_wizard-watermark.svg");
    // The pages are built while the sheet is still under construction. The session and the state
    // exist by now, but the definitions are loaded only further down, so a page constructor can't
    // count on formats or mappings.
    welcome_ = new ImportWizWelcome(*this);
    type_ = new ImportWizType(*this, startedAtStartup);
    merged_ = new ImportWizMerged(*this);
    format_ = new ImportWizFormat(*this, startedAtStartup);
    mapping_ = new ImportWizMapping(*this, startedAtStartup);
    experiment_ = new ImportWizExperiment(*this, startedAtStartup);
    file_ = new ImportWizFile(*this, startedAtStartup);
    calculation_ = new ImportWizCalculation(*this, startedAtStartup);
    // All eight pages are registered as candidates, but only the type page, preceded at startup by
    // the welcome page, is added at once.
    for (DynamicPage* page : std::initializer_list<DynamicPage*>{welcome_, type_, merged_, format_, mapping_,
                                                                 experiment_, file_, calculation_})
        AddCandidate(page);
    if (startedAtStartup) AddPage(welcome_);
    AddPage(type_);
    std::string errors;
    // A failure here is reported but does not stop the wizard. The box belongs to the main frame,
    // as the sheet itself is not on screen yet.
    if (!state_.LoadDefinitions(import::DefinitionFolders::Default(), &errors))
        ShowBox(mainFrame, errors, message_box::IconWarning);
    resize(720, 520);
}

ImportWizardSheet::~ImportWizardSheet() = default;

// mayReplace_ is asked last, and only if it is set. When it answers false the sheet stays open
// with its state untouched, so the user can try again.
void ImportWizardSheet::accept() {
    // Only an import into a new session throws the open one away: a loaded session or a reimport keeps it.
    if (state_.kind != import::kLoadSession && state_.newSession && mayReplace_ && !mayReplace_()) return;
    DynamicWizard::accept();
}

// Format and mapping are stored by name, not by index, so the choice still holds when the list of
// definitions changes its order. The lower bound is tested before the cast, since -1 would turn
// into a huge unsigned number.
void ImportWizardSheet::SaveChoices() {
    platform::Profile& profile = DialogSetting::Store();
    if (state_.currentFormat >= 0 && static_cast<std::size_t>(state_.currentFormat) < state_.formats.size())
        profile.WriteProfileString("Import", "Format", state_.formats[static_cast<std::size_t>(state_.currentFormat)].Name);
    if (const import::Mapping* mapping = state_.CurrentMapping())
        profile.WriteProfileString("Import", "Mapping", mapping->Name);
    // A run without a design file leaves the path stored earlier in place.
    if (!state_.designFilePath.empty()) profile.WriteProfileString("Import", "Experiment", state_.designFilePath);
}

// Loads the design into the wizard's state and shows the reason itself when that fails, so callers
// need only stop on false.
bool ImportWizardSheet::LoadDesignFile(const std::string& path) {
    std::string message;
    if (state_.LoadDesignFile(path, &message)) return true;
    ShowBox(this, message, message_box::Ok);
    return false;
}
