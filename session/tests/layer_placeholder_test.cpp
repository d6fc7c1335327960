// Layer variables standing for one measurement outside an element-wise assignment: every run reads the
// layer as it is then, also after the layer's storage moved (the session grew, the layer was taken away
// and brought back) or the layer was replaced between two evaluations of the same call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/core/function_parser.h"
#include "session_script_support.h"
#include "session_test_support.h"

using session::KLayerAccess;
using session::LayerData;
using session::Session;

namespace {

using session_script::Built;
using session_script::Command;

const KElement& MeasurementOf(Session& s, const std::string& name) {
    return *static_cast<const KElement*>(s.FindVariable(name)->Value());
}

const LayerData& LayerOf(Session& s, const std::string& name) {
    return static_cast<const KLayerAccess*>(s.FindVariable(name)->Value())->GetData();
}

// The changes between two runs that give a layer new storage.
struct StorageChange {
    const char* name;
    std::function<void(Session&, script::VariableRecord&)> apply;
};

const StorageChange kStorageChanges[] = {
    {"more rows", [](Session& s, script::VariableRecord&) { s.ResizeRows(400); }},
    {"more columns", [](Session& s, script::VariableRecord&) { s.ResizeColumns(60); }},
    // What undoing the layer's creation and redoing it does.
    {"taken away and brought back",
     [](Session& s, script::VariableRecord& layer) {
         s.ReleaseLayer(layer);
         ASSERT_TRUE(s.RestoreHiddenVariable(layer));
     }},
};

} // namespace

TEST(LayerPlaceholder, MeasurementAndScalarResultsFollowTheLayerAcrossRuns) {
    for (const StorageChange& change : kStorageChanges) {
        SCOPED_TRACE(change.name);
        Built b;
        Session& s = b.s;
        script::VariableRecord& l1 = b.Layer("l1");
        s.InstallByType(*s.CreateVariable(script::GetType<KElement>(), "m"));
        s.InstallByType(*s.CreateVariable(script::GetType<bool>(), "big"));
        // FillLayer puts (base + 10 r + c, 0.5) into cell (r, c): pair (0, 0) is (base, 0.5).
        Command(s, "FillLayer(l1, 1.0)");
        script::KProgram twice = Command(s, "m = l1 * 2");
        script::KProgram compare = Command(s, "big = l1 > 3.0");
        EXPECT_FLOAT_EQ(MeasurementOf(s, "m").value, 2.0f);
        EXPECT_FALSE(*static_cast<const bool*>(s.FindVariable("big")->Value()));

        change.apply(s, l1);
        Command(s, "FillLayer(l1, 7.0)");
        ASSERT_TRUE(s.RunProgram(twice));
        ASSERT_TRUE(s.RunProgram(compare));
        EXPECT_FLOAT_EQ(MeasurementOf(s, "m").value, 14.0f);
        // (7, 0.5) * (2, 0): the relative error stays 0.5 / 7.
        EXPECT_FLOAT_EQ(MeasurementOf(s, "m").error, 1.0f);
        EXPECT_TRUE(*static_cast<const bool*>(s.FindVariable("big")->Value()));
        // The program itself, run again without the session, reads the same pair.
        Command(s, "FillLayer(l1, 4.0)");
        twice.Run(ProgressLink());
        EXPECT_FLOAT_EQ(MeasurementOf(s, "m").value, 8.0f);
    }
}

TEST(LayerPlaceholder, ElementwiseRerunCoversTheGrownCells) {
    for (const StorageChange& change : kStorageChanges) {
        SCOPED_TRACE(change.name);
        Built b;
        Session& s = b.s;
        script::VariableRecord& l1 = b.Layer("l1");
        b.Layer("l2");
        Command(s, "FillLayer(l1, 1.0)");
        script::KProgram twice = Command(s, "l2 = l1 * 2 + l1");
        change.apply(s, l1);
        Command(s, "FillLayer(l1, 7.0)");
        ASSERT_TRUE(s.RunProgram(twice));
        const LayerData& source = LayerOf(s, "l1");
        const LayerData& target = LayerOf(s, "l2");
        ASSERT_EQ(target.Rows(), source.Rows());
        ASSERT_EQ(target.Columns(), source.Columns());
        for (std::uint32_t r = 0; r < target.Rows(); ++r)
            for (std::uint32_t c = 0; c < target.Columns(); ++c)
                ASSERT_FLOAT_EQ(target.At(r, c).value, 3.0f * (7.0f + 10.0f * r + c)) << r << "," << c;
    }
}

// Within one run: a loop evaluates the same call again after its layer was replaced by a larger one.
TEST(LayerPlaceholder, LoopReadsTheLayerThatReplacedTheOldOne) {
    testing_support::LayerEnvironment env;
    env.DeclareLayer("l1", 1, 2, [](std::uint32_t, std::uint32_t c) { return KElement(1.0f + c, 0.0f); });
    env.DeclareLayer("large", 300, 40, [](std::uint32_t r, std::uint32_t c) {
        return KElement(5.0f + static_cast<float>(r + c), 0.0f);
    });
    env.variables.DeclareVariable(script::GetType<KElement>(), "m");
    env.variables.DeclareVariable(script::GetType<KElement>(), "first");
    env.variables.DeclareVariable(script::GetType<int>(), "i");
    env.Run("for i = 1 to 2 do { m = l1 * 2; if i == 1 then first = m; l1 = SameLayer(large) }");
    const auto value = [&](const char* name) {
        return static_cast<const KElement*>(env.variables.FindVariable(name)->Value())->value;
    };
    EXPECT_FLOAT_EQ(value("first"), 2.0f);
    EXPECT_FLOAT_EQ(value("m"), 10.0f);
}

// A user function's body is compiled once and run at every call; its placeholder follows the layer it is
// given, and stands for that layer's first pair also when the function is called cell by cell.
TEST(LayerPlaceholder, FunctionBodyReadsTheLayerAtEveryCall) {
    Built b;
    Session& s = b.s;
    script::VariableRecord& l1 = b.Layer("l1");
    b.Layer("l2");
    s.InstallByType(*s.CreateVariable(script::GetType<KElement>(), "m"));
    const std::string text = "function MEASUREMENT doubled(LAYER l) { return l * 2 }";
    s.RegisterCustomFunction(
        script::parser::ParseFunctionText(text.data(), text.data() + text.size(), s.UserScope()), false);
    Command(s, "FillLayer(l1, 1.0)");
    script::KProgram call = Command(s, "m = doubled(l1)");
    EXPECT_FLOAT_EQ(MeasurementOf(s, "m").value, 2.0f);
    s.ReleaseLayer(l1);
    ASSERT_TRUE(s.RestoreHiddenVariable(l1));
    s.ResizeRows(300);
    Command(s, "FillLayer(l1, 7.0)");
    ASSERT_TRUE(s.RunProgram(call));
    EXPECT_FLOAT_EQ(MeasurementOf(s, "m").value, 14.0f);

    Command(s, "l2 = l1 + doubled(l1)");
    const LayerData& target = LayerOf(s, "l2");
    EXPECT_FLOAT_EQ(target.At(0, 0).value, 7.0f + 14.0f);
    EXPECT_FLOAT_EQ(target.At(299, 2).value, 7.0f + 2990.0f + 2.0f + 14.0f);
}
