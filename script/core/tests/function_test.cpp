// Tests of script functions, function tables, scopes and function categories.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/format_stream.h"
#include "script/core/reserved_words.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::TestFunction;

const KType* Int() {
    return GetType<int>();
}
const KType* Float() {
    return GetType<float>();
}

// Leaving out the result type gives a function that returns an integer.
std::shared_ptr<TestFunction> Make(const char* name, std::vector<const KType*> params,
                                   const KType* result = nullptr) {
    return std::make_shared<TestFunction>(name, result ? result : Int(), std::move(params));
}

TEST(KFunctionTest, SignatureTexts) {
    auto none = Make("f", {});
    EXPECT_EQ(none->GetSignature(), "integer f()");
    TypeRegistry::Entry* ints = TypeRegistry::Root().EntryOf(Int());
    auto f = std::make_shared<TestFunction>("g", ints->TypeOfDimension(1), std::vector<const KType*>{});
    f->AddParameter<std::string>("name");
    f->AddParameter(ints->TypeOfDimension(2), "grid");
    f->AddAnyParameter("rest");
    f->fixedArguments = false;
    // A result type carries its array brackets directly after the type, a parameter after its
    // quoted name. An untyped parameter is printed without quotes, and the closing dots mark a
    // variadic function.
    EXPECT_EQ(f->GetSignature(), "integer[] g(string* 'name', integer 'grid'[][], any rest, ...)");
    // A null type is the answer for an untyped parameter. The last parameter of this variadic
    // function is untyped, so every later position is too.
    EXPECT_EQ(f->GetParameter(7), nullptr);
    EXPECT_EQ(f->GetParameter(1)->Dimension(), 2u);
    auto fixed = Make("h", {Int()});
    // A function with fixed arguments also answers null once the position is past its last
    // parameter.
    EXPECT_EQ(fixed->GetParameter(1), nullptr);
    auto variadic = Make("v", {Int(), Float()});
    variadic->fixedArguments = false;
    // The last declared type repeats for all further arguments of a variadic function.
    EXPECT_EQ(variadic->GetParameter(5), Float());
    // Both declared parameters are required even though the function is variadic; only the
    // arguments beyond them are optional.
    EXPECT_FALSE(variadic->TakesArguments(1));
    EXPECT_TRUE(variadic->TakesArguments(2));
    EXPECT_TRUE(variadic->TakesArguments(3));
}

TEST(KFunctionTest, SameSignature) {
    auto a = Make("f", {Int(), Float()});
    auto b = Make("F", {GetRefType<int>(), Float()}, Float());
    auto c = Make("f", {Float(), Float()});
    auto any = Make("f", {});
    any->AddAnyParameter("x");
    auto one = Make("f", {GetType<std::string>()});
    EXPECT_TRUE(a->SameSignature(*b)); // references, names and return types are not compared
    EXPECT_FALSE(a->SameSignature(*c));
    // An untyped parameter matches any type, and the comparison gives the same answer from either
    // side.
    EXPECT_TRUE(any->SameSignature(*one));
    EXPECT_TRUE(one->SameSignature(*any));
    // The untyped parameter stands for one parameter only, so a function with two has another
    // signature.
    EXPECT_FALSE(any->SameSignature(*a));
}

TEST(KFunctionTest, CategoryPaths) {
    auto f = Make("f", {});
    EXPECT_TRUE(f->GetCategories().empty());
    f->AddCategory(Category(kCategoryMathematics));
    EXPECT_EQ(f->CategoryCount(), 1u);
    f->AddCategory(Category(kCategoryVector));
    ASSERT_EQ(f->GetCategories().size(), 2u);
    // Categories are listed in the order in which they were added.
    EXPECT_EQ(f->GetCategories()[1].name, "Vector");
    // Copying a function must carry its categories along.
    auto copy = std::make_shared<TestFunction>(*f);
    EXPECT_EQ(copy->GetCategories(), f->GetCategories());
}

