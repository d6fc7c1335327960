// The stored form of layers: exact bytes, round trips, discarded layers and the checks of the reader.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "script/core/session_lookup.h"
#include "session_test_support.h"

using session::KLayerAccess;
using session::LayerData;

using namespace testing_support;

namespace {

std::string Written(const LayerData& d) {
    std::ostringstream os;
    {
        // The writer lives in its own block so that it is destroyed before the text is taken;
        // whatever it finishes at its end is then included.
        XmlWriter w(os);
        d.WriteXml(w);
    }
    return os.str();
}

// Reads the document into the layer; the reader's error text, empty on success.
std::string ReadInto(LayerData& d, const std::string& text) {
    std::istringstream is(text);
    XmlReader r(is);
    d.ReadXml(r);
    return r.Ok() ? std::string() : r.ErrorText();
}

std::string Body(const std::string& document) {
    // Cuts off what the writer puts before the element. Without a <Layer in the text, find gives
    // npos and substr throws, so the test fails rather than comparing an empty string.
    return document.substr(document.find("<Layer"));
}

class FixedShape : public SessionLookup {
public:
    FixedShape(std::uint32_t rows, std::uint32_t columns) : rows_(rows), columns_(columns) {}
    // A session that knows only its two counts, which is all the shape check needs; names and
    // programs are never found in it.
    std::uint32_t EntryCount(bool rows) const override { return rows ? rows_ : columns_; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int, script::KProgram&) const override { return false; }

private:
    std::uint32_t rows_;
    std::uint32_t columns_;
};

} // namespace

TEST(LayerXml, ExactFormOfPresentAndDiscardedLayers) {
    LayerData d = MakeLayer(1, 1, [](auto, auto) { return KElement(1.0f, 0.5f); });
    // Payload: count 1, then 1.0f and 0.5f, little-endian.
    EXPECT_EQ(Body(Written(d)), "<Layer Row=\"1\" Column=\"1\" Discarded=\"0\" Encryption=\"BASE64\">\n"
                                "AQAAAAAAgD8AAAA/</Layer>\n");
    // These values vanish on discarding. Row and Column still say 3 x 2, but the payload holds 2
    // pairs instead of 6.
    LayerData x = MakeLayer(3, 2, [](auto r, auto c) { return KElement(float(r), float(c)); });
    x.Discard();
    // A discarded layer stores its one row: count 2, two (0, -1) pairs.
    EXPECT_EQ(Body(Written(x)), "<Layer Row=\"3\" Column=\"2\" Discarded=\"1\" Encryption=\"BASE64\">\n"
                                "AgAAAAAAAAAAAIC/AAAAAAAAgL8=</Layer>\n");
}

TEST(LayerXml, RoundTripsKeepPairsShapeAndState) {
    // 70 x 33 gives 2310 pairs, with missing ones strewn in where r + c divides by 7, such as (3,
    // 4). Errors like 0.01f have no short decimal form, so they come back equal only if their bits
    // are stored.
    LayerData big = MakeLayer(70, 33, [](auto r, auto c) {
        return (r + c) % 7 == 0 ? KElement::Absent()
                                : KElement(float(r) * 0.25f - float(c), float(c) * 0.01f);
    });
    LayerData discarded = MakeLayer(3, 2, [](auto, auto) { return KElement(1, 1); });
    discarded.Discard();
    for (const LayerData* source : {&big, &discarded}) {
        LayerData back;
        EXPECT_EQ(ReadInto(back, Written(*source)), "");
        EXPECT_EQ(back.Rows(), source->Rows());
        EXPECT_EQ(back.Columns(), source->Columns());
        EXPECT_EQ(back.IsDiscarded(), source->IsDiscarded());
        // For the discarded layer the stride must come back as 0 with 2 pairs; a reader that built
        // the full 3 x 2 storage would fail here.
        EXPECT_EQ(back.RowStride(), source->RowStride());
        EXPECT_EQ(back.Pairs(), source->Pairs());
    }
}

