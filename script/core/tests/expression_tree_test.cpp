// Tests of expression trees: evaluation, constant caching, cancelling, variable lists, conversions,
// element references into growing containers, replaced functions and the report form.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/format_stream.h"
#include "script/core/array_type.h"
#include "script/core/expression_tree.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

const KType* Int() {
    return GetType<int>();
}
// The array type is reached through the registry entry of its element type, and dimension 1 means
// a single index.
const KType* IntArray() {
    return TypeRegistry::Root().EntryOf(Int())->TypeOfDimension(1);
}

// Takes the index as scripts count, from 1, and subtracts one for the C++ storage. There is no
// range check, so i must lie between 1 and the array's count. The reference points into the
// element storage, so use it before anything makes the array grow.
int& IntAt(VariableRecord* array, std::uint32_t i) {
    auto& a = *static_cast<ArrayValue*>(array->Value());
    return static_cast<int*>(a.elements)[i - 1];
}

TEST(ExpressionTreeTest, ConstantArgumentsAreComputedOnce) {
    ScriptEnvironment env;
    env.Declare<int>("a", 1);
    env.Declare<int>("y", 0);
    auto h = AddTestFunction(env.builtins, "h", Int(), {Int()}, [](KObject& r, ArgumentList& a) {
        *static_cast<int*>(r.value) = 10 * *static_cast<int*>(a[0].value);
    });
    auto now = AddTestFunction(env.builtins, "now", Int(), {},
                               [](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = 5; });
    // The expected value is 10 * 2 + 1 + 5 = 26. Only h(2) has constant arguments; a is a variable
    // and now has no arguments.
    KProgram p = env.Compile("y = h(2) + a + now");
    p.Run(ProgressLink());
    // Running again without a reset is what separates the two counts: the kept value of h(2) is
    // reused while now is called a second time.
    p.Run(ProgressLink());
    EXPECT_EQ(env.Value<int>("y"), 26);
    EXPECT_EQ(h->calls, 1);
    EXPECT_EQ(now->calls, 2); // a call without arguments is never constant
    // A reset also drops the kept constants, so the next run has to call h once more.
    p.Reset();
    p.Run(ProgressLink());
    EXPECT_EQ(h->calls, 2);
    // A constant argument is converted once and kept: the float parameter sees 3 each time.
    const KType* f = GetType<float>();
    auto half = AddTestFunction(env.builtins, "half", f, {f}, [](KObject& r, ArgumentList& a) {
        *static_cast<float*>(r.value) = *static_cast<float*>(a[0].value) / 2;
    });
    // 3 / 2 + 1 / 2 = 1.5 + 0.5 = 2. Halving in integers would give 1 + 0 = 1.
    EXPECT_EQ(env.Run("half(3) + half(a)"), "2");
}

TEST(ExpressionTreeTest, CancelKeepsThePreviousResult) {
    ScriptEnvironment env;
    testing_support::CancelSink sink;
    // The function asks for cancellation from inside its own call by clearing the flag. It
    // captures the sink by reference, so the sink must live as long as the function can be called.
    auto stopper = AddTestFunction(env.builtins, "stopper", Int(), {}, [&](KObject& r, ArgumentList&) {
        sink.flag = false;
        *static_cast<int*>(r.value) = 1;
    });
    auto g = AddTestFunction(env.builtins, "g", Int(), {Int()},
                             [](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = 42; });
    Expression e = env.Parse("g(stopper)");
    // The argument is evaluated first and clears the flag, so the evaluation has to notice the
    // request between computing the argument and calling g.
    e->Evaluate(ProgressLink(&sink));
    EXPECT_EQ(stopper->calls, 1);
    EXPECT_EQ(g->calls, 0);
    EXPECT_FALSE(e->valid);
    // The result still holds the 0 it had before the evaluation, not the 42 that g would have
    // written.
    EXPECT_EQ(*static_cast<int*>(e->result->value), 0);
}

