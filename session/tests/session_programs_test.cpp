// The session's profile programs over the selected entries of a subset, and the invalidation of the
// programs behind a result.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model_test_support.h"
#include "script/core/ref_table.h"
#include "session/session.h"
#include "session/histogram.h"
#include "session/subset_layer.h"
#include "session_script_support.h"

using session::ActionList;
using session::FindSubsetLayer;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::LayerData;
using session::Session;
using session::Subset;
using session::SubsetLayer;

using namespace session_script;

namespace {

// "RowIndex(string key)" and "ColIndex": the entry of the key in the table's key field.
class IndexFunction : public script::KSessionFunction {
public:
    // The flag picks the script name here and, in Compute, the table that is searched, so one
    // class serves rows and columns.
    IndexFunction(Session* s, bool rows)
        : KSessionFunction(s, rows ? "RowIndex" : "ColIndex", "", 0), rows_(rows) {
        SetReturnType<int>();
        AddParameter<std::string>("key");
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::vector<std::string>& keys = session->GetTableInfo(rows_)->GetKeyField().values;
        // Script entries count from 1: among the values "gene 0", "gene 1", "gene 2" the key "gene
        // 2" stands at position 2 and gives 3. Of equal keys the first one counts, and an absent
        // key gives the number of values plus 1.
        const auto at = std::find(keys.begin(), keys.end(), Ref<std::string>(a, 0));
        *script::CheckedRef<int>::Get(result) = static_cast<int>(at - keys.begin()) + 1;
    }

private:
    bool rows_;
};

// "AverageRow(LAYER l, int row, ...)": the column means of the rows; "Row(LAYER l, int row)": one row.
class RowsFunction : public script::KFunction {
public:
    explicit RowsFunction(const char* name, bool variadic) : KFunction(name, "", 0) {
        SetReturnType<RefTable>();
        AddParameter(script::GetRefType<KLayerAccess>(), "l");
        AddParameter<int>("row");
        fixedArguments = !variadic;
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const LayerData& l = Ref<KLayerAccess>(a, 0).GetData();
        RefTable& r = *script::CheckedRef<RefTable>::Get(result);
        r.Clear();
        for (std::uint32_t c = 0; c < l.Columns(); ++c) {
            float sum = 0.0f;
            // Argument 0 is the layer, so the rows start at argument 1 and number a.size() - 1.
            // With a single row the mean is that row itself, which lets Row share this code with
            // AverageRow.
            for (std::size_t i = 1; i < a.size(); ++i)
                sum += l.At(static_cast<std::uint32_t>(Ref<int>(a, i) - 1), c).value;
            r.Set(c, sum / static_cast<float>(a.size() - 1), 0.0f);
        }
    }
};

struct Profiles {
    // Declared before the session, so it is made first, destroyed last and in place for the
    // session's whole life.
    testing_support::RecordingQuestions questions;
    Session s;
    Profiles() {
        AddTestFunctions(s);
        s.AddFunction(std::make_shared<IndexFunction>(&s, true), false);
        s.AddFunction(std::make_shared<IndexFunction>(&s, false), false);
        s.AddFunction(std::make_shared<RowsFunction>("AverageRow", true), false);
        s.AddFunction(std::make_shared<RowsFunction>("Row", false), false);
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", true);
        Command(s, "CreateSession(6, 3, \"Gene\", \"Array\")");
        Command(s, "MakeCompleteSet('Complete set', 'Tarvex Session')");
        ActionList a;
        Declare(s, script::GetType<KLayerAccess>(), "l", a);
        Command(s, "FillLayer(l, 0.0)", a);
        // Command took a copy of the list, so the action for l is still in it; without the clear
        // it would be recorded a second time, with sub.
        a.clear();
        Declare(s, script::GetType<KSubsetAccess>(), "sub", a);
        Command(s, "MakeSubset(sub, 'Complete set', SetQuery(1, 3, 5, 6), SetQuery(1, 2, 3))", a);
        Command(s, "AddField(Gene_fields, \"Name\", \"gene \")");
        // Field 0 exists only after the AddField command. As the key field it gives RowIndex the
        // values "gene 0" to "gene 5" to search.
        s.GetTableInfo(true)->SetKeyField(0);
    }
};

std::string Text(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return os.str();
}

} // namespace

