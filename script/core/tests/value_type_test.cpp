// Tests of the value types: basic conversions and Add, references, arrays, the registry, stored forms.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/format_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/array_type.h"
#include "script/core/basic_types.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;

// These tests compare types by address: FindByName and ReadTypeFromXml are expected to give back
// this very pointer, so GetType must return the same object on repeated calls.
const KType* Int() {
    return GetType<int>();
}
const KType* Float() {
    return GetType<float>();
}
const KType* Bool() {
    return GetType<bool>();
}
const KType* String() {
    return GetType<std::string>();
}

// Makes an object of the script type for T, which starts with the type's default value, and
// overwrites that value through the raw pointer. The cast is unchecked, so T must be the C++ type
// the script type stores; a text therefore has to be passed as std::string and not as a literal.
template <class T> OwnedObject Holding(const T& v) {
    OwnedObject o(GetType<T>());
    *static_cast<T*>(o.value) = v;
    return o;
}

// Goes through the object's own Print, so strings come out in double quotes and arrays start with
// their count. The expected texts in the tests include both.
std::string Print(const KObject& o) {
    std::ostringstream os;
    o.Print(os);
    return os.str();
}

// Each row converts into a newly made destination. A refused conversion has to leave the default
// there, which is why refused rows also carry a printed text, such as "0" for an integer.
TEST(BasicTypesTest, Conversions) {
    struct Case {
        const char* name;
        const KType* destination;
        OwnedObject source;
        bool converts;
        std::string printed; // destination afterwards
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The float 1e20
    // is beyond the integer range and stops at the largest integer. 16777217 is 2^24 + 1, which a
    // float cannot hold; it becomes 16777216 and prints with six significant digits.
    Case cases[] = {
        {"float 2.5 to integer rounds to even", Int(), Holding(2.5f), true, "2"},
        {"float 3.5 to integer", Int(), Holding(3.5f), true, "4"},
        {"float -2.5 to integer", Int(), Holding(-2.5f), true, "-2"},
        {"float -2.6 to integer", Int(), Holding(-2.6f), true, "-3"},
        {"huge float saturates", Int(), Holding(1e20f), true, "2147483647"},
        {"bool to integer", Int(), Holding(true), true, "1"},
        {"string to integer refused", Int(), Holding(std::string("7")), false, "0"},
        {"integer 5 to bool", Bool(), Holding(5), true, "true"},
        {"float to bool refused", Bool(), Holding(1.0f), false, "false"},
        {"integer beyond 2^24 to float", Float(), Holding(16777217), true, "1.67772e+07"},
        {"bool to float refused", Float(), Holding(true), false, "0"},
        {"integer to string refused", String(), Holding(1), false, "\"\""},
        {"string copies", String(), Holding(std::string("ab")), true, "\"ab\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedObject d(c.destination);
        // The question about the types and the conversion itself must agree, as callers may ask
        // the first before trying the second.
        EXPECT_EQ(c.destination->IsConvertibleFrom(c.source.type), c.converts);
        EXPECT_EQ(c.destination->AssignConverted(c.source, d.Cell()), c.converts);
        EXPECT_EQ(Print(d), c.printed);
    }
    // Setting the type by hand gives an object that has a type but no value. The conversion must
    // notice this before it reads the float.
    OwnedObject undefined;
    undefined.type = Float();
    OwnedObject i(Int());
    EXPECT_EQ(ErrorOf([&] { Int()->AssignConverted(undefined, i.Cell()); }),
              "Accessing undefined reference!\n");
    // NaN is neither too large nor too small, so saturation gives no answer for it; it maps to 0.
    EXPECT_EQ(RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(BasicTypesTest, AddAndItsErrors) {
    OwnedObject f = Holding(1.5f);
    Float()->Add(Holding(2), f.value);
    EXPECT_EQ(Print(f), "3.5");
    OwnedObject i = Holding(4);
    Int()->Add(Holding(true), i.value);
    EXPECT_EQ(Print(i), "5");
    // Integer addition wraps around, unlike the conversion from a huge float, which stops at the
    // limit: 2147483647 + 1 gives -2147483648.
    OwnedObject wrap = Holding(2147483647);
    Int()->Add(Holding(1), wrap.value);
    EXPECT_EQ(Print(wrap), "-2147483648");
    OwnedObject s = Holding(std::string("ab"));
    String()->Add(Holding(std::string("c")), s.value);
    EXPECT_EQ(*static_cast<std::string*>(s.value), "abc");
    // The message names the added type first and the receiving type second.
    EXPECT_EQ(ErrorOf([&] { String()->Add(Holding(1), s.value); }),
              "You cannot \"Add\" type \"integer\" to type \"string\".\n");
    EXPECT_EQ(ErrorOf([&] { Int()->Add(Holding(std::string("x")), i.value); }),
              "You cannot \"Add\" type \"string\" to type \"integer\".\n");
    // A bool refuses Add even for another bool, so the error speaks of the function and not of a
    // pair of types.
    OwnedObject b = Holding(true);
    EXPECT_EQ(ErrorOf([&] { Bool()->Add(Holding(true), b.value); }),
              "Type \"bool\" does not support function \"Add\".\n");
}

TEST(BasicTypesTest, DefaultsResetAndSizes) {
    EXPECT_EQ(Print(OwnedObject(Int())), "0");
    EXPECT_EQ(Print(OwnedObject(Bool())), "false");
    EXPECT_EQ(Print(OwnedObject(String())), "\"\"");
    OwnedObject i = Holding(9);
    Int()->ResetValue(i.Cell());
    EXPECT_EQ(Print(i), "0");
    OwnedObject b(Bool());
    // CopySized copies the value and returns its size in bytes, 1 for a bool and 4 for an integer.
    // The temporary from Holding lives until the end of the full expression, so its pointer is
    // still valid during the copy.
    EXPECT_EQ(Bool()->CopySized(Holding(true).value, b.Cell()), 1u);
    EXPECT_EQ(Print(b), "true");
    EXPECT_EQ(Int()->CopySized(Holding(3).value, i.Cell()), 4u);
}

// Single indices count from one. For "hello" the indices 1 to 5 give a character, and any tested
// index outside them gives an empty string, where an array would report an error.
TEST(BasicTypesTest, StringIndexing) {
    OwnedObject s = Holding(std::string("hello"));
    struct Case {
        int index;
        const char* expected;
    } singles[] = {{1, "h"}, {5, "o"}, {0, ""}, {6, ""}, {-1, ""}};
    for (const auto& c : singles) {
        SCOPED_TRACE(c.index);
        OwnedObject r;
        String()->ElementAt(r, Holding(c.index), s.Cell());
        EXPECT_EQ(*static_cast<std::string*>(r.value), c.expected);
    }
    // Ranges count from zero and leave out their end, unlike single indices: on "hello" 1 to 3
    // gives "el" and 0 to 4 gives "hell". An end of 5, the length of the text, gives an empty
    // string, and so does a reversed range.
    struct Range {
        int from, to;
        const char* expected;
    } ranges[] = {{1, 3, "el"}, {0, 5, ""}, {3, 1, ""}, {0, 4, "hell"}};
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.expected);
        OwnedObject r;
        String()->ElementRange(r, Holding(c.from), Holding(c.to), s.Cell());
        EXPECT_EQ(*static_cast<std::string*>(r.value), c.expected);
    }
    // A character taken from a string is a string of its own, not a reference into the source, so
    // writing "J" to it leaves "hello" as it was.
    OwnedObject r;
    String()->ElementAt(r, Holding(1), s.Cell());
    *static_cast<std::string*>(r.value) = "J";
    EXPECT_EQ(*static_cast<std::string*>(s.value), "hello");
}

// Writes each text as a constant, strips the outer quotes and unescapes the rest, which must give
// the text back. The tilde is the escape character, so the texts put it before a quote, before
// letters, before another tilde and at the very end.
TEST(BasicTypesTest, StringConstantsReadBackAsTheSameText) {
    const std::string texts[] = {"a\"b", "data~test.txt",     "~n~l~r~t", "ends with ~", "~~",
                                 "~\"",  "two\r\nlines\n\tx", "",         "~x stays"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        std::ostringstream os;
        WriteStringConstant(os, text);
        const std::string printed = os.str();
        // Stops here if the quotes are lacking; otherwise size() - 2 would wrap around to a huge
        // length.
        ASSERT_GE(printed.size(), 2u);
        EXPECT_EQ(UnescapeStringConstant(std::string_view(printed).substr(1, printed.size() - 2)), text);
    }
    // A quote inside the text gets a tilde before it, while a tilde before an ordinary letter such
    // as x is written alone.
    std::ostringstream quote;
    WriteStringConstant(quote, "a\"b");
    EXPECT_EQ(quote.str(), "\"a~\"b\"");
    std::ostringstream plain;
    WriteStringConstant(plain, "~x");
    EXPECT_EQ(plain.str(), "\"~x\"");
}

TEST(ReferenceTest, BindingAndWritingThrough) {
    const KType* ref = GetRefType<int>();
    // A reference type counts as the same type as the one it refers to, although the two are
    // different objects.
    EXPECT_TRUE(ref->IsSameType(Int()));
    OwnedObject r(ref);
    EXPECT_EQ(r.value, nullptr);
    OwnedObject a = Holding(1);
    // The first copy into an unbound reference binds it, so r holds the address of a's value and
    // no copy of the number.
    ref->CopyValue(a.value, r.Cell());
    EXPECT_EQ(r.value, a.value);
    // Once bound, the same call writes through to a instead of binding again. Binding here would
    // leave r pointing into a temporary that is gone after this statement.
    ref->CopyValue(Holding(7).value, r.Cell());
    EXPECT_EQ(*static_cast<int*>(a.value), 7);
    // A converted assignment writes through as well: 2.5 rounds to 2 and lands in a.
    EXPECT_TRUE(ref->AssignConverted(Holding(2.5f), r.Cell()));
    EXPECT_EQ(*static_cast<int*>(a.value), 2);
    // Without a target there is nowhere to put the converted value, so an unbound reference
    // reports an error instead of binding. Indexing through it fails too, with a different
    // message.
    OwnedObject unbound(ref);
    EXPECT_EQ(ErrorOf([&] { ref->AssignConverted(Holding(2.5f), unbound.Cell()); }),
              "You cannot assign a casted value to an undefined reference.");
    OwnedObject tmp;
    EXPECT_EQ(ErrorOf([&] { ref->ElementAt(tmp, Holding(1), unbound.Cell()); }), "Unexpected error in [].\n");
    // Indexing a value without elements yields a reference to the value itself.
    OwnedObject self;
    // The index plays no part for a plain integer, so 99 is accepted, and the 11 written through
    // self appears in a.
    Int()->ElementAt(self, Holding(99), a.Cell());
    EXPECT_TRUE(self.type->IsReference());
    *static_cast<int*>(self.value) = 11;
    EXPECT_EQ(*static_cast<int*>(a.value), 11);
}

TEST(ArrayTypeTest, GrowthIndexingAndPrinting) {
    TypeRegistry::Entry* ints = TypeRegistry::Root().EntryOf(Int());
    const KType* array = ints->TypeOfDimension(1);
    // An array and its element type report the same name, so the name alone cannot tell them
    // apart; IsSameType can.
    EXPECT_FALSE(Int()->IsSameType(array));
    EXPECT_STREQ(array->TypeName(), "integer");
    OwnedObject a(array);
    // A live view of the object's content, so count and capacity can be followed while the calls
    // below change them.
    auto& value = *static_cast<ArrayValue*>(a.value);
    EXPECT_EQ(value.count, 0u);
    OwnedObject e;
    // Indexing past the end makes the array grow until the index exists: index 1 on an empty array
    // gives one element, in a block with room for eight.
    array->ElementAt(e, Holding(1), a.Cell());
    EXPECT_EQ(value.count, 1u);
    EXPECT_EQ(value.capacity, 8u);
    OwnedObject fresh(array);
    OwnedObject e10;
    // Jumping straight to index 10 in an empty array gives a capacity of 17, so growth by index
    // does not follow the doubling from 8 to 16 that appending shows below.
    array->ElementAt(e10, Holding(10), fresh.Cell());
    EXPECT_EQ(static_cast<ArrayValue*>(fresh.value)->capacity, 17u);
    EXPECT_EQ(ErrorOf([&] {
                  OwnedObject z;
                  array->ElementAt(z, Holding(0), a.Cell());
              }),
              "Negative indices or a zero index are not supported: indices start at one!\n");

    OwnedObject list(array);
    // Eight appends fill the first block exactly; the ninth finds it full and doubles the capacity
    // to 16.
    for (int i = 1; i <= 8; ++i)
        array->Add(Holding(i), list.value);
    auto& l = *static_cast<ArrayValue*>(list.value);
    EXPECT_EQ(l.capacity, 8u);
    array->Add(Holding(9), list.value);
    EXPECT_EQ(l.capacity, 16u);
    EXPECT_EQ(l.count, 9u);
    EXPECT_EQ(Print(list), "9 :[1, 2, 3, 4, 5, 6, 7, 8, 9]");
    // An element of the array itself may be appended while the block moves.
    OwnedObject first;
    array->ElementAt(first, Holding(1), list.Cell());
    // The list holds nine elements, so seven of these appends fill the block of 16 and the eighth
    // has to move it. At that moment the source still lies in the old block, and its value must be
    // taken before that block is given up.
    for (int i = 0; i < 8; ++i)
        array->Add(first, list.value);
    EXPECT_EQ(l.count, 17u);
    // Position 16 counts from zero and is the 17th element, the one appended during the move. It
    // must hold the 1 of the first element.
    EXPECT_EQ(
        *static_cast<int*>(static_cast<const ArrayType*>(array)->Element()->ArrayElement(l.elements, 16)), 1);
    // Appending is stricter than assigning: a float can be assigned to an integer with rounding,
    // but an integer array does not take it through Add. The message gives the element's type
    // name.
    EXPECT_EQ(ErrorOf([&] { array->Add(Holding(1.5f), list.value); }),
              "You cannot \"Add\" type \"float\" to type \"integer\".\n");
    // A reset drops the elements but keeps the block, whose capacity had doubled from 16 to 32 at
    // the 17th element.
    array->ResetValue(list.Cell());
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(l.capacity, 32u);
    EXPECT_EQ(Print(list), "0 :[]");

    const KType* strings = TypeRegistry::Root().EntryOf(String())->TypeOfDimension(1);
    OwnedObject s(strings);
    strings->Add(Holding(std::string("a")), s.value);
    EXPECT_EQ(Print(s), "1 :[\"a\"]");

    const KType* two = ints->TypeOfDimension(2);
    EXPECT_EQ(two->Dimension(), 2u);
    EXPECT_STREQ(two->TypeName(), "integer");
    // An array of two dimensions is an array whose element type is the array of one dimension, and
    // that must be the same type object the registry gave above.
    EXPECT_EQ(static_cast<const ArrayType*>(two)->Element(), array);
}

// Twelve elements are more than the eight of a first block, so the copy has to make room in b
// before it fills it. The later append to b must not show in a, which proves that the two do not
// share their content.
TEST(ArrayTypeTest, CopyKeepsElementsAndGrowsTheDestination) {
    const KType* array = TypeRegistry::Root().EntryOf(Int())->TypeOfDimension(1);
    OwnedObject a(array), b(array);
    for (int i = 1; i <= 12; ++i)
        array->Add(Holding(i * 10), a.value);
    array->CopyValue(a.value, b.Cell());
    EXPECT_EQ(Print(b), Print(a));
    array->Add(Holding(5), b.value);
    EXPECT_NE(Print(b), Print(a));
}

TEST(TypeRegistryTest, LookupsAndIdentity) {
    TypeRegistry& r = TypeRegistry::Root();
    // Type names are found without regard to case, and every spelling must lead to the one integer
    // type.
    for (const char* name : {"integer", "INTEGER", "Integer"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(r.FindByName(name), nullptr);
        EXPECT_EQ(r.FindByName(name)->type, Int());
    }
    EXPECT_FALSE(r.HasName("nosuchtype"));
    EXPECT_TRUE(r.HasName("vector"));
    // Local types cannot be named outside this test, so their ids are first asked for here. The
    // two initializers run from left to right, so B's id follows A's directly, and asking for A
    // again must not use up a new id.
    struct A {};
    struct B {};
    const std::uint32_t a = TypeIdOf<A>(), b = TypeIdOf<B>();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(TypeIdOf<A>(), a);

    TypeRegistry::Entry* floats = r.EntryOf(Float());
    // Dimension 3 is asked for before dimension 2. The smaller type must still come out right, and
    // a repeated request must give the same object.
    const KType* three = floats->TypeOfDimension(3);
    EXPECT_EQ(floats->TypeOfDimension(3), three);
    EXPECT_EQ(floats->TypeOfDimension(2)->Dimension(), 2u);
    // A reference to an array keeps the dimension of the array. A reference to a reference is not
    // made: asking for one gives the same type back, and ArrayTypeFor leads from the reference to
    // the array again.
    const KType* ref = r.RefTypeFor(three);
    EXPECT_TRUE(ref->IsReference());
    EXPECT_EQ(ref->Dimension(), 3u);
    EXPECT_EQ(r.RefTypeFor(ref), ref);
    EXPECT_EQ(r.ArrayTypeFor(ref), three);
}

TEST(TypeRegistryTest, NamesAndCheckedValues) {
    // Two leading underscores mark an internal name. One is not enough, and a name of a single
    // character must be handled without looking for a second.
    EXPECT_TRUE(IsInternalName("__x"));
    EXPECT_FALSE(IsInternalName("_x"));
    EXPECT_FALSE(IsInternalName("_"));
    std::ostringstream plain;
    PrintQuotedName(plain, "abc");
    EXPECT_EQ(plain.str(), "'abc'");
    // The format travels with the stream, so the same call writes italics into an HTML report and
    // quotes into a plain stream.
    std::ostringstream report;
    report << format_stream::UseFormat{&format_stream::HtmlFormat()};
    PrintQuotedName(report, "abc");
    EXPECT_EQ(report.str(), "<I>abc</I>");
    OwnedObject none;
    EXPECT_EQ(ErrorOf([&] { CheckedRef<int>::Get(none); }), "Accessing undefined reference!\n");
    // The comparison ignores case and orders by the first difference; a name that is the beginning
    // of another sorts before it.
    EXPECT_LT(NoCaseCompare("abc", "ABD"), 0);
    EXPECT_LT(NoCaseCompare("ab", "abc"), 0);
    EXPECT_EQ(NoCaseCompare("Mixed_9", "mIXED_9"), 0);
}

TEST(TypeXmlTest, TypeElementsAndValuesReadBack) {
    std::ostringstream os;
    {
        // The node is declared after the writer, so it is destroyed first. The inner block ends
        // both before the text is taken from the stream.
        XmlWriter w(os);
        XmlWriteNode root(w, "Root");
        Int()->WriteTypeXml(w);
        TypeRegistry::Root().EntryOf(Int())->TypeOfDimension(2)->WriteTypeXml(w);
        GetRefType<int>()->WriteTypeXml(w);
        // The two blanks in a row check that the spacing of a stored text survives the round trip.
        Holding(std::string("words with  blanks")).WriteXml(w);
        Holding(-12).WriteXml(w);
        Holding(0.5f).WriteXml(w);
        Holding(true).WriteXml(w);
    }
    const std::string text = os.str();
    EXPECT_NE(text.find("<Type Name=\"integer\" Ref=\"0\" Dimension=\"0\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Type Name=\"integer\" Ref=\"0\" Dimension=\"2\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Type Name=\"integer\" Ref=\"1\" Dimension=\"0\"/>"), std::string::npos);
    // A bool is stored as 1 although it prints as true, so the stored and the printed form must
    // not be mixed up.
    EXPECT_NE(text.find("<bool>\n1</bool>"), std::string::npos);

    std::istringstream is(text);
    XmlReader r(is);
    XmlReadNode root(r, "Root");
    // Elements are read in the order they were written. The results are compared by address, so
    // reading must find the registered types and not build new ones.
    EXPECT_EQ(ReadTypeFromXml(r), Int());
    EXPECT_EQ(ReadTypeFromXml(r), TypeRegistry::Root().EntryOf(Int())->TypeOfDimension(2));
    EXPECT_EQ(ReadTypeFromXml(r), GetRefType<int>());
    const char* expected[] = {"\"words with  blanks\"", "-12", "0.5", "true"};
    for (const char* e : expected) {
        SCOPED_TRACE(e);
        // The object starts without a type, so reading has to set both the type and the value from
        // the document.
        OwnedObject o;
        o.ReadXml(r);
        EXPECT_EQ(Print(o), e);
    }
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
}

TEST(TypeXmlTest, UnknownTypeNameGivesNoType) {
    // "Any" is not a registered type name, and looking it up gives null instead of throwing.
    std::istringstream is("<Type Name=\"Any\"/>");
    XmlReader r(is);
    EXPECT_EQ(ReadTypeFromXml(r), nullptr);
    std::istringstream unknown("<Type Name=\"Gone\"/><Gone>1</Gone>");
    XmlReader r2(unknown);
    // The object already has a type. An unknown type in the document must put an error on the
    // reader and leave the object an integer.
    OwnedObject o(Int());
    o.ReadXml(r2);
    EXPECT_FALSE(r2.Ok());
    EXPECT_NE(r2.ErrorText().find("The type \"Gone\" is not registered."), std::string::npos)
        << r2.ErrorText();
    EXPECT_EQ(o.type, Int());
}

} // namespace
} // namespace script
