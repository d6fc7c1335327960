// Rows and columns added, and subsets changed, in dynamic calculation after an import: every recalculation,
// undo and redo gives the session a fresh run of the same commands from the starting values gives, rows
// added once, and a saved session opens so and saves again to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/document_compare.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_writer.h"
#include "script/registration/tests/merged_import_support.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "session/tests/session_script_support.h"

namespace dynamic_growth {

namespace fs = std::filesystem;
using session::KSubsetAccess;
using session::Session;
using testing_support::FileBytes;
using testing_support::FirstDifference;

// Everything the commands here change: the tables' sizes, every layer's pairs, every subset's entries,
// the information fields and the selections.
std::string State(Session& s) {
    std::ostringstream os;
    os.precision(9);
    os << s.RowCount() << "x" << s.ColumnCount();
    for (const auto& layer : s.Layers()) {
        const session::LayerData& l = layer->data;
        os << "\nlayer " << (l.GetVariable() ? l.GetVariable()->name : "?") << " " << l.Rows() << "x"
           << l.Columns() << ":";
        for (const KElement& e : l.Pairs())
            os << " " << e.value << "/" << e.error;
    }
    // By name: an opened session numbers its subsets in the order the file lists them.
    std::map<std::string, std::string> subsets;
    for (const KSubsetAccess& sub : s.Subsets()) {
        const session::Subset& subset = sub.GetSubsetUnchecked();
        std::ostringstream entries;
        entries << " rows";
        for (std::uint32_t r : subset.Rows().Entries())
            entries << " " << r;
        entries << " columns";
        for (std::uint32_t c : subset.Columns().Entries())
            entries << " " << c;
        subsets[subset.GetVariable() ? subset.GetVariable()->name : "?"] = entries.str();
    }
    for (const auto& [name, entries] : subsets)
        os << "\nsubset " << name << entries;
    for (bool rows : {true, false}) {
        const session::KTableInfo& table = *s.GetTableInfo(rows);
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            os << "\nfield " << table.GetField(i).title << ":";
            for (const std::string& v : table.GetField(i).values)
                os << " " << v;
        }
        os << "\nselection of " << s.GetSelection(rows)->Size() << ":";
        for (std::uint8_t f : s.GetSelection(rows)->SelectedFlags())
            os << " " << int{f};
        const session::Groups& groups = *s.GetCurrentGroups(rows);
        os << "\ngroups of " << groups.EntryCount() << ":";
        for (std::size_t g = 0; g < groups.GetCount(); ++g)
            os << " " << groups.GetName(g);
    }
    return os.str();
}

// Commands that grow the session, one that reads and writes the layer over the complete set, and one
// that removes a row, as the frame writes them.
const std::vector<std::string> kGrowing = {
    "RowAdd(2)",
    "ColAdd(1)",
    "NormalizeRow('expressMatrix', 'expressMatrix', RowMean('expressMatrix', 'Complete set'), "
    "RowDev('expressMatrix', 'Complete set'))",
    "RowAdd(1)",
    "RemoveRow(2)",
};

// Commands run in the static phase, then in dynamic calculation.
struct CommandCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> commands;
};

