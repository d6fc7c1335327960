// Tests of the string functions: find, Concat, base64, replace, the regular-expression functions, input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builtins_test_support.h"
#include "foundation/question.h"
#include "script/builtins/string_functions.h"
#include "script/core/function_category.h"

namespace {

using testing_support::ErrorOf;
using testing_support::ScriptEnvironment;

// Runs small scripts in an environment holding the regular-expression, string and input functions,
// and compares what they print. Most tests pass a table of cases to RunCases, which builds a new
// environment for each one, so no variable or remembered state leaks between cases. The input test
// instead keeps one compiled program and replaces the question target with a counting double that
// is restored at scope end. The last test inspects the registered declarations without running a
// script.
struct StringEnvironment : ScriptEnvironment {
    StringEnvironment() {
        script::RegisterRegExprFunctions(builtins);
        script::RegisterStringFunctions(builtins);
        script::RegisterInputFunction(builtins);
    }
};

// The printed text is the script's final value: integers are bare, strings carry quotes, and
// arrays show their size first, as in "2 :[1, 0]".
struct ScriptCase {
    const char* name;
    const char* script;
    const char* printed;
};

// A failed case is reported under its name and the loop goes on, because the check is an EXPECT.
// The new environment per case lets scripts declare the same names again.
void RunCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        StringEnvironment env;
        EXPECT_EQ(env.Run(c.script), c.printed) << c.script;
    }
}

// Positions count from 1, and the search for the next hit moves on by one character, so the second
// "aa" in "aaa" is at 2. An empty sub matches before each character and once after the end: in
// "abc" hits 1 to 4 exist and the fifth gives -1. A count of 0 returns 0.
TEST(StringFunctionsTest, FindCountsPossiblyOverlappingHits) {
    RunCases({
        {"second hit", R"~(find("abab", "ab", 2))~", "3"},
        {"overlapping hit", R"~(find("aaa", "aa", 2))~", "2"},
        {"first hit", R"~(find("xyz", "z", 1))~", "3"},
        {"missing", R"~(find("abc", "q", 1))~", "-1"},
        {"too few hits", R"~(find("abab", "ab", 3))~", "-1"},
        {"count 0", R"~(find("abc", "b", 0))~", "0"},
        {"negative count is huge", R"~(find("abc", "b", -1))~", "-1"},
        {"empty sub at the start", R"~(find("abc", "", 1))~", "1"},
        {"empty sub after the end", R"~(find("abc", "", 4))~", "4"},
        {"empty sub beyond", R"~(find("abc", "", 5))~", "-1"},
    });
}

// The separator goes between parts only, not between the existing text and the first part: "x"
// with parts "a" and "b" becomes "xa,b". The result is the number of parts, 2 here.
TEST(StringFunctionsTest, ConcatKeepsSumAndCountsParts) {
    StringEnvironment env;
    EXPECT_EQ(env.Run(R"~(string s = "x"; string p[]; p[1] = "a"; p[2] = "b"; Concat(s, ",", p))~"), "2");
    EXPECT_EQ(env.Run(R"~(string s = "x"; string p[]; p[1] = "a"; p[2] = "b"; Concat(s, ",", p); s)~"),
              "\"xa,b\"");
    // With no parts the text stays as it was and the count is 0.
    EXPECT_EQ(env.Run(R"~(string s = "x"; string p[]; Concat(s, ",", p); s)~"), "\"x\"");
    EXPECT_EQ(env.Run(R"~(string s = "x"; string p[]; Concat(s, ",", p))~"), "0");
}

// Replacement text is not searched again, so "aaa" with "a" to "aa" ends at six letters instead of
// growing without end. The result is 1 even when nothing was found; an empty search text gives 0
// and changes nothing.
TEST(StringFunctionsTest, ReplaceScansOnAfterTheInsertedText) {
    RunCases({
        {"doubling", R"~(string s = "aaa"; replace(s, "a", "aa"); s)~", "\"aaaaaa\""},
        {"result 1", R"~(string s = "aaa"; replace(s, "a", "aa"))~", "1"},
        {"absent from", R"~(string s = "abc"; replace(s, "q", "z"))~", "1"},
        {"absent from keeps text", R"~(string s = "abc"; replace(s, "q", "z"); s)~", "\"abc\""},
        {"empty from", R"~(string s = "abc"; replace(s, "", "z"))~", "0"},
        {"empty from keeps text", R"~(string s = "abc"; replace(s, "", "z"); s)~", "\"abc\""},
        {"to empty", R"~(string s = "a-b-c"; replace(s, "-", ""); s)~", "\"abc\""},
    });
}

