// Tests of the information-field functions on a small session of 3 rows and 4 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "script/builtins/information_field_functions.h"
#include "script/core/tests/calculator_test_support.h"
#include "session/layer_type.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::RegisterSessionTypes;

namespace {

using testing_support::ErrorOf;
using testing_support::ExpectElements;

// The calculator as the session the field functions read: a row table of 3 entries with the fields
// "Name" (b, a, b), "Id" (r1, r2, r3) and "Name" again, and a column table of 4 entries with times.
class FieldSession : public testing_support::TestCalculator {
public:
    // The order matters: the session types are registered before variables of type KTableInfo are
    // created, and the entry counts are set before values are filled in. The functions come last
    // and receive this object, through which they reach both tables.
    FieldSession() {
        RegisterSessionTypes();
        rowVariable = CreateVariable(script::GetType<KTableInfo>(), "Genes_fields");
        columnVariable = CreateVariable(script::GetType<KTableInfo>(), "Arrays_fields");
        // Each table is told which variable holds it; the test of readers and writers later
        // expects to find these variables by name.
        Rows().SetVariable(rowVariable);
        Columns().SetVariable(columnVariable);
        Rows().SetEntryCount(3);
        Columns().SetEntryCount(4);
        Columns().SetHasTimes(true);
        // AddField returns the field number as scripts count it, from 1, while Fill and SetValue
        // count from 0.
        Fill(Rows().AddField("Name") - 1, {"b", "a", "b"});
        Fill(Rows().AddField("Id") - 1, {"r1", "r2", "r3"});
        Fill(Rows().AddField("Name") - 1, {"x", "y", "z"});
        script::RegisterInformationFieldFunctions(BuiltinScope(), this);
        script::RegisterFieldVectorFunctions(BuiltinScope(), this);
    }
    // Goes through the variable on each call, so tests and scripts see the same table and a change
    // by one is visible to the other.
    KTableInfo& Rows() { return *static_cast<KTableInfo*>(rowVariable->Value()); }
    KTableInfo& Columns() { return *static_cast<KTableInfo*>(columnVariable->Value()); }
    // Stands in for a session's lookup: true selects the row table, false the column table.
    KTableInfo* GetTableInfo(bool rows) override { return rows ? &Rows() : &Columns(); }
    const KTableInfo* GetTableInfoConst(bool rows) const override {
        return static_cast<const KTableInfo*>((rows ? rowVariable : columnVariable)->Value());
    }
    // The counts come from the tables themselves, so changing an entry count in a test also
    // changes the limits that scripts meet.
    int RowCount() const override { return static_cast<int>(GetTableInfoConst(true)->Count()); }
    int ColumnCount() const override { return static_cast<int>(GetTableInfoConst(false)->Count()); }

    // The printed result of a program, or its error text.
    std::string Run(const std::string& text) { return testing_support::RunText(*this, text); }

