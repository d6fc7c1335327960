// Tests of function definitions and user-defined functions: grammar, errors, calls, flags, stored form.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/custom_function.h"
#include "script/core/function_parser.h"
#include "script/core/statements.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::ScriptEnvironment;

// Parses against env.builtins but does not register the result there, so a test that wants to call
// the function must pass it to Add or Define itself. Names used in the body are looked up while
// parsing, so functions it calls have to be in the table beforehand.
std::shared_ptr<CustomFunction> Define(ScriptEnvironment& env, const std::string& text) {
    return parser::ParseFunctionText(text.data(), text.data() + text.size(), env.builtins);
}

std::string Definition(const CustomFunction& f) {
    std::ostringstream os;
    f.PrintDefinition(os);
    return os.str();
}

// The signature is a normalised form, not an echo of the text. Parameter names come back in
// quotes, and the star is attached to the type whether it was written before it, after it or next
// to the name, so "*integer pick(integer *r)" gives "integer* pick(integer* 'r')".
TEST(FunctionDefinitionTest, DefinitionsAndTheirSignatures) {
    ScriptEnvironment env;
    struct Case {
        const char* text;
        const char* signature;
    } cases[] = {
        {"function integer one() { return 1 }", "integer one()"},
        {"function float twice(float x) { return x * 2 }", "float twice(float 'x')"},
        {"function integer first(integer *r, integer a[]) { return 0 }",
         "integer first(integer* 'r', integer 'a'[])"},
        {"function *integer pick(integer *r) { return r }", "integer* pick(integer* 'r')"},
        {"function integer* pick2(integer *r) { return r }", "integer* pick2(integer* 'r')"},
        {"  // leading comment\n function VECTOR v(VECTOR x) { return x }", "VECTOR v(VECTOR 'x')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = Define(env, c.text);
        EXPECT_EQ(f->GetSignature(), c.signature);
        EXPECT_EQ(f->Kind(), 6);
    }
}

// Messages are compared whole, including the final newline and the case of the first letter:
// returning 1.5 from an integer function gives "Wrong return type", returning a string gives
// "wrong return type". A blank between the name and its bracket is enough to make the name
// illegal.
TEST(FunctionDefinitionTest, Errors) {
    ScriptEnvironment env;
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"function nosuch f() { return 1 }", "Syntax error in function declaration.\n"},
        {"function integer f(integer x = 3) { return x }", "Syntax error in function declaration.\n"},
        {"function integer f (integer x) { return x }", "Illegal character in function name.\n"},
        {"function integer 2f() { return 1 }", "Illegal character in function name.\n"},
        {"function integer f() return 1", "Function body must be between curly brackets{}.\n"},
        {"function integer f() { return 1.5 }", "Wrong return type\n"},
        {"function integer f() { return \"s\" }", "wrong return type\n"},
        {"integer f() { return 1 }", "Function definitions start with the keyword 'function'.\n"},
        {"function integer f(integer x) { return nosuch(x) }", "Undeclared identifier\"nosuch\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf([&] { Define(env, c.text); }), c.message);
    }
}

TEST(FunctionDefinitionTest, StatementDefinesInTheProgramsTable) {
    ScriptEnvironment env;
    env.Declare<int>("y", 0);
    // The definition takes effect within the same program, so the statement after it can already
    // call sq, and 7 * 7 gives 49.
    EXPECT_EQ(env.Run("function integer sq(integer x) { return x * x }; y = sq(7); y"), "49");
    // A second definition of the same name replaces the first without an error, and the bare name
    // g calls the function, hence 2.
    EXPECT_EQ(env.Run("function integer g() { return 1 }; function integer g() { return 2 }; g"), "2");
    const std::string bad = "function integer h(integer x) { return nosuch(x) }";
    // Inside a program, the parser's own message is kept but wrapped in two explanatory lines and
    // one more newline, unlike the plain message Define produces for the same mistake.
    EXPECT_EQ(ErrorOf([&] { env.Compile(bad); }),
              "In a function definition no Input/Output functions are supported.\n"
              "Only functions with a green icon are declared.\n"
              "Undeclared identifier\"nosuch\".\n\n");
    try {
        // The text is stored in env.sources because the catch block measures the error position
        // from the start of this same buffer, so it must outlive the try block.
        const std::string& kept = *env.sources.emplace_back(std::make_unique<std::string>(bad));
        KProgram p = KProgram::Create(&env.variables, 1, nullptr, "", "");
        p.Compile(kept.data(), kept.data() + kept.size());
        FAIL();
    } catch (const SyntaxError& e) {
        // The offset counts from the start of the whole program text, not of the function body:
        // "nosuch" begins at character 39.
        EXPECT_EQ(e.StartOffset(env.sources.back()->data()), 39);
    }
}

