// The frame's import commands.
#include "app/workbench/commands/import_commands.h"

#include <QEvent>
#include <QMdiArea>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/message_box.h"
#include "import/experiment_design.h"
#include "import/ui/definition_dialogs_ui.h"
#include "import/ui/experiment_design_sequence.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "import/xml_text.h"
#include "platform/folders.h"
#include "platform/qt/dialogs.h"
#include "script/builtins/script_trust.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/session.h"
#include "session/session_document.h"
#include "views/matrix/subset_navigator.h"

using session::Session;

namespace frame {

namespace import_commands_local {

// Centres the wizard over the frame once more when the frame gets its size: a window manager maximises the
// frame only after the start-up's wizard is up. Only that first resize: later the wizard stands where the
// person put it.
class CentredOverOwner : public QObject {
public:
    CentredOverOwner(QWidget& dialog, QWidget& owner) : QObject(&dialog), dialog_(dialog), owner_(owner) {
        owner.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &owner_ && e->type() == QEvent::Resize && dialog_.isVisible()) {
            owner_.removeEventFilter(this);
            QRect r = dialog_.frameGeometry();
            r.moveCenter(owner_.frameGeometry().center());
            dialog_.move(r.topLeft());
        }
        return false;
    }

private:
    QWidget& dialog_;
    QWidget& owner_;
};

// The call of the import functions on the design: from its file when it has one, else from its text.
void WriteImportCall(script::KProgram& program, const char* fileFunction, const char* textFunction,
                     const std::string& designFile, const std::string& designXml, std::string& call) {
    script::ProgramBuilder builder(program);
    call = designFile.empty() ? textFunction : fileFunction;
    builder.PushFunction(call);
    builder.PushString(designFile.empty() ? designXml : designFile);
    if (!builder.Finish()) throw std::runtime_error("The import command could not be built.");
}

std::vector<script::KProgram> ImportProgramsInOrder(Session& s) {
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    std::sort(programs.begin(), programs.end(),
              [](const script::KProgram& a, const script::KProgram& b) { return a.Counter() < b.Counter(); });
    return programs;
}

// The programs that a session's creation recorded to rebuild its structure (the information tables, their
// groupings and selections, the complete set). A reimport keeps that structure and refreshes it itself;
// run after it, they would empty the tables it has just read.
bool RebuildsTheStructure(const script::KProgram& program) {
    static const char* const kCalls[] = {
        "CreateSession(",      "MakeCompleteSet(",        "InitializeFields(",      "InitializeRowGroup(",
        "InitializeColGroup(", "InitializeRowSelection(", "InitializeColSelection("};
    std::ostringstream text;
    program.Print(text);
    const std::string source = text.str();
    return std::any_of(std::begin(kCalls), std::end(kCalls),
                       [&](const char* call) { return source.rfind(call, 0) == 0; });
}

std::string ImportProgramSource(const script::KProgram& program) {
    std::ostringstream text;
    program.Print(text);
    std::string source = text.str();
    while (!source.empty() && (source.back() == '\n' || source.back() == ';'))
        source.pop_back();
    return source;
}

// The file whose programs the session does not trust yet; empty when they are trusted.
std::string UntrustedFile(Session& s) {
    const std::shared_ptr<script::ScriptTrust> trust = script::TrustOf(s);
    return trust ? trust->File() : std::string();
}

} // namespace import_commands_local
using namespace import_commands_local;

ImportCommands::ImportCommands(CMainFrame& frame)
    : QObject(&frame), frame_(frame), definitionDialogs_(std::make_unique<ScopedDefinitionDialogs>(&frame)) {}

ImportCommands::~ImportCommands() {
    DropWizard();
    DropAside();
}

ImportWizardSheet* ImportCommands::Wizard() const {
    return wizard_.data();
}

void ImportCommands::DropWizard() {
    delete wizard_.data();
    wizard_.clear();
}

