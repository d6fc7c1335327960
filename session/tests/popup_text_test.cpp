// Information popups: template parsing and its errors, entry and cell texts, and the rebuilt template.
#include "session/popup_text.h"

#include <gtest/gtest.h>

#include "model_test_support.h"
#include "script/core/error.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection_type.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::Groups;
using session::KTableInfo;
using session::LayerData;
using session::MatrixRepr;
using session::RegisterSelectionAndGroupTypes;

using testing_support::EntriesQuery;

namespace {

// Gives the message of the KError that Parse throws, or an empty string when the text parses, so
// comparing the result with an expected message also fails if nothing was thrown. Exceptions of
// other types pass through and fail the test.
std::string ErrorOf(popup::EntryPopup& p, const std::string& text) {
    try {
        p.Parse(text);
    } catch (const KError& e) {
        return e.what();
    }
    return "";
}

// Tables made after this have their selection and default groups.
struct Registered {
    Registered() { RegisterSelectionAndGroupTypes(); }
};

// Three genes with a key field, a description field and groups a, b.
struct EntryFixture : Registered {
    // The base class is constructed before the members, so the types are registered by the time
    // this table is made. The table also has to come before the popup, which keeps its address.
    KTableInfo table;
    popup::EntryPopup popup{&table};
    EntryFixture() {
        table.Resize(3);
        table.SetEntryCount(3);
        table.FillInternalNames();
        table.AddField("Key");
        table.AddField("Description");
        for (int i = 0; i < 3; ++i) {
            table.SetValue(0, i, "G" + std::to_string(i));
            table.SetValue(1, i, "gene " + std::to_string(i));
        }
        table.SetKeyField(0);
        Groups& g = CurrentGroupsOf(table);
        // Entry 1 goes into both groups, so overlap is switched on before the groups are added.
        g.overlap = true;
        // "b" is added ahead of "a" so that the order of membership differs from the alphabetical
        // one; entry 1 must then read "b, a". Entry 0 stays in neither group and covers the empty
        // case.
        g.AddGroup(EntriesQuery({1, 2}), "b");
        g.AddGroup(EntriesQuery({1}), "a");
    }
};

} // namespace

TEST(PopupText, EntryCodesFillForAnEntry) {
    EntryFixture f;
    struct Case {
        const char* name;
        const char* text;
        int entry;
        const char* expected;
    } cases[] = {
        {"key", "Key: <:J:Internal Entry:>", 1, "Key: G1"},
        {"field title and value", "<:C1:x:>=<:E1:Field Entry:>!", 2, "Description=gene 2!"},
        {"field out of range", "[<:C7::>][<:E7::>]", 0, "[][]"},
        {"groups in membership order", "<:K:Groups:>", 1, "b, a"},
        {"no group", "(<:K:>)", 0, "()"},
        {"no time field", "<:I:Time Entry:>", 0, "No Time Set"},
        {"no codes", "plain\r\ntext ", 2, "plain\r\ntext "},
        {"empty template", "", 1, ""},
        {"entry equal to the count", "Key: <:J:>", 3, ""},
        {"negative entry", "Key: <:J:>", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.popup.Parse(c.text);
        // A field out of range empties just its own place, so "[<:C7::>]" still gives "[]". An
        // entry out of range, here 3 or -1 with three entries, empties the whole text, the literal
        // "Key: " included.
        EXPECT_EQ(f.popup.EntryText(c.entry), c.expected);
        // Literals stand before, between and after the blocks, and empty ones count too.
        // "<:C1:x:>=<:E1:Field Entry:>!" has two blocks and three literals: an empty one, "=" and
        // "!". The empty template has no block and one literal.
        EXPECT_EQ(f.popup.Literals().size(), f.popup.Blocks().size() + 1);
    }
    // Without a key field the internal name serves.
    f.table.SetKeyField(-1);
    f.popup.Parse("<:J:>");
    EXPECT_EQ(f.popup.EntryText(2), "0002");
}

TEST(PopupText, BadTemplatesFailAndKeepThePreviousOne) {
    EntryFixture f;
    // A good template is parsed first so that the failures below have something to leave in place.
    f.popup.Parse("Key: <:J:>");
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"a <:Z:x:>", "Unkown identifier in popup-text Code<:Z\n"},
        {"<:C:Field Title:>", "Cannot read field number from parameter .\n"},
        {"<:E-1:x:>", "Cannot read field number from parameter -1.\n"},
        {"Key: <:J:Internal Entry", "Popup-text code not closed.\n"},
        {"Key: <:J", "Popup-text code not closed.\n"},
        {"<:", "Unkown identifier in popup-text Code<:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(f.popup, c.text), c.error);
        // Both the rebuilt template and the filled text are checked after a failure. A parse that
        // stops partway, such as after the literal "a ", must not have replaced the literals or
        // the blocks already held.
        EXPECT_EQ(f.popup.Template(), "Key: <:J:Key Entry:>");
        EXPECT_EQ(f.popup.EntryText(0), "Key: G0");
    }
    // Blanks before the number are skipped and what follows the digits is ignored.
    f.popup.Parse("<:C 1x:t:>");
    EXPECT_EQ(f.popup.EntryText(0), "Description");
}