// The local starts at 0 on each call, so the results are 3 and 4. If it kept its value, a second
// call after count(3) would return 7 and the sum would be 10.
TEST(FunctionDefinitionTest, CallsGetFreshParametersAndLocals) {
    ScriptEnvironment env;
    auto f = Define(
        env, "function integer count(integer start) { integer local; local = local + start; return local }");
    env.builtins.Add(f);
    EXPECT_EQ(env.Run("count(3) + count(4)"), "7");
    EXPECT_TRUE(f->ParameterAt(0).reads);
    EXPECT_FALSE(f->ParameterAt(0).writes);
    auto setter = Define(env, "function integer set(integer *target) { target = 5; return 0 }");
    // Checked before set is ever called, so the flag comes from parsing the assignment in the
    // body.
    EXPECT_TRUE(setter->ParameterAt(0).writes);
    env.builtins.Add(setter);
    env.Declare<int>("z", 1);
    // The variable is passed by its plain name, yet the pointer parameter lets the function change
    // z itself from 1 to 5.
    env.Run("set(z)");
    EXPECT_EQ(env.Value<int>("z"), 5);
}

TEST(FunctionDefinitionTest, CallsOfARunningFunctionAreRefused) {
    ScriptEnvironment env;
    // This stub has to exist first, since a body that names an unknown function is refused as an
    // undeclared identifier.
    env.builtins.Define(Define(env, "function integer fact(integer n) { return 1 }"));
    // The new body binds the earlier "fact"; once it replaces it, the call would reach itself.
    env.builtins.Define(
        Define(env, "function integer fact(integer n) { if n <= 1 then return 1; return n * fact(n - 1) }"));
    // The refusal comes at run time: 3 is not <= 1, so the body goes on to call fact(2) while
    // fact(3) is still running. An argument of 1 would return before reaching that call.
    EXPECT_EQ(ErrorOf([&] { env.Run("fact(3)"); }),
              "The function fact calls itself; a function cannot be called while it runs.\n");
}

TEST(FunctionDefinitionTest, DefinitionTextReadsBack) {
    ScriptEnvironment env;
    const char* texts[] = {
        "function integer* pick(integer *r, float 'a b'[]) { return r }",
        "function float f(float x) { if x > 1.0 then { return x / 2.0 } else return (-x) }",
        "function string s() { return \"q~\"~~n\" }",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto f = Define(env, text);
        const std::string printed = Definition(*f);
        // The printed text may differ from the original in layout, so it is compared with a second
        // printing: parsing and printing again must change nothing.
        auto again = Define(env, printed);
        EXPECT_EQ(Definition(*again), printed);
        EXPECT_EQ(again->GetSignature(), f->GetSignature());
    }
}

TEST(CustomFunctionXmlTest, StoredFormReadsBack) {
    ScriptEnvironment env;
    auto f = Define(env, "function integer inc(integer x) { return x + 1 }");
    f->SetComment("Adds one.");
    // The two categories are stored differently, the mathematics one by number and the other by
    // name, and both must survive the round trip.
    f->AddCategory(Category(kCategoryMathematics));
    f->AddCategory(FunctionCategories().FindByName("My own", false));
    std::ostringstream os;
    {
        // The writer's scope ends before os.str() is read, so whatever it writes on destruction is
        // part of the text.
        XmlWriter w(os);
        f->WriteXml(w);
    }
    const std::string xml = os.str();
    EXPECT_NE(xml.find("<Class Value=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Class Name=\"My own\"/>"), std::string::npos);
    std::istringstream is(xml);
    XmlReader r(is);
    auto back = CustomFunction::ReadXml(r, env.builtins);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(back->Comment(), "Adds one.");
    EXPECT_EQ(back->GetCategories(), f->GetCategories());
    EXPECT_FALSE(back->HasTemplate());
    EXPECT_EQ(Definition(*back), Definition(*f));

    // Hand-written input with line breaks inside the elements and an empty class element. The
    // ReadableCode text is what makes HasTemplate true; the function written above has no template
    // and reads back without one.
    std::istringstream readable("<CustomFunction><Code>\nfunction integer z() {\nreturn 0;\n}\n</Code>"
                                "<Comment>\n</Comment><FunctionClass/><ReadableCode>\nzero</ReadableCode>"
                                "</CustomFunction>");
    XmlReader r2(readable);
    auto withTemplate = CustomFunction::ReadXml(r2, env.builtins);
    EXPECT_TRUE(r2.Ok()) << r2.ErrorText();
    EXPECT_TRUE(withTemplate->HasTemplate());
}

} // namespace
} // namespace script
