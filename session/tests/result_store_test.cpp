// The result store: percentiles and the row and column statistics of a pairing, staleness and the busy
// flag, calculating on behalf of a running program, the record of produced results, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "calc_test_support.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "script/core/view_kind_registry.h"
#include "session/histogram.h"
#include "session/result_function.h"

using session::AddProgramResult;
using session::CalculateResult;
using session::FindLayerWithResult;
using session::Histogram;
using session::KLayerAccess;
using session::KLayerAccessImpl;
using session::KResultPart;
using session::PercentileOf;
using session::Subset;
using session::SubsetLayer;

using namespace testing_support;
using testing_support::ErrorOf;

namespace {

const KElement kMissing = KElement::Absent();

// Takes the values out of a statistics result and checks on the way that their errors are exactly
// 0. EXPECT is used because the fatal ASSERT form cannot stand in a function that returns a value.
std::vector<float> Values(const RefTable& t) {
    std::vector<float> v;
    for (const KElement& m : t.Elements()) {
        EXPECT_EQ(m.error, 0.0f);
        v.push_back(m.value);
    }
    return v;
}

// The lengths are compared first, and a mismatch leaves this helper before the loop can index past
// the shorter vector. The calling test goes on all the same.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

// The percentage marks a place on the sorted values, p / 100 * (n - 1), and the result is
// interpolated between the two neighbours. For 4, 3, 2, 1 at 75 the place is 2.25, a quarter of
// the way from 3 to 4, giving 3.25. Percentages outside 0 to 100 are held to the ends: 150 gives
// the largest value, -20 the smallest.
TEST(ResultStoreTest, PercentilesInterpolateBetweenOrderStatistics) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> values;
        float p;
        float expected;
    } const cases[] = {
        {{1, 2, 3, 4}, 50, 2.5f},  {{0, 10}, 25, 2.5f}, {{5, 1, 4}, 100, 5},
        {{5, 1, 4}, 0, 1},         {{7}, 30, 7},        {{3, 1, 2}, 50, 2},
        {{4, 3, 2, 1}, 75, 3.25f}, {{2, nan, 1}, 0, 1}, {{2, 9, 1}, 150, 9},
        {{2, 9, 1}, -20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " p=" + std::to_string(c.p));
        // The function gets a writable array, so each call has its own copy; an order left behind
        // by the first call cannot help the second. The percentage is passed once as float and
        // once as double, and both must give the same result.
        std::vector<float> a = c.values;
        EXPECT_FLOAT_EQ(PercentileOf(a.data(), a.size(), c.p), c.expected);
        std::vector<float> b = c.values;
        EXPECT_FLOAT_EQ(PercentileOf(b.data(), b.size(), static_cast<double>(c.p)), c.expected);
    }
    // An empty range is allowed, even with a null pointer, and gives 0.
    EXPECT_EQ(PercentileOf(static_cast<float*>(nullptr), 0, 50.0f), 0.0f);
    std::vector<float> v{3, 1, 2};
    EXPECT_EQ(PercentileOf(v.data(), v.size(), std::nanf("")), 1.0f)
        << "a NaN percentage is held to the start";
}

// Rows of the layer; the subset leaves out column 1, whose large values would show if it were used.
struct StatisticsLayer : PairedLayer {
    // The first list holds the subset's rows, the second its columns. Within those columns row 1
    // has no present value, row 2 has a single one, 5 with error 0.5, and row 3 is complete, which
    // covers the empty, single and full cases of the row statistics.
    StatisticsLayer()
        : PairedLayer(4, 5,
                      [](std::uint32_t r, std::uint32_t c) {
                          static const KElement cells[4][5] = {
                              {{1, 0.1f}, {100, 9}, {2, 0.2f}, {3, 0.3f}, kMissing},
                              {kMissing, {100, 9}, kMissing, kMissing, kMissing},
                              {{5, 0.5f}, {100, 9}, kMissing, kMissing, kMissing},
                              {{1, 1}, {100, 9}, {2, 2}, {3, 3}, {10, 4}},
                          };
                          return cells[r][c];
                      },
                      {0, 2, 3}, {0, 2, 3, 4}) {}
};