TEST(PopupText, TemplatesRebuildWithTheBlocksOwnCaptions) {
    EntryFixture f;
    struct Case {
        const char* text;
        const char* rebuilt;
    } cases[] = {
        {"Key: <:J:Internal Entry:>", "Key: <:J:Key Entry:>"},
        {"<:C2:anything:> and <:E0:>", "<:C2:Field Title:> and <:E0:Field Entry:>"},
        {"<:J:>", "<:J:Key Entry:>"},
        {"x<:A::>y<:K:g:>z", "x<:A:Information Title:>y<:K:Groups:>z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.popup.Parse(c.text);
        // The caption written in the input is dropped and the block's own is put in its place,
        // while the field number is kept: "<:C2:anything:>" becomes "<:C2:Field Title:>".
        EXPECT_EQ(f.popup.Template(), c.rebuilt);
        // The rebuilt text parses to the same blocks.
        popup::EntryPopup again(&f.table);
        again.Parse(std::string(f.popup.Template()));
        EXPECT_EQ(again.Template(), c.rebuilt);
    }
    f.popup.Parse("<:C2:x:>");
    // The caption carries the field number at its end, whereas the token used in templates has it
    // right after the letter, as in "C2:Field Title".
    EXPECT_EQ(f.popup.Blocks()[0]->Caption(), "Field Title 2");
    // Copies of a block are its own: the registry's prototype keeps field 0.
    EXPECT_EQ(popup::EntryBlocks().at('C')->Token(), "C0:Field Title");
    EXPECT_EQ(popup::EntryBlocks().at('J')->Colour(), popup::EntryBlocks().at('I')->Colour());
}

TEST(PopupText, ValueCodesFillForACell) {
    // No fixture is used here, so the registration has to be done by hand before the two tables
    // are made.
    RegisterSelectionAndGroupTypes();
    KTableInfo rows, columns;
    rows.Resize(2);
    rows.SetEntryCount(2);
    rows.FillInternalNames();
    rows.AddField("Name");
    // Entry 0 is left without a name, so the field code has one row with a value and one without.
    rows.SetValue(0, 1, "beta");
    columns.Resize(2);
    columns.SetEntryCount(2);
    columns.FillInternalNames();
    MatrixRepr repr;
    repr.Attach(&rows, &columns);
    repr.precision = 2;
    LayerData layer;
    layer.Resize(2, 2);
    layer.At(1, 0) = KElement{3.14159f, 0.012345f};
    // The negative error makes this cell absent although a value of 2.5 is stored, and both the
    // value and the error code must then read "Absent".
    layer.At(0, 1) = KElement{2.5f, -1.0f};
    popup::ValuePopup popup(&repr);
    popup.Parse("(<:G:Value:>,<:H:Error:>) <:E0:>/<:C0:>/<:J:>/<:M:>/<:I:>/<:L:>");
    EXPECT_EQ(popup.ValueText(1, 0, layer), "(3.14,0.012) beta/Name/0001/0000//");
    EXPECT_EQ(popup.ValueText(0, 1, layer), "(Absent,Absent) /Name/0000/0001//");
    // With two rows and two columns, 2 is the first index past the end and -1 the first before the
    // start. One bad index is enough to empty the whole text, literals included.
    for (auto [r, c] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_EQ(popup.ValueText(r, c, layer), "");
    // The default value template parses; an entry code unknown to value templates does not.
    popup.Parse(popup::kDefaultValueTemplate);
    EXPECT_EQ(popup.Blocks().size(), 5u);
    EXPECT_THROW(popup.Parse("<:O:>"), KError);
    popup::EntryPopup entry(&rows);
    EXPECT_THROW(entry.Parse("<:G:Value:>"), KError);
}
