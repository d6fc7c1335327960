// Histograms of a pairing: bins and borders, fixed ranges, staleness, stops and forcing, the interval
// counts, the script functions and the stored element.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "calc_test_support.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/function_table.h"
#include "session/histogram.h"
#include "session/histogram_functions.h"
#include "session/layer_type.h"

using session::Histogram;
using session::HistogramIntervalSum;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::RegisterSessionTypes;
using session::SubsetIndexSet;

using namespace testing_support;
using testing_support::ErrorOf;

namespace {

const KElement kMissing = KElement::Absent();

// Keeps the status texts; its running flag can be cleared from the start.
class RecordingSink : public testing_support::StopSink {
public:
    // The texts are kept in order of arrival, so a test can compare the sequence of phases as well
    // as their wording.
    void StatusText(std::string text) override { texts.push_back(std::move(text)); }
    std::vector<std::string> texts;
};

// Row 0 holds 0..4 with errors 0..2 and a missing pair; column 5 lies outside the subset.
PairedLayer FiveValues() {
    // The element 1000 with error 50 in column 5 would stretch both ranges if it were counted, so
    // a maximum of 4 shows that the subset's columns are respected.
    return PairedLayer(2, 7,
                       [](std::uint32_t r, std::uint32_t c) {
                           if (r == 1 || c == 6) return kMissing;
                           if (c == 5) return KElement(1000, 50);
                           return KElement(float(c), 0.5f * float(c));
                       },
                       {0, 1}, {0, 1, 2, 3, 4, 6});
}

// Builds a full bin vector from the few counts that matter. A bin that is not listed is expected
// to be zero, so a comparison also catches stray counts. A bin listed twice keeps the last count,
// as it is assigned and not added.
std::vector<std::uint32_t> Expected(std::initializer_list<std::pair<std::size_t, std::uint32_t>> counts) {
    std::vector<std::uint32_t> bins(Histogram::kBinCount, 0);
    for (auto [bin, n] : counts)
        bins[bin] = n;
    return bins;
}

TEST(HistogramTest, BinsScaleThePresentValuesAndErrorsOver498AndCountMissingPairsApart) {
    PairedLayer layer = FiveValues();
    Histogram& h = *layer.pairing->GetHistogram();
    const Histogram::Data d = h.Snapshot();
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 4.0f);
    EXPECT_EQ(d.errorMax, 2.0f);
    // Scales 498 / 4 = 124.5 and 498 / 2 = 249: positions 0, 124.5, 249, 373.5, 498, truncated.
    // Missing: one in row 0 and the six subset cells of row 1.
    EXPECT_EQ(d.valueBins, Expected({{0, 1}, {124, 1}, {249, 1}, {373, 1}, {498, 1}, {500, 7}}));
    // Each error is half its value and the error maximum is half the value maximum, so both scales
    // put a pair at the same position. A missing pair is counted in bin 500 of both vectors.
    EXPECT_EQ(d.errorBins, Expected({{0, 1}, {124, 1}, {249, 1}, {373, 1}, {498, 1}, {500, 7}}));
    EXPECT_FALSE(h.IsStale());
}