TEST(ResultStoreTest, RowStatisticsUseTheSubsetColumnsOfEveryLayerRow) {
    StatisticsLayer layer;
    const SubsetLayer& p = *layer.pairing;
    RefTable t;
    // The result has one element per layer row, also for row 1, which is not in the subset and has
    // nothing to average, so it gives 0. Row 3 gives (1 + 2 + 3 + 10) / 4 = 4. The same table is
    // reused for the calls below, so each has to replace the former contents.
    p.RowMeans(t);
    ExpectNear(Values(t), {2, 0, 5, 4});
    // The squares are divided by n - 1: row 0 has deviations -1, 0 and 1, so 2 / 2 = 1. With a
    // single value, as in row 2, that divisor would be 0, and the result is 0 instead.
    p.RowStdDevs(t);
    // Row 3: 1, 2, 3, 10 around 4: squares 9 + 4 + 1 + 36 = 50, over 3.
    ExpectNear(Values(t), {1, 0, 0, std::sqrt(50.0f / 3.0f)});
    p.RowErrorMeans(t);
    ExpectNear(Values(t), {0.2f, 0, 0.5f, 2.5f});
    p.RowPercentiles(t, 50);
    ExpectNear(Values(t), {2, 0, 5, 2.5f});
    // Row 0 has its place at 0.25 * 2 = 0.5, halfway between 1 and 2. Row 3 has it at 0.25 * 3 =
    // 0.75, between 1 and 2 again, hence 1.75.
    p.RowPercentiles(t, 25);
    ExpectNear(Values(t), {1.5f, 0, 5, 1.75f});
    // The deviations are taken from the median, not the mean. Row 3 has median 2.5, so (1.5 + 0.5
    // + 0.5 + 7.5) / 4 = 2.5; around its mean of 4 the result would be 3.
    p.RowMeanAbsDevs(t);
    ExpectNear(Values(t), {2.0f / 3.0f, 0, 0, 2.5f});
    // A row with one present error gives 0.
    p.RowErrorPercentiles(t, 50);
    ExpectNear(Values(t), {0.2f, 0, 0, 2.5f});
}

TEST(ResultStoreTest, ColumnStatisticsUseTheSubsetRowsOfEveryLayerColumn) {
    StatisticsLayer layer;
    const SubsetLayer& p = *layer.pairing;
    RefTable t;
    // Subset rows 0, 2, 3.
    p.ColMeans(t);
    ExpectNear(Values(t), {7.0f / 3.0f, 100, 2, 3, 10});
    p.ColStdDevs(t);
    // Column 0 deviates from 7 / 3 by -4 / 3, 8 / 3 and -4 / 3; the squares are divided by 2, one
    // less than the three values.
    ExpectNear(Values(t), {std::sqrt((16.0f / 9 + 64.0f / 9 + 16.0f / 9) / 2), 0, 0, 0, 0});
    p.ColPercentiles(t, 100);
    ExpectNear(Values(t), {5, 100, 2, 3, 10});
    // A column with one present error gives that error.
    p.ColErrorPercentiles(t, 50);
    ExpectNear(Values(t), {0.5f, 9, 1.1f, 1.65f, 4});
    p.ColErrorMeans(t);
    ExpectNear(Values(t), {1.6f / 3.0f, 9, 1.1f, 1.65f, 4});
    // The median of 1, 5 and 1 is 1, so just the middle value deviates, by 4.
    p.ColMeanAbsDevs(t);
    ExpectNear(Values(t), {(0 + 4 + 0) / 3.0f, 0, 0, 0, 0});
}

TEST(ResultStoreTest, StatisticsOfADiscardedLayerAreZeroAndIndicesBeyondTheLayerArePassedOver) {
    // Row 7 and column 9 lie outside the 2 by 3 layer. They must not enter the divisor either:
    // each row has 0 and 2 in the remaining columns, so the mean is 1 and not 2 / 3.
    PairedLayer layer(2, 3, [](std::uint32_t, std::uint32_t c) { return KElement(float(c), 0); }, {0, 1, 7},
                      {0, 2, 9});
    RefTable t;
    layer.pairing->RowMeans(t);
    ExpectNear(Values(t), {1, 1});
    layer.pairing->ColMeans(t);
    ExpectNear(Values(t), {0, 1, 2});
    // Discarding takes the data away but not the dimensions, so the results below still have two
    // and three elements, now 0.
    layer.Data().Discard();
    layer.pairing->RowMeans(t);
    ExpectNear(Values(t), {0, 0});
    layer.pairing->ColPercentiles(t, 50);
    ExpectNear(Values(t), {0, 0, 0});
}

