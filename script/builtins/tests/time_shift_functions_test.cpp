// Tests of CalculateTimeShift, RowTimeShift and RowTimeCorr and their column twins over a stand-in for the
// time-course analysis.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "builtins_test_support.h"
#include "script/builtins/time_shift_functions.h"
#include "script/core/tests/calculator_test_support.h"
#include "script/core/view_kind_registry.h"
#include "session/calculation_session.h"
#include "session/program_results.h"
#include "session/result_part.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using session::CalculationSession;
using session::FindSubsetLayer;
using session::KLayerAccess;
using session::KResultPart;
using session::KTableInfo;
using session::LayerData;
using session::ProgramResults;
using session::Subset;
using session::SubsetLayer;

namespace {

using testing_support::ErrorOf;
using testing_support::ExpectElements;
using testing_support::kAbsent;
using testing_support::ResultOf;
using testing_support::Values;

// The analysis as these functions see it: each covered entry r gets the shift 10 r and the correlation
// equal to the first pattern value; entry 3 stays uncovered. It counts its calculations.
class StandInAnalysis : public KResultPart, public script::TimeShiftAnalysis {
public:
    StandInAnalysis() : KResultPart(true, nullptr) {}
    bool CopyFrom(const KResultPart&) override { return false; }
    std::unique_ptr<KResultPart> Clone() const override { return nullptr; }
    // The flag is copied before the run and lowered only inside the work, so a call that
    // RunCalculation decides to skip leaves the request for a new calculation standing.
    void Calculate(const ProgressLink& progress) override {
        const bool forced = forced_;
        RunCalculation(progress, forced, [&] {
            ++calculations;
            forced_ = false;
            present_ = true;
            // The first pattern value is taken at calculation time, not when the pattern is set.
            // GetCorrelation therefore shows which pattern the last calculation used: 7 after p
            // (7, 8), 9 after q (9, 8). Setting a pattern without calculating leaves the old
            // number in place.
            usedPattern_ = pattern_.At(0).value;
            return true;
        });
    }
    const char* TypeName() const override { return "Time Analysis"; }
    bool IsValid() const override { return present_; }
    // Lowering present_ is enough, because both getters test it first and answer absent; the
    // pattern held stays for the comparison in SetPattern.
    void Clear() override { present_ = false; }
    void WriteXml(XmlWriter&) const override {}
    void ReadXml(XmlReader&) override {}
    int TypeId() const override { return script::kTimeAnalysisKind; }

    // The mutex is recursive, so a thread that already holds the lock can take it again, and
    // mutable, so that this const method can lock it. The caller keeps the returned lock for as
    // long as it reads.
    std::unique_lock<std::recursive_mutex> ReadLock() const override { return std::unique_lock(mutex_); }
    RefTable Pattern() const override { return pattern_; }
    void SetPattern(const RefTable& pattern) override {
        // The comparison has to come before the assignment, or the two would be equal every time.
        // A new part holds an empty pattern, so the first p raises the flag; setting equal
        // elements again leaves the flag as it is and does not withdraw an earlier request.
        if (pattern.Elements() != pattern_.Elements()) forced_ = true;
        pattern_ = pattern;
    }
    void SetTimeTable(KTableInfo* table) override { timeTable = table; }
    // Entry 4 gives (40, 0) and entry 0 gives (0, 0), which is a present value and not the same as
    // absent. Entry 3 is absent even after a calculation, so the tests see a gap inside the subset
    // as well as outside it.
    KElement GetTimeShift(std::uint32_t entry) const override {
        return present_ && entry != 3 ? KElement(10.0f * static_cast<float>(entry), 0.0f)
                                      : KElement::Absent();
    }
    KElement GetCorrelation(std::uint32_t entry) const override {
        return present_ && entry != 3 ? KElement(usedPattern_, 0.0f) : KElement::Absent();
    }