TEST(ExpressionTreeTest, UsedAndAssignedVariables) {
    ScriptEnvironment env;
    VariableRecord* x = env.Declare(IntArray(), "x");
    VariableRecord* i = env.Declare(Int(), "i");
    VariableRecord* y = env.Declare(Int(), "y");
    env.Declare(GetType<std::string>(), "s");
    struct Case {
        const char* text;
        VariableList used, assigned;
    } cases[] = {
        {"y = x[i]", {{x, 0}}, {{y, 0}}},
        {"x[1] = y + i", {{y, 0}, {i, 0}}, {{x, 0}}},
        {"s[1] = \"a\"", {}, {}}, // a character of a string is a copy, not a place
        {"y", {{y, 0}}, {}},
    };
    // An assigned element counts as an assignment to its whole array: x[1] = ... lists x as
    // assigned and not as used. In y = x[i] the array is listed as used, but the index variable is
    // not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Expression e = env.Parse(c.text);
        VariableList used, assigned;
        e->CollectUsedVariables(used);
        e->CollectAssignedVariables(assigned, false);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(assigned, c.assigned);
    }
}

TEST(ExpressionTreeTest, AssignmentConversions) {
    ScriptEnvironment env;
    env.Declare<int>("i", 0);
    env.Declare<float>("f", 0);
    env.Declare(GetType<RefTable>(), "v");
    // This pair of types is refused while parsing, before any run.
    EXPECT_EQ(ErrorOf([&] { env.Parse("i = \"text\""); }),
              "Cannot cast from integer to string while making assignment.\n");
    // The fraction is dropped when a float is stored in an integer variable, so 2.5 becomes 2.
    EXPECT_EQ(env.Run("i = 2.5; i"), "2");
    // Accepted when built (VECTOR takes a float), refused when run instead of doing nothing.
    KProgram p = env.Compile("f = v");
    // Compilation stays outside the error catcher, so the message can only come from the run.
    EXPECT_EQ(ErrorOf([&] { p.Run(ProgressLink()); }),
              "Cannot cast from float to VECTOR while making assignment.\n");
}

TEST(ExpressionTreeTest, ElementReferencesFollowAGrowingContainer) {
    ScriptEnvironment env;
    VariableRecord* x = env.Declare(IntArray(), "x");
    env.Run("x[1] = 5");
    // Reading x[20] grows the array from 1 to 20 elements while x[1] is the target of the same
    // statement, so the target must still be found after the storage has changed. New elements are
    // 0, which replaces the 5.
    env.Run("x[1] = x[20]");
    EXPECT_EQ(static_cast<ArrayValue*>(x->Value())->count, 20u);
    EXPECT_EQ(IntAt(x, 1), 0);
    // Here the target is the side that grows the array, from 20 to 40, and the source x[1] must
    // still deliver its 7.
    env.Run("x[1] = 7; x[40] = x[1]");
    EXPECT_EQ(IntAt(x, 40), 7);

    VariableRecord* v = env.Declare(GetType<RefTable>(), "v");
    env.Run("v[1] = 2.5");
    env.Run("v[1] = v[100]");
    auto& t = *static_cast<RefTable*>(v->Value());
    EXPECT_EQ(t.Count(), 100u);
    // The C++ index 0 is the script's v[1]. Entries added by growth are absent, so copying v[100]
    // replaces 2.5 with an absent element.
    EXPECT_EQ(t.At(0), KElement::Absent());

    // Two element arguments of one call: the later one grows the array the earlier one points into.
    const KType* ref = GetRefType<int>();
    // With reference parameters the function receives pointers to the elements themselves, so
    // writing through the first argument changes the array in place.
    AddTestFunction(env.builtins, "copyto", Int(), {ref, ref}, [](KObject&, ArgumentList& a) {
        *static_cast<int*>(a[0].value) = *static_cast<int*>(a[1].value);
    });
    // Brings the array to 80 elements, so that x[80] below exists already and x[300] does not.
    env.Run("x[1] = 0; x[80] = 9");
    // The first call grows nothing and copies 9 into x[2]. The second takes x[3] and then grows
    // the array to 300 for its other argument, so a pointer taken earlier for x[3] would be stale.
    env.Run("copyto(x[2], x[80]); copyto(x[3], x[300])");
    EXPECT_EQ(IntAt(x, 2), 9);
    EXPECT_EQ(static_cast<ArrayValue*>(x->Value())->count, 300u);
}

