// Tests of the logic and operator functions, functors and index maps.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "script/core/calculator.h"
#include "script/core/functor.h"
#include "script/core/index_map.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::ScriptEnvironment;

// Checks script library functions by comparing printed results and error texts, mostly by running
// tables of short script texts. The logic, operator and measurement tests use a ScriptEnvironment,
// while the functor tests compile against a calculator, because their functions are registered in
// its scopes. This helper puts a C++ value into an OwnedObject of the matching type, so that tests
// can also call type methods and function objects directly, without a script. The index map is
// tested first through its script type and then as a bare KIndexMap. Tests share no objects, so
// they can run in any order.
template <class T> OwnedObject Holding(const T& v) {
    OwnedObject o(GetType<T>());
    *static_cast<T*>(o.value) = v;
    return o;
}

// Runs whole expressions first, then calls the function objects directly, since a script text
// can't easily pass an operand that has no value.
TEST(LogicFunctionsTest, ResultsAndMissingOperands) {
    ScriptEnvironment env;
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"true and false", "false"},      {"1 < 2 and 2 < 3", "true"},     {"false or 1 < 2", "true"},
        {"(1 < 2) xor (2 < 3)", "false"}, {"(1 < 2) XOR (3 < 2)", "true"}, {"not(1 < 2)", "false"},
    };
    // The texts name true and false, which are registered here as functions without parameters, so
    // this has to come before the loop runs them.
    AddTestFunction(env.builtins, "true", GetType<bool>(), {},
                    [](KObject& r, ArgumentList&) { *static_cast<bool*>(r.value) = true; });
    AddTestFunction(env.builtins, "false", GetType<bool>(), {},
                    [](KObject& r, ArgumentList&) { *static_cast<bool*>(r.value) = false; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(env.Run(c.text), c.result);
    }
    // A missing second operand matters only where the first does not decide.
    const KType* b = GetType<bool>();
    KAnd andF;
    KOr orF;
    KXor xorF;
    ArgumentList args;
    args.emplace_back(b);
    args.emplace_back(b);
    // The list keeps two entries, but the second no longer holds a value. The calls below
    // therefore fail exactly when a function reads its second operand.
    args[1].Free();
    OwnedObject r(b);
    *static_cast<bool*>(args[0].value) = false;
    // False decides an "and", so the empty second operand is not read. For "or" the same first
    // operand decides nothing, and the call fails.
    andF.Compute(r, args);
    EXPECT_FALSE(*static_cast<bool*>(r.value));
    EXPECT_EQ(ErrorOf([&] { orF.Compute(r, args); }), "Accessing undefined reference!\n");
    *static_cast<bool*>(args[0].value) = true;
    // With true first the roles swap: "or" is decided, "and" needs the second operand. For "xor"
    // no first operand decides, so it fails as well.
    orF.Compute(r, args);
    EXPECT_TRUE(*static_cast<bool*>(r.value));
    EXPECT_EQ(ErrorOf([&] { andF.Compute(r, args); }), "Accessing undefined reference!\n");
    EXPECT_EQ(ErrorOf([&] { xorF.Compute(r, args); }), "Accessing undefined reference!\n");
    EXPECT_EQ(andF.GetSignature(), "bool and bool");
    EXPECT_EQ(KNot().GetHelp(), "Preforms logical not-function.");
}

// Integer division cuts toward zero and the remainder takes the sign of the dividend: -7 / 2 is
// -3, and -7 = -2 * 3 - 1 gives -1. Sums wrap at 32 bits. The smallest integer divided by -1 would
// be 2147483648, which does not fit, so the expected result wraps back to -2147483648 and its
// remainder is 0. Texts compare with case, as "B" (66) comes before "a" (97); ignoring case would
// give false.
TEST(OperatorFunctionsTest, IntegerAndFloatArithmetic) {
    ScriptEnvironment env;
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"7 / 2", "3"},
        {"(-7) / 2", "-3"},
        {"2147483647 + 1", "-2147483648"},
        {"(-2147483647 - 1) / (-1)", "-2147483648"},
        {"Modulo((-7), 3)", "-1"},
        {"Modulo(7, (-3))", "1"},
        {"Modulo((-2147483647 - 1), (-1))", "0"},
        {"1.5 + 1", "2.5"},
        {"\"ab\" + \"c\"", "\"abc\""},
        {"\"B\" < \"a\"", "true"},
        {"1 <> 1", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(env.Run(c.text), c.result);
    }
    // Integer division, remainder and float division must all report a zero divisor with the same
    // text, where plain C++ would give undefined behaviour or an infinity.
    for (const char* zero : {"7 / 0", "Modulo(7, 0)", "1.0 / 0.0"}) {
        SCOPED_TRACE(zero);
        EXPECT_EQ(ErrorOf([&] { env.Run(zero); }), "Division by zero.");
    }
}

