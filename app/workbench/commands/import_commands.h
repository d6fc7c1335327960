// The frame's import commands: the import wizard (from the menu and at start-up) turned into the import
// call of a session, Reimport of the current session, and the dialogs that scripts open to define
// formats and mappings. The import runs as a background calculation; a failed or interrupted import into
// a new session brings back the session that was open before.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

class ImportWizardSheet;
class ScopedDefinitionDialogs;

namespace frame {

class CMainFrame;

class ImportCommands : public QObject {
    Q_OBJECT
public:
    explicit ImportCommands(CMainFrame& frame);
    ~ImportCommands() override;

    // Runs the wizard (with its welcome page at start-up) and starts the import it describes.
    void StartWizard(bool atStartup);
    // Reads the current session's data again after its design was edited.
    void OnReimport();

    // The wizard while it is open, and the one kept after an import failed (it opens again on its page).
    ImportWizardSheet* Wizard() const;
    // The call the last import ran: "Import", "ImportString", "Reimport" or "ReimportString".
    const std::string& LastCall() const { return lastCall_; }

private:
    // An import into a fresh session: the old one written aside first, so that a failure can bring it back.
    void ImportIntoNewSession(const std::string& designFile, const std::string& designXml);
    // Program 1 rewritten as a reimport, and every program run again.
    void ReimportIntoSession(const std::string& designFile, const std::string& designXml);
    bool OnImportEnd(bool interrupted, bool failed, const std::string& failure);
    void BringBackOldSession();
    void DropAside();

    CMainFrame& frame_;
    void DropWizard();
    // A child of the frame, so the frame's end may take it first.
    QPointer<ImportWizardSheet> wizard_;
    std::unique_ptr<ScopedDefinitionDialogs> definitionDialogs_;
    std::string lastCall_;
    // The import in progress: what it replaced.
    bool newSession_ = false;
    bool reopenWizard_ = false;
    std::filesystem::path aside_;
    std::string oldTitle_;
    // What the frame's title named: the file of the session, or "Nameless Session".
    std::string oldFrameTitle_;
    // The file whose programs the old session did not trust yet (empty: trusted), for its return.
    std::string oldTrust_;
    std::filesystem::path oldPath_;
    bool oldComparison_ = false;
    bool hadSession_ = false;
    std::string oldProgramOne_;
};

} // namespace frame