TEST(SessionProfiles, AveragesAndEntryProgramsTakeTheSelectedEntriesInSubsetOrder) {
    Profiles f;
    Session& s = f.s;
    // The queries count from 1. The subset holds rows 1, 3, 5 and 6 and the selection rows 2, 3, 4
    // and 6, which leaves 3 and 6; their keys are "gene 2" and "gene 5", because the field's
    // values count from 0.
    Command(s, "RowSetSel(SetQuery(2, 3, 4, 6))");
    script::KProgram average;
    s.MakeAverageProgram(average, *s.FindVariable("l"), *s.FindVariable("sub"), true);
    EXPECT_EQ(Text(average), "AverageRow('l', RowIndex(\"gene 2\"), RowIndex(\"gene 5\"))");
    // Rows 3 and 6 of the layer hold 20 + c and 50 + c.
    const RefTable& mean = *static_cast<const RefTable*>(average.GetResultValue()->value);
    ASSERT_EQ(mean.Count(), 3u);
    // Column 1 averages 21 and 51.
    EXPECT_FLOAT_EQ(mean.At(1).value, 36.0f);
    // Not stored: a profile assigns nothing and stays out of the calculator.
    EXPECT_FALSE(s.FindProgramById(average.Counter()));

    std::vector<script::KProgram> entries;
    s.MakeEntryPrograms(entries, *s.FindVariable("l"), *s.FindVariable("sub"), true);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Text(entries[0]), "Row('l', RowIndex(\"gene 2\"))");
    EXPECT_EQ(Text(entries[1]), "Row('l', RowIndex(\"gene 5\"))");
    // No message has been asked so far, so the two counted at the end come from the calls with
    // nothing selected.
    EXPECT_TRUE(f.questions.asked.empty());

    // Nothing of the subset selected: no program and the message.
    Command(s, "RowSetSel(SetQuery(2))");
    // Row 2 is selected but is not in the subset. The variable still holds the program made above,
    // so the call has to leave it undefined.
    s.MakeAverageProgram(average, *s.FindVariable("l"), *s.FindVariable("sub"), true);
    EXPECT_FALSE(average.IsDefined());
    entries.clear();
    s.MakeEntryPrograms(entries, *s.FindVariable("l"), *s.FindVariable("sub"), true);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(f.questions.asked.size(), 2u);
    EXPECT_EQ(f.questions.asked[1].first, "Nothing selected.");
}

TEST(SessionProfiles, AResultMarksTheProgramsThatMadeItOutOfDate) {
    Profiles f;
    Session& s = f.s;
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    ActionList a;
    Declare(s, script::GetType<KLayerAccess>(), "m", a);
    script::KProgram first = Command(s, "FillLayer(m, 1.0)", a);
    SubsetLayer* pairing = FindSubsetLayer(*Subset::OfVariable(s.FindVariable("sub")), s.FindVariable("m"));
    ASSERT_NE(pairing, nullptr);
    KResultPart* part = pairing->GetHistogram();
    // The map ties the number of the program to the result it made; InvalidateResult goes from the
    // part back to its programs.
    s.GetProgramResults().Add(first.Counter(), part);
    // A program number the session no longer has leaves the map.
    s.GetProgramResults().Add(9999, part);
    // The run left the program up to date, so the change seen after the call is the work of
    // InvalidateResult.
    ASSERT_TRUE(first.Info().UpToDate);
    EXPECT_TRUE(s.InvalidateResult(*part));
    EXPECT_FALSE(first.Info().UpToDate);
    EXPECT_EQ(s.GetProgramResults().Find(9999), nullptr);

    // This session reports mode 2, and the part was added to the results of the other session
    // only; the call answers false.
    Session fixed;
    AddTestFunctions(fixed);
    fixed.RecordCreation("Tarvex Session", 2, 2, "Gene", "Array", true);
    EXPECT_EQ(fixed.GetRecalcMode(), 2);
    EXPECT_FALSE(fixed.InvalidateResult(*part));
}