// Reference values from RFC 4648 section 10.
TEST(StringFunctionsTest, Base64EncodesWithLineBreaksAfterFullBlocks) {
    // Decoding ends quietly at the first character outside the alphabet, so "Zm9v*YmFy" keeps just
    // "foo". It also cuts the text at a zero byte: the NUL case decodes to "ab", a zero byte and
    // "cd", and yields "ab". The ~n in the white-space case is the script's own escape for a line
    // end.
    RunCases({
        {"empty", R"~(ToBase64String(""))~", "\"\""},
        {"one byte", R"~(ToBase64String("f"))~", "\"Zg==\""},
        {"two bytes", R"~(ToBase64String("fo"))~", "\"Zm8=\""},
        {"three bytes", R"~(ToBase64String("foo"))~", "\"Zm9v\""},
        {"six bytes", R"~(ToBase64String("foobar"))~", "\"Zm9vYmFy\""},
        {"decode", R"~(FromBase64String("Zm9vYmFy"))~", "\"foobar\""},
        {"decode padded", R"~(FromBase64String("Zm9vYg=="))~", "\"foob\""},
        {"decode skips white space", R"~(FromBase64String(" Zm9v~nYmFy"))~", "\"foobar\""},
        {"decode stops at a stranger", R"~(FromBase64String("Zm9v*YmFy"))~", "\"foo\""},
        {"decode stops at NUL", R"~(FromBase64String("YWIAY2Q="))~", "\"ab\""},
    });
    StringEnvironment env;
    // 57 bytes are 19 groups of three and encode to exactly 76 characters, one full line. One byte
    // more starts a second line with a padded group of four.
    const std::string block(57, 'q');
    env.Declare("b57", block);
    env.Declare("b58", block + "q");
    std::string text57 = env.Run("ToBase64String(b57)");
    std::string text58 = env.Run("ToBase64String(b58)");
    // Printed as string constants: quotes, and the line end escaped as ~n.
    ASSERT_EQ(text57.size(), 2 + 76 + 2u) << text57;
    // Index 0 is the opening quote and 1 to 76 the encoded text, so the line end starts at 77. It
    // is present even though no further text follows.
    EXPECT_EQ(text57.substr(77), "~n\"");
    // Two quotes, 76 characters, two for the printed ~n and four for the last group make 84. The
    // length is asserted first because substr throws when its start lies beyond the end.
    ASSERT_EQ(text58.size(), 2 + 76 + 2 + 4u) << text58;
    EXPECT_EQ(text58.substr(77, 2), "~n");
    // The last group occupies indexes 79 to 82, so its padding begins at 81.
    EXPECT_EQ(text58.substr(81), "==\"");
    // The round trip works across the line break because decoding skips white space.
    EXPECT_EQ(env.Run("FromBase64String(ToBase64String(b58)) == b58"), "true");
}