    // Static because the registry's factory makes the parts and a test does not hold them at that
    // moment. Row and column parts count together, and TimeEnvironment sets the number back to 0
    // for each test.
    static inline int calculations = 0;
    // Kept only so that a test can compare the address with the tables of ColumnsOnly; the part
    // does not own it.
    KTableInfo* timeTable = nullptr;

private:
    mutable std::recursive_mutex mutex_;
    RefTable pattern_;
    bool forced_ = false;
    float usedPattern_ = 0.0f;
};

// The settings are constants and their setters drop what they are given, so a script cannot change
// how a later call in the same test is judged. Only the public fields vary, and the tests write
// them directly.
class StandInSession : public CalculationSession {
public:
    std::atomic<bool>& CalculationRunningFlag() override { return running; }
    int RunningProgramId() const override { return runningProgram; }
    void SetFailedProgramId(int) override {}
    int GetRecalcMode() const override { return 0; }
    void SetRecalcMode(int) override {}
    int GetResultsModeSetting() const override { return 1; }
    void SetResultsModeSetting(int) override {}
    int GetSaveMode() const override { return 2; }
    void RecalcProgramStack(script::RecalcProgress&, const std::vector<script::KProgram>&) override {}
    ProgramResults& GetProgramResults() override { return results; }
    std::atomic<bool> running{true};
    // Stays -1 unless a test names a program; NewPatternCalculatesAgain sets 5 and finds that
    // number again in the part's LastProgram.
    int runningProgram = -1;
    ProgramResults results;
};

// A session reader with its two tables, the time sources of the analyses.
class ColumnsOnly : public testing_support::TestCalculator {
public:
    // The two tables are separate objects so that their addresses tell which axis was asked for.
    // The row analysis asks with false and gets columns, the column analysis asks with true and
    // gets rowTable.
    KTableInfo* GetTableInfo(bool rows) override { return rows ? &rowTable : &columns; }
    KTableInfo columns;
    KTableInfo rowTable;
};

struct TimeEnvironment : testing_support::DataEnvironment {
    TimeEnvironment() {
        ViewKindRegistry::Instance().Clear();
        ViewKindRecord kind;
        // A fresh part comes from each call, which is how the rows and the columns of one pairing
        // can hold separate results.
        kind.resultPartFactory = [] { return std::make_unique<StandInAnalysis>(); };
        kind.name = "Time Analysis";
        ViewKindRegistry::Instance().Register(script::kTimeAnalysisKind, kind);
        StandInAnalysis::calculations = 0;
        // The calculating functions receive plain addresses of session and reader, so the
        // environment must outlive the scripts it runs.
        script::RegisterTimeShiftFunctions(builtins, &session, &reader);
        // Five rows of two values, so that the subset's rows 4, 1 and 3 and its columns 0 and 1
        // all exist. The rows are out of order on purpose of the checks: results have to land at
        // the session index, not at the place in this list.
        LayerData& layer = DeclareLayer("l", {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
        Subset& subset = DeclareSubset("s", {4, 1, 3}, {0, 1});
        auto pairing = std::make_unique<SubsetLayer>();
        // The pairing gets the addresses of the two counters, not their values, so a test can
        // raise layerCounter later to tell it that the layer has changed.
        pairing->Init(&static_cast<KLayerAccess*>(layer.GetVariable()->Value())->Impl(), &subset,
                      &layerCounter, &subsetCounter);
        subset.AddLayer(layer.GetVariable(), std::move(pairing));
        DeclareVector("p", Values({7, 8}));
        DeclareVector("q", Values({9, 8}));
        DeclareSubset("alone", {0}, {0});
        DeclareLayer("other", {{1}});
    }
    ~TimeEnvironment() { ViewKindRegistry::Instance().Clear(); }
    RefTable Vec(const std::string& text) { return ResultOf<RefTable>(*this, text); }
    // Goes through the same pairing and kind as the script functions, so it reaches the very part
    // they work on and not a copy. The cast to a reference throws std::bad_cast if the part is of
    // another type.
    StandInAnalysis& Part(bool rows = true) {
        auto* subset = Subset::OfVariable(variables.FindVariable("s"));
        auto* pairing = FindSubsetLayer(*subset, variables.FindVariable("l"));
        return dynamic_cast<StandInAnalysis&>(*pairing->GetResult(script::kTimeAnalysisKind, rows));
    }

    StandInSession session;
    ColumnsOnly reader;
    std::atomic<int> layerCounter{1};
    std::atomic<int> subsetCounter{1};
};

// In the messages the layer comes before the subset, although the call takes the subset first. The
// texts are compared whole, with their line ends.
TEST(TimeShiftFunctionsTest, ReadingBeforeTheAnalysisNamesTheFunction) {
    TimeEnvironment env;
    EXPECT_EQ(ErrorOf([&] { env.Run("RowTimeShift(s, l)"); }),
              "Information about Time Analysis for l and s in needed for function RowTimeShift not yet "
              "calculated.\n \n");
    EXPECT_EQ(ErrorOf([&] { env.Run("RowTimeCorr(s, l)"); }),
              "Information about Time Analysis for l and s in needed for function RowTimeCorr not yet "
              "calculated.\n \n");
    // These two have no pairing, so the search for the part fails before the question whether it
    // is calculated comes up; hence the other message.
    EXPECT_EQ(ErrorOf([&] { env.Run("RowTimeShift(alone, other)"); }),
              "No Time Analysis can be made for the layer other and the subset alone.\n");
}

TEST(TimeShiftFunctionsTest, CalculatedShiftsAndCorrelationsAtTheSubsetRows) {
    TimeEnvironment env;
    EXPECT_EQ(env.Run("CalculateTimeShift(s, l, p)"), "0");
    EXPECT_EQ(StandInAnalysis::calculations, 1);
    // The courses of the rows run over the columns, so the row analysis must have been handed the
    // column table.
    EXPECT_EQ(env.Part().timeTable, &env.reader.columns);
    // Rows 4, 1 and 3 of the subset; row 3 is not covered, rows 0 and 2 are outside.
    ExpectElements(env.Vec("RowTimeShift(s, l)"), {kAbsent, {10, 0}, kAbsent, kAbsent, {40, 0}});
    // Both covered rows carry 7, the first value of p; the gaps are the same as for the shift
    // because both functions walk the same subset rows.
    ExpectElements(env.Vec("RowTimeCorr(s, l)"), {kAbsent, {7, 0}, kAbsent, kAbsent, {7, 0}});
}

// The column analysis is a part of its own, timed by the rows, read at the subset's columns.
TEST(TimeShiftFunctionsTest, TheColumnAnalysisIsItsOwnPart) {
    TimeEnvironment env;
    EXPECT_EQ(ErrorOf([&] { env.Run("ColTimeShift(s, l)"); }),
              "Information about Time Analysis for l and s in needed for function ColTimeShift not yet "
              "calculated.\n \n");
    // Uses q, so the correlation of 9 below can only come from this calculation.
    EXPECT_EQ(env.Run("CalculateTimeShiftCol(s, l, q)"), "0");
    EXPECT_EQ(env.Part(false).timeTable, &env.reader.rowTable);
    EXPECT_FALSE(env.Part(false).Rows());
    // Columns 0 and 1 of the subset; the row analysis is untouched.
    ExpectElements(env.Vec("ColTimeShift(s, l)"), {{0, 0}, {10, 0}});
    ExpectElements(env.Vec("ColTimeCorr(s, l)"), {{9, 0}, {9, 0}});
    // Calculating the columns must not make the row part valid; the next call checks the same
    // through a script.
    EXPECT_FALSE(env.Part(true).IsValid());
    EXPECT_EQ(ErrorOf([&] { env.Run("RowTimeCorr(s, l)"); }),
              "Information about Time Analysis for l and s in needed for function RowTimeCorr not yet "
              "calculated.\n \n");
}

// Inside a running program the analysis runs again only when something changed; a new pattern counts.
TEST(TimeShiftFunctionsTest, NewPatternCalculatesAgain) {
    TimeEnvironment env;
    // With a program number set, the second call with p finds its result still current and the
    // count stays at 1.
    env.session.runningProgram = 5;
    env.Run("CalculateTimeShift(s, l, p)");
    env.Run("CalculateTimeShift(s, l, p)");
    EXPECT_EQ(StandInAnalysis::calculations, 1);
    // The first element changes from 7 to 9, so the pattern alone brings on the second
    // calculation; the 9 read below proves that the result was replaced too.
    env.Run("CalculateTimeShift(s, l, q)");
    EXPECT_EQ(StandInAnalysis::calculations, 2);
    ExpectElements(env.Vec("RowTimeCorr(s, l)"), {kAbsent, {9, 0}, kAbsent, kAbsent, {9, 0}});
    EXPECT_EQ(env.Part().LastProgram(), 5);
    // A change of the layer makes the result stale.
    env.layerCounter = 2;
    // The pattern is q again, so only the layer counter, raised from 1 to 2, can be the reason for
    // the third calculation.
    env.Run("CalculateTimeShift(s, l, q)");
    EXPECT_EQ(StandInAnalysis::calculations, 3);
}

TEST(TimeShiftFunctionsTest, Declarations) {
    TimeEnvironment env;
    // A table of its own holds nothing but these functions, so the list below can be compared
    // whole. The expected order is by name and differs from the order of registration, which
    // starts with RowTimeCorr.
    script::FunctionTable table;
    script::RegisterTimeShiftFunctions(table, &env.session, &env.reader);
    std::vector<std::string> signatures;
    for (const auto& f : table.Functions()) {
        signatures.push_back(f->GetSignature());
        const auto c = f->GetCategories();
        // ASSERT and not EXPECT, since the next lines index both categories and must not run on a
        // shorter list.
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].id, script::kCategoryResults);
        EXPECT_EQ(c[1].id, script::kCategoryTime);
    }
    EXPECT_EQ(signatures,
              (std::vector<std::string>{"CalculateTimeShift(subset 's',layer 'l',VECTOR 'pattern')",
                                        "CalculateTimeShiftCol(subset 's',layer 'l',VECTOR 'pattern')",
                                        "ColTimeCorr(subset 's', layer 'l');",
                                        "ColTimeShift(subset 's', layer 'l');",
                                        "RowTimeCorr(subset 's', layer 'l');",
                                        "RowTimeShift(subset 's', layer 'l');"}));
}

} // namespace