// Each case fills a 2 by 3 layer, so its counts add up to six, in the value bins and in the error
// bins alike.
TEST(HistogramTest, EdgeShapesOfTheLayer) {
    struct Case {
        const char* name;
        std::function<KElement(std::uint32_t, std::uint32_t)> fill;
        // When set, fixedMin and fixedMax replace the range found in the data; the other cases do
        // not use them.
        bool fixed;
        float fixedMin, fixedMax;
        std::vector<std::uint32_t> values;
        std::vector<std::uint32_t> errors;
    } const cases[] = {
        {"every pair missing", [](std::uint32_t, std::uint32_t) { return kMissing; }, false, 0, 0,
         Expected({{500, 6}}), Expected({{500, 6}})},
        {"one value, no error", [](std::uint32_t, std::uint32_t) { return KElement(3, 0); }, false, 0, 0,
         Expected({{0, 6}}), Expected({{0, 6}})},
        // Errors share the fixed maximum: 0.5 of 1 is position 249.
        {"fixed range of 0 to 1",
         [](std::uint32_t r, std::uint32_t c) {
             // Against the range 0 to 1 the value 2 lies above and is held at position 498, -1
             // lies below and is held at 0, and 0.5 goes to 0.5 * 498 = 249.
             const float v[3] = {2, -1, 0.5f};
             return r == 0 ? KElement(v[c], 0.5f) : kMissing;
         },
         true, 0, 1, Expected({{498, 1}, {0, 1}, {249, 1}, {500, 3}}), Expected({{249, 3}, {500, 3}})},
        {"NaN value",
         [](std::uint32_t r, std::uint32_t c) {
             // The NaN does not disturb the borders: the other five values still give 0 to 2 and a
             // scale of 249. Bin 0 holds the real 0 of row 1 and the NaN, which is not counted as
             // missing.
             return KElement(r == 0 && c == 0 ? std::nanf("") : float(c), 0);
         },
         false, 0, 0, Expected({{0, 2}, {249, 2}, {498, 2}}), Expected({{0, 6}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairedLayer layer(2, 3, c.fill);
        if (c.fixed) layer.LayerValue().SetFixedRange(true, c.fixedMin, c.fixedMax);
        const Histogram::Data d = layer.pairing->GetHistogram()->Snapshot();
        EXPECT_EQ(d.valueBins, c.values);
        EXPECT_EQ(d.errorBins, c.errors);
        if (c.fixed) {
            EXPECT_EQ(d.min, c.fixedMin);
            EXPECT_EQ(d.max, c.fixedMax);
            // The fixed maximum serves the errors too, although the largest error in the layer is
            // 0.5.
            EXPECT_EQ(d.errorMax, c.fixedMax);
        }
    }
}

// Data() gives direct access to the elements and leaves the change counter alone, while
// LayerChanged() moves it. The test writes through the first and uses the forced flag or the
// second to bring about a recount.
TEST(HistogramTest, StaleHistogramIsCalculatedOnDemandAndForcingRecalculatesACurrentOne) {
    PairedLayer layer(1, 2, [](std::uint32_t, std::uint32_t c) { return KElement(float(c), 0); });
    Histogram* h = layer.pairing->GetHistogram();
    EXPECT_EQ(h->Max(), 1.0f);
    // A change that no counter records is not seen ...
    layer.Data().At(0, 1) = KElement(5, 0);
    EXPECT_EQ(layer.pairing->GetHistogram()->Max(), 1.0f);
    // ... until the histogram is forced, or the counter moves.
    h->SetForced(true);
    // The histogram passes for current here, so it is the forced flag that makes this call count
    // again. The count uses the flag up.
    h->Calculate(ProgressLink());
    EXPECT_EQ(h->Max(), 5.0f);
    EXPECT_FALSE(h->IsForced());
    layer.Data().At(0, 1) = KElement(7, 0);
    layer.LayerChanged();
    // Asked on the pointer obtained earlier, because another GetHistogram would bring the
    // histogram up to date first.
    EXPECT_TRUE(h->IsStale());
    EXPECT_EQ(layer.pairing->GetHistogram()->Max(), 7.0f);
}

// A stopped count may neither replace the old bins nor clear the stale mark. A later call with a
// running sink then does the whole work.
TEST(HistogramTest, StoppedCountLeavesThePreviousHistogramInPlaceAndStale) {
    PairedLayer layer(3, 3, [](std::uint32_t r, std::uint32_t c) { return KElement(float(r * 3 + c), 1); });
    Histogram& h = *layer.pairing->GetHistogram();
    const Histogram::Data before = h.Snapshot();
    // The old maximum is 2 * 3 + 2 = 8, so 100 would show at once if the stopped count had let its
    // borders through.
    layer.Data().At(2, 2) = KElement(100, 1);
    layer.LayerChanged();

    RecordingSink stopped;
    stopped.SetRunning(false);
    h.Calculate(ProgressLink(&stopped));
    EXPECT_TRUE(h.IsStale()) << "a cancelled histogram must not report itself current";
    // Read from h directly, since GetHistogram would count the stale histogram afresh and hide
    // what the stop left behind.
    EXPECT_EQ(h.Snapshot().valueBins, before.valueBins);
    EXPECT_EQ(h.Max(), before.max);
    // The stopped count must release the pairing, because a pairing that stays busy turns later
    // counts away.
    EXPECT_FALSE(layer.pairing->IsBusy());

    RecordingSink going;
    h.Calculate(ProgressLink(&going));
    EXPECT_FALSE(h.IsStale());
    EXPECT_EQ(h.Max(), 100.0f);
    // The texts show two passes in a fixed order: the borders have to be known before a value can
    // be turned into a bin.
    EXPECT_EQ(going.texts, (std::vector<std::string>{"Calculating borders.", "Calculating histogram."}));
}

// While the test itself holds the pairing's calculation, asking for the histogram returns without
// counting. The pointer can be used, but the histogram is stale and its bins are all zero, as it
// was never counted. The first request after the release counts it.
TEST(HistogramTest, BusyPairingLeavesTheHistogramAsItIs) {
    PairedLayer layer(1, 2, [](std::uint32_t, std::uint32_t c) { return KElement(float(c), 0); });
    ASSERT_TRUE(layer.pairing->TryBeginCalculation());
    Histogram* h = layer.pairing->GetHistogram();
    EXPECT_TRUE(h->IsStale());
    EXPECT_EQ(h->Snapshot().valueBins, Expected({}));
    layer.pairing->EndCalculation();
    EXPECT_FALSE(layer.pairing->GetHistogram()->IsStale());
}

TEST(HistogramTest, IntervalSumsTakeWholeBinsAndTheirShareOfTheEdgeBins) {
    // Ten in every value bin, seven missing: with the range 0..500 positions equal values.
    std::vector<std::uint32_t> bins(Histogram::kBinCount, 10);
    // Value positions end at 498, so bin 499 is emptied. Bins 0 to 498 sum to 499 * 10 = 4990, and
    // a larger result would mean that the missing pairs in bin 500 had been added.
    bins[499] = 0;
    bins[500] = 7;
    struct Case {
        float lower, upper;
        float count;
        // The sum with the last argument false, where the shares of the edge bins keep their
        // fraction. For 10.5 to 20.25 that is half of bin 10, bins 11 to 19 and a quarter of bin
        // 20: 5 + 90 + 2.5 = 97.5, against 97 as a whole count.
        float exact;
    } const cases[] = {
        {-5, 600, 4990, 4990},
        {0, 500, 4990, 4990},
        {20, 10, 0, 0},
        {-9, -1, 0, 0},
        {501, 900, 0, 0},
        {10, 20, 100, 100},
        {10.5f, 20.25f, 97, 97.5f},
        {10.25f, 10.75f, 5, 5},
        {498.5f, 800, 5, 5},
        {0, 0.5f, 5, 5},
    };
    // An interval with reversed bounds or wholly outside the range sums to 0, and one that reaches
    // beyond the range is cut at its borders. When both ends lie in one bin, as 10.25 and 10.75
    // do, the share is their difference: 0.5 * 10 = 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << c.lower << ", " << c.upper << "]");
        EXPECT_FLOAT_EQ(HistogramIntervalSum(bins, 0, 500, c.lower, c.upper, true), c.count);
        EXPECT_FLOAT_EQ(HistogramIntervalSum(bins, 0, 500, c.lower, c.upper, false), c.exact);
    }
    // The count never shrinks as the interval grows.
    float last = 0;
    // The walk starts below the lower bound 3.3, where the sum is 0, and ends beyond the range.
    // Steps of 0.37 land at changing places inside the bins, where rounding of the edge shares
    // could make the count drop.
    for (float upper = 0; upper <= 520; upper += 0.37f) {
        const float n = HistogramIntervalSum(bins, 0, 500, 3.3f, upper, true);
        EXPECT_GE(n, last) << upper;
        last = n;
    }
}

// The layer L over the 10 x 10 subset S: 50 present cells (the even sums of row and column), values
// r + c / 10 and errors c / 100, plus a row and a column outside the subset.
struct ScriptedLayer : PairedLayer {
    ScriptedLayer()
        : PairedLayer(
              11, 11,
              [](std::uint32_t r, std::uint32_t c) {
                  if (r == 10 || c == 10) return KElement(-500, 9);
                  return (r + c) % 2 == 0 ? KElement(float(r) + float(c) / 10, float(c) / 100) : kMissing;
              },
              SubsetIndexSet::Iota(10), SubsetIndexSet::Iota(10)) {
        // The functions must be registered before Float or Int runs a script that calls them.
        script::RegisterHistogramFunctions(builtins);
    }
    // Evaluates an expression by assigning it to the script variable f and reading f back. The
    // variable is declared on the first call and found again on later ones, so one test can call
    // this repeatedly.
    float Float(const std::string& expression) {
        script::VariableRecord* v = variables.FindVariable("f");
        if (!v) v = variables.DeclareVariable(script::GetType<float>(), "f");
        Run("f = " + expression);
        // The cast relies on f having been declared as a float above; a test must not declare an f
        // of another type.
        return *static_cast<float*>(v->Value());
    }
    // Works like Float, through an integer variable of its own, so that both can be used in one
    // test.
    int Int(const std::string& expression) {
        script::VariableRecord* v = variables.FindVariable("i");
        if (!v) v = variables.DeclareVariable(script::GetType<int>(), "i");
        Run("i = " + expression);
        return *static_cast<int*>(v->Value());
    }
};

TEST(HistogramTest, ScriptFunctionsAnswerFromTheHistogramOfTheSubset) {
    ScriptedLayer layer;
    // The largest value is 9 + 9 / 10 in the last cell of the subset, which is present because 9 +
    // 9 is even. The same cell's column gives the largest error, 9 / 100.
    EXPECT_FLOAT_EQ(layer.Float("MaxLayerValue(L, S)"), 9.9f);
    EXPECT_FLOAT_EQ(layer.Float("MinLayerValue(L, S)"), 0.0f);
    EXPECT_FLOAT_EQ(layer.Float("MaxLayerError(L, S)"), 0.09f);
    EXPECT_EQ(layer.Int("HistoCountInterval(L, S, -1.0, 100.0)"), 50);
    EXPECT_EQ(layer.Int("HistoCountInterval(L, S, 5.0, 1.0)"), 0);
    EXPECT_EQ(layer.Int("HistoCountErrorInterval(L, S, 0.0, 1.0)"), 50);
    // The percentage is taken of all 100 subset cells, missing ones included; of the present cells
    // alone it would be 100.
    EXPECT_FLOAT_EQ(layer.Float("HistoPercentInterval(L, S, -1.0, 100.0)"), 50.0f);
    // Values below 5: rows 0 to 4 hold 25 present cells; the approximate count lies near.
    const int lowerHalf = layer.Int("HistoCountInterval(L, S, -1.0, 4.95)");
    // The bound 4.95 lies between 4.8, the largest value of row 4, and 5.1, the smallest present
    // one of row 5. The margin of one allows for the shares of edge bins.
    EXPECT_GE(lowerHalf, 24);
    EXPECT_LE(lowerHalf, 26);
}

// The texts are compared literally, down to the blank before a comma in the interval signatures,
// so rewording one in the registration means changing it here too.
TEST(HistogramTest, RegistrationFilesTheSevenObjectsWithTheirTexts) {
    RegisterSessionTypes();
    script::FunctionTable table;
    script::RegisterHistogramFunctions(table);
    struct Expect {
        const char* name;
        // Number of objects filed under the name. The six names make seven objects, as
        // HistoPercentInterval has two.
        std::size_t objects;
        const char* signature;
        const char* help;
    } const expected[] = {
        {"MaxLayerValue", 1, "float MaxLayerValue(layer 'l',subset 's')",
         "Returns the maximum value of the subset 's' of layer 'l'."},
        {"MinLayerValue", 1, "float MinLayerValue(layer 'l',subset 's')",
         "Returns the minimum value of the subset 's' of layer 'l'."},
        {"MaxLayerError", 1, "float MaxLayerError(layer 'l',subset 's')",
         "Returns the maximum error of the subset 's' of layer 'l'."},
        {"HistoCountInterval", 1,
         "integer HistoCountInterval(layer 'l',subset 's',float 'lower' ,float 'upper')",
         "Counts the (approximate) number of elements in the subset 's' of layer 'l' with a value between "
         "'lower' and 'upper'."},
        {"HistoPercentInterval", 2,
         "float HistoPercentInterval(layer 'l',subset 's',float 'lower' ,float 'upper')",
         "Counts the (approximate) percentage of elements in the subset 's' of layer 'l' with a value "
         "between "
         "'lower' and 'upper'."},
        {"HistoCountErrorInterval", 1,
         "integer HistoCountErrorInterval(layer 'l',subset 's',float 'lower' ,float 'upper')",
         "Counts the (approximate) number of elements in the subset 's' of layer 'l' with an error between "
         "'lower' and 'upper'."},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        script::FunctionList found;
        table.CollectOverloads(e.name, found);
        ASSERT_EQ(found.size(), e.objects);
        for (const script::FunctionPtr& f : found) {
            EXPECT_EQ(f->GetSignature(), e.signature);
            EXPECT_EQ(f->GetHelp(), e.help);
            const auto categories = f->GetCategories();
            // An ASSERT, because the lines below index into the list.
            ASSERT_EQ(categories.size(), 2u);
            EXPECT_EQ(categories[0].name, "Results");
            EXPECT_EQ(categories[1].name, "Histogram");
        }
    }
    script::FunctionList percent;
    table.CollectOverloads("HistoPercentInterval", percent);
    ASSERT_EQ(percent.size(), 2u);
    // The two objects share signature and help, so their types are what tells them apart. The
    // order is checked as well: value percentage first, error percentage second.
    EXPECT_NE(dynamic_cast<script::KHistoValPercent*>(percent[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<script::KHistoErrPercent*>(percent[1].get()), nullptr);
}

// The script name HistoPercentInterval covers two objects with the same parameters, so the error
// variant is computed directly and not through a script.
TEST(HistogramTest, ErrorPercentageObjectCountsErrorsOverAllCells) {
    ScriptedLayer layer;
    script::KHistoErrPercent f;
    script::OwnedObject result(script::GetType<float>());
    // The arguments are positional: layer, subset, lower, upper. Each is created with its script
    // type and then filled through its value pointer, so the casts below must match the types
    // given here.
    script::ArgumentList arguments;
    arguments.emplace_back(script::GetType<KLayerAccess>());
    arguments.emplace_back(script::GetType<KSubsetAccess>());
    arguments.emplace_back(script::GetType<float>());
    arguments.emplace_back(script::GetType<float>());
    *static_cast<KLayerAccess*>(arguments[0].value) = layer.LayerValue();
    *static_cast<KSubsetAccess*>(arguments[1].value) = layer.SubsetValue();
    *static_cast<float*>(arguments[2].value) = -1;
    *static_cast<float*>(arguments[3].value) = 1;
    f.Compute(result, arguments);
    EXPECT_FLOAT_EQ(*static_cast<float*>(result.value), 50.0f);
}

// A layer can lack a histogram in two ways: the variable refers to no layer, or the layer was
// never paired with S. Both must end in the same error and not in a number.
TEST(HistogramTest, EmptyOrUnpairedArgumentsAreUndefinedReferences) {
    ScriptedLayer layer;
    script::VariableRecord* empty = layer.variables.DeclareVariable(script::GetType<KLayerAccess>(), "E");
    *static_cast<KLayerAccess*>(empty->Value()) = KLayerAccess::Empty();
    EXPECT_NE(ErrorOf([&] { layer.Float("MaxLayerValue(E, S)"); }).find("Accessing undefined reference!"),
              std::string::npos);
    layer.DeclareLayer("Unpaired", 2, 2);
    EXPECT_NE(
        ErrorOf([&] { layer.Float("MaxLayerValue(Unpaired, S)"); }).find("Accessing undefined reference!"),
        std::string::npos);
}

// Writes the histogram inside a root element R, followed by an element After with N = 7. A test
// that reads the text back can use After to see whether the reader stands at the right place once
// the histogram is done.
std::string WrittenHistogram(const Histogram& h) {
    std::ostringstream os;
    {
        // The writer and its nodes live in an inner block, so that they are finished before the
        // text is taken from the stream.
        XmlWriter writer(os);
        XmlWriteNode root(writer, "R");
        h.WriteXml(writer);
        XmlWriteNode after(writer, "After");
        after.WriteAttribute("N", 7);
    }
    return os.str();
}

TEST(HistogramTest, StoredHistogramIsCurrentAfterReadingAndNotRecalculatedUntilAChange) {
    PairedLayer source = FiveValues();
    const std::string text = WrittenHistogram(*source.pairing->GetHistogram());
    EXPECT_NE(text.find("<Histogram Time=\""), std::string::npos);
    EXPECT_NE(text.find("<Values Min=\"0\" Max=\"4\" Encryption=\"BASE64\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Errors Max=\"2\" Encryption=\"BASE64\">"), std::string::npos) << text;

    // Every cell of the target is -3, so a minimum of 0 can come only from the stored histogram
    // and -3 only from a recount.
    PairedLayer target(2, 7, [](std::uint32_t, std::uint32_t) { return KElement(-3, 0); });
    std::istringstream in(text);
    XmlReader reader(in);
    {
        XmlReadNode root(reader, "R");
        // HistogramPart gives access without a count, whereas GetHistogram would first fill the
        // histogram from the target's own data.
        target.pairing->HistogramPart()->ReadXml(reader);
    }
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    Histogram* h = target.pairing->GetHistogram();
    EXPECT_FALSE(h->IsStale());
    EXPECT_EQ(h->Min(), 0.0f) << "the stored histogram, not one of the target's own data";
    EXPECT_EQ(h->Snapshot().valueBins, source.pairing->HistogramPart()->Snapshot().valueBins);
    target.LayerChanged();
    EXPECT_EQ(target.pairing->GetHistogram()->Min(), -3.0f);
}

// A histogram counted over pairs that are all missing (a layer just made) has no range, but it was counted:
// read back, it is current and the same, and it writes the same element again. One saved before it was
// ever counted stays stale and is counted when asked for.
TEST(HistogramTest, StoredHistogramOfMissingPairsOnlyIsCurrentAfterReading) {
    const auto missing = [](std::uint32_t, std::uint32_t) { return kMissing; };
    PairedLayer source(3, 4, missing);
    const Histogram::Data counted = source.pairing->GetHistogram()->Snapshot();
    ASSERT_EQ(counted.valueBins[Histogram::kMissingBin], 12u);
    const std::string text = WrittenHistogram(*source.pairing->HistogramPart());
    PairedLayer never(3, 4, missing);
    const std::string uncounted = WrittenHistogram(*never.pairing->HistogramPart());
    // The two states must differ in the text, as the reader has nothing else to tell a counted
    // histogram without a range from one that was never counted.
    ASSERT_NE(text, uncounted);

    const auto read = [](PairedLayer& target, const std::string& stored) {
        std::istringstream in(stored);
        XmlReader reader(in);
        {
            XmlReadNode root(reader, "R");
            target.pairing->HistogramPart()->ReadXml(reader);
        }
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    };
    PairedLayer target(3, 4, missing);
    read(target, text);
    // Taken without a count, so that IsStale reports what the reading left and not the outcome of
    // a fresh calculation.
    Histogram& h = *target.pairing->HistogramPart();
    EXPECT_FALSE(h.IsStale());
    const Histogram::Data d = h.Snapshot();
    EXPECT_EQ(d.valueBins, counted.valueBins);
    EXPECT_EQ(d.errorBins, counted.errorBins);
    EXPECT_EQ(d.min, counted.min) << "the range a count leaves, not its rounded text";
    EXPECT_EQ(d.max, counted.max);
    EXPECT_EQ(WrittenHistogram(h), text);

    PairedLayer later(3, 4, missing);
    read(later, uncounted);
    EXPECT_TRUE(later.pairing->HistogramPart()->IsStale());
    EXPECT_EQ(later.pairing->GetHistogram()->Snapshot().valueBins, counted.valueBins);
}

// In both damaged texts the elements stay properly nested and only a payload is wrong, so the
// reader can get past the histogram and go on.
TEST(HistogramTest, DamagedStoredHistogramRecoversTheReaderAndStaysStale) {
    PairedLayer source = FiveValues();
    const std::string good = WrittenHistogram(*source.pairing->GetHistogram());
    // A block of 500 counts: the count field of the first payload says 500, the rest is as written.
    std::string shortBlock = good;
    {
        // Bin 500 exists, so a full block holds more than 500 counts and this one is too short.
        std::vector<std::uint32_t> bins(500, 1);
        std::ostringstream os;
        {
            XmlWriter writer(os);
            XmlWriteNode values(writer, "Values");
            values.Attribute("Min", 0).Attribute("Max", 4);
            values.WriteArray(reinterpret_cast<const int*>(bins.data()), bins.size());
        }
        std::string block = os.str();
        block = block.substr(block.find("<Values"));
        const std::size_t from = shortBlock.find("<Values");
        // The 9 is the length of the closing tag, which belongs to the replaced part.
        const std::size_t to = shortBlock.find("</Values>") + 9;
        shortBlock.replace(from, to - from, block);
    }
    // The error payload cut short: half of its text is gone.
    std::string cut = good;
    {
        // The search starts at the Errors element because Values carries the same attribute
        // earlier in the text. The 8 is the length of the string searched for, so the payload
        // begins right after it.
        const std::size_t from = cut.find("BASE64\">", cut.find("<Errors")) + 8;
        const std::size_t to = cut.find("</Errors>");
        cut.erase(from + (to - from) / 2, (to - from) / 2);
    }

    for (const std::string& text : {shortBlock, cut}) {
        SCOPED_TRACE(text);
        PairedLayer target(2, 7, [](std::uint32_t, std::uint32_t) { return KElement(-3, 0); });
        std::istringstream in(text);
        XmlReader reader(in);
        int after = 0;
        {
            XmlReadNode root(reader, "R");
            target.pairing->HistogramPart()->ReadXml(reader);
            EXPECT_NE(
                reader.ErrorText().find("Error while loading result Histogram of layer L and subset S."),
                std::string::npos)
                << reader.ErrorText();
            XmlReadNode next(reader, "After");
            next.ReadAttribute("N", after);
        }
        // The damage is reported in the error text but does not leave the reader in a failed
        // state.
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(after, 7) << "reading goes on after the histogram";
        EXPECT_TRUE(target.pairing->HistogramPart()->IsStale());
        // The recount uses the target's own data; the damaged texts both give a minimum of 0.
        EXPECT_EQ(target.pairing->GetHistogram()->Min(), -3.0f);
    }
}

} // namespace
