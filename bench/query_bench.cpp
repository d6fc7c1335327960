// Query evaluation at session size: a row value query, an AND of it with a string query, a manual
// selection of 5,000 entries and the fold-change selection, each over the 20,000 rows of a 20,000 x 100
// layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/leaves/leaf_queries.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/query_session.h"
#include "query/query_type.h"
#include "script/core/scope.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Subset;

namespace {

constexpr std::uint32_t kRows = 20000;
constexpr std::uint32_t kColumns = 100;

// The least a query needs of a session: one scope with a layer "Data", a subset "All" and a gene
// table "Genes", filled directly instead of by script programs. The queries find them through
// FindVariable by these names.
class BenchSession : public QuerySession {
public:
    BenchSession() {
        RegisterQueryType();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0.5f, 1000.0f);
        // One cell in twenty is absent on average, about 100,000 of the 2,000,000.
        std::bernoulli_distribution gap(0.05);
        script::VariableRecord* l = scope.DeclareVariable(script::GetType<KLayerAccess>(), "Data");
        LayerData& data = static_cast<KLayerAccess*>(l->Value())->GetData();
        // The data is tied to its variable by hand, as are the subset and the table below, because
        // no session function creates them here.
        data.SetVariable(l);
        data.Resize(kRows, kColumns);
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kColumns; ++c)
                data.At(r, c) = gap(random) ? KElement::Absent() : KElement(value(random), 0.1f);
        script::VariableRecord* s = scope.DeclareVariable(script::GetType<KSubsetAccess>(), "All");
        Subset& subset = static_cast<KSubsetAccess*>(s->Value())->GetSubsetUnchecked();
        subset.SetVariable(s);
        subset.Rows().InitAll(kRows);
        subset.Columns().InitAll(kColumns);
        script::VariableRecord* t = scope.DeclareVariable(script::GetType<KTableInfo>(), "Genes");
        KTableInfo& table = *static_cast<KTableInfo*>(t->Value());
        table.SetVariable(t);
        table.SetEntryCount(kRows);
        for (int f = 0; f < 2; ++f) {
            // AddField's result is lowered by one to get the field index that SetValue takes.
            const int field = table.AddField("F" + std::to_string(f)) - 1;
            // The second field holds doubled numbers: entry 7 has "gene_7" in F0 and "gene_14" in
            // F1.
            for (std::uint32_t e = 0; e < kRows; ++e)
                table.SetValue(field, e, "gene_" + std::to_string(e * (f + 1)));
        }
    }
    std::uint32_t EntryCount(bool rows) const override { return rows ? kRows : kColumns; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return scope.FindVariable(name);
    }
    // There are no stored programs to look up, and a new program starts empty without being tied
    // to this session.
    bool FindProgram(int, script::KProgram&) const override { return false; }
    script::KProgram NewProgram() const override { return script::KProgram(); }

    // Mutable because the const FindVariable hands out records that callers may change.
    mutable script::Scope scope;
};

BenchSession& Session() {
    static BenchSession session;
    return session;
}

std::unique_ptr<KValueQuery> ValueQuery() {
    BenchSession& s = Session();
    // The values are spread evenly from 0.5 to 1000, so about 98 percent of those present lie
    // between 10 and 990, which is some 93 of a row's 100 cells.
    return std::make_unique<KValueQuery>(s.FindVariable("All"), s.FindVariable("Data"), true, 10.0f, 990.0f,
                                         10u);
}

void EvaluateAll(benchmark::State& state, quon::Tquery& q) {
    // Refreshing once before the loop keeps the query's preparation out of the time; only the
    // evaluation of entries is measured.
    q.Refresh();
    std::size_t selected = 0;
    for (auto _ : state) {
        // The count runs on over all passes and is handed to DoNotOptimize, so the compiler cannot
        // drop the Evaluate calls.
        for (std::uint32_t e = 0; e < kRows; ++e)
            selected += q.Evaluate(e) ? 1 : 0;
        benchmark::DoNotOptimize(selected);
    }
    // One item is one row, so 50 passes report 1,000,000 items and the rate reads as rows per
    // second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}

void BM_RowValueQuery_20000x100(benchmark::State& state) {
    auto q = ValueQuery();
    EvaluateAll(state, *q);
}
BENCHMARK(BM_RowValueQuery_20000x100)->Unit(benchmark::kMillisecond);

// As a regular expression the pattern matches "gene_15" and "gene_105" but not "gene_25" or
// "gene_1". The numbers in F1 are even and cannot end in 5, so matches come only from F0.
void BM_ValueAndRegexString_20000x100(benchmark::State& state) {
    quon::Tquery_and q;
    // The string operand comes first, so every row pays for a search over both fields.
    q.AddChild(
        std::make_unique<KStringQuery>(Session().FindVariable("Genes"), "_1[0-9]*5$", -1, false, true));
    q.AddChild(ValueQuery());
    EvaluateAll(state, q);
}
BENCHMARK(BM_ValueAndRegexString_20000x100)->Unit(benchmark::kMillisecond);

void BM_SelectionOf5000_20000(benchmark::State& state) {
    std::vector<std::int32_t> picked;
    // Every fourth entry is picked, 0, 4, up to 19996, which makes 5,000 in ascending order spread
    // over all rows.
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(kRows); e += 4)
        picked.push_back(e);
    KIndexSetQuery q(std::move(picked));
    EvaluateAll(state, q);
}
BENCHMARK(BM_SelectionOf5000_20000)->Unit(benchmark::kMillisecond);

void BM_LimitFoldChangeCompute_20000x100(benchmark::State& state) {
    BenchSession& s = Session();
    LimitFoldChangeQuery q(s.FindVariable("All"), s.FindVariable("Data"), true, 0.1f, true);
    for (auto _ : state) {
        // This query works out the flags of all rows in one call, so it is timed directly and not
        // entry by entry through EvaluateAll. The items are still rows, which keeps the rates
        // comparable.
        q.Compute();
        benchmark::DoNotOptimize(q.Flags().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_LimitFoldChangeCompute_20000x100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
