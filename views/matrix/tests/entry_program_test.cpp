// The entry program of the field panes: a key with quotes and escapes enters as a string constant and
// comes back unchanged when the program is printed and read again.
#include "views/matrix/entry_program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::Session;

namespace {

std::string Printed(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return os.str();
}

TEST(EntryProgram, KeysWithQuotesRoundTripAsStringConstants) {
    script::InstallBuiltinFunctions();
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram setup = session.NewProgram();
    setup.SetSource(
        "CreateSession(3, 2, \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
        "CreateLayer(\"expr\"); layer *l = LayerByName(\"expr\");\n"
        "SetRow(l, 1, MakeVector(1, 0, 2, 0)); SetRow(l, 2, MakeVector(3, 0, 4, 0));\n"
        "SetRow(l, 3, MakeVector(5, 0, 6, 0));\nRowAddField(\"Probe\");\n");
    setup.Run(ProgressLink());
    // Keys that would end the constant, start an escape or inject a call if pasted into the text.
    const std::string keys[] = {"a\"b", "x~\"), Row(expr, RowIndex(\"y", "t~n\tz"};
    KTableInfo& rows = *session.GetTableInfo(true);
    for (int i = 0; i < 3; ++i)
        rows.SetValue(0, static_cast<std::size_t>(i), keys[i]);
    rows.SetKeyField(0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i]);
        script::KProgram program;
        ASSERT_TRUE(views::BuildEntryProgram(session, program, true, "expr", keys[i]));
        const std::string text = Printed(program);
        EXPECT_EQ(text.rfind("Row('expr', RowIndex(\"", 0), 0u) << text;
        script::KProgram again = session.NewProgram();
        ASSERT_TRUE(again.SetSource(text)) << text;
        EXPECT_EQ(script::KProgram::StripCommandEnd(Printed(again)), text);
        again.Run(ProgressLink());
        const auto* values = static_cast<const RefTable*>(again.GetResultValue()->value);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->At(0).value, 2.0f * i + 1) << "the row of the key, read back from the printed text";
    }
    script::KProgram column;
    EXPECT_TRUE(views::BuildEntryProgram(session, column, false, "expr", "0001"));
    EXPECT_EQ(Printed(column).rfind("Column('expr', ColIndex(\"0001\"))", 0), 0u) << Printed(column);
    EXPECT_FALSE(views::BuildEntryProgram(session, column, true, "no such layer", "a"));
}

} // namespace
