// Displayed profiles: staleness, value ranges, hidden variables, the list operations and "Curve".
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "session/curve_list.h"
#include "session_test_support.h"

using session::CurveItem;
using session::CurveList;

using namespace testing_support;

namespace {

// A range over no values comes back as (kMax, -kMax). Being inverted, it changes nothing when it
// is merged into another range by minimum and maximum.
constexpr float kMax = std::numeric_limits<float>::max();

// A scope with the VECTOR v = (1, 0.5), missing, (2, 0.5), (4, 0) and programs over it.
struct Profiles : LayerEnvironment {
    Profiles() {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<RefTable>(), "v");
        auto& t = *static_cast<RefTable*>(v->Value());
        t.Set(0, 1, 0.5f);
        // The error of -1 is what makes entry 1 missing; its value of 0 must not enter a range.
        t.Set(1, 0, -1);
        t.Set(2, 2, 0.5f);
        t.Set(3, 4, 0);
        script::VariableRecord* one = variables.DeclareVariable(script::GetType<RefTable>(), "one");
        static_cast<RefTable*>(one->Value())->Set(0, 3, 0.25f);
    }
    script::KProgram Ran(const std::string& text, int number) {
        script::KProgram p = script::KProgram::Create(&variables, number, nullptr, "test", "");
        // Compile gets bare pointers into the text. Each text lives in its own heap string, so its
        // characters stay in place when more sources are added.
        sources.push_back(std::make_unique<std::string>(text));
        p.Compile(sources.back()->data(), sources.back()->data() + sources.back()->size());
        p.Run(ProgressLink());
        return p;
    }
};

// Finds programs by the number they are stored under and knows no entries or variables. When a
// number is missing, the caller's program is left as it was.
class Programs : public SessionLookup {
public:
    std::map<int, script::KProgram> programs;
    std::uint32_t EntryCount(bool) const override { return 0; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int counter, script::KProgram& program) const override {
        const auto found = programs.find(counter);
        if (found == programs.end()) return false;
        program = found->second;
        return true;
    }
};

} // namespace

TEST(CurveItem, RangesOverPresentValues) {
    Profiles env;
    CurveItem item(env.Ran("v", 3), 0xFF, false);
    // Entry 1 is missing and index 9 lies beyond the four entries. Both are skipped, which leaves
    // 1, 2 and 4, so the range is 1 to 4.
    const std::vector<std::uint32_t> all = {0, 1, 2, 3, 9};
    float lo = 0, hi = 0;
    item.GetRange(lo, hi, all, false);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 4.0f);
    // With errors included, entry 2 spans 2 - 0.5 = 1.5 to 2 + 0.5 = 2.5.
    const std::vector<std::uint32_t> withError = {2};
    item.GetRange(lo, hi, withError, true);
    EXPECT_EQ(lo, 1.5f);
    EXPECT_EQ(hi, 2.5f);
    const std::vector<std::uint32_t> missing = {1, 7};
    item.GetRange(lo, hi, missing, true);
    EXPECT_EQ(lo, kMax);
    EXPECT_EQ(hi, -kMax);

    // A table with a single value answers for every index, so 5 and 100 count as present here. The
    // error of 0.25 stays out because the last argument is false.
    CurveItem single(env.Ran("one", 4), 0, false);
    const std::vector<std::uint32_t> any = {0, 5, 100};
    single.GetRange(lo, hi, any, false);
    EXPECT_EQ(lo, 3.0f);
    EXPECT_EQ(hi, 3.0f);

    CurveItem empty;
    EXPECT_EQ(ErrorOf([&] { empty.GetValue(); }), "Accessing undefined reference!\n");
}

TEST(CurveItem, StalenessFollowsTheProgramsRuns) {
    Profiles env;
    CurveList list;
    CurveItem* added = list.AddVariable(env.Ran("v", 3), 1, true);
    ASSERT_NE(added, nullptr);
    // The program has already run, but a new item still counts as stale until it is marked.
    EXPECT_FALSE(added->IsUpToDate());
    added->MarkUpToDate();
    EXPECT_TRUE(list.IsUpToDate());
    // A copy of the program handle: running it makes the item stale, so both share the same run
    // state.
    script::KProgram program = added->GetProgram();
    program.Run(ProgressLink());
    EXPECT_FALSE(added->IsUpToDate());
    EXPECT_FALSE(list.IsUpToDate());
    // The copy starts out up to date although its source is stale. Both pointers are used further
    // on, so adding must not move the items already in the list.
    CurveItem* copy = list.Add(*added);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsUpToDate());
    EXPECT_TRUE(copy->SameProgram(*added));
    copy->Invalidate();
    EXPECT_FALSE(copy->IsUpToDate());

    // Only programs that give a VECTOR become profiles.
    EXPECT_EQ(list.AddVariable(env.Ran("1 + 2", 5), 1, false), nullptr);
    EXPECT_EQ(list.Size(), 2u);
    // Copied by value because the removal below destroys the item that added points to.
    const CurveItem kept = *added;
    // The first item with the same program goes: the one added first.
    list.RemoveByProgram(*copy);
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(&list.Items().front(), copy);

    CurveItem named(env.Ran("one", 6), 7, false);
    named.SetName("kept");
    // Colour and stored flag come from the other item, replacing 7 and false. The name does not.
    named.Assign(kept);
    EXPECT_EQ(named.Name(), "kept");
    EXPECT_EQ(named.Colour(), 1);
    EXPECT_TRUE(named.IsStored());
}

TEST(CurveList, ProfilesOfHiddenVariablesAreDropped) {
    Profiles env;
    CurveList list;
    list.AddVariable(env.Ran("v", 1), 0, false);
    list.AddVariable(env.Ran("one", 2), 0, false);
    EXPECT_FALSE(list.RemoveUndefined());
    // The prefix in front of the name is what makes the variable hidden; its value and the program
    // stay.
    env.variables.RenameVariable("one", "__000001__one");
    EXPECT_TRUE(list.RemoveUndefined());
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.Items().front().GetProgram().Counter(), 1);
}

TEST(CurveItem, StoredElement) {
    Profiles env;
    Programs session;
    session.programs[12] = env.Ran("v", 12);
    // The colour is written in decimal: 0x00FF8000 is 16711680 + 32768 = 16744448.
    CurveItem item(session.programs[12], 0x00FF8000, true);
    item.SetName("not stored");
    std::ostringstream os;
    {
        // The writer's life ends with the block, before the text is read.
        XmlWriter w(os);
        item.WriteXml(w);
    }
    EXPECT_NE(os.str().find("<Curve Colour=\"16744448\" Program=\"12\" Stored=\"1\"/>"), std::string::npos)
        << os.str();

    struct Case {
        const char* name;
        std::string document;
        int program;
    } cases[] = {{"known program", os.str(), 12},
                 {"unknown program", "<Curve Colour=\"5\" Program=\"99\" Stored=\"0\"/>", 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from program 77 tells the two outcomes apart: 12 replaces it, while the unknown
        // 99 leaves it in place.
        CurveItem back(env.Ran("v", 77), 0, false);
        std::istringstream is(c.document);
        XmlReader r(is);
        back.ReadXml(r, session);
        ASSERT_TRUE(r.Ok()) << r.ErrorText();
        EXPECT_EQ(back.GetProgram().Counter(), c.program);
        EXPECT_EQ(back.Name(), "");
    }
}
