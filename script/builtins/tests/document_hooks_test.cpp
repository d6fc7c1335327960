// Tests of the session document's hooks: a saved session whose script starts a program is read back; the
// script asks before it starts anything, and runscript gets the records the document kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "foundation/testing/temp_dir.h"
#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/engine/definition_texts.h"
#include "script/core/tests/script_test_support.h"
#include "script/registration/builtin_registration.h"
#include "script/builtins/document_hooks.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session_fixture.h"

using session::DocumentLoadResult;
using session::LoadSessionDocument;
using session::SaveSessionDocument;
using session::Session;
using session::SetDocumentHooks;
using session::SetSessionFunctionRegistration;

namespace {

// Checks that scripts which came with an opened document cannot start a program, write a file or
// open a database connection once the person says no, and that documents survive saving and
// loading with their scripts. RefusingQuestions takes the place of the current question target for
// its lifetime, answers every question with no and counts two kinds of text. It has to exist
// before the first script that may ask, which for a loaded document means before the load itself.
// The tests then mark the session trusted and run scripts again to see them succeed.
struct RefusingQuestions : QuestionTarget {
    // SetQuestionTarget hands back the target it replaces, which the destructor reinstates, so
    // nested instances must end in reverse order of their creation.
    RefusingQuestions() : previous_(SetQuestionTarget(this)) {}
    ~RefusingQuestions() override { SetQuestionTarget(previous_); }
    // Counts the trust questions; the failure reports of the refused scripts come through here too.
    int Ask(const std::string& text, std::uint32_t) override {
        // The two kinds are told apart by the wording alone, so rewording the question or the
        // refusal elsewhere leaves these counters at zero.
        if (text.find(" want to ") != std::string::npos) ++asked;
        if (text.find(" may not ") != std::string::npos) ++reported;
        return message_box::IdNo;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    int asked = 0;
    int reported = 0;

private:
    QuestionTarget* previous_;
};

// Recalculates in the calling thread: the stack is filled from the session first, and the running
// flag is up exactly while Recalc works through it.
void Recalculate(Session& s) {
    script::ProgramStack stack;
    s.MakeProgramStack(stack);
    testing_support::SyncRecalc progress;
    s.RunningFlag()->store(true);
    s.Recalc(progress, stack);
    s.RunningFlag()->store(false);
}

using testing_support::RunText;

TEST(DocumentHooksTest, AnOpenedDocumentsScriptsAskBeforeStartingProgramsAndRunscriptGetsTheirRecords) {
    script::InstallBuiltinFunctions();
    // The hooks must be in place before the save and the load below, since they are what connects
    // the document to trust and script records.
    script::InstallDocumentHooks();
    const std::filesystem::path file = testing_support::TestTempDir() / "scripted.tvs";
    int counter = 0;
    {
        // The inner block destroys this session before the file is read, so the second session
        // cannot lean on its objects.
        Session s;
        s.RecordCreation("Tarvex Session", 3, 2, "Gene", "Array", true);
        Recalculate(s);
        script::KProgram script = s.NewProgram();
        script.SetSource("CheckRowIndex(\"g1\"); WaitExecute(\"true\")");
        // Marks the program as a script; the test without scripts below depends on no program
        // having this mark.
        script.Info().IsScript = true;
        ASSERT_TRUE(s.InsertProgram(script));
        // The number is taken after insertion and kept outside the block, because the records of
        // the loaded session are looked up under it.
        counter = script.Counter();
        std::string error;
        ASSERT_TRUE(SaveSessionDocument(s, file, &error)) << error;
    }
    RefusingQuestions no;
    Session t;
    script::RegisterRunScriptFunction(t.UserScope(), &t);
    const DocumentLoadResult loaded = LoadSessionDocument(t, file);
    // The hooks are global, so they are cleared before the first assertion that could leave the
    // test early and pass them on to later tests.
    SetDocumentHooks({});
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The script ran while the document was read and was refused when it wanted to start "true"; the
    // refusal reached the person.
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(no.reported, 1);
    ASSERT_NE(script::TrustOf(t), nullptr);
    // The refusal during loading must leave the session untrusted, with the file remembered for
    // the messages.
    EXPECT_FALSE(script::TrustOf(t)->IsTrusted());
    EXPECT_EQ(script::TrustOf(t)->File(), file.string());
    // A search from position 0 that returns 0 means the text begins with this prefix. The count
    // below stays at 1, so the earlier no is reused without a second question.
    EXPECT_EQ(RunText(t, "WaitExecute(\"true\")").rfind("error: The programs that came with", 0), 0u);
    EXPECT_EQ(no.asked, 1);
    // What the script read was recorded for runscript under the script's program number.
    const std::shared_ptr<script::ScriptRecords> records = script::ScriptRecordsOf(t);
    ASSERT_NE(records, nullptr);
    const script::ScriptRecords::Record* record = records->Find(counter);
    ASSERT_NE(record, nullptr);
    // CheckRowIndex is the only part of the script that reads anything, and the session variable
    // is its one recorded read.
    EXPECT_EQ(record->reads, std::vector<std::string>{t.SessionVariable()->name});
    // A new session's programs are the person's own.
    script::MarkProgramsTrusted(t);
    // The same command that was refused above now runs and prints the script value true.
    EXPECT_EQ(RunText(t, "WaitExecute(\"true\")"), "true");
}

TEST(DocumentHooksTest, ProgramsOfAnOpenedFileAskBeforeWritingALayerFile) {
    script::InstallBuiltinFunctions();
    RefusingQuestions no;
    Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    // These setup scripts run before the session is marked as opened, so they raise no question
    // and the counter starts from zero.
    ASSERT_EQ(RunText(s, "CreateSession(3, 2, \"Gene\", \"Array\"); "
                         "MakeCompleteSet('Complete set', 'Tarvex Session'); CreateLayer(\"expr\"); 1"),
              "1");
    const std::filesystem::path out = testing_support::TestTempDir() / "layer.txt";
    const std::string write =
        "layer *l = LayerByName(\"expr\"); LayerToFile(l, 'Complete set', \"" + out.string() + "\"); 1";
    // Puts the session in the state of an opened document without reading a file; the name given
    // here reappears in the refusal.
    script::MarkDocumentOpened(s, "x.tvs");
    EXPECT_EQ(
        RunText(s, write).rfind("error: The programs that came with \"x.tvs\" may not write the file \"" +
                                    out.string() + "\"",
                                0),
        0u);
    EXPECT_EQ(no.asked, 1);
    // The question has to come before the file is opened for writing, or an empty file would be
    // left behind despite the refusal.
    EXPECT_FALSE(std::filesystem::exists(out));
    script::MarkProgramsTrusted(s);
    // Running the identical text again shows that trust alone made the difference.
    EXPECT_EQ(RunText(s, write), "1");
    EXPECT_TRUE(std::filesystem::exists(out));
    SetSessionFunctionRegistration(nullptr);
}

TEST(DocumentHooksTest, AfterADocumentWithoutScriptsRunscriptRunsAndUnknownScriptsAreRefused) {
    script::InstallBuiltinFunctions();
    const std::filesystem::path file = testing_support::TestTempDir() / "plain.tvs";
    {
        Session s;
        s.RecordCreation("Tarvex Session", 3, 2, "Gene", "Array", true);
        // Calculates the contents first, so that there is something to store at the save level
        // asserted below.
        Recalculate(s);
        // Contents are stored (level 2) and no program is a script: the document has no "Script" element.
        ASSERT_EQ(s.GetSaveMode(), 2);
        std::string error;
        ASSERT_TRUE(SaveSessionDocument(s, file, &error)) << error;
    }
    Session t;
    script::RegisterRunScriptFunction(t.UserScope(), &t);
    const DocumentLoadResult loaded = LoadSessionDocument(t, file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // Loading must also finish properly when there is no script element to trigger the last steps.
    EXPECT_FALSE(t.IsLoading());
    script::MarkProgramsTrusted(t);
    // The source is stored in the session under this name, so runscript finds it without a file on
    // disk.
    t.AddScriptCode("answer.tqs", "\"forty\" + \"-two\"");
    EXPECT_EQ(RunText(t, "runscript(\"answer.tqs\", \"a\")"), "\"forty-two\"");
    EXPECT_EQ(RunText(t, "runscript(\"nowhere.tqs\", \"a\")"),
              "error: Unable to find the script \"nowhere.tqs\".");
    // Called from C++, the same kind of failure arrives as an exception; the script call above
    // showed it as error text.
    EXPECT_THROW(script::LoadScriptSource("nowhere", t), std::exception);
}

TEST(DocumentHooksTest, ProgramsOfAnOpenedFileAskBeforeAnImportOpensAConnection) {
    script::InstallBuiltinFunctions();
    RefusingQuestions no;
    Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    const std::filesystem::path database = testing_support::TestTempDir() / "made.db";
    // Clears a leftover from an earlier run, which would make the check that no database was
    // created fail.
    std::filesystem::remove(database);
    import::Format format;
    format.Name = "Lab database";
    format.Source = import::SourceKind::Database;
    // SQLite creates a missing database file when a connection uses it, so the absence of the file
    // at the end shows that none was made.
    format.Connection = "Driver=SQLite3;Database=" + database.string();
    format.Table = "M";
    format.IsTable = true;
    import::ExperimentDesign design;
    // The format is nested as XML text inside the design, and the design's own XML goes into the
    // string variable that the script names.
    design.Format = import::XmlText(format);
    *static_cast<std::string*>(s.CreateVariable(script::GetType<std::string>(), "design")->Value()) =
        import::XmlText(design);
    script::MarkDocumentOpened(s, "x.tvs");
    const std::string run = RunText(s, "ReimportString(design)");
    // Looks anywhere in the text, because the import may put words of its own before the refusal.
    EXPECT_NE(run.find("The programs that came with \"x.tvs\" may not open the database connection"),
              std::string::npos)
        << run;
    EXPECT_EQ(no.asked, 1);
    EXPECT_FALSE(std::filesystem::exists(database));
    SetSessionFunctionRegistration(nullptr);
}

} // namespace