class DynamicGrowth : public testing::Test {
protected:
    void SetUp() override {
        folder_ = testing_support::TestTempDir();
        data_ = folder_ / "values.txt";
        std::ofstream(data_, std::ios::binary) << testing_support::kExportedMerged;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The file imported as the frame imports it, then `before` run in the static phase; dynamic
    // calculation starts after them.
    void Start(Session& s, const std::vector<std::string>& before = {}) {
        ASSERT_NO_FATAL_FAILURE(testing_support::ImportMergedAsTheFrameDoes(s, data_));
        for (const std::string& command : before)
            Run(s, command);
        s.EndInitialisationPhase();
        ASSERT_FALSE(s.IsInitialisationPhase());
    }
    void Run(Session& s, const std::string& command) {
        session_script::Command(s, command);
        session_script::Recalculate(s);
    }
    // A command as Add Command runs it: added, then run by the recalculation, which takes what its run
    // found by name among its variables.
    void RunByRecalculation(Session& s, const std::string& command) {
        script::KProgram p = session_script::Compiled(s, command);
        s.RecordAction(std::make_shared<session::NewScriptAction>(s, std::vector<script::KProgram>{p}));
        ASSERT_TRUE(s.AddProgram(p)) << command;
        session_script::Recalculate(s);
        ASSERT_TRUE(p.Info().UpToDate) << command;
    }
    void Undo(Session& s) {
        ASSERT_TRUE(s.CanUndo());
        s.Undo();
        session_script::Recalculate(s);
    }
    void Redo(Session& s) {
        ASSERT_TRUE(s.CanRedo());
        s.Redo();
        session_script::Recalculate(s);
    }
    // What a fresh session shows after the same start and the first `n` commands.
    std::string Fresh(const std::vector<std::string>& before, const std::vector<std::string>& commands,
                      std::size_t n) {
        Session fresh;
        Start(fresh, before);
        for (std::size_t i = 0; i < n; ++i)
            Run(fresh, commands[i]);
        return State(fresh);
    }
    std::string Save(Session& s, const std::string& name) {
        // Beside the file it was imported from, as a person saves it.
        const fs::path file = folder_ / name;
        std::string reason;
        EXPECT_TRUE(session::SaveSessionDocument(s, file, &reason)) << reason;
        return file.string();
    }
    void Open(Session& s, const std::string& file) {
        const session::DocumentLoadResult loaded = session::LoadSessionDocument(s, file);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        session_script::Recalculate(s);
    }

    fs::path folder_;
    fs::path data_;
};

// Each command, each undo and each redo re-runs the commands from the starting values: the session shows
// what a fresh run of the commands up to that step shows, the added rows and columns once.
TEST_F(DynamicGrowth, EveryStepShowsWhatAFreshRunShows) {
    testing_support::LibraryInstalled library;
    std::vector<std::string> fresh;
    for (std::size_t n = 0; n <= kGrowing.size(); ++n)
        fresh.push_back(Fresh({}, kGrowing, n));
    // The fresh runs themselves: two rows added once, a column, the row removed from the complete set.
    ASSERT_EQ(fresh[1].substr(0, fresh[1].find('\n')), "7x4");
    ASSERT_EQ(fresh[2].substr(0, fresh[2].find('\n')), "7x5");
    EXPECT_NE(fresh[1].find("subset Complete set rows 0 1 2 3 4 5 6 columns 0 1 2 3\n"), std::string::npos)
        << fresh[1];
    EXPECT_NE(fresh[5].find("subset Complete set rows 0 2 3 4 5 6 7 columns 0 1 2 3 4\n"), std::string::npos)
        << fresh[5];

    Session s;
    ASSERT_NO_FATAL_FAILURE(Start(s));
    EXPECT_EQ(State(s), fresh[0]);
    for (std::size_t n = 1; n <= kGrowing.size(); ++n) {
        SCOPED_TRACE(kGrowing[n - 1]);
        Run(s, kGrowing[n - 1]);
        EXPECT_EQ(State(s), fresh[n]);
    }
    for (std::size_t n = kGrowing.size(); n > 0; --n) {
        SCOPED_TRACE("undo " + kGrowing[n - 1]);
        ASSERT_NO_FATAL_FAILURE(Undo(s));
        EXPECT_EQ(State(s), fresh[n - 1]);
    }
    for (std::size_t n = 1; n <= kGrowing.size(); ++n) {
        SCOPED_TRACE("redo " + kGrowing[n - 1]);
        ASSERT_NO_FATAL_FAILURE(Redo(s));
        EXPECT_EQ(State(s), fresh[n]);
    }
}

// Saved with its values and without them, the grown session opens as it was and saves again to the same
// bytes; in the opened session a further command and its undo run from the starting values too.
TEST_F(DynamicGrowth, AGrownSessionOpensAsItWasAndGrowsOnce) {
    testing_support::LibraryInstalled library;
    std::vector<std::string> commands = kGrowing;
    commands.push_back("RowAdd(3)");
    const std::string grown = Fresh({}, commands, kGrowing.size());
    const std::string further = Fresh({}, commands, commands.size());
    for (int mode : {2, 0}) {
        SCOPED_TRACE("save mode " + std::to_string(mode));
        Session s;
        ASSERT_NO_FATAL_FAILURE(Start(s));
        for (const std::string& command : kGrowing)
            Run(s, command);
        ASSERT_EQ(State(s), grown);
        s.SetSaveMode(mode);
        const std::string saved = Save(s, "grown.tvs");

        Session opened;
        ASSERT_NO_FATAL_FAILURE(Open(opened, saved));
        EXPECT_EQ(State(opened), grown);
        // Without its values the file opens by running the commands again, which their run counts show.
        const auto runsLeftOut = [mode](const std::string& document) {
            static const std::regex runs(" ExecutionCounter=\"[0-9]+\"");
            return mode == 2 ? document : std::regex_replace(document, runs, "");
        };
        EXPECT_EQ(
            FirstDifference(runsLeftOut(FileBytes(saved)), runsLeftOut(FileBytes(Save(opened, "again.tvs")))),
            "");

        Run(opened, commands.back());
        EXPECT_EQ(State(opened), further);
        // Undone, the commands run again from the starting values the file kept.
        ASSERT_NO_FATAL_FAILURE(Undo(opened));
        EXPECT_EQ(State(opened), grown);
    }
}

// A file whose starting entries do not fit the session or its starting values is refused with the
// reader's error, never opened half.
TEST_F(DynamicGrowth, StartingEntriesThatDoNotFitAreRefused) {
    testing_support::LibraryInstalled library;
    Session s;
    ASSERT_NO_FATAL_FAILURE(Start(s));
    Run(s, "RowAdd(2)");
    std::string document;
    {
        std::ifstream in(Save(s, "grown.tvs"), std::ios::binary);
        document.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = document.find("<InitVar Name=\"" + s.SessionVariable()->name + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = document.find("<Session>", at);
    const std::size_t to = document.find("</Session>", from) + std::string("</Session>").size();
    ASSERT_NE(from, std::string::npos);
    // More starting rows than the session has, and fewer than the starting layer holds.
    for (const std::uint32_t rows : {9u, 3u}) {
        SCOPED_TRACE(rows);
        // The starting entries as a session of that many rows writes them.
        Session other;
        other.Create(rows, 4, "Gene", "Array");
        std::ostringstream os;
        {
            XmlWriter writer(os);
            XmlWriteNode root(writer, "Tarvex");
            s.SessionVariable()->Type()->WriteValueXml(&other, writer);
        }
        std::string block = os.str();
        block = block.substr(block.find("<Session>"));
        block = block.substr(0, block.find("</Session>") + std::string("</Session>").size());
        const fs::path file = folder_ / "damaged.tvs";
        std::ofstream(file, std::ios::binary) << document.substr(0, from) << block << document.substr(to);
        Session opened;
        const session::DocumentLoadResult loaded = session::LoadSessionDocument(opened, file.string());
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error, "Error loading contents of initialization fase.\n");
    }
}

// A subset made in the static phase and made again by a command afterwards: its starting value is the
// subset as it was, so an undo gives that back, a redo the later one, and a recalculation brought on by
// another command keeps the later one.
TEST_F(DynamicGrowth, ASubsetComesBackAsItWasAtEachStep) {
    testing_support::LibraryInstalled library;
    const std::vector<std::string> before = {
        "MakeSubset('part', 'Complete set', SetQuery(1, 2, 3), SetQuery(2, 3))",
    };
    const std::vector<std::string> commands = {
        "MakeSubset('part', 'Complete set', SetQuery(4, 5), SetQuery(1))",
        "RowAdd(1)",
    };
    const auto declare = [](Session& s) {
        session::ActionList actions;
        session_script::Declare(s, script::GetType<KSubsetAccess>(), "part", actions);
    };
    std::vector<std::string> fresh;
    for (std::size_t n = 0; n <= commands.size(); ++n) {
        Session f;
        declare(f);
        ASSERT_NO_FATAL_FAILURE(Start(f, before));
        for (std::size_t i = 0; i < n; ++i)
            Run(f, commands[i]);
        fresh.push_back(State(f));
    }
    ASSERT_NE(fresh[0].find("subset part rows 0 1 2 columns 1 2\n"), std::string::npos) << fresh[0];
    ASSERT_NE(fresh[1].find("subset part rows 3 4 columns 0\n"), std::string::npos) << fresh[1];

    Session s;
    declare(s);
    ASSERT_NO_FATAL_FAILURE(Start(s, before));
    for (std::size_t n = 1; n <= commands.size(); ++n) {
        Run(s, commands[n - 1]);
        EXPECT_EQ(State(s), fresh[n]) << commands[n - 1];
    }
    for (std::size_t n = commands.size(); n > 0; --n) {
        ASSERT_NO_FATAL_FAILURE(Undo(s));
        EXPECT_EQ(State(s), fresh[n - 1]) << "undo " << commands[n - 1];
    }
    for (std::size_t n = 1; n <= commands.size(); ++n) {
        ASSERT_NO_FATAL_FAILURE(Redo(s));
        EXPECT_EQ(State(s), fresh[n]) << "redo " << commands[n - 1];
    }
    // Saved and opened, the subset's starting value is still the one of the static phase.
    Session opened;
    ASSERT_NO_FATAL_FAILURE(Open(opened, Save(s, "subsets.tvs")));
    EXPECT_EQ(State(opened), fresh[2]);
    ASSERT_NO_FATAL_FAILURE(Run(opened, "RowAdd(1)"));
    ASSERT_NO_FATAL_FAILURE(Undo(opened));
    EXPECT_EQ(State(opened), fresh[2]);
}

// A field filled after rows or columns were added, then undone and redone: every state is the fresh run of
// the commands in force, the fields keep one value per entry, and each state saved opens as it was.
TEST_F(DynamicGrowth, AFieldFilledAfterEntriesWereAddedIsUndoneAndRedoneAsAFreshRun) {
    testing_support::LibraryInstalled library;
    const CommandCase cases[] = {
        {"the genes' key field", {}, {"RowAdd(1)", "RowSetField(2, 1, \"x\")"}},
        {"a field of the genes", {"RowAddField(\"Note\")"}, {"RowAdd(1)", "RowSetField(6, 2, \"x\")"}},
        {"a field of the arrays", {}, {"ColAdd(1)", "ColSetField(2, 1, \"x\")"}},
        {"a new field of the arrays", {}, {"ColAdd(2)", "ColSetField(5, ColAddField(\"Note\"), \"x\")"}},
        {"the selection of the genes", {}, {"RowAdd(1)", "RowSetSel(SetQuery(2, 6))"}},
        {"a group of the genes", {}, {"RowAdd(2)", "GroupAdd(\"new\", SetQuery(6, 7))"}},
    };
    // Each case by itself: a failure in one leaves the others to run.
    const auto undoAndRedo = [&](const CommandCase& c) {
        std::vector<std::string> fresh;
        for (std::size_t n = 0; n <= c.commands.size(); ++n)
            fresh.push_back(Fresh(c.before, c.commands, n));
        Session s;
        ASSERT_NO_FATAL_FAILURE(Start(s, c.before));
        for (const std::string& command : c.commands)
            Run(s, command);
        ASSERT_EQ(State(s), fresh[2]);
        const auto opensAsItIs = [&](const std::string& name) {
            Session opened;
            ASSERT_NO_FATAL_FAILURE(Open(opened, Save(s, name)));
            EXPECT_EQ(State(opened), State(s));
        };
        ASSERT_NO_FATAL_FAILURE(Undo(s));
        EXPECT_EQ(State(s), fresh[1]);
        ASSERT_NO_FATAL_FAILURE(opensAsItIs("undone.tvs"));
        ASSERT_NO_FATAL_FAILURE(Redo(s));
        EXPECT_EQ(State(s), fresh[2]);
        ASSERT_NO_FATAL_FAILURE(opensAsItIs("redone.tvs"));
        ASSERT_NO_FATAL_FAILURE(Undo(s));
        ASSERT_NO_FATAL_FAILURE(Undo(s));
        EXPECT_EQ(State(s), fresh[0]);
        ASSERT_NO_FATAL_FAILURE(opensAsItIs("both undone.tvs"));
        ASSERT_NO_FATAL_FAILURE(Redo(s));
        EXPECT_EQ(State(s), fresh[1]);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        undoAndRedo(c);
    }
}

// A gene removed, the session saved and opened: the opened session recalculates as the saved one does, so a
// further command keeps the gene out, in either save mode, whether the gene went before dynamic calculation
// began or after.
TEST_F(DynamicGrowth, ARemovedGeneStaysRemovedInTheOpenedSession) {
    testing_support::LibraryInstalled library;
    const CommandCase cases[] = {
        {"removed in dynamic calculation", {}, {"RemoveRow(1)", "RowAdd(1)"}},
        {"removed before it began", {"RemoveRow(1)"}, {"RowAdd(1)"}},
    };
    for (const auto& c : cases) {
        const std::string saved = Fresh(c.before, c.commands, c.commands.size() - 1);
        const std::string further = Fresh(c.before, c.commands, c.commands.size());
        ASSERT_NE(further.find("subset Complete set rows 1 2 3 4 5 columns"), std::string::npos) << further;
        for (int mode : {2, 0}) {
            SCOPED_TRACE(std::string(c.name) + ", save mode " + std::to_string(mode));
            Session s;
            ASSERT_NO_FATAL_FAILURE(Start(s, c.before));
            for (std::size_t i = 0; i + 1 < c.commands.size(); ++i)
                Run(s, c.commands[i]);
            ASSERT_EQ(State(s), saved);
            s.SetSaveMode(mode);
            Session opened;
            ASSERT_NO_FATAL_FAILURE(Open(opened, Save(s, "removed.tvs")));
            EXPECT_EQ(State(opened), saved);
            Run(opened, c.commands.back());
            EXPECT_EQ(State(opened), further);
            ASSERT_NO_FATAL_FAILURE(Undo(opened));
            EXPECT_EQ(State(opened), saved);
        }
    }
}

// Commands that declare their own variables, made before dynamic calculation began and after it, saved with
// their values and without them: the session opens untold, as it was, with every starting value, a file of
// an earlier build (which named a command's variable by its name alone) too, and saves again the same.
TEST_F(DynamicGrowth, CommandsDeclaringTheirOwnVariablesOpenWithTheirStartingValues) {
    testing_support::LibraryInstalled library;
    const std::vector<std::string> before = {
        "integer k; k = 7; k",
        "CreateLayer(\"dbl\")",
        "float f = 2.0; layer *d = LayerByName(\"dbl\"); layer *e = LayerByName(\"expressMatrix\"); d = e * "
        "f",
        "integer k; k = 8; k",
    };
    const std::string further = "float g = 3.0; layer *d = LayerByName(\"dbl\"); d = d * g";
    static const std::regex named(" Program=\"[0-9]+\"");
    for (int mode : {2, 0}) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE("save mode " + std::to_string(mode) +
                         (earlier ? ", as an earlier build wrote it" : ""));
            Session s;
            ASSERT_NO_FATAL_FAILURE(testing_support::ImportMergedAsTheFrameDoes(s, data_));
            for (const std::string& command : before)
                ASSERT_NO_FATAL_FAILURE(RunByRecalculation(s, command));
            s.EndInitialisationPhase();
            ASSERT_NO_FATAL_FAILURE(RunByRecalculation(s, further));
            // The layer's starting value is kept too: the commands list it once they ran.
            const script::VariableInfo* dbl = s.GetVarInfo(s.FindVariable("dbl"));
            ASSERT_TRUE(dbl && dbl->writers.size() == 2u);
            s.SetSaveMode(mode);
            const std::string saved = Save(s, "declared.tvs");
            // Both commands' k and the one d keep their starting values, each with its command.
            const auto kept = [document = FileBytes(saved)](const std::string& name) {
                const std::string entry = "<InitVar Name=\"" + name + "\" IsCopied=\"1\" Program=\"";
                int n = 0;
                for (std::size_t at = document.find(entry); at != std::string::npos;
                     at = document.find(entry, at + 1))
                    ++n;
                return n;
            };
            EXPECT_EQ(kept("k"), 2);
            EXPECT_EQ(kept("d"), 1);
            EXPECT_NE(FileBytes(saved).find("<InitVar Name=\"dbl\" IsCopied=\"1\">"), std::string::npos);
            if (earlier) {
                const std::string unnamed = std::regex_replace(FileBytes(saved), named, "");
                std::ofstream(saved, std::ios::binary) << unnamed;
            }
            Session opened;
            const session::DocumentLoadResult loaded = session::LoadSessionDocument(opened, saved);
            ASSERT_TRUE(loaded.ok) << loaded.error;
            session_script::Recalculate(opened);
            EXPECT_EQ(State(opened), State(s));
            // The same starting values, whatever their order: the document puts the session's own first.
            const auto starting = [](Session& session) {
                std::vector<std::string> entries;
                for (const script::InitialValue& e : session.InitialValues())
                    entries.push_back((e.variable ? e.variable->name : "?") + (e.IsCopied ? ", kept" : ""));
                std::sort(entries.begin(), entries.end());
                return entries;
            };
            EXPECT_EQ(starting(opened), starting(s));
            const auto runsLeftOut = [mode](const std::string& document) {
                static const std::regex runs(" ExecutionCounter=\"[0-9]+\"");
                return mode == 2 ? document : std::regex_replace(document, runs, "");
            };
            EXPECT_EQ(FirstDifference(runsLeftOut(FileBytes(Save(s, "first.tvs"))),
                                      runsLeftOut(FileBytes(Save(opened, "again.tvs")))),
                      "");
        }
    }
}


