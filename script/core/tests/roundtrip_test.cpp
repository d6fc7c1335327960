// The printed source of a program compiles back to the same program: one table of printed forms.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "script/core/expression_tree.h"
#include "script/core/statements.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// An environment with the same variables and functions each time, so that texts compile alike.
std::unique_ptr<ScriptEnvironment> MakeEnvironment() {
    // The variables hold values the case table counts on: with a = 5 and b = 3, "a * (-b)" must
    // give -15, so a changed value here changes expected results below.
    auto env = std::make_unique<ScriptEnvironment>();
    env->Declare<int>("a", 5);
    env->Declare<int>("b", 3);
    env->Declare<int>("i", 0);
    env->Declare<float>("f", 0);
    env->Declare<std::string>("s", "");
    env->Declare(TypeRegistry::Root().EntryOf(GetType<int>())->TypeOfDimension(2), "m");
    env->Declare<bool>("flag", true);
    const KType* t = GetType<int>();
    // Has no parameters, so a script calls it by its bare name: "now + 1" gives 4 + 1 = 5.
    AddTestFunction(env->builtins, "now", t, {},
                    [](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = 4; });
    // The body casts args[0] to int unchecked, so it depends on the parameter list {t} declaring
    // an int. twice(-a) is 2 * -5 = -10.
    AddTestFunction(env->builtins, "twice", t, {t}, [](KObject& r, ArgumentList& args) {
        *static_cast<int*>(r.value) = 2 * *static_cast<int*>(args[0].value);
    });
    return env;
}

// What one compile and run leaves behind: the program's source form and its printed result value.
// result stays empty when the program yields no value.
struct Outcome {
    std::string printed;
    std::string result;
};

// Each call builds its own environment, so assignments made by the first run of a text cannot
// influence the run of its printed form.
Outcome CompileAndRun(const std::string& text) {
    auto env = MakeEnvironment();
    // The program works in env's variables and on text that env keeps, so env is declared first
    // and therefore destroyed last.
    KProgram p = env->Compile(text);
    // Printed before the run, so the text shows the program as compiled, untouched by anything
    // running might change.
    Outcome o{Printed(p), ""};
    p.Run(ProgressLink());
    if (KObject* r = p.GetResultValue()) {
        std::ostringstream os;
        r->Print(os);
        o.result = os.str();
    }
    return o;
}