TEST(KFunctionTest, ReportText) {
    auto f = Make("f", {Int()});
    f->AddAnyParameter("x");
    std::ostringstream none;
    none << format_stream::UseFormat{&format_stream::HtmlFormat()};
    // Without a template nothing is printed, even to a stream that has a report format.
    f->PrintReport(none);
    EXPECT_EQ(none.str(), "");
    ASSERT_TRUE(f->SetTemplate("f of "));
    // The number is the position of a parameter. With no call to take arguments from, the
    // placeholder prints the parameter's type in its place.
    f->AddPlaceholder(0);
    f->AppendElement(std::make_shared<format_stream::string_element>(" and "));
    f->AddPlaceholder(1);
    std::ostringstream plain;
    // A stream with no format selected receives no report, although the template now exists.
    f->PrintReport(plain);
    EXPECT_EQ(plain.str(), "");
    std::ostringstream html;
    html << format_stream::UseFormat{&format_stream::HtmlFormat()};
    f->PrintReport(html);
    EXPECT_EQ(html.str(), "f of <I>integer</I> and <I>any </I>");
}

TEST(FunctionTableTest, OverloadsAndDefine) {
    FunctionTable root;
    FunctionTable child(&root);
    auto outer = Make("f", {GetType<std::string>()});
    root.Add(outer);
    auto first = Make("F", {Int()});
    auto second = Make("f", {Float()});
    child.Define(first);
    child.Define(second);
    FunctionList list;
    // The parent's overloads come first, then the table's own in the order they were defined.
    // Letter case is ignored, so asking for "F" also finds the functions named "f".
    child.CollectOverloads("F", list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], outer);
    EXPECT_EQ(list[1], first);
    EXPECT_EQ(list[2], second);
    // The same parameter types replace the second, not the first.
    auto third = Make("f", {Float()}, Float());
    // The new function takes the place of the second, so the count stays at 3 and the first keeps
    // its position. Its different result type does not make it a separate overload.
    child.Define(third);
    // The list is emptied so that the count below belongs to the second collection alone.
    list.clear();
    child.CollectOverloads("f", list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2], third);
    FunctionList floats;
    child.CollectOverloadsByReturnType("f", Float(), floats);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0], third);
    // The string overload exists only in the parent table, so defining it in the child would hide
    // a function the child does not own.
    EXPECT_EQ(ErrorOf([&] { child.Define(Make("f", {GetType<std::string>()})); }),
              "You can only overwrite local functions.\n");
    // An untyped parameter is compatible with any one-parameter function.
    auto any = Make("f", {});
    any->AddAnyParameter("x");
    EXPECT_EQ(ErrorOf([&] { child.Define(any); }), "You can only overwrite local functions.\n");
    // The two refused definitions have left the table as it was.
    EXPECT_EQ(child.FindSameSignature(*Make("f", {Float()})), third);
    child.Clear();
    // The parent still holds its string overload, so being empty refers to the table's own
    // functions only.
    EXPECT_TRUE(child.Empty());
}