TEST(ExpressionTreeTest, ReplacedFunctionsStayAliveAndCallsFollowThem) {
    ScriptEnvironment env;
    env.Declare<int>("y", 0);
    FunctionTable& table = env.builtins;
    auto constant = [](int value) {
        return [value](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = value; };
    };
    auto first =
        std::make_shared<testing_support::TestFunction>("k", Int(), std::vector<const KType*>{Int()}, constant(1));
    table.Define(first);
    KProgram p = env.Compile("y = k(y)");
    // The weak pointer watches the first function without owning it. Dropping the local pointer
    // next leaves the table and the compiled program as the remaining users.
    std::weak_ptr<KFunction> old = first;
    first.reset();
    table.Define(
        std::make_shared<testing_support::TestFunction>("k", Int(), std::vector<const KType*>{Int()}, constant(2)));
    // The table now holds the second function, yet the first must still exist because the compiled
    // call was built on it.
    EXPECT_FALSE(old.expired());
    p.Run(ProgressLink());
    // The replacement returns 2 where the first function returned 1, so the compiled program has
    // picked up the new definition without being compiled again.
    EXPECT_EQ(env.Value<int>("y"), 2);
    // A replacement of another result type cannot serve the call, which keeps the function it has.
    table.Define(
        std::make_shared<testing_support::TestFunction>("k", GetType<float>(), std::vector<const KType*>{Int()}));
    p.Reset();
    p.Run(ProgressLink());
    EXPECT_EQ(env.Value<int>("y"), 2);
    EXPECT_EQ(ErrorOf([&] {
                  // The matching k belongs to the parent table, and a table may replace only the
                  // functions it holds itself.
                  FunctionTable child(&table);
                  child.Define(
                      std::make_shared<testing_support::TestFunction>("k", Int(), std::vector<const KType*>{Int()}));
              }),
              "You can only overwrite local functions.\n");
}

TEST(ExpressionTreeTest, ReportForms) {
    ScriptEnvironment env;
    env.Declare<int>("x", 1);
    auto sum = AddTestFunction(env.builtins, "sum", Int(), {Int()}, {}, true);
    // The placeholder prints the arguments from number 0 onwards with ", " between them, so one
    // template serves any number of arguments.
    ASSERT_TRUE(sum->SetTemplate("sum of [p0;, ]"));
    Expression e = env.Parse("sum(x, 2, x + 1)");
    EXPECT_EQ(Printed(e), "sum('x', 2, 'x' + 1)");
    std::ostringstream report;
    // The format travels with the stream: the same tree prints as script text on a plain stream
    // and through the template, with variables in italics, on this one.
    report << format_stream::UseFormat{&format_stream::HtmlFormat()};
    e->PrintSource(report);
    EXPECT_EQ(report.str(), "sum of <I>x</I>, 2, (<I>x</I> + 1)");
    // After C++ unescaping the script text holds two backslashes. The RTF output must hold four,
    // since each one is escaped by doubling.
    Expression path = env.Parse("\"C:\\\\data\"");
    std::ostringstream rtf;
    rtf << format_stream::UseFormat{&format_stream::RtfFormat()};
    path->PrintSource(rtf);
    EXPECT_EQ(rtf.str(), "\"C:\\\\\\\\data\"");
}

} // namespace
} // namespace script