// Positions count from 1 and 0 means no match, unlike find's -1. A group that took no part gives 0
// or an empty string, and array elements beyond the last group survive, as the 9 in p[3] shows.
// Without a match the output arrays keep their old content. RegExprReplace reads "(?1A:B)" as a
// choice, A if group 1 matched and B otherwise, whereas RegExprSplit copies the parentheses of
// "($&)" literally.
TEST(StringFunctionsTest, RegularExpressions) {
    RunCases({
        {"regexpr position", R"~(regexpr("xyz", "y"))~", "2"},
        {"regexpr none", R"~(regexpr("xyz", "q"))~", "0"},
        {"regexpr empty match at start", R"~(regexpr("xyz", "q*"))~", "1"},
        {"RegExprPos whole", R"~(integer p[]; RegExprPos("ab", "(a)|(b)", p))~", "1"},
        {"RegExprPos groups", R"~(integer p[]; RegExprPos("ab", "(a)|(b)", p); p)~", "2 :[1, 0]"},
        {"RegExprPos later match", R"~(integer p[]; RegExprPos("xab", "a(b)", p); p)~", "1 :[3]"},
        {"RegExprPos keeps the rest", R"~(integer p[]; p[3] = 9; RegExprPos("ab", "(a)|(b)", p); p)~",
         "3 :[1, 0, 9]"},
        {"RegExprPos no match leaves pos", R"~(integer p[]; p[1] = 7; RegExprPos("ab", "q", p); p)~",
         "1 :[7]"},
        {"RegExprMatch text", R"~(string s[]; RegExprMatch("key=val", "(\w+)=(\w+)", s))~", "\"key=val\""},
        {"RegExprMatch groups", R"~(string s[]; RegExprMatch("key=val", "(\w+)=(\w+)|(q)", s); s)~",
         "3 :[\"key\", \"val\", \"\"]"},
        {"RegExprMatch none", R"~(string s[]; s[1] = "old"; RegExprMatch("abc", "q", s))~", "\"\""},
        {"RegExprMatch none leaves sub", R"~(string s[]; s[1] = "old"; RegExprMatch("abc", "q", s); s)~",
         "1 :[\"old\"]"},
        {"RegExprReplace whole match", R"~(RegExprReplace("a1b22", "\d+", "<$&>"))~", "\"a<1>b<22>\""},
        {"RegExprReplace groups", R"~(RegExprReplace("ab-cd", "(\w)(\w)", "$2$1"))~", "\"ba-dc\""},
        {"RegExprReplace conditional", R"~(RegExprReplace("ab", "(a)|(b)", "(?1A:B)"))~", "\"AB\""},
        {"RegExprReplace no match", R"~(RegExprReplace("abc", "\d", "#"))~", "\"abc\""},
        {"RegExprSplit count", R"~(string d[]; RegExprSplit("a1b22", "\d+", "$&", d))~", "2"},
        {"RegExprSplit parts", R"~(string d[]; RegExprSplit("a1b22", "\d+", "$&", d); d)~",
         "2 :[\"1\", \"22\"]"},
        {"RegExprSplit perl format keeps parentheses",
         R"~(string d[]; RegExprSplit("a1", "\d", "($&)", d); d)~", "1 :[\"(1)\"]"},
        {"RegExprSplit none", R"~(string d[]; d[1] = "x"; RegExprSplit("abc", "\d", "$&", d); d)~",
         "1 :[\"x\"]"},
        {"case-sensitive", R"~(regexpr("ABC", "b"))~", "0"},
    });
}

// Only the start of the message is compared, with rfind limited to position 0; the reason after
// the colon is left open.
TEST(StringFunctionsTest, InvalidExpressionNamesIt) {
    StringEnvironment env;
    const std::string error = ErrorOf([&] { env.Run(R"~(regexpr("abc", "(a"))~"); });
    EXPECT_EQ(error.rfind("The regular expression \"(a\" is not valid: ", 0), 0u) << error;
}

// Each call site keeps its own compiled expression, and a new text at the same site is compiled anew.
TEST(StringFunctionsTest, CallSitesFollowTheirOwnExpressions) {
    StringEnvironment env;
    // The expressions b, c and a are found in "abc" at 2, 3 and 1, which the loop strings together
    // as 231. An expression kept from the first round would give 222. The second call, multiplied
    // by 0, adds nothing to the sum but puts another call site with another expression into the
    // same loop.
    EXPECT_EQ(env.Run(R"~(string e[]; e[1] = "b"; e[2] = "c"; e[3] = "a"; integer s = 0; integer i;
                         for i = 1 to 3 do s = s * 10 + regexpr("abc", e[i]) + 0 * regexpr("zzz", "z"); s)~"),
              "231");
}

// The reference r is declared without a target, so find must raise an error instead of returning a
// position.
TEST(StringFunctionsTest, UndefinedArgumentIsRefused) {
    StringEnvironment env;
    EXPECT_EQ(ErrorOf([&] { env.Run("string *r; find(r, \"a\", 1)"); }), "Accessing undefined reference!\n");
}

// Stands in for the user: it counts prompts, keeps what was asked, and confirms or cancels as the
// test sets it.
class CountingQuestions : public QuestionTarget {
public:
    int Ask(const std::string&, std::uint32_t) override { return message_box::IdNo; }
    // Counting and recording come before the cancel check, so cancelled prompts are counted too.
    // The proposed value is saved before the answer overwrites it, and a cancel leaves it
    // untouched.
    bool Prompt(const std::string& title, const std::string& text, std::string& value) override {
        ++prompts;
        lastTitle = title;
        lastText = text;
        lastValue = value;
        if (!confirm) return false;
        value = answer;
        return true;
    }
    int prompts = 0;
    bool confirm = false;
    std::string answer;
    std::string lastTitle, lastText, lastValue;
};

// Installs a question target for one scope. SetQuestionTarget hands back the former target, which
// the destructor reinstates even when a failed ASSERT leaves the test early.
struct InstalledQuestions {
    explicit InstalledQuestions(QuestionTarget& t) : previous(SetQuestionTarget(&t)) {}
    ~InstalledQuestions() { SetQuestionTarget(previous); }
    QuestionTarget* previous;
};

TEST(StringFunctionsTest, InputAsksUntilConfirmedThenRemembers) {
    // Must be declared before the installer: destruction runs in reverse, so the former target is
    // back before q is gone.
    CountingQuestions q;
    InstalledQuestions install(q);
    StringEnvironment env;
    env.Declare("st", std::string("start"));
    env.Declare("answers", 0);
    env.Declare("round", 0);
    // One call site evaluated on every round: cancelled twice, then confirmed, then remembered.
    script::KProgram p = env.Compile(R"~(round = round + 1; answers = answers * 10 + input("Title", st))~");
    for (int i = 0; i < 2; ++i)
        p.Run(ProgressLink());
    EXPECT_EQ(q.prompts, 2);
    // Each cancelled round appends a 0, so two of them leave the number at 0.
    EXPECT_EQ(env.Value<int>("answers"), 0);
    EXPECT_EQ(env.Value<std::string>("st"), "start");
    EXPECT_EQ(q.lastTitle, "Title");
    EXPECT_EQ(q.lastText, "");
    EXPECT_EQ(q.lastValue, "start");
    q.confirm = true;
    q.answer = "typed";
    p.Run(ProgressLink());
    EXPECT_EQ(env.Value<std::string>("st"), "typed");
    // Altering the variable shows that the next run writes the remembered answer again, rather
    // than merely skipping the prompt.
    env.Value<std::string>("st") = "changed";
    p.Run(ProgressLink());
    // Two cancelled prompts and one confirmed make three; the fourth run did not ask.
    EXPECT_EQ(q.prompts, 3);
    EXPECT_EQ(env.Value<std::string>("st"), "typed");
    // The confirmed and the remembered round each append a 1 to the earlier 0, giving 11.
    EXPECT_EQ(env.Value<int>("answers"), 11);
    // A new compilation is a new call site and asks again.
    script::KProgram again = env.Compile(R"~(input("Title", st))~");
    again.Run(ProgressLink());
    EXPECT_EQ(q.prompts, 4);
}

TEST(StringFunctionsTest, DeclarationsAsTheBrowserShowsThem) {
    script::FunctionTable table;
    script::RegisterRegExprFunctions(table);
    script::RegisterStringFunctions(table);
    script::RegisterInputFunction(table);
    struct Expected {
        const char* signature;
        int category;
        bool shared;
    } expected[] = {
        {"integer RegExprPos(string* 'arg', string* 'expr', integer* 'pos'[])", script::kCategoryStrings,
         false},
        {"integer regexpr(string* 'arg', string* 'expr')", script::kCategoryStrings, false},
        {"string RegExprMatch(string* 'arg', string* 'expr', string* 'sub'[])", script::kCategoryStrings,
         false},
        {"string RegExprReplace(string* 'arg', string* 'expr', string* 'format')", script::kCategoryStrings,
         false},
        {"integer RegExprSplit(string* 'arg', string* 'expr', string* 'format', string* 'dest'[])",
         script::kCategoryStrings, false},
        {"integer replace(string arg, string from, string to)", script::kCategoryStrings, true},
        {"integer find(string 'searchin', string 'sub', integer 'occurence')", script::kCategoryStrings,
         true},
        {"string ToBase64String(string* 'st')", script::kCategoryStrings, true},
        {"string FromBase64String(string* 'st')", script::kCategoryStrings, true},
        {"integer Concat(string* 'sum', string* 'between', string* 'parts'[])", script::kCategoryStrings,
         true},
        {"integer input(string title, string st)", script::kCategoryProgramFlow, false},
    };
    const script::FunctionList functions = table.Functions();
    // The expected signatures all differ, so an equal count together with finding each one leaves
    // no room for an unlisted function. Order of registration is not checked.
    ASSERT_EQ(functions.size(), std::size(expected));
    std::vector<std::string> signatures;
    for (const auto& f : functions)
        signatures.push_back(f->GetSignature());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.signature);
        auto it = std::find(signatures.begin(), signatures.end(), e.signature);
        // Stops before the iterator is turned into an index, since end() would point past the
        // function list.
        ASSERT_NE(it, signatures.end());
        // The signatures were collected in the order of functions, so a position in one is valid
        // in the other.
        const auto& f = functions[static_cast<std::size_t>(it - signatures.begin())];
        ASSERT_EQ(f->CategoryCount(), 1u);
        EXPECT_EQ(f->GetCategories()[0].id, e.category);
        EXPECT_EQ(f->shared, e.shared);
    }
    // Only replace's first and input's second argument are written, and they are not read.
    for (const auto& f : functions)
        for (std::size_t i = 0; i < f->ParameterCount(); ++i) {
            // Reading and writing are expected to exclude each other here. Reference arguments
            // such as Concat's sum count as read, although the function changes the text behind
            // them.
            const bool writes = (f->GetName() == "replace" && i == 0) || (f->GetName() == "input" && i == 1);
            EXPECT_EQ(f->ParameterAt(i).writes, writes) << f->GetName() << " " << i;
            EXPECT_EQ(f->ParameterAt(i).reads, !writes) << f->GetName() << " " << i;
        }
}

} // namespace