TEST(LayerXml, MissingDiscardedAttributeReadsAsPresent) {
    LayerData d;
    // The payload is the same as in the exact form above, so only the missing attribute is tested;
    // it counts as 0.
    EXPECT_EQ(ReadInto(d, "<Layer Row=\"1\" Column=\"1\" Encryption=\"BASE64\">\nAQAAAAAAgD8AAAA/</Layer>"),
              "");
    EXPECT_FALSE(d.IsDiscarded());
    EXPECT_EQ(d.At(0, 0), KElement(1.0f, 0.5f));
}

TEST(LayerXml, PayloadMustMatchTheShapeAndTheSession) {
    const std::string oneByOne = "<Layer Row=\"1\" Column=\"1\" Discarded=\"0\" Encryption=\"BASE64\">\n"
                                 "AQAAAAAAgD8AAAA/</Layer>";
    // The checks come in layers: the count against the layer's own shape, then the pairs
    // themselves, then the session. 100000 x 100000 needs 10000000000 pairs, which must be worked
    // out in 64 bits, since 32 bits would wrap to 1410065408. In the case cut short the count of 2
    // fits the shape, so the error comes from reading the pairs.
    struct Case {
        const char* name;
        std::string document;
        std::uint32_t sessionRows; // 0: no session
        std::uint32_t sessionColumns;
        std::string error;
    } cases[] = {
        {"count above the shape",
         "<Layer Row=\"1\" Column=\"0\" Encryption=\"BASE64\">\nAQAAAAAAgD8AAAA/</Layer>", 0, 0,
         "The layer's payload holds 1 pairs where its size of 1 x 0 needs 0."},
        {"count of a huge shape",
         "<Layer Row=\"100000\" Column=\"100000\" Encryption=\"BASE64\">\nAQAAAAAAgD8AAAA/</Layer>", 0, 0,
         "The layer's payload holds 1 pairs where its size of 100000 x 100000 needs 10000000000."},
        {"pairs cut short", "<Layer Row=\"1\" Column=\"2\" Encryption=\"BASE64\">\nAgAAAAAAgD8AAAA/</Layer>",
         0, 0, "Unable to read vector."},
        {"shape of another session", oneByOne, 2, 1,
         "The layer has 1 x 1 cells where the session has 2 x 1."},
        {"shape of this session", oneByOne, 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand with a shape and values that no document has, so that a partly applied
        // read would show.
        LayerData d = MakeLayer(2, 2, [](auto, auto) { return KElement(9, 9); });
        FixedShape shape(c.sessionRows, c.sessionColumns);
        std::string error;
        if (c.sessionRows) {
            // The lookup is in force only within this block. Without one the shape is not compared
            // with any session, which is why layers can be read on their own elsewhere in these
            // tests.
            ScopedSessionLookup scope(shape);
            error = ReadInto(d, c.document);
        } else {
            error = ReadInto(d, c.document);
        }
        if (c.error.empty()) {
            // An accepted document replaces the old contents, so the checks below do not apply.
            EXPECT_EQ(error, "");
            continue;
        }
        // Searched for and not compared whole, because the reader's text may say more around it.
        EXPECT_NE(error.find("Error : " + c.error), std::string::npos) << error;
        // A refused layer stays as it was.
        EXPECT_EQ(d.Rows(), 2u);
        EXPECT_EQ(d.At(1, 1), KElement(9, 9));
    }
}

TEST(LayerXml, ValueTypeWritesAndReadsTheElement) {
    LayerEnvironment env;
    env.DeclareLayer("A", 2, 3, [](auto r, auto c) { return KElement(float(r), float(c)); });
    const script::KType* type = script::GetType<KLayerAccess>();
    std::ostringstream os;
    {
        XmlWriter w(os);
        type->WriteValueXml(&env.Layer("A"), w);
    }
    script::OwnedObject back(type);
    std::istringstream is(os.str());
    XmlReader r(is);
    type->ReadValueXml(back.value, r, false);
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    // The handle read back has its own data, so the pairs are compared; comparing the handles
    // would ask whether they share it.
    EXPECT_EQ(static_cast<KLayerAccess*>(back.value)->GetData().Pairs(), env.Layer("A").GetData().Pairs());
}
