// Tests of the session and row/column functions on a session built by its own construction programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/table_info.h"
#include "session_fixture.h"

using session::KTableInfo;
using session::LayerData;
using session::Session;

namespace {

using testing_support::SessionFixture;

// Runs script text against a session made by SessionFixture and compares the printed result, then
// reads tables, subsets and layers directly to see what the script left behind. Each test owns its
// fixture, but the Run calls inside a test share one session, so later expectations build on
// earlier calls. The dependency test asks programs for their variable lists without running them,
// and the last test needs only a function table.
TEST(SessionFunctionsTest, ConstructionProgramsBuildTheSession) {
    SessionFixture f(10, 4);
    EXPECT_EQ(f.Run("RowGetCount()"), "10");
    EXPECT_EQ(f.Run("ColGetCount()"), "4");
    EXPECT_EQ(f.s.GetTableInfo(true)->EntryWord(), "Gene");
    EXPECT_EQ(f.SubsetOf("Complete set").Rows().Size(), 10u);
    EXPECT_EQ(f.SubsetOf("Complete set").Columns().Size(), 4u);
    // A second CreateSession reshapes the same session. Packing both counts into one number checks
    // them together: 2 * 10 + 3 = 23.
    EXPECT_EQ(f.Run("CreateSession(2, 3, \"Probe\", \"Chip\"); RowGetCount() * 10 + ColGetCount()"), "23");
    EXPECT_EQ(f.s.GetTableInfo(false)->EntryWord(), "Chip");
    EXPECT_EQ(f.Run("CreateSession(-1, 3, \"Probe\", \"Chip\")"),
              "error: A table of the session cannot hold -1 entries; it holds at most 4194304.\n");
}

// Lookup must match the whole key with its case: "Gene1" gives 1 although "Gene10" starts with it,
// and "gene1" gives 0. For a missing key CheckRowIndex returns 0 while RowIndex raises an error.
TEST(SessionFunctionsTest, KeysAreFoundExactly) {
    SessionFixture f(10, 4);
    KTableInfo& rows = *f.s.GetTableInfo(true);
    // AddField's result is one above the field index that SetValue and SetKeyField take, hence the
    // subtraction.
    const int field = rows.AddField("Name") - 1;
    // Entries count from 0 here and from 1 in scripts, so entry 6 holds "Gene7" and
    // RowIndex("Gene7") prints 7.
    for (std::size_t e = 0; e < 10; ++e)
        rows.SetValue(field, e, "Gene" + std::to_string(e + 1));
    rows.SetKeyField(field);
    // The columns get no key field in this test, so they answer to four-digit keys counted from 0:
    // "0003" is column 4.
    struct Case {
        const char* script;
        std::string printed;
    } cases[] = {
        {"CheckRowIndex(\"Gene1\")", "1"},
        {"CheckRowIndex(\"Gene10\")", "10"},
        {"RowIndex(\"Gene7\")", "7"},
        {"CheckRowIndex(\"gene1\")", "0"},
        {"CheckRowIndex(\"Gene11\")", "0"},
        {"RowIndex(\"Gene11\")", "error: Key not found : Gene11.\n Maybe this specific row or column was "
                                 "deleted,while still referenced to."},
        {"CheckColIndex(\"0003\")", "4"},
        {"ColIndex(\"0000\")", "1"},
        {"CheckColIndex(\"Gene1\")", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(f.Run(c.script), c.printed);
    }
}

TEST(SessionFunctionsTest, AddingRowsAndColumnsGrowsLayersWithMissingCells) {
    SessionFixture f(10, 4);
    // Both layers must exist before RowAdd, since the test is about layers already installed being
    // enlarged.
    LayerData& a = f.Layer("a");
    LayerData& b = f.Layer("b");
    // The immediate update of the complete set expected below depends on this mode, so stop here
    // if it differs.
    ASSERT_EQ(f.s.GetRecalcMode(), 2);
    EXPECT_EQ(f.Run("RowAdd(3)"), "0");
    EXPECT_EQ(f.Run("RowGetCount()"), "13");
    for (LayerData* layer : {&a, &b}) {
        ASSERT_EQ(layer->Rows(), 13u);
        // The old last cell keeps its value, 100 * 9 + 3 = 903.
        EXPECT_EQ(layer->At(9, 3), KElement(903, 0.5f));
        for (std::uint32_t r = 10; r < 13; ++r)
            for (std::uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(layer->At(r, c), KElement::Absent());
    }
    // In mode 2 the complete set follows at once.
    EXPECT_EQ(f.SubsetOf("Complete set").Rows().Size(), 13u);
    // Widening from 4 to 6 columns must leave old values at their row and column: (2, 0) stays
    // 200, while columns 4 and 5 are missing cells.
    EXPECT_EQ(f.Run("ColAdd(2)"), "0");
    EXPECT_EQ(f.Run("ColGetCount()"), "6");
    ASSERT_EQ(a.Columns(), 6u);
    EXPECT_EQ(a.At(9, 3), KElement(903, 0.5f));
    EXPECT_EQ(a.At(2, 0), KElement(200, 0.5f));
    EXPECT_EQ(a.At(2, 4), KElement::Absent());
    EXPECT_EQ(a.At(2, 5), KElement::Absent());
    EXPECT_EQ(f.SubsetOf("Complete set").Columns().Size(), 6u);
    // Nothing to add, and nothing beyond the largest table.
    EXPECT_EQ(f.Run("RowAdd(0); RowAdd(-5); RowGetCount()"), "13");
    // The message names the total that would result, 6 existing columns plus 5000000, not the
    // number asked for.
    EXPECT_EQ(f.Run("ColAdd(5000000)"),
              "error: A table of the session cannot hold 5000006 entries; it holds at most "
              "4194304.\n");
}

TEST(SessionFunctionsTest, InitializeFieldsEmptiesTheTable) {
    SessionFixture f(3, 4);
    KTableInfo& columns = *f.s.GetTableInfo(false);
    // The extra field and the time value give InitializeFields something to clear, so the zeros
    // below are not just the starting state.
    columns.AddField("Dose");
    columns.SetTime(2, 3600);
    EXPECT_EQ(f.Run("InitializeFields(Array_fields, S)"), "0");
    EXPECT_EQ(columns.GetFieldCount(), 0);
    EXPECT_EQ(columns.GetTime(2), 0);
    EXPECT_EQ(f.Run("LinkCharToSelvo(1, 2, 3) + LinkEntryToSelvo(0)"), "0");
}

TEST(SessionFunctionsTest, ShapeChangesAreDeclaredOnTheSessionVariable) {
    SessionFixture f(3, 4);
    auto names = [](const script::VariableList& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.variable ? e.variable->name : "<none>");
        return out;
    };
    // Adding rows or columns lists the complete set as assigned, matching its update in the growth
    // test. CreateSession assigns S without using it, and RowGetCount declares nothing.
    struct Case {
        const char* script;
        std::vector<std::string> assigned, used;
    } cases[] = {
        {"RowAdd(1)", {"S", "Complete set"}, {"S"}},
        {"ColAdd(1)", {"S", "Complete set"}, {"S"}},
        {"CheckRowIndex(\"x\")", {}, {"S"}},
        {"CreateSession(1, 1, \"a\", \"b\")", {"S"}, {}},
        {"InitializeFields(Gene_fields, S)", {"Gene_fields"}, {"S"}},
        {"RowGetCount()", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script::KProgram p = f.s.NewProgram();
        p.SetSource(c.script);
        script::VariableList assigned, used;
        p.GetAssignedVariables(assigned);
        p.GetUsedVariables(used);
        EXPECT_EQ(names(assigned), c.assigned);
        EXPECT_EQ(names(used), c.used);
    }
}

TEST(SessionFunctionsTest, Declarations) {
    script::FunctionTable table;
    Session s;
    script::RegisterRowColumnFunctions(table, &s);
    script::RegisterSessionCountFunctions(table, &s);
    script::RegisterSessionConstructionFunctions(table, &s);
    std::vector<std::string> signatures;
    for (const auto& f : table.Functions())
        signatures.push_back(f->GetSignature());
    // Only these signatures are compared as text; the total below catches an added or lost
    // function among the rest.
    for (const char* expected :
         {"integer CreateSession(integer 'rows', integer 'column', string 'rowname', string 'colname')",
          "integer InitializeFields(TABLE* 'fields', SESSION* 'session')",
          "integer LinkCharToSelvo(bool 'row', integer 'key', integer 'experiment')",
          "integer CheckRowIndex(string 'index')", "integer ColAdd(integer 'i')", "integer RowGetCount()"})
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), expected), signatures.end()) << expected;
    // RemoveRow and RemoveColumn make the two beyond the library's sixteen.
    EXPECT_EQ(signatures.size(), 18u);
}

} // namespace
