// Information-field tables: internal names, fields, the key map, times, copies, the TABLE type and the
// axis parts that follow the entries.
#include <gtest/gtest.h>

#include <sstream>

#include "script/core/type_registry.h"
#include "session/table_info.h"
#include "session/table_type.h"
#include "session_test_support.h"

using session::KTableInfo;
using session::RegisterSessionTypes;
using session::TableEntrySlots;

using namespace testing_support;

namespace {

// Three entries with the fields Name (a, b, c) and Group (x, y, x).
void FillSample(KTableInfo& t) {
    // The entries come first, so that each field added after them starts with three empty values
    // to fill.
    t.Resize(3);
    t.AddField("Name");
    t.AddField("Group");
    // The names are unique and can serve as keys, while the repeated x makes Group unfit as a key
    // field.
    const char* names[] = {"a", "b", "c"};
    const char* groups[] = {"x", "y", "x"};
    for (std::size_t i = 0; i < 3; ++i) {
        t.SetValue(0, i, names[i]);
        t.SetValue(1, i, groups[i]);
    }
}

// Records what the table asks of its axis parts.
class RecordingSlots : public TableEntrySlots {
public:
    // The log belongs to the caller and must outlive the table that owns these parts.
    explicit RecordingSlots(std::string* log) : log_(log) {}
    void SetEntryCount(std::uint32_t n) override { *log_ += "count " + std::to_string(n) + ";"; }
    void AddEntries(std::uint32_t n) override { *log_ += "add " + std::to_string(n) + ";"; }
    void Clear() override { *log_ += "clear;"; }

private:
    std::string* log_;
};

// Kept at namespace scope because the factory lambda that uses it captures nothing.
std::string g_slotLog;

} // namespace

TEST(TableInfo, InternalNamesWidenOnlyForNewEntries) {
    struct Case {
        std::uint32_t index, count;
        // The width follows the last index, count - 1, with at least four digits: 10000 entries
        // end at 9999 and need four, 10001 end at 10000 and need five, and 100001 need six.
        const char* name;
    } cases[] = {{0, 1, "0000"},
                 {9999, 10000, "9999"},
                 {0, 10001, "00000"},
                 {10000, 10001, "10000"},
                 {12, 100001, "000012"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KTableInfo::InternalName(c.index, c.count), c.name);
    }
    KTableInfo t;
    t.Resize(10000);
    // Passing 10000 entries widens the new name and leaves the old ones at four digits, so keys
    // already in use stay valid.
    t.AddEntries(1);
    ASSERT_EQ(t.InternalField().values.size(), 10001u);
    EXPECT_EQ(t.InternalField().values[0], "0000");
    EXPECT_EQ(t.InternalField().values[9999], "9999");
    EXPECT_EQ(t.InternalField().values[10000], "10000");
    EXPECT_EQ(t.InternalField().title, "Internal field");
    EXPECT_EQ(t.FindKey("10000"), 10000);
}

