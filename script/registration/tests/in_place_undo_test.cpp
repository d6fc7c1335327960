// Commands that write the layer they read (normalise, clip, impute, rank into the current layer) after an
// import, undone and redone in static and in dynamic calculation: an undo gives back exactly the values
// before the command, a redo those after it, and a save opens with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/document_compare.h"
#include "foundation/testing/temp_dir.h"
#include "script/registration/tests/merged_import_support.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/tests/session_script_support.h"

namespace in_place_undo {

namespace fs = std::filesystem;
using session::KLayerAccess;
using session::Session;
using testing_support::FileBytes;
using testing_support::FirstDifference;

// The layer the import reads the file into.
constexpr const char* kLayer = "expressMatrix";

// The layer's pairs, bit for bit as they print: "value/error" each.
std::string Cells(Session& s) {
    script::VariableRecord* v = s.FindVariable(kLayer);
    if (!v || !v->Value()) return "no layer";
    const session::LayerData& l = static_cast<KLayerAccess*>(v->Value())->GetData();
    std::ostringstream os;
    os.precision(9);
    os << l.Rows() << "x" << l.Columns() << ":";
    for (const KElement& e : l.Pairs())
        os << " " << e.value << "/" << e.error;
    return os.str();
}

// A command that writes the layer it reads, as the layer dialogs write it into the current layer.
struct InPlace {
    const char* name;
    const char* call;
};

const InPlace kCommands[] = {
    {"normalise genes",
     "NormalizeRow('expressMatrix', 'expressMatrix', RowMean('expressMatrix', 'Complete set'), "
     "RowDev('expressMatrix', 'Complete set'))"},
    {"normalise arrays",
     "NormalizeColumn('expressMatrix', 'expressMatrix', ColMedian('expressMatrix', 'Complete set', 50.0), "
     "ColMad('expressMatrix', 'Complete set'))"},
    {"clip to a percentage", "ClipValuePercent('expressMatrix', 'expressMatrix', 'Complete set', 90.0, 1)"},
    {"impute row means",
     "ImputeCol('expressMatrix', 'expressMatrix', AverageCol('expressMatrix', 'Complete set'))"},
    {"rank per row", "TransformToRowRank('expressMatrix', 'expressMatrix')"},
};

class InPlaceUndo : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        folder_ = testing_support::TestTempDir();
        data_ = folder_ / "values.txt";
        std::ofstream(data_, std::ios::binary) << testing_support::kExportedMerged;
    }
    void TearDown() override { fs::remove_all(folder_); }
    bool Dynamic() const { return GetParam(); }

    // The file imported as the frame imports it: one import command run in a session of none; then, in
    // dynamic calculation, that command is the starting point.
    void Import(Session& s) {
        ASSERT_NO_FATAL_FAILURE(testing_support::ImportMergedAsTheFrameDoes(s, data_));
        if (Dynamic()) {
            s.EndInitialisationPhase();
            ASSERT_EQ(s.GetRecalcMode(), 0);
        } else {
            ASSERT_EQ(s.GetRecalcMode(), 2);
        }
    }
    void Run(Session& s, const std::string& call) {
        session_script::Command(s, call);
        session_script::Recalculate(s);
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

// Three times the same command, undone step by step back to the import and redone to the end; the values
// after every step are those the session had at that step before, to the bit.
TEST_P(InPlaceUndo, UndoGivesBackTheValuesBeforeAndRedoThoseAfter) {
    testing_support::LibraryInstalled library;
    for (const InPlace& command : kCommands) {
        SCOPED_TRACE(command.name);
        Session s;
        ASSERT_NO_FATAL_FAILURE(Import(s));
        std::vector<std::string> states = {Cells(s)};
        for (int i = 0; i < 3; ++i) {
            Run(s, command.call);
            states.push_back(Cells(s));
        }
        ASSERT_NE(states[1], states[0]) << "the command changed nothing";
        for (int i = 3; i > 0; --i) {
            SCOPED_TRACE("undo " + std::to_string(4 - i));
            ASSERT_NO_FATAL_FAILURE(Undo(s));
            EXPECT_EQ(Cells(s), states[i - 1]);
        }
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE("redo " + std::to_string(i));
            ASSERT_NO_FATAL_FAILURE(Redo(s));
            EXPECT_EQ(Cells(s), states[i]);
        }
        // Undone to the import, saved: the file opens with the imported values, and saves the file it read,
        // byte for byte.
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(Undo(s));
        const std::string saved = Save(s, "undone.tvs");
        Session opened;
        ASSERT_NO_FATAL_FAILURE(Open(opened, saved));
        EXPECT_EQ(Cells(opened), states[0]);
        EXPECT_EQ(FirstDifference(FileBytes(saved), FileBytes(Save(opened, "again.tvs"))), "");
    }
}

// Saved after the three commands and opened: the session starts from what was imported, not from what the
// commands made of it, so a fourth command undone in the opened session gives back the values it opened
// with.
TEST_P(InPlaceUndo, AnOpenedSessionUndoesToTheValuesItOpenedWith) {
    testing_support::LibraryInstalled library;
    for (const InPlace& command : kCommands) {
        SCOPED_TRACE(command.name);
        Session s;
        ASSERT_NO_FATAL_FAILURE(Import(s));
        const std::string imported = Cells(s);
        for (int i = 0; i < 3; ++i)
            Run(s, command.call);
        const std::string made = Cells(s);
        const std::string saved = Save(s, "normalised.tvs");
        Session opened;
        ASSERT_NO_FATAL_FAILURE(Open(opened, saved));
        ASSERT_EQ(Cells(opened), made);
        Run(opened, command.call);
        ASSERT_NO_FATAL_FAILURE(Undo(opened));
        EXPECT_EQ(Cells(opened), made);
        EXPECT_NE(made, imported);
    }
}

// Rows added after the starting point stay when the layer's starting values come back: every layer keeps
// the shape of its session, and the imported rows come back as they were read.
TEST_P(InPlaceUndo, RowsAddedSinceTheStartStayWhenTheStartingValuesComeBack) {
    testing_support::LibraryInstalled library;
    Session s;
    ASSERT_NO_FATAL_FAILURE(Import(s));
    const std::string imported = Cells(s);
    Run(s, "RowAdd(2)");
    ASSERT_EQ(s.RowCount(), 7);
    s.InstallLayer(*s.CreateVariable(script::GetType<KLayerAccess>(), "added"));
    Run(s, kCommands[0].call);
    ASSERT_NO_FATAL_FAILURE(Undo(s));
    for (const char* name : {kLayer, "added"}) {
        SCOPED_TRACE(name);
        const session::LayerData& l = static_cast<KLayerAccess*>(s.FindVariable(name)->Value())->GetData();
        EXPECT_EQ(l.Rows(), static_cast<std::uint32_t>(s.RowCount()));
        EXPECT_EQ(l.Columns(), 4u);
    }
    // The imported cells, "5x4:" and 20 pairs, lead the layer's.
    const std::string cells = Cells(s);
    const std::size_t pairs = imported.find(':');
    EXPECT_EQ(cells.substr(cells.find(':'), imported.size() - pairs), imported.substr(pairs)) << cells;
}

INSTANTIATE_TEST_SUITE_P(Modes, InPlaceUndo, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "dynamic" : "static";
                         });

} // namespace in_place_undo