    script::VariableRecord* rowVariable;
    script::VariableRecord* columnVariable;

private:
    // Writes to the row table only; the column table has entries and times but no fields.
    void Fill(int field, const std::vector<std::string>& values) {
        for (std::size_t e = 0; e < values.size(); ++e)
            Rows().SetValue(field, e, values[e]);
    }
};

// The double space and the line end belong to the expected text. The same message is used for an
// index below 1, as in RowGetField(0, 1).
const std::string kRowRange = "error: Overflow error: you tried to access beyond  the last row number 3.\n";
const std::string kColumnRange =
    "error: Overflow error: you tried to access beyond  the last column number 4.\n";

TEST(InformationFieldFunctionsTest, ReadingFieldsAndTitles) {
    // The entry number is checked, the field number is not: 0, -3 and 4 all lead to the internal
    // field, whose text is the entry's position from 0 in four digits, so entry 2 gives "0001".
    // Titles are compared with case, an unknown one gives 0, and of the two fields called "Name"
    // the last one, number 3, is found.
    struct Case {
        const char* script;
        std::string printed;
    } cases[] = {
        {"RowGetField(2, 1)", "\"a\""},
        {"RowGetField(3, 2)", "\"r3\""},
        {"RowGetField(1, 0)", "\"0000\""},
        {"RowGetField(2, 4)", "\"0001\""},
        {"RowGetField(2, -3)", "\"0001\""},
        {"RowGetField(4, 1)", kRowRange},
        {"RowGetField(0, 1)", kRowRange},
        {"ColGetField(4, 0)", "\"0003\""},
        {"ColGetField(5, 0)", kColumnRange},
        {"RowGetFieldTitle(2)", "\"Id\""},
        {"RowGetFieldTitle(9)", "\"Internal field\""},
        {"RowGetFieldCount()", "3"},
        {"ColGetFieldCount()", "0"},
        {"RowGetFieldNr(\"Name\")", "3"},
        {"RowGetFieldNr(\"Id\")", "2"},
        {"RowGetFieldNr(\"name\")", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new session per case keeps the changes of one script away from the next.
        FieldSession session;
        EXPECT_EQ(session.Run(c.script), c.printed);
    }
}

TEST(InformationFieldFunctionsTest, FieldToVectorGivesStableRanks) {
    FieldSession session;
    // The program stays in a named variable because its result is read through it after the run.
    script::KProgram p = session.Program("RowFieldToVector(1)");
    p.Run(ProgressLink());
    // Field 1 holds b, a, b: the a of the second entry sorts first, and the equal b's keep their
    // order, which gives 1, 0, 2.
    ExpectElements(*static_cast<const RefTable*>(p.GetResultValue()->value), {{1, 0}, {0, 0}, {2, 0}});
    // The internal field of a field number out of range: the entries in their own order.
    script::KProgram internal = session.Program("RowFieldToVector(0)");
    internal.Run(ProgressLink());
    ExpectElements(*static_cast<const RefTable*>(internal.GetResultValue()->value), {{0, 0}, {1, 0}, {2, 0}});
    // With no entries the result is an empty vector, although the column table has no field 1
    // either.
    session.Columns().SetEntryCount(0);
    EXPECT_EQ(session.Run("ColFieldToVector(1)"), "Vector (size: 0) :");
}

TEST(InformationFieldFunctionsTest, ChangingFields) {
    // RowAddField returns the new field's number and RowDelField the count that remains, while the
    // setters give 0. Reading field 4 of 3 falls back to the internal field, so writing to it is
    // refused as an overwrite of that field, yet deleting or retitling it is a range error. Key
    // fields need distinct values: "Name" repeats b, and once "Id" is the key, no entry may be
    // given another's r2.
    struct Case {
        const char* script;
        std::string printed;
    } cases[] = {
        {"RowAddField(\"New\")", "4"},
        {"RowAddField(\"New\"); RowGetField(2, 4)", "\"\""},
        {"RowAddField(\"New\"); RowDelField(4)", "3"},
        {"RowDelField(1); RowGetFieldTitle(1)", "\"Id\""},
        {"RowDelField(0)", "error: DeleteField out of range\n"},
        {"RowDelField(4)", "error: DeleteField out of range\n"},
        {"RowSetField(2, 2, \"q\")", "0"},
        {"RowSetField(2, 2, \"q\"); RowGetField(2, 2)", "\"q\""},
        {"RowSetField(2, 0, \"q\")", "error: You cannot overwrite the internal field.\n"},
        {"RowSetField(2, 4, \"q\")", "error: You cannot overwrite the internal field.\n"},
        {"RowSetField(4, 1, \"q\")", kRowRange},
        {"RowSetField(0, 1, \"q\")", kRowRange},
        {"RowSetTitle(2, \"Key\"); RowGetFieldTitle(2)", "\"Key\""},
        {"RowSetTitle(2, \"Key\")", "0"},
        {"RowSetTitle(0, \"Key\")", "error: Invalid field number\n"},
        {"RowSetTitle(4, \"Key\")", "error: Invalid field number\n"},
        {"RowSetKeyField(2); RowGetKeyField()", "2"},
        {"RowSetKeyField(2)", "0"},
        {"RowSetKeyField(2); RowSetKeyField(0); RowGetKeyField()", "0"},
        {"RowSetKeyField(4)", "error: Invalid field number\n"},
        {"RowSetKeyField(-1)", "error: Invalid field number\n"},
        {"RowSetKeyField(1)", "error: The key: b was not unique in keyfield Name.\n"},
        {"RowSetKeyField(2); RowSetField(1, 2, \"r2\")",
         "error: The key: r2 was not unique in keyfield Id.\n"},
        {"ColSetTime(4, 3661); ColGetTime(4)", "3661"},
        {"ColSetTime(4, 3661)", "0"},
        {"ColGetTime(5)", kColumnRange},
        {"ColSetTime(0, 1)", kColumnRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FieldSession session;
        EXPECT_EQ(session.Run(c.script), c.printed);
    }
}

TEST(InformationFieldFunctionsTest, FailedChangesLeaveTheTable) {
    FieldSession session;
    // The key must be set first, since it is what makes the repeated "r2" below an error.
    session.Run("RowSetKeyField(2)");
    EXPECT_NE(session.Run("RowSetField(1, 2, \"r2\")").find("not unique"), std::string::npos);
    // The refused value must not remain in the table: the first entry still reads r1.
    EXPECT_EQ(session.Run("RowGetField(1, 2)"), "\"r1\"");
    // A key field with a repeated value falls back to the internal field.
    session.Run("RowSetKeyField(1)");
    // The earlier key, field 2, is not restored after the failed change.
    EXPECT_EQ(session.Run("RowGetKeyField()"), "0");
    // The table counts columns from 0, so position 3 is the script's column 4.
    EXPECT_EQ(session.Columns().GetTime(3), 0);
    EXPECT_EQ(session.Columns().TimeField().values[3], "000d 00:00:00");
    // 90061 seconds are 86400 + 3600 + 60 + 1, that is one day, one hour, one minute and one
    // second. The text of the time field must follow the number.
    session.Run("ColSetTime(4, 90061)");
    EXPECT_EQ(session.Columns().TimeField().values[3], "001d 01:01:01");
}

TEST(InformationFieldFunctionsTest, TheTableVariableOrdersReadersAfterWriters) {
    FieldSession session;
    // Reduces a variable list to names, passing over entries that have no variable.
    auto names = [](const script::VariableList& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            if (e.variable) out.push_back(e.variable->name);
        return out;
    };
    const std::vector<std::string> rows{"Genes_fields"}, columns{"Arrays_fields"}, none;
    // Functions that change a table list it as both assigned and used, functions that read it as
    // used only. This is what lets a reader be ordered after a writer.
    struct Case {
        const char* script;
        std::vector<std::string> assigned, used;
    } cases[] = {
        {"RowGetField(1, 1)", none, rows},           {"RowAddField(\"t\")", rows, rows},
        {"RowSetField(1, 1, \"t\")", rows, rows},    {"RowSetKeyField(0)", rows, rows},
        {"ColSetTitle(1, \"t\")", columns, columns}, {"ColSetTime(1, 1)", columns, columns},
        {"ColDelField(1)", columns, columns},        {"ColGetTime(1)", none, columns},
        {"ColFieldToVector(1)", none, columns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The program is built but never run, so calls such as ColDelField(1) can be examined
        // although the column table has no fields.
        script::KProgram p = session.Program(c.script);
        script::VariableList assigned, used;
        p.GetAssignedVariables(assigned);
        p.GetUsedVariables(used);
        EXPECT_EQ(names(assigned), c.assigned);
        EXPECT_EQ(names(used), c.used);
    }
}

TEST(InformationFieldFunctionsTest, Declarations) {
    script::FunctionTable table;
    // Registration needs a calculator to bind to, but the functions go into the separate table,
    // which therefore holds just these 24.
    FieldSession session;
    script::RegisterInformationFieldFunctions(table, &session);
    script::RegisterFieldVectorFunctions(table, &session);
    const auto functions = table.Functions();
    ASSERT_EQ(functions.size(), 24u);
    std::vector<std::string> signatures;
    for (const auto& f : functions) {
        SCOPED_TRACE(f->GetName());
        signatures.push_back(f->GetSignature());
        const auto c = f->GetCategories();
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].id, script::kCategoryStrings);
        EXPECT_EQ(c[1].id, script::kCategoryTextfields);
        // The third category follows from the name: a "Row" prefix means the row category,
        // anything else the column one.
        EXPECT_EQ(c[2].id,
                  f->GetName().rfind("Row", 0) == 0 ? script::kCategoryRow : script::kCategoryColumn);
        // The changes go to the table, not to an argument, so no parameter may be marked as
        // written, not even the string* of ColGetFieldNr.
        for (const auto& p : f->Parameters())
            EXPECT_FALSE(p.writes);
    }
    // A sample of exact signatures, since their spelling is not uniform: the setters show no
    // result type, and quotes and spaces around parameters differ between functions.
    for (const char* s :
         {"integer RowDelField(integer 'nr')", "integer ColGetFieldNr(string* 't')",
          "RowSetField(integer 'i',integer 'j',string 's')", "integer ColGetTime(integer 'colnr')",
          "VECTOR RowFieldToVector(integer colnr)", "ColSetTitle(integer f,string title)"})
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), s), signatures.end()) << s;
}

} // namespace