TEST(ResultStoreTest, PartIsStaleUntilCalculatedAndAgainAfterEitherCounterMoves) {
    PairedLayer layer(2, 2, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    // The part stands on its own and is not inserted into the pairing; it needs the pairing for
    // the counters, which its stamps are compared with, and for the busy flag.
    CountingPart part(true, layer.pairing);
    EXPECT_TRUE(part.IsStale()) << "a part never calculated must not count as current";
    part.Calculate(ProgressLink());
    EXPECT_FALSE(part.IsStale());
    EXPECT_EQ(part.runs, 1);
    part.Calculate(ProgressLink());
    EXPECT_EQ(part.runs, 1) << "a current part is not calculated again";
    layer.LayerChanged();
    EXPECT_TRUE(part.IsStale());
    part.Calculate(ProgressLink());
    EXPECT_EQ(part.runs, 2);
    // The subset counter is moved directly, while the layer counter was moved through LayerChanged
    // above. Either one alone has to make the part stale.
    ++layer.subsetCounter;
    EXPECT_TRUE(part.IsStale());
    part.Calculate(ProgressLink());
    EXPECT_FALSE(part.IsStale());
    // A calculation records the counters as they are. Both have moved once from 0, so both stamps
    // are now 1.
    EXPECT_EQ(part.LayerStamp(), 1);
    EXPECT_EQ(part.SubsetStamp(), 1);
}

TEST(ResultStoreTest, BusyPairingLeavesAPartAloneAndAThrowingCalculationGivesTheFlagBack) {
    PairedLayer layer(2, 2, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    CountingPart part(true, layer.pairing);
    // The test takes the flag itself and so plays the part of a calculation already under way. A
    // second attempt is refused, which shows that the flag does not nest.
    ASSERT_TRUE(layer.pairing->TryBeginCalculation());
    EXPECT_FALSE(layer.pairing->TryBeginCalculation());
    // Calculate neither waits nor throws when the pairing is busy; it returns without running, so
    // a caller has to ask IsStale to learn whether there is a result.
    part.Calculate(ProgressLink());
    EXPECT_EQ(part.runs, 0);
    EXPECT_TRUE(part.IsStale());
    // The flag has to be given back by whoever took it, or the throwing part below would be passed
    // over instead of run.
    layer.pairing->EndCalculation();

    struct ThrowingPart : CountingPart {
        using CountingPart::CountingPart;
        void Calculate(const ProgressLink& progress) override {
            // The exception leaves from inside RunCalculation while the flag is held. It must
            // reach the caller with its message, the flag must be free again, and the part must
            // not pass for current.
            RunCalculation(progress, false, []() -> bool { throw std::runtime_error("out of memory"); });
        }
    } throwing(true, layer.pairing);
    EXPECT_EQ(ErrorOf([&] { throwing.Calculate(ProgressLink()); }), "out of memory");
    EXPECT_FALSE(layer.pairing->IsBusy());
    EXPECT_TRUE(throwing.IsStale());
}

// With no program running, shown by -1, the part is calculated even if it is not wanted, and its
// recorded program stays. While program 7 runs, the result must be wanted, the mode must not be 2,
// and the part must have no program yet or already belong to 7. A part calculated this way is
// recorded as made by 7.
TEST(ResultStoreTest, CalculateResultOnBehalfOfARunningProgram) {
    struct Case {
        const char* name;
        int running;
        bool wanted;
        int lastProgram;
        int recalcMode;
        bool answer;
        int lastAfter;
    } const cases[] = {
        {"no program runs", -1, false, 5, 0, true, 5},         {"not wanted", 7, false, -1, 0, false, -1},
        {"another program's result", 7, true, 5, 0, false, 5}, {"static mode", 7, true, -1, 2, false, -1},
        {"first calculation", 7, true, -1, 0, true, 7},        {"its own result", 7, true, 7, 1, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairedLayer layer(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
        TestSession session;
        session.pretendRunning = c.running;
        session.recalcMode = c.recalcMode;
        CountingPart part(true, layer.pairing);
        part.SetLastProgram(c.lastProgram);
        EXPECT_EQ(CalculateResult(session, part, c.wanted, ProgressLink()), c.answer);
        // The answer and the work must agree: a refusal leaves the part uncalculated, and consent
        // runs it once.
        EXPECT_EQ(part.runs, c.answer ? 1 : 0);
        EXPECT_EQ(part.LastProgram(), c.lastAfter);
    }
}

TEST(ResultStoreTest, ResultFunctionsGoThroughTheSession) {
    PairedLayer layer(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    TestSession session;
    struct Calc : script::KResultCalcFunction {
        using KResultCalcFunction::KResultCalcFunction;
        // Compute has to be defined for the class to be instantiated, but the test does not call
        // it; it uses just the helpers of the base class.
        void Compute(script::KObject&, script::ArgumentList&) override {}
    } f(&session, "CalculateCounting", "", 0);
    CountingPart part(true, layer.pairing);
    session.pretendRunning = 4;
    // The part has not been calculated yet, so it is wanted, and the running program 4 becomes its
    // recorded program. RegisterResult then files it in the session under that number.
    EXPECT_TRUE(f.NeedsRecalc(part));
    EXPECT_TRUE(f.Calculate(part, ProgressLink()));
    EXPECT_EQ(part.LastProgram(), 4);
    f.RegisterResult(part);
    ASSERT_NE(session.results.Find(4), nullptr);
    EXPECT_EQ(*session.results.Find(4), std::vector<KResultPart*>{&part});
    EXPECT_FALSE(f.NeedsRecalc(part));
    EXPECT_FALSE(f.Calculate(part, ProgressLink())) << "a current part is not wanted while a program runs";
    EXPECT_EQ(part.runs, 1);

    // The message is put together from the part's name, the layer L, the subset S and the name of
    // the calling function, and is compared whole, including the line breaks at its end.
    EXPECT_EQ(
        ErrorOf([&] { script::ThrowResultNotCalculated(part, "CluGetRoot"); }),
        "Information about Counting for L and S in needed for function CluGetRoot not yet calculated.\n \n");
}

TEST(ResultStoreTest, ProducedResultsAreKeptPerRunningProgramInTheOrderTheyCameWithoutRepeats) {
    PairedLayer first(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    PairedLayer second(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    // The pairing takes ownership and hands back a pointer to the part. The session's record below
    // holds such plain pointers and does not keep the parts alive.
    KResultPart& a = *first.pairing->InsertResult(std::make_unique<CountingPart>(true, first.pairing));
    KResultPart& b = *first.pairing->InsertResult(std::make_unique<CountingPart>(false, first.pairing));
    KResultPart& c = *second.pairing->InsertResult(std::make_unique<CountingPart>(true, second.pairing));
    TestSession session;
    AddProgramResult(session, a);
    EXPECT_TRUE(session.results.Empty()) << "nothing is filed while no program runs";
    session.pretendRunning = 3;
    // c comes first and both a and c come twice. The record must keep the first occurrence of
    // each, giving c, a, b.
    for (KResultPart* p : std::vector<KResultPart*>{&c, &a, &b, &a, &c})
        AddProgramResult(session, *p);
    session.pretendRunning = 9;
    AddProgramResult(session, a);
    // The histogram belongs to the first pairing, as a does, so removing that pairing has to leave
    // program 9 with nothing.
    AddProgramResult(session, *first.pairing->HistogramPart());

    // As the program came to them, wherever they lie in memory.
    ASSERT_NE(session.results.Find(3), nullptr);
    EXPECT_EQ(*session.results.Find(3), (std::vector<KResultPart*>{&c, &a, &b}));
    EXPECT_EQ(session.results.ProgramsHolding(&a), (std::vector<int>{3, 9}));

    // Takes out the parts of one pairing under all programs: 3 keeps c from the second pairing,
    // and 9 disappears.
    session.results.RemovePairing(*first.pairing);
    EXPECT_EQ(*session.results.Find(3), std::vector<KResultPart*>{&c});
    EXPECT_EQ(session.results.Find(9), nullptr) << "a program left without parts goes";
}

// Registers view kind 1 with CountingParts as its results; kind 2 has none.
struct CountingFactory {
    // The registry is shared by the whole process, so it is cleared both before the kinds are
    // entered and when the object goes, and no kind leaks into another test. The factory is told
    // neither direction nor pairing; GetResult still has to return a column part when asked for
    // one.
    CountingFactory() {
        ViewKindRegistry::Instance().Clear();
        ViewKindRegistry::Instance().Register(
            1, ViewKindRecord{
                   {}, [] { return std::make_unique<CountingPart>(true, nullptr, 1); }, true, true, "Count"});
        ViewKindRegistry::Instance().Register(2, ViewKindRecord{{}, {}, true, true, "Plain"});
    }
    ~CountingFactory() { ViewKindRegistry::Instance().Clear(); }
};

TEST(ResultStoreTest, PartsAreMadeByTheInstalledFactoryAndListedWithTheirProducers) {
    PairedLayer layer(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    // This has to be asked before the factory object exists, and it relies on earlier tests having
    // left the registry empty.
    EXPECT_EQ(layer.pairing->GetResult(1, true), nullptr) << "no factory, no part";
    CountingFactory factory;
    KResultPart* rows = layer.pairing->GetResult(1, true);
    ASSERT_NE(rows, nullptr);
    // The part is made on the first request and kept, so asking again gives the same object and
    // not a new one.
    EXPECT_EQ(layer.pairing->GetResult(1, true), rows);
    EXPECT_EQ(layer.pairing->GetResult(2, true), nullptr);
    EXPECT_FALSE(layer.pairing->HasResult(1, true)) << "an empty part is no result";
    rows->Calculate(ProgressLink());
    EXPECT_TRUE(layer.pairing->HasResult(1, true));
    EXPECT_FALSE(layer.pairing->HasResult(1, false));
    KResultPart* columns = layer.pairing->GetResult(1, false);
    rows->SetLastProgram(12);
    columns->SetLastProgram(-1);
    // The list starts with a number in it to show that the producers are added to what is there.
    // The column part has -1, meaning no program, and adds nothing.
    std::vector<int> ids{3};
    layer.pairing->CollectProducerIds(ids);
    EXPECT_EQ(ids, (std::vector<int>{3, 12}));

    // Just a calculated part can be cloned: rows gives a copy, while columns, made but not yet
    // calculated, gives null.
    auto copy = rows->CloneIfValid();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(columns->CloneIfValid(), nullptr);
    EXPECT_FALSE(columns->CopyFromCompatible(copy.get())) << "another direction is not compatible";
    CountingPart other(true, layer.pairing);
    other.value = 99;
    other.Calculate(ProgressLink());
    // Kind and direction match here, so the value of rows, 1, replaces whatever this part held.
    EXPECT_TRUE(other.CopyFromCompatible(copy.get()));
    EXPECT_EQ(other.value, 1);
    EXPECT_FALSE(other.CopyFromCompatible(nullptr));
    EXPECT_FALSE(other.IsValid()) << "an incompatible source clears the part";

    // The pairing owns rows and columns, so both pointers are dead after this call. The clone and
    // the part called other belong to the test and live on.
    layer.pairing->DeleteResults();
    EXPECT_TRUE(layer.pairing->Parts().empty());
    EXPECT_EQ(layer.pairing->HistogramPart(), nullptr);
}

TEST(ResultStoreTest, FindLayerWithResultTakesTheFirstLayerInTheGivenOrder) {
    PairedLayer layer(1, 1, [](std::uint32_t, std::uint32_t) { return KElement(1, 0); });
    // A second layer, M, is declared next to L and given its own pairing in the same subset, so
    // that one subset has two layers to search.
    script::VariableRecord* second = layer.variables.DeclareVariable(script::GetType<KLayerAccess>(), "M");
    KLayerAccess& m = *static_cast<KLayerAccess*>(second->Value());
    m.GetData().SetVariable(second);
    std::atomic<int> counter{0};
    auto pairing = std::make_unique<SubsetLayer>();
    // The plain pointer is taken before the pairing moves into the subset, because the unique_ptr
    // is empty afterwards.
    SubsetLayer* mPairing = pairing.get();
    Subset& subset = layer.SubsetValue().GetSubsetUnchecked();
    // M gets a layer counter of its own but shares the subset counter with L, since both pairings
    // belong to one subset.
    mPairing->Init(m.Shared().get(), &subset, &counter, &layer.subsetCounter);
    subset.AddLayer(second, std::move(pairing));

    std::vector<std::shared_ptr<KLayerAccessImpl>> order{layer.LayerValue().Shared(), m.Shared()};
    EXPECT_EQ(FindLayerWithResult(order, subset, 1, true), nullptr);
    // Just M has a result now, so the search must pass over L, which comes first but has none. The
    // direction counts as well: asking for columns still finds nothing.
    mPairing->InsertResult(std::make_unique<CountingPart>(true, mPairing))->Calculate(ProgressLink());
    EXPECT_EQ(FindLayerWithResult(order, subset, 1, true), m.Shared());
    EXPECT_EQ(FindLayerWithResult(order, subset, 1, false), nullptr);
    layer.pairing->InsertResult(std::make_unique<CountingPart>(true, layer.pairing))
        ->Calculate(ProgressLink());
    // Both layers have a row result now, and the place in the list decides. L wins although its
    // part was made later.
    EXPECT_EQ(FindLayerWithResult(order, subset, 1, true), layer.LayerValue().Shared());
}

// Programs by number, for the readers.
class Programs : public SessionLookup {
public:
    std::uint32_t EntryCount(bool) const override { return 0; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    // Hands out a copy of the stored program and leaves the argument untouched when the number is
    // unknown. Copies share their Info, so a mark that a reader sets on the copy can be seen
    // through the map.
    bool FindProgram(int counter, script::KProgram& program) const override {
        auto it = programs.find(counter);
        if (it == programs.end()) return false;
        program = it->second;
        return true;
    }
    std::map<int, script::KProgram> programs;
};

std::string Written(const SubsetLayer& pairing) {
    std::ostringstream os;
    {
        // The inner scope ends the node and the writer first, so the text returned has its closing
        // tag.
        XmlWriter writer(os);
        XmlWriteNode root(writer, "Data");
        pairing.WriteXml(writer);
    }
    return os.str();
}

// Cells whose indices add up to 3, 7 and so on are absent, for example (0, 3) and (3, 0). Values
// are whole numbers; errors grow by 0.05 per column and start at 0 in column 0.
KElement Ramp(std::uint32_t r, std::uint32_t c) {
    return (r + c) % 4 == 3 ? kMissing : KElement(float(r * 3 + c), 0.05f * float(c));
}

TEST(ResultStoreTest, StoredPairingReadsBackCurrentWithItsPartsAndMarksTheirProgramsUpToDate) {
    CountingFactory factory;
    PairedLayer source(6, 5, Ramp);
    source.pairing->GetHistogram();
    auto* rows = static_cast<CountingPart*>(source.pairing->GetResult(1, true));
    rows->Calculate(ProgressLink());
    rows->SetLastProgram(7);
    auto* columns = static_cast<CountingPart*>(source.pairing->GetResult(1, false));
    columns->Calculate(ProgressLink());
    // Changed after the calculation so that the two directions store different values, 1 for rows
    // and 5 for columns, and a mix-up on reading would show.
    columns->value = 5;
    const std::string text = Written(*source.pairing);
    EXPECT_NE(text.find("<DataAnalysingResults Layer=\"L\" Subset=\"S\">"), std::string::npos) << text;
    EXPECT_LT(text.find("<DataAnalysing ID=\"1\" Row=\"0\">"),
              text.find("<DataAnalysing ID=\"1\" Row=\"1\">"))
        << "columns sort before rows";

    PairedLayer target(6, 5, Ramp);
    // The target's layer counter differs from the source's. The parts read must be stamped with
    // the target's own counters, or they would be stale at once.
    target.layerCounter = 4;
    Programs session;
    // The program has to be known to the session beforehand, since the reader looks it up by the
    // stored number 7 to mark it up to date.
    session.programs[7] = script::KProgram();
    std::istringstream in(text);
    XmlReader reader(in);
    {
        XmlReadNode root(reader, "Data");
        target.pairing->ReadXml(reader, session);
    }
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    Histogram& read = *target.pairing->HistogramPart();
    EXPECT_FALSE(read.IsStale());
    const Histogram::Data a = source.pairing->HistogramPart()->Snapshot();
    const Histogram::Data b = read.Snapshot();
    EXPECT_EQ(a.valueBins, b.valueBins);
    EXPECT_EQ(a.errorBins, b.errorBins);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    // The largest error is 0.05 * 4 = 0.2, which a float cannot hold exactly, so this comparison
    // allows a few units in the last place. The smallest and largest values are whole numbers and
    // must match exactly.
    EXPECT_FLOAT_EQ(a.errorMax, b.errorMax);
    // FindResult is used here because GetResult would make a missing part and so hide an entry
    // that was not read.
    auto* readRows = static_cast<CountingPart*>(target.pairing->FindResult(1, true));
    auto* readColumns = static_cast<CountingPart*>(target.pairing->FindResult(1, false));
    ASSERT_NE(readRows, nullptr);
    ASSERT_NE(readColumns, nullptr);
    EXPECT_EQ(readRows->value, 1);
    EXPECT_EQ(readColumns->value, 5);
    EXPECT_EQ(readRows->LastProgram(), 7);
    EXPECT_TRUE(session.programs[7].Info().UpToDate);
    EXPECT_FALSE(readRows->IsStale());
}

TEST(ResultStoreTest, PairingWithoutPartsWritesAnEmptyOtherAnalysing) {
    PairedLayer layer(2, 2, Ramp);
    // The element is written even when there is nothing to put in it, in the short closed form.
    EXPECT_NE(Written(*layer.pairing).find("<OtherAnalysing/>"), std::string::npos)
        << Written(*layer.pairing);
}

TEST(ResultStoreTest, StoredResultsOfAnotherPairingOrAnUnknownKindArePassedOver) {
    CountingFactory factory;
    PairedLayer source(3, 3, Ramp);
    source.pairing->GetHistogram();
    // Kind 2 has no factory, so GetResult would give null; the part is made by hand and inserted
    // to get an entry of that kind into the text.
    source.pairing->InsertResult(std::make_unique<CountingPart>(true, source.pairing, 2))
        ->Calculate(ProgressLink());
    source.pairing->GetResult(1, true)->Calculate(ProgressLink());
    // Two pairings in one document: the first is written for another layer name.
    std::string first = Written(*source.pairing);
    // Cuts out the pairing's element alone, from its opening tag up to the closing tag of the
    // root, so that two of them can be set side by side under one new root.
    first = first.substr(first.find("<DataAnalysingResults"));
    first = first.substr(0, first.find("</Data>"));
    std::string renamed = first;
    // Layer="L" is 9 characters long, so the replacement swaps the whole attribute and leaves the
    // rest as it was.
    renamed.replace(renamed.find("Layer=\"L\""), 9, "Layer=\"X\"");
    const std::string text = "<Data>" + renamed + first + "</Data>";

    PairedLayer other(3, 3, Ramp);
    PairedLayer target(3, 3, Ramp);
    Programs session;
    std::istringstream in(text);
    XmlReader reader(in);
    {
        XmlReadNode root(reader, "Data");
        // Both pairings are for layer L and read from one root in turn. The first call meets the
        // entry for X, passes over it and stops there, which leaves the entry for L to the second
        // call.
        other.pairing->ReadXml(reader, session);
        target.pairing->ReadXml(reader, session);
    }
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_TRUE(other.pairing->HistogramPart()->IsStale()) << "results of layer X are not this pairing's";
    EXPECT_TRUE(other.pairing->Parts().empty());
    EXPECT_FALSE(target.pairing->HistogramPart()->IsStale());
    EXPECT_EQ(target.pairing->FindResult(2, true), nullptr) << "kind 2 has no factory";
    ASSERT_NE(target.pairing->FindResult(1, true), nullptr) << "the entry after the unknown kind is read";
    EXPECT_TRUE(target.pairing->HasResult(1, true));
}

} // namespace