// Errors add in quadrature: for a + a, the root of 0.09 + 0.09 is about 0.42. A number combined
// with a vector is applied to each element, and as the elements have zero error, the 0.30 of a
// carries over unchanged.
TEST(OperatorFunctionsTest, MeasurementsAndVectors) {
    ScriptEnvironment env;
    env.Declare<KElement>("a", KElement(2, 0.3f));
    env.Declare<KElement>("z", KElement(0, 0));
    // A zero with an error differs from an exact zero: a / h gives Absent, while a / z throws.
    env.Declare<KElement>("h", KElement(0, 0.5f));
    env.Declare<KElement>("none", KElement::Absent());
    // The negative error makes this value absent in spite of its 5, which is why it equals none.
    env.Declare<KElement>("other", KElement(5, -1));
    // Element 0 is an exact zero, so v / v shows what a vector does with 0 / 0: that element
    // prints as "*" and the others are still computed, with no error thrown.
    RefTable five;
    for (int i = 0; i < 5; ++i)
        five.Set(i, float(i), 0);
    env.Declare<RefTable>("v", five);
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"a + a", "(4.0,0.42)"},
        {"a / h", "Absent"},
        {"a * none", "Absent"},
        {"none == other", "true"},
        {"none < a", "true"},
        {"(-none)", "Absent"},
        {"v + a", "Vector (size: 5) :(2.0,0.30),(3.0,0.30),(4.0,0.30),(5.0,0.30),(6.0,0.30)"},
        {"a - v", "Vector (size: 5) :(2.0,0.30),(1.0,0.30),(0.000,0.30),(-1.0,0.30),(-2.0,0.30)"},
        {"v / v", "Vector (size: 5) :*,1.0,1.0,1.0,1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(env.Run(c.text), c.result);
    }
    EXPECT_EQ(ErrorOf([&] { env.Run("a / z"); }), "Division by zero.");
}

// A calculator with only what the functor functions need of it.
class TestCalculator : public Calculator {
public:
    // These overrides do nothing or return zero, so tests here can't depend on selections, table
    // sizes or installed variables.
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}
};

// Registers small functions whose results tell which overload ran: "one" differs in the number of
// its parameters, "over" in their type. Each test gets a new calculator.
class FunctorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOperatorFunctions(calc.BuiltinScope());
        RegisterFunctorFunctions(calc.BuiltinScope(), &calc);
        const KType* i = GetType<int>();
        const KType* f = GetType<float>();
        const KType* s = GetType<std::string>();
        // The inner lambda keeps only the pointer, which stays valid because the callers pass
        // string literals.
        auto text = [](const char* t) {
            return [t](KObject& r, ArgumentList&) { *static_cast<std::string*>(r.value) = t; };
        };
        AddTestFunction(calc.UserScope(), "one", s, {i}, text("one"));
        AddTestFunction(calc.UserScope(), "one", s, {i, i}, text("two"));
        AddTestFunction(calc.UserScope(), "over", s, {i}, text("int"));
        AddTestFunction(calc.UserScope(), "over", s, {f}, text("float"));
        // The body reads its argument as a float, so the integer 3 in a test case must be
        // converted before the call; it then gives 1.5.
        AddTestFunction(calc.UserScope(), "half", f, {f}, [](KObject& r, ArgumentList& a) {
            *static_cast<float*>(r.value) = *static_cast<float*>(a[0].value) / 2;
        });
        AddTestFunction(calc.UserScope(), "sum2", i, {i, i}, [](KObject& r, ArgumentList& a) {
            *static_cast<int*>(r.value) = *static_cast<int*>(a[0].value) + *static_cast<int*>(a[1].value);
        });
    }
    // Compiles the text as a program of its own, so each case can declare f and r again, and
    // returns the printed value of its last statement. Errors from compiling and from running both
    // reach the caller.
    std::string Run(const std::string& text) {
        KProgram p = KProgram::Create(&calc.VariableScope(), 1, nullptr, "", "");
        p.SetSource(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        p.GetResultValue()->Print(os);
        return os.str();
    }
    TestCalculator calc;
};

// Bind keeps the given arguments and NoArg leaves a place open for Execute to fill: sum2 bound to
// 5 and then given 7 returns 12. An open place without a type takes it from the matched function,
// hence "UNDEFINED : integer". The dummy functor has an empty name and accepts arguments without
// failing.
TEST_F(FunctorTest, BindingChoosesTheOverload) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"FUNCTOR f = Bind(\"one\", 1); string r; Execute(f, r); r", "\"one\""},
        {"FUNCTOR f = Bind(\"over\", NoArg(\"float\")); string r; Execute(f, r, 2.5); r", "\"float\""},
        {"FUNCTOR f = Bind(\"half\", 3); float r; Execute(f, r); r", "1.5"},
        {"FUNCTOR f = Bind(\"sum2\", 5, NoArg()); integer r; Execute(f, r, 7); r", "12"},
        {"FUNCTOR f = Bind(\"sum2\", 5, NoArg()); f", "FUNCTOR(5, UNDEFINED : integer)"},
        {"FUNCTOR f = Bind(\"half\", NoArg(\"float\")); GetName(f)", "\"half\""},
        {"GetName(DummyFunctor)", "\"\""},
        {"ExecuteNoRet(DummyFunctor, 1, 2)", "true"},
        {"FUNCTOR f = Bind(\"one\", 1); FUNCTOR g = Bind(\"over\", 2.5); g = f; g", "FUNCTOR(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The inner check runs inside ErrorOf, so a script that throws shows its message as a
        // failed comparison and the remaining cases still run.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Run(c.text), c.result); }), "");
    }
}

