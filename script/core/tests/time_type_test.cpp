// The TIME type: default moment, no stored form, no Add, conversion only from TIME.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/time_type.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::ScriptEnvironment;

TEST(TimeTypeTest, DefaultMomentPrintsAndVariablesDeclare) {
    ScriptEnvironment env;
    const KType* t = GetType<quon::Ttm>();
    // Asserted rather than expected, because the next line dereferences t.
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->TypeName(), "TIME");
    EXPECT_EQ(env.Run("TIME t; t"), "1-1-1900.0h0m0s");
}

TEST(TimeTypeTest, ConvertsOnlyFromTimeAndRefusesAdd) {
    const KType* t = GetType<quon::Ttm>();
    EXPECT_TRUE(t->IsConvertibleFrom(t));
    EXPECT_FALSE(t->IsConvertibleFrom(GetType<int>()));

    OwnedObject a(t), b(t), i(GetType<int>());
    // Moves a away from the default day 0, so that finding 100 in b proves the value was copied.
    static_cast<quon::Ttm*>(a.value)->AddDays(100);
    EXPECT_TRUE(t->AssignConverted(a, &b.value));
    EXPECT_EQ(static_cast<quon::Ttm*>(b.value)->dayNumber, 100);
    // A refused conversion is reported by the return value, whereas Add below raises an error that
    // names the type.
    EXPECT_FALSE(t->AssignConverted(i, &b.value));
    EXPECT_EQ(ErrorOf([&] { t->Add(a, b.value); }), "Type \"TIME\" does not support function \"Add\".\n");
}

TEST(TimeTypeTest, NotStoredAndReadsBackAsDefault) {
    const KType* t = GetType<quon::Ttm>();
    OwnedObject a(t);
    // Day 5 differs from the default, so the 0 read at the end shows that the day was really not
    // stored.
    static_cast<quon::Ttm*>(a.value)->AddDays(5);
    std::ostringstream os;
    {
        // The inner scope ends the node and then the writer before the text is examined, as the
        // element is complete only after that.
        XmlWriter w(os);
        XmlWriteNode n(w, "V");
        t->WriteValueXml(a.value, w);
    }
    EXPECT_EQ(os.str().find("<V/>") != std::string::npos, true) << os.str();

    std::istringstream is(os.str());
    XmlReader r(is);
    OwnedObject back(t);
    {
        XmlReadNode n(r, "V");
        t->ReadValueXml(back.value, r, false);
    }
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    // Reading the empty element succeeds and leaves the default day, not the 5 that was written
    // from.
    EXPECT_EQ(static_cast<quon::Ttm*>(back.value)->dayNumber, 0);
}

} // namespace
} // namespace script
