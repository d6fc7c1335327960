// A command run as the frame runs a new one (its step made first, the program run on its own, then taken into
// the session and followed up): the layer it wrote, by name, through a reference or through a function, has
// a new state and its histogram counts the new values; a layer it only looked up keeps its state and what was
// calculated from it. Undone and redone in static calculation, the layer written through a reference comes
// back as it was each time, and an edited command that writes only through references runs its new text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "foundation/progress_link.h"
#include "foundation/testing/temp_dir.h"
#include "script/registration/tests/merged_import_support.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/tests/session_script_support.h"

namespace command_follow_up {
namespace {

namespace fs = std::filesystem;
using session::Session;

class CommandFollowUp : public testing::Test {
protected:
    void SetUp() override {
        folder_ = testing_support::TestTempDir();
        const fs::path data = folder_ / "values.txt";
        std::ofstream(data, std::ios::binary) << testing_support::kExportedMerged;
        ASSERT_NO_FATAL_FAILURE(testing_support::ImportMergedAsTheFrameDoes(s_, data));
        ASSERT_EQ(s_.GetRecalcMode(), 2);
        // A new layer, counted while every pair is missing, as the windows count it.
        script::VariableRecord* q2 = s_.CreateVariable(script::GetType<session::KLayerAccess>(), "q2");
        ASSERT_NE(q2, nullptr);
        s_.InstallByType(*q2);
        s_.RecalculateHistograms(ProgressLink());
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The frame's road of a new command.
    script::KProgram AtTheFrame(const std::string& text) {
        script::KProgram p = session_script::Compiled(s_, text);
        auto step = std::make_shared<session::NewScriptAction>(s_, std::vector<script::KProgram>{p});
        s_.NoteLayerContents();
        EXPECT_NO_THROW(p.Run(ProgressLink())) << text;
        EXPECT_TRUE(s_.AddProgram(p)) << text;
        p.Info().UpToDate = true;
        s_.RecordAction(step);
        s_.CommandRan(p);
        return p;
    }
    const session::LayerData& Layer(const char* name) {
        return static_cast<session::KLayerAccess*>(s_.FindVariable(name)->Value())->GetData();
    }
    int Version(const char* name) { return s_.GetVarInfo(s_.FindVariable(name))->version.load(); }
    // The histogram of the complete set as the command left it, not counted again on asking.
    const session::Histogram& Counted(const char* name) {
        session::SubsetLayer* pairing =
            session::FindSubsetLayer(s_.CompleteSet()->GetSubset(), s_.FindVariable(name));
        EXPECT_NE(pairing, nullptr);
        return *pairing->HistogramPart();
    }
    // The histogram is current and spans the layer's present values.
    void ExpectCounted(const char* name) {
        const session::LayerData& layer = Layer(name);
        float low = std::numeric_limits<float>::max(), high = -low;
        for (const KElement& e : layer.Pairs())
            if (e.error >= 0.0f) {
                low = std::min(low, e.value);
                high = std::max(high, e.value);
            }
        const session::Histogram& h = Counted(name);
        EXPECT_FALSE(h.IsStale());
        const session::Histogram::Data d = h.Snapshot();
        EXPECT_EQ(d.min, low);
        EXPECT_EQ(d.max, high);
        std::uint32_t absent = 0;
        for (const KElement& e : layer.Pairs())
            absent += e.error < 0.0f ? 1u : 0u;
        EXPECT_EQ(d.valueBins[session::Histogram::kMissingBin], absent);
    }
    bool AllMissing(const char* name) {
        const auto& pairs = Layer(name).Pairs();
        return std::all_of(pairs.begin(), pairs.end(), [](const KElement& e) { return e.error < 0.0f; });
    }

    testing_support::LibraryInstalled library_;
    Session s_;
    fs::path folder_;
};

struct Writing {
    const char* name;
    const char* command;
};

TEST_F(CommandFollowUp, TheLayerACommandWroteIsCountedAndTheOneItOnlyReadKeepsItsState) {
    const Writing writings[] = {
        {"by name", "q2 = expressMatrix * 2.0"},
        {"through references", "layer *qa = LayerByName(\"q2\"); layer *qb = LayerByName(\"expressMatrix\"); "
                               "float h = 2.0; qa = qb * h"},
        {"through a reference given to a function",
         "layer *qa = LayerByName(\"q2\"); qa = expressMatrix * 1.0; SetDataVal(qa, 2, 3, 40.0)"},
        {"through a reference bound to the variable", "layer *qa = q2; qa = expressMatrix + 1.0"},
    };
    for (const Writing& w : writings) {
        SCOPED_TRACE(w.name);
        ExpectCounted("expressMatrix");
        ASSERT_TRUE(AllMissing("q2"));
        ASSERT_TRUE(Counted("q2").Snapshot().valueBins[session::Histogram::kMissingBin] > 0);
        const int read = Version("expressMatrix"), written = Version("q2");
        AtTheFrame(w.command);
        EXPECT_FALSE(AllMissing("q2"));
        EXPECT_NE(Version("q2"), written);
        ExpectCounted("q2");
        EXPECT_EQ(Version("expressMatrix"), read) << "only read";
        ExpectCounted("expressMatrix");
        // Back to the layer of no values for the next way of writing.
        ASSERT_TRUE(s_.CanUndo());
        s_.Undo();
        EXPECT_TRUE(AllMissing("q2"));
        ExpectCounted("q2");
    }
}

TEST_F(CommandFollowUp, UndoAndRedoOfAWriteThroughAReferenceGiveBackEachState) {
    AtTheFrame("layer *qa = LayerByName(\"q2\"); layer *qb = LayerByName(\"expressMatrix\"); qa = qb * 2.0");
    const std::vector<KElement> after = Layer("q2").Pairs();
    ASSERT_FALSE(AllMissing("q2"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(s_.CanUndo());
        s_.Undo();
        session_script::Recalculate(s_);
        EXPECT_TRUE(AllMissing("q2"));
        ExpectCounted("q2");
        ASSERT_TRUE(s_.CanRedo());
        s_.Redo();
        session_script::Recalculate(s_);
        EXPECT_EQ(Layer("q2").Pairs(), after);
        ExpectCounted("q2");
    }
}

// In dynamic calculation an edited text is calculated, also one whose only writes go through references.
TEST_F(CommandFollowUp, AnEditedCommandThatWritesThroughReferencesRunsItsNewText) {
    s_.EndInitialisationPhase();
    ASSERT_EQ(s_.GetRecalcMode(), 0);
    script::KProgram p = AtTheFrame("layer *qa = LayerByName(\"q2\"); qa = expressMatrix * 2.0");
    const float e = Layer("expressMatrix").At(0, 0).value;
    ASSERT_EQ(Layer("q2").At(0, 0).value, 2.0f * e);
    p.Recompile("layer *qa = LayerByName(\"q2\"); qa = expressMatrix * 3.0");
    s_.InvalidateAfter(p);
    EXPECT_FALSE(p.Info().UpToDate);
    session_script::Recalculate(s_);
    EXPECT_EQ(Layer("q2").At(0, 0).value, 3.0f * e);
    ExpectCounted("q2");
}

} // namespace
} // namespace command_follow_up
