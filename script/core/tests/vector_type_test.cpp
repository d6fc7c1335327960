// Tests of the VECTOR and MEASUREMENT types: indexing, Add, conversions, printed and stored forms.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/measurement_type.h"
#include "script/core/vector_type.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;

// Writes through an unchecked cast, so T must be the C++ type behind the script type, as KElement
// is for a measurement and RefTable for a vector.
template <class T> OwnedObject Holding(const T& v) {
    OwnedObject o(GetType<T>());
    *static_cast<T*>(o.value) = v;
    return o;
}

const KType* Vector() {
    return GetType<RefTable>();
}
// Gives the table inside the object and not a copy, so changes made through it are seen by the
// type's methods, and the other way round.
RefTable& Table(OwnedObject& o) {
    return *static_cast<RefTable*>(o.value);
}

// Length() is not a plain count: it gives -1 for a vector of one element and 2 for a vector of
// two. A float is appended with an error of 0, a measurement with its own error, and an integer is
// refused.
TEST(VectorTypeTest, AddAppendsFloatsAndMeasurements) {
    OwnedObject v(Vector());
    Vector()->Add(Holding(1.5f), v.value);
    EXPECT_EQ(Table(v).Length(), -1);
    Vector()->Add(Holding(KElement(2.5f, 0.1f)), v.value);
    EXPECT_EQ(Table(v).Length(), 2);
    EXPECT_EQ(Table(v).At(0), KElement(1.5f, 0));
    EXPECT_EQ(Table(v).At(1), KElement(2.5f, 0.1f));
    EXPECT_EQ(ErrorOf([&] { Vector()->Add(Holding(1), v.value); }),
              "You cannot \"Add\" type \"integer\" to type \"VECTOR\".\n");
}

TEST(VectorTypeTest, IndexingGrowsAndRefusesIndicesBelowOne) {
    OwnedObject v(Vector());
    OwnedObject e;
    // Index 3 on an empty vector creates three elements, and the ones not yet written are absent
    // measurements. Script indices count from one and At() from zero, so e refers to At(2).
    Vector()->ElementAt(e, Holding(3), v.Cell());
    ASSERT_EQ(Table(v).Count(), 3u);
    EXPECT_EQ(Table(v).At(0), KElement::Absent());
    EXPECT_TRUE(e.type->IsSameType(GetType<KElement>()));
    *static_cast<KElement*>(e.value) = KElement(4, 0.5f);
    EXPECT_EQ(Table(v).At(2), KElement(4, 0.5f));
    for (int bad : {0, -2}) {
        SCOPED_TRACE(bad);
        OwnedObject z;
        EXPECT_EQ(ErrorOf([&] { Vector()->ElementAt(z, Holding(bad), v.Cell()); }),
                  "Negative indices or a zero index are not supported: indices start at one!\n");
    }
    // A refused index must not have changed the size on its way to the error.
    EXPECT_EQ(Table(v).Count(), 3u);
}

TEST(VectorTypeTest, ConversionsAndCopies) {
    OwnedObject v(Vector());
    // Gives the vector content and an entry index beforehand, so the assignment below has
    // something to replace.
    Table(v).Set(4, 1, 0);
    Table(v).entryIndex = 7;
    EXPECT_TRUE(Vector()->IsConvertibleFrom(GetType<float>()));
    EXPECT_FALSE(Vector()->IsConvertibleFrom(GetType<int>()));
    // Assigning a float replaces the whole vector: one element (4, 0) remains, and the entry index
    // goes back to -1.
    EXPECT_TRUE(Vector()->AssignConverted(Holding(4.0f), v.Cell()));
    EXPECT_EQ(Table(v).Count(), 1u);
    EXPECT_EQ(Table(v).At(0), KElement(4, 0));
    EXPECT_EQ(Table(v).entryIndex, -1);
    EXPECT_FALSE(Vector()->AssignConverted(Holding(std::string("x")), v.Cell()));
    OwnedObject w(Vector());
    Table(w).Set(1, 2, 0);
    Table(w).entryIndex = 3;
    // The size covers the table itself and its elements. Setting position 1 makes two elements of
    // two four-byte floats each, hence the 16. Unlike the assignment of a float, this copy takes
    // the source's entry index along.
    EXPECT_EQ(Vector()->CopySized(w.value, v.Cell()), sizeof(RefTable) + 16);
    EXPECT_EQ(Table(v).entryIndex, 3);
    Vector()->ResetValue(v.Cell());
    EXPECT_EQ(Table(v).Count(), 0u);
    EXPECT_EQ(Table(v).entryIndex, -1);
}

