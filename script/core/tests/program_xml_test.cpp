// Tests of the stored form of programs, the renaming of old calls on reading, and the report print.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/format_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program_builder.h"
#include "script/core/statements.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// The writer lives in its own scope, so it is destroyed before the text is taken and whatever it
// still puts out at its end is in the returned string.
std::string Xml(const KProgram& p) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        p.WriteXml(w);
    }
    return os.str();
}

TEST(ProgramXmlTest, AttributesInOrderAndTheProgramReadsBack) {
    ScriptEnvironment env;
    env.Declare<int>("x", 0);
    // Compile does not run the program: x is still 0 here, which is why the single run at the end
    // of the test gives exactly 1.
    KProgram p = env.Compile("x = x + 1");
    KProgram::KProgramInfo& info = p.Info();
    info.Blocked = true;
    info.ExecutionTime = 12;
    info.ExecutionCounter = 3;
    info.Counter = 7;
    info.IsScript = true;
    const std::string xml = Xml(p);
    // UpToDate is the one attribute not set above, so the 0 shows that a freshly compiled program
    // counts as out of date. The searched text reaches to the closing bracket, so another
    // attribute, a missing one or a changed order makes the search fail.
    EXPECT_NE(xml.find("<Program Blocked=\"1\" UpToDate=\"0\" ExecutionTime=\"12\" ExecutionCounter=\"3\" "
                       "Counter=\"7\" IsScript=\"1\">"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("SizeHint"), std::string::npos);

    std::istringstream in(xml);
    XmlReader reader(in);
    // The receiving program starts without text and takes flags, counters and source from the
    // element. It is given the same variables as the first one, so the x in the stored text is the
    // x checked after the run.
    KProgram back = KProgram::Create(&env.variables, 0, nullptr, "", "");
    back.ReadXml(reader);
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_TRUE(back.Info().Blocked);
    EXPECT_FALSE(back.Info().UpToDate);
    EXPECT_EQ(back.Info().ExecutionTime, 12);
    EXPECT_EQ(back.Info().ExecutionCounter, 3u);
    EXPECT_EQ(back.Counter(), 7);
    EXPECT_TRUE(back.Info().IsScript);
    EXPECT_EQ(Printed(back), Printed(p));
    back.Run(ProgressLink());
    EXPECT_EQ(env.Value<int>("x"), 1);
}

TEST(ProgramXmlTest, SizeHintOnlyForSourcesLongerThanAHundred) {
    ScriptEnvironment env;
    env.Declare<std::string>("s", "");
    // The printed length with an empty string is measured rather than assumed. Padding with length
    // - base letters then brings the printed source to exactly 100 or 101 characters, whatever
    // quotes, blanks and line ends the printing adds.
    const std::size_t base = Printed(env.Compile("s = \"\"")).size();
    for (std::size_t length : {std::size_t{100}, std::size_t{101}}) {
        SCOPED_TRACE(length);
        KProgram p = env.Compile("s = \"" + std::string(length - base, 'q') + "\"");
        ASSERT_EQ(Printed(p).size(), length);
        const std::string xml = Xml(p);
        // For 101 characters the stored hint is 96, less than the text itself, so a reader may
        // take it as a starting size but not as the length. The second check also rules out a hint
        // with some other value at 100.
        EXPECT_EQ(xml.find("SizeHint=\"96\"") != std::string::npos, length == 101) << xml;
        EXPECT_EQ(xml.find("SizeHint") != std::string::npos, length == 101);
        std::istringstream in(xml);
        XmlReader reader(in);
        KProgram back = KProgram::Create(&env.variables, 0, nullptr, "", "");
        back.ReadXml(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(Printed(back), Printed(p));
    }
    // A damaged hint reserves nothing out of proportion and still reads the text.
    std::istringstream in("<Program Blocked=\"0\" UpToDate=\"0\" ExecutionTime=\"0\" ExecutionCounter=\"0\" "
                          "Counter=\"1\" IsScript=\"0\" SizeHint=\"4000000000\">\ns = \"a\";\n</Program>");
    XmlReader reader(in);
    KProgram back = KProgram::Create(&env.variables, 0, nullptr, "", "");
    back.ReadXml(reader);
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_TRUE(back.IsDefined());
}

TEST(ProgramXmlTest, OldCallNamesAreRenamedAndNothingElse) {
    struct Case {
        const char* stored;
        const char* read;
    };
    // A name is replaced where it is a whole word followed by an opening parenthesis; letter case
    // is ignored and blanks before the parenthesis are kept. String literals, quoted names and
    // line comments stay as they are. In the fifth row the ~ keeps the quote after it from ending
    // the literal, so the first StandardizeRow( is still text and the one behind the closing quote
    // is a call. A lone carriage return ends a comment, so the call after it is renamed.
    const Case cases[] = {
        {"StandardizeRow(l, 1)", "NormalizeRow(l, 1)"},
        {"f(StandardizeColumn (l))", "f(NormalizeColumn (l))"},
        {"standardizerow(l)", "NormalizeRow(l)"},
        {"\"StandardizeRow(\"", "\"StandardizeRow(\""},
        {"\"a~\"StandardizeRow(\" + StandardizeRow(x)", "\"a~\"StandardizeRow(\" + NormalizeRow(x)"},
        {"MyStandardizeRowX(1) + StandardizeRows(2)", "MyStandardizeRowX(1) + StandardizeRows(2)"},
        {"'StandardizeRow' = 1", "'StandardizeRow' = 1"},
        {"StandardizeRow = 1", "StandardizeRow = 1"},
        {"x // StandardizeRow(x)\n", "x // StandardizeRow(x)\n"},
        {"x // old\rStandardizeRow(x)", "x // old\rNormalizeRow(x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(KProgram::RenameOldCalls(c.stored), c.read);
    }

    ScriptEnvironment env;
    const KType* t = GetType<int>();
    // The new name is the one registered here, so reading the old call succeeds only if the
    // renaming comes before the compilation. The program is printed but not run, so the function
    // body plays no part in the result.
    AddTestFunction(env.builtins, "NormalizeRow", t, {t}, [](KObject& r, ArgumentList& a) {
        *static_cast<int*>(r.value) = -*static_cast<int*>(a[0].value);
    });
    std::istringstream in("<Program Blocked=\"0\" UpToDate=\"1\" ExecutionTime=\"0\" ExecutionCounter=\"0\" "
                          "Counter=\"3\" IsScript=\"0\">\nStandardizeRow(4)</Program>");
    XmlReader reader(in);
    KProgram p = KProgram::Create(&env.variables, 0, nullptr, "", "");
    p.ReadXml(reader);
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    // Stored without a command end, as the builder's one call prints, it is that call again.
    EXPECT_EQ(Printed(p), "NormalizeRow(4)");
}

// Read back, a program prints the text it was stored with and is built as it was: the one call a builder
// made stays that call, and a compiled program stays a block, whatever its statements.
TEST(ProgramXmlTest, AProgramReadBackIsTheProgramThatWasWritten) {
    ScriptEnvironment env;
    env.Declare<int>("x", 1);
    env.Declare<int>("y", 0);
    // Makes a program from builder steps instead of compiling a whole source. The ASSERT macros
    // need a function that returns void, so inside this lambda a refused Finish is recorded and
    // the case carries on.
    const auto built = [&env](const std::function<void(ProgramBuilder&)>& push) {
        KProgram p = KProgram::Create(&env.variables, 1, nullptr, "", "");
        ProgramBuilder b(p);
        push(b);
        EXPECT_TRUE(b.Finish());
        return p;
    };
    // The printed text alone has to tell the two kinds apart. A built assignment prints 'y' = ('x'
    // * 3) with no command end, while a compiled y = x prints with a semicolon and a line break
    // even though it is also a single statement.
    const struct {
        const char* name;
        KProgram program;
        const char* printed;
        bool block;
    } cases[] = {
        {"a built call", built([](ProgramBuilder& b) { b.PushText("x + 2"); }), "('x' + 2)", false},
        {"a built assignment", built([](ProgramBuilder& b) {
             b.PushAssign();
             b.PushVariable("y");
             b.PushText("x * 3");
         }),
         "'y' = ('x' * 3)", false},
        {"one compiled statement", env.Compile("y = x"), "'y' = 'x';\n", true},
        {"a compiled if", env.Compile("if x > 0 then y = 1"), "if ('x' > 0) then {\n'y' = 1;\n}\n", true},
        {"two statements", env.Compile("y = x; y = y + 1"), "'y' = 'x';\n'y' = ('y' + 1);\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pins the starting text first; otherwise a program that was already wrong before writing
        // could pass by coming back equally wrong.
        ASSERT_EQ(Printed(c.program), c.printed);
        const std::string xml = Xml(c.program);
        std::istringstream in(xml);
        XmlReader reader(in);
        KProgram back = KProgram::Create(&env.variables, 0, nullptr, "", "");
        back.ReadXml(reader);
        ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(Printed(back), c.printed);
        // The type of the top node is checked as well as the text, and then the second writing
        // must match the first character for character, attributes included. Repeated saving and
        // loading therefore does not let a program drift.
        EXPECT_EQ(dynamic_cast<const ExpressionBlock*>(back.GetExpression().get()) != nullptr, c.block);
        EXPECT_EQ(Xml(back), xml);
    }
}

TEST(ProgramXmlTest, ATextThatNoLongerCompilesIsReportedAndPassedOn) {
    ScriptEnvironment env;
    std::istringstream in("<Program Blocked=\"0\" UpToDate=\"1\" ExecutionTime=\"0\" ExecutionCounter=\"0\" "
                          "Counter=\"3\" IsScript=\"0\">\ngone(1)</Program><After/>");
    XmlReader reader(in);
    KProgram p = KProgram::Create(&env.variables, 0, nullptr, "", "");
    std::ostringstream messages;
    // The failure is told twice: the messages stream gets the source and the error text, and the
    // same error still reaches the caller. The line break that opens the element text does not
    // show up in the message.
    const std::string error = testing_support::ErrorOf([&] { p.ReadXml(reader, &messages); });
    EXPECT_NE(error, "");
    EXPECT_EQ(messages.str(), "Error during compilation of gone(1):\n" + error + "\n");
    EXPECT_FALSE(p.IsDefined());
    // The element was read to its end: the reader stands before the next one.
    XmlReadNode after(reader, "After");
    EXPECT_TRUE(after.Found());
}

TEST(ProgramXmlTest, ReportPrintLeavesTheStreamOutOfReportMode) {
    ScriptEnvironment env;
    env.Declare<int>("x", 0);
    KProgram p = env.Compile("x = 1; x = x + 2");
    std::ostringstream report;
    p.PrintReport(report);
    // Report mode and the installed format belong to the stream, not to the program. Left behind,
    // they would change what the caller prints next to the same stream.
    EXPECT_FALSE(format_stream::InReportMode(report));
    EXPECT_EQ(format_stream::InstalledFormat(report), nullptr);
    EXPECT_NE(report.str(), Printed(p));
    // The report form has no quotes around names, no line breaks and no command end after the last
    // statement, but keeps the parentheses that show how an expression was grouped.
    EXPECT_EQ(report.str(), "x = 1; x = (x + 2)");
}

} // namespace
} // namespace script
