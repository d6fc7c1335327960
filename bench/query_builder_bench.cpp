// Edit Subset on a 20,000 x 100 session: the builder opened on the subset's row query (model, layout and a
// painted pane), and the MakeSubset program the command runs after OK, through the session's functions.
#include <benchmark/benchmark.h>

#include <random>

#include <QApplication>

#include "foundation/progress_link.h"
#include "platform/qt/dc.h"
#include "query/composite_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/ui/query_builder_drawing.h"
#include "script/core/program_builder.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

namespace {

constexpr int kRows = 20000;
constexpr int kColumns = 100;

// The built-in functions must be there before the session is made.
struct Installed {
    Installed() { script::InstallBuiltinFunctions(); }
};

// A base class is constructed before the members of the derived one, so inheriting from Installed
// puts the built-in functions in place before the session member is made.
struct Fixture : Installed {
    Fixture() {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(kRows) + ", " + std::to_string(kColumns) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); CreateLayer(\"L\"); "
            "RowAddField(\"Name\")");
        // The layer exists only once the program above has run. Its cells are then written
        // directly, and here none is left absent.
        session::LayerData& data =
            static_cast<session::KLayerAccess*>(session.FindVariable("L")->Value())->GetData();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0.5f, 1000.0f);
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = KElement(value(random), 0.1f);
        // This is the subset that the timed MakeSubset program names as its target, so "S" must
        // match the name pushed there.
        subset = session.CreateVariable(script::GetType<session::KSubsetAccess>(), "S", true);
        session.InstallByType(*subset);
    }
    // The constructor may call this already, because the session member is complete before the
    // constructor's body starts.
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    session::Session session;
    script::VariableRecord* subset = nullptr;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// ((Value AND String) OR NOT(Value)), the shape a scientist builds.
std::unique_ptr<quon::Tquery> RowQuery(Fixture& f) {
    // The names must match those the fixture creates. The queries receive these records as plain
    // pointers, so the session has to outlive the query tree.
    script::VariableRecord* all = f.session.FindVariable("Complete set");
    script::VariableRecord* layer = f.session.FindVariable("L");
    script::VariableRecord* table = f.session.GetTableInfo(true)->GetVariable();
    auto both = std::make_unique<quon::Tquery_and>();
    // The values are spread evenly from 0.5 to 1000, so about 80 of a row's 100 lie between 100
    // and 900.
    both->AddChild(std::make_unique<KValueQuery>(all, layer, true, 100.0f, 900.0f, 20));
    both->AddChild(std::make_unique<KStringQuery>(table, "kinase", 0, false, false));
    auto negation = std::make_unique<quon::Tquery_not>();
    // Only about 5 of a row's 100 values lie between 0 and 50.
    negation->AddChild(std::make_unique<KValueQuery>(all, layer, true, 0.0f, 50.0f, 90));
    auto root = std::make_unique<quon::Tquery_or>();
    // Each child is moved into its parent, so the returned root owns the whole tree and both and
    // negation are empty afterwards.
    root->AddChild(std::move(both));
    root->AddChild(std::move(negation));
    return root;
}

void BM_QueryBuilder_OpenLayOutAndPaint(benchmark::State& state) {
    Fixture& f = Shared();
    // The tree is built once outside the loop and must live until the loop ends, as each new model
    // is given only a plain pointer to it.
    const auto query = RowQuery(f);
    platform::qt::ImageDC dc(600, 430);
    for (auto _ : state) {
        // A fresh model for each pass makes the time that of opening the builder, not of
        // repainting one already open.
        QueryBuilderModel model(std::filesystem::temp_directory_path(), query.get());
        model.FillPalette(ApplicationQueryRegistry());
        // The layout must come before the drawing, which needs the places of the boxes, and after
        // the palette is filled, so that its entries are there to be placed.
        model.Layout(quon::BoxTextMetrics());
        quon::DrawBuilderModel(dc, model, 0, 0);
        benchmark::DoNotOptimize(model.ExtentHeight());
    }
}
BENCHMARK(BM_QueryBuilder_OpenLayOutAndPaint)->Unit(benchmark::kMillisecond);

void BM_QueryBuilder_EditSubsetProgram20000Rows(benchmark::State& state) {
    Fixture& f = Shared();
    const auto query = RowQuery(f);
    for (auto _ : state) {
        // Built as the command builds it: the edited query as a constant, every column.
        script::KProgram p = f.session.NewProgram();
        script::ProgramBuilder builder(p);
        // The function is pushed before its arguments, so the calls spell out MakeSubset("S",
        // "Complete set", query, TrivialQuery()), with the last argument standing for the columns.
        builder.PushFunction("MakeSubset");
        builder.PushVariable("S");
        builder.PushVariable("Complete set");
        // The same query goes into the program of every pass, so building the tree is not part of
        // the time.
        builder.PushNode(script::Expression::Make<script::QueryExpression>(query.get()));
        builder.PushFunction("TrivialQuery");
        if (!builder.Finish()) state.SkipWithError("MakeSubset did not build");
        // Finish() has to come before the run, since it completes the program. Each pass makes the
        // same subset "S" anew.
        benchmark::DoNotOptimize(p.Run(ProgressLink()));
    }
}
BENCHMARK(BM_QueryBuilder_EditSubsetProgram20000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads the variable when the application object is constructed, so it must be set before
    // that; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