TEST(TableInfo, NewEntriesGetMarkedInternalNamesInEveryField) {
    KTableInfo t;
    t.Resize(1);
    t.AddField("Name");
    t.SetValue(0, 0, "first");
    t.AddEntries(2);
    EXPECT_EQ(t.Count(), 3u);
    // A new entry gets its internal name plus a suffix in each field, while the value set earlier
    // stays.
    EXPECT_EQ(t.GetField(0).values, (std::vector<std::string>{"first", "0001_internal", "0002_internal"}));
    EXPECT_EQ(t.EntryFlags(), (std::vector<std::uint8_t>{1, 1, 1}));
    t.SetEntryCount(2);
    EXPECT_EQ(t.Count(), 2u);
    // Shrinking clears the flag of the dropped entry but keeps its place, so the flags can be
    // longer than the entry count.
    EXPECT_EQ(t.EntryFlags(), (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(TableInfo, KeyFieldStaysUnique) {
    KTableInfo t;
    FillSample(t);
    // A refused key field changes nothing: the internal field remains the key, and its names can
    // still be looked up.
    EXPECT_EQ(ErrorOf([&] { t.SetKeyField(1); }), "The key: x was not unique in keyfield Group.\n");
    EXPECT_EQ(t.GetKeyFieldIndex(), -1);
    EXPECT_EQ(t.GetKeyField().title, "Internal field");
    EXPECT_EQ(t.FindKey("0002"), 2);

    t.SetKeyField(0);
    EXPECT_EQ(t.FindKey("b"), 1);
    EXPECT_EQ(ErrorOf([&] { t.SetValue(0, 2, "a"); }), "The key: a was not unique in keyfield Name.\n");
    EXPECT_EQ(t.GetField(0).values[2], "c");
    // Writing a key's own value again is accepted, because the only match is the entry itself.
    EXPECT_EQ(ErrorOf([&] { t.SetValue(0, 1, "b"); }), "");
    // Renaming a key updates the map too: the old text is no longer found and the new one leads to
    // the same entry.
    t.SetValue(0, 1, "B");
    EXPECT_EQ(t.FindKey("b"), -1);
    EXPECT_EQ(t.FindKey("B"), 1);
    // An index without a field falls back to the internal field.
    t.SetKeyField(7);
    EXPECT_EQ(t.GetKeyFieldIndex(), -1);
}

TEST(TableInfo, AKeyTellsItsEntryOnlyWhereTheLookUpFindsIt) {
    // Whenever IsKeyAt says yes, FindKey gives that entry: with the internal names, a key field, a renamed
    // key, a deleted row whose followers the map still knows where they were, and after the reset.
    KTableInfo t;
    FillSample(t);
    auto agrees = [&](const char* when) {
        SCOPED_TRACE(when);
        // Fetched on each call, because the key field changes between the calls.
        const std::vector<std::string>& values = t.GetKeyField().values;
        std::size_t told = 0;
        for (const std::string& text : {std::string("a"), std::string("b"), std::string("B"),
                                        std::string("c"), std::string("0001"), std::string("zz")})
            for (std::uint32_t e = 0; e < 4; ++e)
                if (t.IsKeyAt(text, e)) {
                    ++told;
                    EXPECT_EQ(t.FindKey(text), static_cast<int>(e)) << text;
                }
        // Every entry the map knows where it is is told.
        for (std::uint32_t e = 0; e < values.size(); ++e)
            if (t.FindKey(values[e]) == static_cast<int>(e)) EXPECT_TRUE(t.IsKeyAt(values[e], e)) << e;
        return told;
    };
    t.ResetKey();
    // The internal names are 0000 to 0002, and 0001 is the one among the texts tried.
    EXPECT_EQ(agrees("internal names"), 1u);
    t.SetKeyField(0);
    EXPECT_EQ(agrees("key field"), 3u);
    EXPECT_FALSE(t.IsKeyAt("b", 0));
    t.SetValue(0, 1, "B");
    EXPECT_EQ(agrees("renamed"), 3u);
    EXPECT_FALSE(t.IsKeyAt("b", 1));
    t.DeleteRow(0);
    // After the deletion B stands in row 0, but the map still gives 1. The value at row 1 is now
    // c, which the map places at 2, so no text and entry agree.
    EXPECT_EQ(t.FindKey("B"), 1);
    EXPECT_EQ(agrees("a row deleted"), 0u);
    t.ResetKey();
    // The reset rebuilds the map from the current rows and keeps Name as the key field, so B and c
    // are told again.
    EXPECT_EQ(t.FindKey("B"), 0);
    EXPECT_EQ(agrees("reset"), 2u);
}

TEST(TableInfo, FieldsAndTimes) {
    KTableInfo t;
    FillSample(t);
    EXPECT_EQ(t.FindField("Group"), 1);
    EXPECT_EQ(t.FindField("group"), -1);
    // Gives the number of fields after the addition, not the new index, which is 2. DeleteField
    // likewise gives the number left.
    EXPECT_EQ(t.AddField("Empty"), 3);
    EXPECT_EQ(t.GetField(2).values, (std::vector<std::string>(3)));
    EXPECT_EQ(ErrorOf([&] { t.DeleteField(3); }), "DeleteField out of range\n");
    EXPECT_EQ(t.DeleteField(2), 2);

    // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit.
    EXPECT_EQ(KTableInfo::TimeText(90061), "001d 01:01:01");
    EXPECT_EQ(KTableInfo::TimeText(0), "000d 00:00:00");
    t.SetHasTimes(true);
    t.SetTime(2, 3661);
    EXPECT_EQ(t.GetTime(2), 3661);
    EXPECT_EQ(t.TimeField().values[2], "000d 01:01:01");
    // Removing the fields also sets the times back to zero, though the entries and their time
    // texts remain.
    t.RemoveFields();
    EXPECT_EQ(t.GetFieldCount(), 0);
    EXPECT_EQ(t.GetTime(2), 0);
    EXPECT_EQ(t.TimeField().values[2], "000d 00:00:00");
}

TEST(TableInfo, CopyFieldsCountsValueBytesAndTimeTexts) {
    KTableInfo source;
    FillSample(source);
    source.SetHasTimes(true);
    source.SetKeyField(0);
    KTableInfo copy;
    // The copy is given its entries first, matching the three of the source.
    copy.Resize(3);
    // Six one-letter values and three time texts.
    EXPECT_EQ(copy.CopyFields(source), 6u + 18u * 3u);
    EXPECT_EQ(copy.GetField(1).values[1], "y");
    EXPECT_EQ(copy.GetKeyFieldIndex(), 0);
    // The copy holds its own values, so a later change in the source must not reach it.
    source.SetValue(1, 1, "changed");
    EXPECT_EQ(copy.GetField(1).values[1], "y");
}

TEST(TableInfo, AxisPartsFollowTheEntries) {
    g_slotLog.clear();
    // The first factory makes the selection part and the second the default groups. It has to be
    // installed before the table is built, and the null second one leaves the table without
    // groups.
    KTableInfo::InstallSlotFactory({[](KTableInfo&) -> std::unique_ptr<TableEntrySlots> {
                                        return std::make_unique<RecordingSlots>(&g_slotLog);
                                    },
                                    nullptr});
    {
        KTableInfo t;
        ASSERT_NE(t.GetSelection(), nullptr);
        EXPECT_EQ(t.GetDefaultGroups(), nullptr);
        t.Resize(4);
        t.AddEntries(2);
        t.Clear();
    }
    // The factory is shared by all tables, so it is taken out again to keep later tests free of
    // recording parts.
    KTableInfo::InstallSlotFactory({});
    // Cleared, the parts hold no entries either.
    EXPECT_EQ(g_slotLog, "count 4;add 2;clear;count 0;");
}

TEST(TableType, PrintedSummary) {
    // The types must be registered before the type is asked for its name and value functions.
    RegisterSessionTypes();
    const script::KType* type = script::GetType<KTableInfo>();
    EXPECT_STREQ(type->TypeName(), "TABLE");
    script::OwnedObject table(type);
    // The internal field serves as the key here but is not counted among the information fields.
    EXPECT_EQ(Printed(table), "0 information fields; Key field: Internal field");
    auto& t = *static_cast<KTableInfo*>(table.value);
    FillSample(t);
    t.AddField("Third");
    t.SetKeyField(0);
    EXPECT_EQ(Printed(table), "3 information fields; Key field: Name");
    script::OwnedObject copy(type);
    // The copy carries the fields and the choice of key field; resetting it brings back the
    // summary of a new table.
    type->CopyValue(table.value, copy.Cell());
    EXPECT_EQ(Printed(copy), "3 information fields; Key field: Name");
    type->ResetValue(copy.Cell());
    EXPECT_EQ(Printed(copy), "0 information fields; Key field: Internal field");
}
