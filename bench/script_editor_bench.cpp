// A keystroke in a 5,000-line script as the person types it (the key event, the change, its undo step and
// the recolouring), and loading such a script, which colours all of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <string>
#include <vector>

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {

struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// The editor's two keyword groups over every built-in function of a session, and a script of 5,000 lines
// of loops, calls, literals and comments.
struct Fixture : Installed {
    Fixture() {
        std::vector<std::string> keywords{"if",   "then",       "else",     "for",   "to",   "do",
                                          "while", "return",    "stop",     "stopstring", "function", "error",
                                          "test", "handle",     "class",    "private", "foreach", "in",
                                          "integer", "float", "string", "bool"};
        std::vector<std::string> functions;
        for (const auto& f : session.BuiltinScope().Functions())
            if (f && !f->GetName().empty() && std::isalpha(static_cast<unsigned char>(f->GetName()[0])))
                functions.push_back(f->GetName());
        groups = {{SyntaxStyle{Qt::black, true}, keywords}, {SyntaxStyle{QColor(0, 50, 250)}, functions}};
        for (int i = 0; i < 5000; ++i) {
            switch (i % 5) {
            case 0: script += "for i = 1 to n do {\n"; break;
            case 1: script += "\ttotal = total + Abs(i * 0.5) - substring(name, 1, 2);\n"; break;
            case 2: script += QString::fromStdString("\tname = \"gene ~\"" + std::to_string(i) + "~\"\"; // a comment with \"quotes\"\n"); break;
            case 3: script += "\tif total > 10 then total = Mean(values);\n"; break;
            default: script += "}\n"; break;
            }
        }
    }
    session::Session session;
    std::vector<SyntaxStyleGroup> groups;
    QString script;
    std::size_t functionCount() const { return groups[1].words.size(); }
};

void Key(SyntaxEditCtrl& edit, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &press);
}

void BM_ScriptEditor_Keystroke5000Lines(benchmark::State& state) {
    Fixture f;
    SyntaxEditCtrl edit;
    edit.SetDefaultFormat();
    edit.SetKeywordGroups(f.groups);
    edit.SetText(f.script);
    edit.resize(800, 600);
    QTextCursor c = edit.textCursor();
    c.setPosition(edit.document()->findBlockByNumber(2501).position() + 10);
    edit.setTextCursor(c);
    // A letter and its Backspace: two keystrokes per round, the text the same after each.
    for (auto _ : state) {
        Key(edit, Qt::Key_X, "x");
        Key(edit, Qt::Key_Backspace, QString());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["keywords"] = static_cast<double>(f.functionCount());
    state.counters["undo_steps"] = static_cast<double>(edit.UndoManager().UndoStack().size());
}
BENCHMARK(BM_ScriptEditor_Keystroke5000Lines)->Unit(benchmark::kMicrosecond);

void BM_ScriptEditor_Load5000Lines(benchmark::State& state) {
    Fixture f;
    SyntaxEditCtrl edit;
    edit.SetDefaultFormat();
    edit.SetKeywordGroups(f.groups);
    for (auto _ : state) {
        edit.SetText(f.script);
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}
BENCHMARK(BM_ScriptEditor_Load5000Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