// An untyped NoArg fits both versions of "over", so Bind refuses to choose. "half" has one open
// place, so both zero and two arguments are a wrong number. The variable for the result must have
// the function's return type; an integer is refused for a float.
TEST_F(FunctorTest, Errors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Bind(\"one\", 1, 2, 3)",
         "No functor matching the name \"one\" could be matched to the arguments.\n"},
        {"Bind(\"over\", \"text\")",
         "No functor matching the name \"over\" could be matched to the arguments.\n"},
        {"Bind(\"over\", NoArg())", "The function 'over' has more than one match with the specified "
                                    "arguments.\n Please be more specific (use "
                                    "NoArg(string 'type') to overcome overloading.\n"},
        {"FUNCTOR f = Bind(\"half\", NoArg()); float r; Execute(f, r)",
         "Wrong number of argument for executing functor.\n"},
        {"FUNCTOR f = Bind(\"half\", NoArg()); float r; Execute(f, r, 1.0, 2.0)",
         "Wrong number of argument for executing functor.\n"},
        {"FUNCTOR f = Bind(\"half\", NoArg()); integer r; Execute(f, r, 1.0)",
         "Wrong return type in functor.\n"},
        {"FUNCTOR f = Bind(\"half\", NoArg()); float r; Execute(f, r, \"s\")", "Type mismatch in functor\n"},
        {"FUNCTOR f; Add(f, 1)", "Undeclared identifier\"Add\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf([&] { Run(c.text); }), c.message);
    }
    // The script name Add is unknown here, so the type's own Add is called directly to show that
    // it refuses too.
    OwnedObject f(GetType<Functor>());
    EXPECT_EQ(ErrorOf([&] { GetType<Functor>()->Add(Holding(1), f.value); }),
              "Type \"FUNCTOR\" does not support function \"Add\".\n");
}

TEST(IndexMapTest, NumbersKeysInOrderOfFirstAddition) {
    const KType* t = GetType<KIndexMap>();
    OwnedObject m(t);
    for (const char* key : {"b", "a", "b", "c"})
        t->Add(Holding(std::string(key)), m.value);
    EXPECT_EQ(t->Length(m.value), 3);
    // Looks a key up through the type and returns its number, where 0 means that the key is not in
    // the map.
    auto number = [&](const OwnedObject& key) {
        OwnedObject r;
        t->ElementAt(r, key, m.Cell());
        return *static_cast<int*>(r.value);
    };
    EXPECT_EQ(number(Holding(std::string("b"))), 1);
    EXPECT_EQ(number(Holding(std::string("a"))), 2);
    EXPECT_EQ(number(Holding(std::string("c"))), 3);
    // Looking up an unknown key must not add it; the length checked next is still 3.
    EXPECT_EQ(number(Holding(std::string("d"))), 0);
    EXPECT_EQ(t->Length(m.value), 3);
    // A reset also restarts the numbering, so the next key gets 1 again. The integer 7 is stored
    // under its text and is found as "7".
    t->ResetValue(m.Cell());
    t->Add(Holding(7), m.value);
    EXPECT_EQ(number(Holding(std::string("7"))), 1);
    t->Add(Holding(std::string("ab")), m.value);
    // Keys keep their case, unlike script names: "AB" does not find "ab".
    EXPECT_EQ(number(Holding(std::string("AB"))), 0);
    t->ResetValue(m.Cell());
    t->Add(Holding(std::string("x")), m.value);
    std::ostringstream os;
    t->PrintValue(os, m.value);
    EXPECT_EQ(os.str(), "1 :[(x, 1)]");
}

TEST(IndexMapTest, ManyKeysSplitBucketsAndKeepTheirNumbers) {
    KIndexMap map;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(map.Add("key" + std::to_string(i)), static_cast<std::uint32_t>(i + 1));
    // At most about four keys for each bucket are allowed on average, so 1000 keys need 250
    // buckets or more.
    EXPECT_GE(map.BucketCount(), 1000u / 4);
    EXPECT_LE(map.Size(), 4 * map.BucketCount() + 4);
    // A separate pass after the last addition, so numbers given early are checked after all the
    // growth. ASSERT stops at the first wrong key instead of reporting up to a thousand.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(map.Find("key" + std::to_string(i)), static_cast<std::uint32_t>(i + 1)) << i;
    // Pins the hash value: 5 * 97 + 98 = 583.
    EXPECT_EQ(KIndexMap::Hash("ab"), 5u * 'a' + 'b');
    KIndexMap copy = map;
    EXPECT_EQ(copy.Entries(), map.Entries());
}

} // namespace
} // namespace script