void ImportCommands::StartWizard(bool atStartup) {
    CalculationControl& calc = frame_.Calculations();
    if (calc.IsBusy()) {
        frame_.statusBar()->showMessage(tr("A calculation is running; try again when it has finished."), 8000);
        return;
    }
    // After a failed import the wizard opens again on the page it was left on, with what was entered.
    if (!wizard_ || !reopenWizard_) {
        DropWizard();
        wizard_ = new ImportWizardSheet(&frame_, frame_.GetSession(), atStartup,
                                        [this] { frame_.FileCommands().LoadSession(); });
        // The import resets the session: what the old one holds is saved first if the person wants, and
        // Cancel leaves both the session and the wizard as they are.
        wizard_->SetReplaceCheck([this] { return frame_.FileCommands().QuerySaveSession(); });
        new import_commands_local::CentredOverOwner(*wizard_, frame_);
    }
    reopenWizard_ = false;
    const int result = wizard_->exec();
    const import::ImportWizardState& state = wizard_->State();
    if (result != QDialog::Accepted || state.kind == import::kLoadSession) {
        DropWizard();
        return;
    }
    const std::string designFile = state.designFilePath;
    const std::string designXml = designFile.empty() ? import::WriteXmlText(state.design) : std::string();
    try {
        if (state.newSession)
            ImportIntoNewSession(designFile, designXml);
        else
            ReimportIntoSession(designFile, designXml);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
    }
}

void ImportCommands::ImportIntoNewSession(const std::string& designFile, const std::string& designXml) {
    SessionFileCommands& files = frame_.FileCommands();
    Session& s = frame_.GetSession();
    // What the old session holds is the person's: the wizard asked to save it, and it is kept aside until
    // the import is in.
    DropAside();
    hadSession_ = s.SessionVariable() != nullptr;
    oldTitle_ = files.Title();
    oldFrameTitle_ = frame_.FrameTitleName();
    oldPath_ = files.Path();
    oldComparison_ = files.ComparisonFlag();
    const bool oldModified = hadSession_ && IsSessionModified(s);
    if (hadSession_) {
        aside_ = platform::TempFolder() / ("tarvex-before-import-" + std::to_string(::getpid()) + ".tvs");
        std::string error;
        if (!files.EmergencySave(aside_, &error)) {
            files.SetDocument(oldTitle_, oldPath_, oldComparison_);
            DropAside();
            platform::qt::ShowBox(&frame_,
                                  "The session could not be kept aside for the import, so it stays open: " + error,
                                  message_box::IconWarning);
            return;
        }
        files.SetDocument(oldTitle_, oldPath_, oldComparison_);
        if (oldModified) MarkSessionModified(s);
    }

    frame_.SetPaneText(2, "Importing...\n");
    frame_.Calculations().EndEditSnapshot();
    oldTrust_ = UntrustedFile(s);
    files.ResetForImport();
    // The new session and its import are the person's: what the import reaches (a database, its scripts) is
    // not put to the trust of the document that was open before.
    script::MarkProgramsTrusted(s);
    for (int id = 0; id < ToolBarKindRegistry::Instance().Count(); ++id)
        if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(id); kind && kind->set && kind->reset)
            kind->reset(*kind->set);
    if (SubsetNavControlBar* bar = FindSubsetBar(frame_)) bar->Navigator().ClearTree();

    script::KProgram program = s.NewProgram();
    WriteImportCall(program, "Import", "ImportString", designFile, designXml, lastCall_);
    s.InsertProgram(program);
    newSession_ = true;
    frame_.Calculations().SetRunEndHandler(
        [this](bool interrupted, bool failed, const std::string& failure) {
            return OnImportEnd(interrupted, failed, failure);
        });
    frame_.Calculations().RecalcProgram(program);
}

void ImportCommands::ReimportIntoSession(const std::string& designFile, const std::string& designXml) {
    Session& s = frame_.GetSession();
    std::optional<script::KProgram> first = s.FindProgramById(1);
    if (!first) {
        platform::qt::ShowBox(&frame_, "No reimport is possible: no session was present!", message_box::Ok);
        return;
    }
    oldProgramOne_ = ImportProgramSource(*first);
    WriteImportCall(*first, "Reimport", "ReimportString", designFile, designXml, lastCall_);
    // The import command is the person's now; the session's other programs stay as trusted as they were.
    script::MarkProgramTrusted(s, first->Counter());
    s.RebuildVariableIndex();
    newSession_ = false;
    std::vector<script::KProgram> programs = ImportProgramsInOrder(s);
    std::erase_if(programs, RebuildsTheStructure);
    auto calculation = std::make_unique<session::CalculationInterface>(&s);
    calculation->AddCalculation(std::make_unique<thread::ProgramStackCalculation>(calculation.get(), &s, programs));
    frame_.Calculations().SetRunEndHandler(
        [this](bool interrupted, bool failed, const std::string& failure) {
            return OnImportEnd(interrupted, failed, failure);
        });
    if (!frame_.Calculations().StartCalculation(std::move(calculation))) {
        frame_.Calculations().SetRunEndHandler({});
        OnImportEnd(false, true, "The import could not be started.");
    }
}