TEST(ScopeTest, NameRules) {
    FunctionTable table;
    table.Add(Make("Sum", {}));
    Scope outer(&table);
    Scope inner(&outer);
    // Blanks around a declared name are removed before it is stored.
    VariableRecord* x = outer.DeclareVariable(Int(), "  x \t");
    EXPECT_EQ(x->name, "x");
    EXPECT_EQ(outer.FindVariable("X"), x);
    struct Refused {
        const char* name;
    } refused[] = {{"While"}, {"sum"}, {"integer"}, {"X"}, {"it's"}};
    // A reserved word, a function name, a type name, an existing variable and a name with a quote
    // are all refused with the same text. The first, second and fourth also differ in letter case
    // from what they clash with.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ErrorOf([&] { outer.DeclareVariable(Int(), r.name); }),
                  std::string("A variable with name \"") + r.name + "\" already exists.\n");
    }
    // A name used in the outer scope may be declared again in the inner one, where it then hides
    // the outer variable.
    VariableRecord* shadow = inner.DeclareVariable(Float(), "x");
    EXPECT_EQ(inner.FindVariable("x"), shadow);
    EXPECT_EQ(inner.FindLocalVariable("y"), nullptr);
    // A refused renaming returns null where a refused declaration throws, and the variable keeps
    // its old name.
    EXPECT_EQ(outer.RenameVariable("x", "sum"), nullptr);
    EXPECT_EQ(outer.FindVariable("x"), x);
    // The name found under "X" is the variable being renamed, so it must not count as a clash with
    // itself.
    EXPECT_EQ(outer.RenameVariable("x", "X"), x); // a change of letter case alone
    EXPECT_EQ(x->name, "X");
    EXPECT_EQ(outer.RenameVariable("nobody", "z"), nullptr);
    EXPECT_EQ(outer.RenameVariable("x", "if"), nullptr);
    // A new name is kept as a declaration keeps it: blanks alone are no name, blanks around one go.
    for (const char* blank :
         {"", " ", "\t", " \t\r\n", "\xC2\xA0", "\xE2\x80\x8B", "\xE3\x80\x80\xEF\xBB\xBF"}) {
        // The blanks would be invisible in a failure message, so the trace gives their length in
        // bytes.
        SCOPED_TRACE(static_cast<int>(std::string(blank).size()));
        EXPECT_EQ(outer.RenameVariable("x", blank), nullptr);
        EXPECT_EQ(x->name, "X");
    }
    EXPECT_EQ(outer.RenameVariable("x", " y\t\xE2\x80\x8B"), x);
    EXPECT_EQ(x->name, "y");
    EXPECT_EQ(outer.FindLocalVariable("y"), x);
    EXPECT_EQ(outer.RenameVariable("y", "x"), x);
    EXPECT_TRUE(outer.RemoveVariable("x"));
    // The first call already removed the variable, so a second one reports that nothing was found.
    EXPECT_FALSE(outer.RemoveVariable("x"));
    EXPECT_EQ(parser::ReservedWords.size(), 18u);
    EXPECT_STREQ(parser::ReservedWords[17], "in");
}

TEST(FunctionCategoriesTest, BuiltInAndCreatedByName) {
    EnumSet set;
    // The shared set may hold further categories registered elsewhere in the program. Copying only
    // the ids up to 49 makes the ids created below predictable.
    for (const auto& [id, entry] : FunctionCategories().Entries())
        if (id <= 49) set.Insert(entry);
    EXPECT_EQ(set.FindByName("Mathematics", false).id, 1);
    // The search respects letter case: the lower-case spelling does not find category 1, so a new
    // entry that is not built in is created with id 50. The next unknown name gets 51.
    const CategoryEntry created = set.FindByName("mathematics", false);
    EXPECT_EQ(created.id, 50);
    EXPECT_FALSE(created.builtIn);
    EXPECT_EQ(set.FindByName("Second", false).id, 51);
    // An id that is already taken is refused, and the entry that holds it stays unchanged.
    EXPECT_FALSE(set.Insert(CategoryEntry{1, true, "Other"}));
    EXPECT_EQ(set.GetById(1).name, "Mathematics");
    // An unknown id yields an entry with id 0 and no error.
    EXPECT_EQ(set.GetById(43).id, 0);
    EXPECT_EQ(FunctionCategories().GetById(44).name, "Functor");
    EXPECT_EQ(FunctionCategories().GetById(17).name, "Miscellanous");
    // Constructing the object is what enters the category in the given set; nothing else needs to
    // be called.
    CategoryRegistration registration(300, "Extra", set, true);
    EXPECT_EQ(set.GetById(300).name, "Extra");
}

} // namespace
} // namespace script