// A new measurement is absent. Integers and floats convert to a value with an error of 0, while a
// bool is refused.
TEST(MeasurementTypeTest, ConversionsAndPrintedForm) {
    const KType* m = GetType<KElement>();
    OwnedObject e(m);
    EXPECT_EQ(*static_cast<KElement*>(e.value), KElement::Absent());
    EXPECT_TRUE(m->AssignConverted(Holding(3), e.Cell()));
    EXPECT_EQ(*static_cast<KElement*>(e.value), KElement(3, 0));
    EXPECT_TRUE(m->AssignConverted(Holding(1.5f), e.Cell()));
    EXPECT_EQ(*static_cast<KElement*>(e.value), KElement(1.5f, 0));
    EXPECT_FALSE(m->AssignConverted(Holding(true), e.Cell()));
    std::ostringstream os;
    m->PrintValue(os, e.value);
    // The value prints in its shortest form, but the error has three decimals, so 0 appears as
    // 0.000.
    EXPECT_EQ(os.str(), "(1.5,0.000)");
}

std::string VectorXml(const RefTable& t) {
    std::ostringstream os;
    {
        // The writer ends with the inner block, before the text is taken from the stream.
        XmlWriter w(os);
        t.WriteXml(w);
    }
    return os.str();
}

TEST(VectorXmlTest, PayloadBytesAndReadBack) {
    RefTable t;
    t.Set(0, 1.0f, 0.5f);
    // An absent element is stored like any other pair, as the value 0 with the error -1.
    t.Element(1) = KElement::Absent();
    const std::string xml = VectorXml(t);
    // Oracle: base64 of the 20 little-endian bytes 2, 1.0f, 0.5f, 0.0f, -1.0f.
    EXPECT_NE(xml.find("<VectorData Encryption=\"BASE64\">\nAgAAAAAAgD8AAAA/AAAAAAAAgL8=</VectorData>"),
              std::string::npos)
        << xml;
    std::istringstream is(xml);
    XmlReader r(is);
    RefTable back;
    // Old content at position 5 shows that reading replaces the table instead of writing over its
    // first elements.
    back.Set(5, 9, 9);
    EXPECT_TRUE(back.ReadXml(r));
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(back.Elements(), t.Elements());
}

TEST(VectorXmlTest, DamagedPayloadsGiveTheVectorError) {
    // A count of 2 with the data of one element, and a count far beyond the data.
    const char* payloads[] = {"AgAAAAAAAEAAAAAA", "////fwAAgD8AAAA/"};
    for (const char* payload : payloads) {
        SCOPED_TRACE(payload);
        std::istringstream is(std::string("<VectorData Encryption=\"BASE64\">\n") + payload +
                              "</VectorData>");
        XmlReader r(is);
        RefTable t;
        t.ReadXml(r);
        // The failure is looked up on the reader, which keeps the error; the result of ReadXml is
        // not used here.
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.ErrorText().find("Unable to read vector."), std::string::npos) << r.ErrorText();
        // The stored count alone must not decide how large the table becomes, or the second
        // payload would ask for a huge one.
        EXPECT_LE(t.Count(), 2u);
    }
}

// An error of -1 has to pass through the attributes unchanged. The element read into starts as (9,
// 9), so both fields must really be set.
TEST(MeasurementXmlTest, ExpressionValueElement) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        KElement(1.25f, -1).WriteXml(w);
    }
    EXPECT_NE(os.str().find("<ExpressionValue Val=\"1.25\" Err=\"-1\"/>"), std::string::npos) << os.str();
    std::istringstream is(os.str());
    XmlReader r(is);
    KElement e(9, 9);
    e.ReadXml(r);
    EXPECT_EQ(e, KElement(1.25f, -1));
}

} // namespace
} // namespace script

#include "foundation/binary_stream.h"

namespace script {
namespace {

TEST(MeasurementBinaryTest, LittleEndianPairsAndShortData) {
    std::ostringstream os;
    BinaryWriter w(os);
    WriteMeasurements(w, {KElement(1.0f, 0.5f)});
    const std::string bytes = os.str();
    // The bytes are a four-byte count of 1 followed by two four-byte floats, 12 in all. The length
    // is given because the zero bytes would otherwise end the string early.
    const std::string expected("\x01\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x3f", 12);
    EXPECT_EQ(bytes, expected);
    std::istringstream is(bytes);
    BinaryReader r(is);
    std::vector<KElement> back;
    EXPECT_TRUE(ReadMeasurements(r, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], KElement(1.0f, 0.5f));
    // The count now says three, but eight bytes of data follow, enough for one pair. Reading must
    // fail, and the vector must keep its size of one.
    std::istringstream shortData(std::string("\x03\x00\x00\x00", 4) + bytes.substr(4));
    BinaryReader r2(shortData);
    EXPECT_FALSE(ReadMeasurements(r2, back));
    EXPECT_EQ(back.size(), 1u);
}

} // namespace
} // namespace script