TEST(RoundTripTest, PrintedProgramsReadBack) {
    // result is what Print writes for the value, so strings appear in quotes with their ~ escapes.
    // In "nested if" the else belongs to the outer if: flag is true and 5 < 3 is false, so neither
    // assignment happens and i stays 0. In the case with keywords in a name, the for loop adds 1
    // twice and leaves its counter at 3, then the while loop goes from 2 to 2 + 3 = 5.
    struct Case {
        const char* name;
        const char* text;
        const char* result;
    } cases[] = {
        {"sign operand in a product", "a * (-b)", "-15"},
        {"sign operand in a difference", "a - (-b)", "8"},
        {"sign operand in a comparison", "a < (-1)", "false"},
        {"sign at the start", "-a + b", "-2"},
        {"sign in a call", "twice(-a)", "-10"},
        {"call without arguments", "now + 1", "5"},
        {"whole float", "f = 1.0; f", "1"},
        {"float needing nine digits", "f = 0.1; f * 3", "0.3"},
        {"small float", "f = 1e-8; f", "1e-08"},
        {"large float", "f = 3.4028235e38; f", "3.40282e+38"},
        {"integer beyond single precision", "i = 16777217; i", "16777217"},
        {"string with escapes", "s = \"a~\"b~~t~tc\"; s", "\"a~\"b~~t~tc\""},
        {"string ending in a tilde", "s = \"end~~\"; s", "\"end~~\""},
        {"quoted names", "integer 'my var' = 3, *'ref to'; 'my var' + 1", "4"},
        // Nothing inside a quoted name ends a statement, a block, a literal or an initialiser.
        {"quoted names holding closers",
         "integer 'a;b{c}d\"e // f */ g', 'h,i' = 2, j = 'h,i' + 1; 'a;b{c}d\"e // f */ g' = j; "
         "if 'a;b{c}d\"e // f */ g' > 1 then { i = 'a;b{c}d\"e // f */ g' } else i = 0; i",
         "3"},
        {"quoted names holding keywords and a line break",
         "integer 'x then\n do to else'; for 'x then\n do to else' = 1 to 2 do { i = i + 1 }; "
         "while i < 5 do i = i + 'x then\n do to else'; i",
         "5"},
        {"indices", "m[2][3] = 7; m[2][3]", "7"},
        {"declarations", "integer k = 2, ks[][]; string t = \"x,y\"; k", "2"},
        {"if else", "if a > b then { i = 1 } else { i = 2 }; i", "1"},
        {"nested if", "if flag then if a < b then i = 3 else i = 4; i", "0"},
        {"while", "i = 0; while i < 3 do i = i + 1; i", "3"},
        {"for", "i = 0; for i = 1 to 3 do { b = b + i }; b", "9"},
        {"nested block", "{ a = 1; b = 2 } a + b", "3"},
        {"return", "for i = 1 to 9 do if i == 4 then stop i * 10; 0", "40"},
        {"function definition",
         "function integer add(integer x, integer 'y y') { return x + 'y y' }; add(2, 3)", "5"},
        {"reference result", "function integer* pick(integer *r) { return r }; pick(a)", "5"},
        {"logic words", "flag AND (a > b) Or not(flag)", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass checks the original text against the table, so that two equally wrong
        // runs cannot agree with each other unnoticed.
        const Outcome first = CompileAndRun(c.text);
        EXPECT_EQ(first.result, c.result);
        const Outcome second = CompileAndRun(first.printed);
        // The printed form is compared with its own reprint, not with the original text, because
        // printing may add quotes, parentheses and braces. Once printed, a text must no longer
        // change.
        EXPECT_EQ(second.printed, first.printed);
        EXPECT_EQ(second.result, first.result);
    }
}

// Constants made without text (as a program builder makes them) print in a form that reads back exactly.
template <class T> void ExpectConstantReadsBack(const T& value, const char* variable) {
    // Three environments are used in turn: one to build the tree, one to run its text, one to
    // print it again. Only text passes between them, so a value read back must have come through
    // the printed form.
    auto env = MakeEnvironment();
    OwnedObject holder(GetType<T>());
    *static_cast<T*>(holder.value) = value;
    // The assignment is put together without the parser, target first and value second, so the
    // constant has no source text that printing could reuse.
    auto assign = std::make_shared<KAssignExpr>();
    assign->BindArgument(Expression::Make<KVariableExpr>(env->variables.FindVariable(variable)));
    assign->BindArgument(Expression::Make<KConstantExpr>(holder));
    const std::string printed = Printed(Expression(assign));
    SCOPED_TRACE(printed);
    auto again = MakeEnvironment();
    KProgram p = again->Compile(printed);
    p.Run(ProgressLink());
    const T back = again->Value<T>(variable);
    // Floats are compared by their bytes because == treats -0.0 and 0.0 as equal and would miss a
    // lost sign.
    if constexpr (std::is_same_v<T, float>)
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << back;
    else
        EXPECT_EQ(back, value);
    auto third = MakeEnvironment();
    const std::string reprinted = Printed(third->Compile(printed));
    // The comparison starts from the reprint: the first text is a bare expression, while a
    // program's print adds statement ends.
    EXPECT_EQ(Printed(third->Compile(reprinted)), reprinted);
}

TEST(RoundTripTest, BuiltConstantsReadBack) {
    const float floats[] = {1.0f,   0.1f,  1e-8f,     -2.5f, 16777216.0f, 3.4028235e38f, 1.17549435e-38f,
                            1e-45f, -0.0f, 123456.79f};
    for (float v : floats)
        ExpectConstantReadsBack(v, "f");
    // 16777217 has no exact float, so a detour through float would give 16777216. INT_MIN is a
    // special case because its digits without the sign, 2147483648, exceed INT_MAX and cannot be
    // read as an int first.
    const int ints[] = {16777217, -5, 0, INT_MAX, INT_MIN};
    for (int v : ints)
        ExpectConstantReadsBack(v, "i");
    // The tilde is the escape character of script strings, so a lone "~" has to be doubled in
    // print, while backslashes stand for themselves.
    const std::string strings[] = {"data~test.txt", "~", "a\"b", "x~n\r\ny\tz", "", "~~\"", "C:\\dir\\"};
    for (const auto& v : strings)
        ExpectConstantReadsBack(v, "s");
}

} // namespace
} // namespace script