// A layer that a command writes through a reference stays the layer of its own variable when a
// recalculation, an undo or a redo gives the reference its starting value back: the values come back into
// the layer, which its windows still find under its name.
TEST_F(DynamicGrowth, ALayerWrittenThroughAReferenceStaysItsOwnThroughEveryRecalculation) {
    testing_support::LibraryInstalled library;
    const auto scaling = [](const std::string& factor) {
        return "float f = " + factor +
               "; layer *d = LayerByName(\"dbl\"); layer *e = LayerByName(\"expressMatrix\"); d = e * f";
    };
    // The first scaling is part of the start: its reference keeps a starting value.
    const std::vector<std::string> before = {"CreateLayer(\"dbl\")", scaling("2.0")};
    const std::vector<std::string> commands = {scaling("3.0"), "float g = 5.0; layer *d = LayerByName(\"dbl\"); d = d * g"};
    Session s;
    ASSERT_NO_FATAL_FAILURE(testing_support::ImportMergedAsTheFrameDoes(s, data_));
    for (const std::string& command : before)
        ASSERT_NO_FATAL_FAILURE(RunByRecalculation(s, command));
    s.EndInitialisationPhase();
    const auto itsOwn = [&s](const std::string& step) {
        SCOPED_TRACE(step);
        script::VariableRecord* dbl = s.FindVariable("dbl");
        ASSERT_NE(dbl, nullptr);
        EXPECT_EQ(static_cast<session::KLayerAccess*>(dbl->Value())->GetData().GetVariable(), dbl);
    };
    for (const std::string& command : commands)
        ASSERT_NO_FATAL_FAILURE(RunByRecalculation(s, command));
    itsOwn("after the commands");
    EXPECT_EQ(State(s), Fresh(before, commands, 2));
    ASSERT_NO_FATAL_FAILURE(Undo(s));
    itsOwn("after an undo");
    EXPECT_EQ(State(s), Fresh(before, commands, 1));
    ASSERT_NO_FATAL_FAILURE(Redo(s));
    itsOwn("after a redo");
    EXPECT_EQ(State(s), Fresh(before, commands, 2));
}

} // namespace dynamic_growth