#include "foundation/debug_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace script {
namespace {

TEST(FunctionReportsTest, TemplatesTravelByNameAndSignature) {
    const KType* s = GetType<std::string>();
    // Fills both tables with the same signatures, with or without templates. The source and the
    // target then differ only in what the reports are meant to carry over.
    auto table = [&](FunctionTable& t, bool withTemplates) {
        auto a = std::make_shared<TestFunction>("show", s, std::vector<const KType*>{Int()});
        auto b = std::make_shared<TestFunction>("show", s, std::vector<const KType*>{Float()});
        auto any = std::make_shared<TestFunction>("show", s, std::vector<const KType*>{Int(), Int()});
        any->AddAnyParameter("rest");
        any->fixedArguments = false;
        if (withTemplates) {
            a->SetTemplate("integer [a0]");
            b->SetTemplate("float [a0]");
            any->SetTemplate("many [p0;, ]");
        }
        t.Add(a);
        t.Add(b);
        t.Add(any);
        // This function gets no template in either table, so it must not appear in the written
        // XML.
        t.Add(std::make_shared<TestFunction>("plain", s, std::vector<const KType*>{}));
    };
    FunctionTable source;
    table(source, true);
    std::ostringstream os;
    {
        // The inner block ends the writer's life before the text is taken from the stream.
        XmlWriter w(os);
        source.WriteFunctionReports(w);
    }
    const std::string xml = os.str();
    EXPECT_EQ(xml.find("plain"), std::string::npos);
    EXPECT_NE(xml.find("<Type Name=\"Any\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<Signature VariableNr=\"0\">"), std::string::npos);

    FunctionTable target;
    table(target, false);
    // The source has no function of this name, so reading its reports must leave this one without
    // a template.
    auto lonely = std::make_shared<TestFunction>("lonely", s, std::vector<const KType*>{Int()});
    lonely->fixedArguments = false;
    target.Add(lonely);
    std::string debug;
    // The sink captures a local string by reference, so the previous sink has to be put back
    // before the test ends.
    DebugSink previous = SetDebugSink([&](std::string_view line) { debug += line; });
    std::istringstream is(xml + "");
    XmlReader r(is);
    target.ReadFunctionReports(r);
    SetDebugSink(previous);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    const FunctionList fs = target.Functions();
    std::vector<std::string> templates;
    for (const auto& f : fs) {
        std::ostringstream t;
        // Naming the base class calls its version of the method, which prints the template's own
        // source text, such as "integer [a0]", and not the function's.
        if (f->HasTemplate()) f->KReportable::PrintSource(t);
        templates.push_back(t.str());
    }
    // The list is ordered by name and, within a name, by the order of adding. The two empty texts
    // belong to lonely and plain, which come before the three show overloads although they were
    // added after them.
    const std::vector<std::string> expected = {"", "", "integer [a0]", "float [a0]", "many [p0;, ]"};
    EXPECT_EQ(templates, expected);
    // Functions without a report cause no message; only a report that finds no function does.
    EXPECT_EQ(debug, "");

    // A report whose argument kind differs does not match.
    std::istringstream other("<FunctionReports><FunctionReport Name=\"lonely\"><Signature VariableNr=\"1\">"
                             "<Type Name=\"string\" Ref=\"0\" Dimension=\"0\"/><Arguments>"
                             "<Type Name=\"integer\" Ref=\"0\" Dimension=\"0\"/></Arguments></Signature>"
                             "<Code>\nx</Code></FunctionReport></FunctionReports>");
    XmlReader r2(other);
    previous = SetDebugSink([&](std::string_view line) { debug += line; });
    target.ReadFunctionReports(r2);
    SetDebugSink(previous);
    EXPECT_FALSE(lonely->HasTemplate());
    // The string was still empty after the first reading, so the rejected report must have written
    // exactly this one line.
    EXPECT_EQ(debug, "not found lonely\n");
}

} // namespace
} // namespace script