void ImportCommands::DropAside() {
    if (aside_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(aside_, ec);
    aside_.clear();
}

void ImportCommands::BringBackOldSession() {
    SessionFileCommands& files = frame_.FileCommands();
    if (!aside_.empty()) {
        files.LoadSessionFile(aside_);
        files.SetDocument(oldTitle_, oldPath_, oldComparison_);
        DropAside();
    } else {
        // There was no session: the frame is left as it started, without one.
        files.ResetForImport();
    }
    frame_.SetFrameTitle(oldFrameTitle_);
    // The old session's programs are as trusted as they were, not as the copy kept aside.
    Session& s = frame_.GetSession();
    if (oldTrust_.empty()) script::MarkProgramsTrusted(s);
    else script::MarkDocumentOpened(s, oldTrust_);
    frame_.SetPaneText(2, "");
}

bool ImportCommands::OnImportEnd(bool interrupted, bool failed, const std::string& failure) {
    Session& s = frame_.GetSession();
    if (!interrupted && !failed) {
        DropAside();
        DropWizard();
        frame_.SwitchToSessionMenu();
        frame_.SetPaneText(2, "");
        return false;
    }
    if (newSession_) {
        BringBackOldSession();
    } else if (std::optional<script::KProgram> first = s.FindProgramById(1)) {
        // The reimport read nothing into the session: its import command goes back to what it was.
        try {
            first->SetSource(oldProgramOne_);
            s.RebuildVariableIndex();
        } catch (const std::exception&) {
            // The old command compiled before; it cannot fail now, and if it did the new one stays.
        }
        for (script::KProgram& p : ImportProgramsInOrder(s))
            p.Info().UpToDate = true;
    }
    if (interrupted) {
        DropWizard();
        frame_.statusBar()->showMessage(tr("Import interrupted: the session is as it was before."), 8000);
        return true;
    }
    platform::qt::ShowBox(&frame_, failure + "\n\nThe session is as it was before the import.",
                          message_box::IconWarning);
    // The wizard opens again where the person left it, so that they can mend what the import refused.
    if (wizard_) {
        reopenWizard_ = true;
        QTimer::singleShot(0, this, [this] { StartWizard(wizard_ && wizard_->StartedAtStartup()); });
    }
    return true;
}

void ImportCommands::OnReimport() {
    try {
        Session& s = frame_.GetSession();
        if (!s.ExperimentDesign()) {
            platform::qt::ShowBox(&frame_, "No experimental design present: Reimport cannot work.", message_box::Ok);
            return;
        }
        if (s.GetRecalcMode() != 2) {
            platform::qt::ShowBox(&frame_, "Reimport only works in static mode.", message_box::Ok);
            return;
        }
        import::ExperimentDesign design = *s.ExperimentDesign();
        if (!design.OrginalExperiment.empty()) {
            import::ExperimentDesign original;
            std::string error;
            if (!import::ReadXmlText(design.OrginalExperiment, original, &error)) throw std::runtime_error(error);
            design = std::move(original);
        }
        std::string designFile;
        if (!design.Filename.empty()) {
            ExperDesignFile dialog(design, &frame_);
            if (dialog.exec() != QDialog::Accepted) return;
            designFile = dialog.savedPath;
        } else {
            import::ExperimentDesign lookup = design;
            const import::Format format = lookup.GetFormat();
            std::optional<import::Mapping> mapping;
            if (const import::Mapping* m = lookup.GetMapping()) mapping = *m;
            ExperimentDesignSequence sequence(design, format, mapping ? &*mapping : nullptr, design.Name + ".XPS", true,
                                              &frame_);
            if (sequence.Run() != 1) return;
            designFile = DesignFileHolding(sequence.SavePath(), design);
        }
        if (!s.FindProgramById(1)) {
            platform::qt::ShowBox(&frame_, "No reimport is possible: no session was present!", message_box::Ok);
            return;
        }
        DropWizard();
        ReimportIntoSession(designFile, designFile.empty() ? import::WriteXmlText(design) : std::string());
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning | message_box::TopMost);
    } catch (...) {
        // Anything else ends the command silently; what was done stays done.
    }
}

} // namespace frame
