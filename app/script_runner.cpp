// The headless runner: status texts and message boxes go to standard error, the script runs as one
// program of a fresh session, and its result is printed.
#include "app/script_runner.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "foundation/progress_link.h"
#include "foundation/question.h"
#include "foundation/regular_file.h"
#include "foundation/row_column_words.h"
#include "foundation/text_streams.h"
#include "platform/process.h"
#include "script/registration/builtin_registration.h"
#include "script/builtins/document_hooks.h"
#include "script/builtins/palette_functions.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/runtime/folder_functions.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_document.h"

using session::Graph;
using session::SaveSessionDocument;
using session::Session;

namespace app {

namespace {

bool ReadText(const std::filesystem::path& file, std::string& text) {
    return ReadRegularFile(file, text) == FileReadResult::ok;
}

// Whether the text is a session document (the element "Tarvex", after a byte-order mark, an XML
// declaration and blanks): given as a script, it would only meet the parser's limits.
bool IsSessionDocument(const std::string& text) {
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const auto skipBlanks = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
    };
    skipBlanks();
    if (text.compare(at, 5, "<?xml") == 0) {
        const std::size_t end = text.find("?>", at);
        if (end == std::string::npos) return false;
        at = end + 2;
        skipBlanks();
    }
    if (text.compare(at, 7, "<Tarvex") != 0 || at + 7 >= text.size()) return false;
    const char next = text[at + 7];
    return next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

// A failure of one run among many names the input it was given, so that a loop over inputs shows which.
void TellFailure(std::ostream& err, std::string message, const std::string& arguments) {
    // Some error texts end their own line.
    if (message.empty() || message.back() != '\n') message += '\n';
    err << message;
    if (!arguments.empty()) err << "The script's commandline was: " << arguments << '\n';
}

} // namespace

int RunScriptFile(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
                  const std::filesystem::path& saveAs, const std::string& arguments) {
    std::string text;
    if (!ReadText(file, text)) {
        err << "Could not read the script file " << file.string() << ".\n";
        return 1;
    }
    if (IsSessionDocument(text)) {
        err << file.string()
            << " is a session document, not a script. Open it in the workbench with tarvex-orbo "
            << file.string()
            << "; tarvex-script runs a script (.tqs) on a new session, and --save keeps that session.\n";
        return 1;
    }
    // A save that meets the file-size limit fails with its text instead of ending the run.
    platform::KeepRunningAtFileSizeLimit();
    static HeadlessQuestions questions;
    SetQuestionTarget(&questions);
    SetStatusSink([&err](const std::string& status) { err << status << '\n'; });
    script::InstallBuiltinFunctions();
    script::InstallDocumentHooks();
    try {
        Graph graphics;
        Session session;
        // What a new session document starts with: the session and its complete set, no rows or columns.
        session.RecordCreation(session::kNewSessionName, 0, 0, RowWord(false), ColumnWord(false), false);
        // The functions a main window adds: the palettes of a matrix view with the built-in palettes,
        // running other scripts, and the current and start-up folders.
        script::RegisterPaletteFunctions(session, &graphics, nullptr);
        script::RegisterRunScriptFunction(session.UserScope(), &session);
        script::RegisterFrameFolderFunctions(session.UserScope());
        // The scripts it names are looked for beside it first.
        const std::filesystem::path path = std::filesystem::absolute(file);
        const script::ScriptFolderScope folder(path.parent_path());
        // The script runs as the desktop's Run Script runs it: as the command runscript(path, arguments)
        // that stays a program of the session, so that a saved session recalculates and replays it.
        script::KProgram program = session.NewProgram();
        {
            script::ProgramBuilder builder(program);
            builder.PushFunction("runscript");
            builder.PushString(path.string());
            builder.PushString(arguments);
            if (!builder.Finish()) throw KError("runscript could not be called.");
        }
        // The person started it: it is trusted, and only it.
        script::MarkProgramTrusted(session, program.Counter());
        {
            // As a command runs: the script's program is numbered as it, and marks it as a script program,
            // so that the saved session carries the script's text.
            const script::Calculator::ThreadRunsProgram runs(program);
            program.Run(ProgressLink());
        }
        session.AddProgram(program);
        program.Info().UpToDate = true;
        // Counted as after a recalculation of it, so that the saved session is the one it would leave.
        session.CommandRan(program);
        if (const script::KObject* result = script::ScriptResultOf(program)) out << script::ScriptResultText(*result) << '\n';
        out.flush();
        if (!saveAs.empty()) {
            std::string reason;
            if (!SaveSessionDocument(session, saveAs, &reason)) {
                err << reason << '\n';
                return 1;
            }
        }
    } catch (const std::bad_alloc&) {
        out.flush();
        TellFailure(err, KOutOfMemory::kText, arguments);
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        TellFailure(err, e.what(), arguments);
        return 1;
    }
    return 0;
}

} // namespace app
