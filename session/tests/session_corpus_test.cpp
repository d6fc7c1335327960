// Damaged session parts: stored truncated and garbled files, and every cut and many byte flips of a good
// document, fed to the layer, table, subset, profile, selection and grouping readers; each read ends in
// success or a reader error, and what was read keeps the invariants the rest of the program relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/subset.h"
#include "session/subset_type.h"
#include "session/table_info.h"
#include "session_test_support.h"

using session::CurveItem;
using session::Group;
using session::GroupPtr;
using session::Groups;
using session::KSelection;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::RegisterSelectionAndGroupTypes;
using session::Subset;

using namespace testing_support;

namespace {

// Small and unequal, so that mixed-up rows and columns show: a full layer has 6 x 3 = 18 pairs,
// and a row index of 5 is valid where a column index of 5 is not.
constexpr std::uint32_t kRows = 6;
constexpr std::uint32_t kColumns = 3;

// A session of 6 rows and 3 columns with the subsets "Complete set" and "s", the layer "Values" and
// program 1.
struct SessionDouble : LayerEnvironment, SessionLookup {
    // Keyed by program counter, the number by which FindProgram looks a program up.
    std::map<int, script::KProgram> programs;
    SessionDouble() {
        for (const char* name : {"Complete set", "s"}) {
            script::VariableRecord* v = variables.DeclareVariable(script::GetType<KSubsetAccess>(), name);
            // Ties each subset to the variable that holds it; the check in ExpectSoundParts that
            // "s" is not its own parent compares such variables.
            static_cast<KSubsetAccess*>(v->Value())->GetSubsetUnchecked().SetVariable(v);
        }
        DeclareLayer("Values", kRows, kColumns);
        programs[1] = Compile("1");
    }
    std::uint32_t EntryCount(bool rows) const override { return rows ? kRows : kColumns; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return variables.FindVariable(name);
    }
    // Leaves the caller's program untouched when the counter is unknown, as a flipped digit in a
    // document can make it.
    bool FindProgram(int counter, script::KProgram& program) const override {
        const auto found = programs.find(counter);
        if (found == programs.end()) return false;
        program = found->second;
        return true;
    }
    // The subset reader fills this object inside the session, so the subset is the one part that
    // Parts does not hold.
    Subset& S() {
        return static_cast<KSubsetAccess*>(variables.FindVariable("s")->Value())->GetSubsetUnchecked();
    }
};

struct Parts {
    LayerData layer;
    KTableInfo table;
    CurveItem curve;
    KSelection selection;
    Groups groups;
    Parts() {
        // Runs again for each Parts, thousands of times in one test program, so the registration
        // has to bear being repeated.
        RegisterSelectionAndGroupTypes();
        // The selection, the grouping and, in ReadParts, the table all stand for rows;
        // ExpectSoundParts relies on this when it compares their sizes with kRows.
        selection.SetAxis(true);
        groups.isRow = true;
    }
};

// The entry point a fuzzer can feed: stored bytes in, the reader's verdict out.
bool ReadParts(const std::string& bytes, SessionDouble& session, Parts& parts, std::string& errors) {
    auto in = TextFileInput::FromBytes(bytes);
    XmlReader r(in->Stream());
    ScopedSessionLookup scope(session);
    parts.table.SetAxis(true);
    {
        // The inner block ends the root node before the verdict is taken, so that an error met
        // while closing "Parts" still counts.
        XmlReadNode root(r, "Parts");
        // Elements are taken in whatever order they come, and a repeated one is read into the same
        // part again; the invariants must hold after that too.
        for (XmlNodeIterator it(r); it.More(); it.Next()) {
            const std::string name(r.PendingName());
            if (name == "Layer")
                parts.layer.ReadXml(r);
            else if (name == "Table")
                parts.table.ReadXml(r);
            else if (name == "Subset")
                session.S().ReadXml(r, session);
            else if (name == "Curve")
                parts.curve.ReadXml(r, session);
            else if (name == "Selection")
                parts.selection.ReadXml(r, LookupQuerySession(session));
            else if (name == "GroupCollection")
                parts.groups.ReadXml(r, &session);
            else
                r.SkipElement();
        }
    }
    errors = r.ErrorText();
    return r.Ok();
}

// What every reader guarantees whatever it was fed.
void ExpectSoundParts(SessionDouble& session, Parts& parts, std::size_t bytes) {
    // A discarded layer keeps one pair for each column, here 3, and a full one a pair for each
    // cell, here 18. A layer that was never read has no pairs, and its shape is then left
    // unchecked.
    const LayerData& l = parts.layer;
    if (l.IsDiscarded()) {
        EXPECT_EQ(l.PairCount(), l.Columns());
    } else {
        EXPECT_EQ(l.PairCount(), l.CellCount());
    }
    if (l.PairCount() > 0) {
        EXPECT_EQ(l.Rows(), kRows);
        EXPECT_EQ(l.Columns(), kColumns);
    }
    // The memory a layer takes must be paid for by input: a short document that merely declares a
    // huge size may not make the reader hold that many pairs.
    EXPECT_LE(l.PairCount() * sizeof(KElement), bytes);
    const KTableInfo& t = parts.table;
    // A table is read whole or not at all: a count between 0 and 6 would leave it out of step with
    // the session.
    EXPECT_TRUE(t.Count() == 0 || t.Count() == kRows) << t.Count();
    for (int f = 0; f < t.GetFieldCount(); ++f)
        EXPECT_EQ(t.GetField(f).values.size(), t.Count());
    EXPECT_LE(t.InternalField().values.size(), std::max<std::size_t>(t.Count(), 0));
    for (bool rows : {true, false}) {
        const std::vector<std::uint32_t>& entries =
            rows ? session.S().Rows().Entries() : session.S().Columns().Entries();
        // Entries may stand in any order, such as 5, 0, 2, but none may occur twice; a duplicate
        // makes the set smaller than the list.
        const std::set<std::uint32_t> distinct(entries.begin(), entries.end());
        EXPECT_EQ(distinct.size(), entries.size());
        for (std::uint32_t e : entries)
            EXPECT_LT(e, rows ? kRows : kColumns);
    }
    // A subset that is its own parent would make a walk up the parents endless.
    EXPECT_NE(session.S().ParentVariable(), session.variables.FindVariable("s"));
    // A row selection has a flag, 0 or 1, for each row of the session, or none at all.
    const KSelection& sel = parts.selection;
    EXPECT_TRUE(sel.Size() == 0 || sel.Size() == kRows) << sel.Size();
    EXPECT_EQ(sel.TouchedFlags().size(), sel.Size());
    for (std::uint8_t f : sel.SelectedFlags())
        EXPECT_LE(f, 1);
    // Every entry of a grouping names only groups of the grouping.
    const Groups& g = parts.groups;
    // The same bound by input size as for the layer, with a floor of 64 bytes, or 16 entries of 4
    // bytes, so that a very short document may still give a small grouping.
    EXPECT_LE(g.EntryCount() * sizeof(std::int32_t), std::max<std::size_t>(bytes, 64));
    // Members are compared by address only and never followed, so a pointer to a group no longer
    // in the list fails the check instead of being read through.
    for (std::size_t e = 0; e < g.EntryCount(); ++e)
        for (const Group* member : g.GroupsOf(e))
            EXPECT_TRUE(std::any_of(g.groups.begin(), g.groups.end(),
                                    [&](const GroupPtr& p) { return p.get() == member; }));
}

// Accepts either outcome, since damage can fall where it does no harm. A refusal needs a text that
// begins with "Error : ", and the parts are checked after a refusal as well, because whatever was
// read before the error stays in them. Session and parts are new for each call, so no input sees
// what another left.
void ExpectCleanVerdict(const std::string& bytes) {
    SessionDouble session;
    Parts parts;
    std::string errors;
    if (!ReadParts(bytes, session, parts, errors)) {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.rfind("Error : ", 0), 0u) << errors;
    }
    ExpectSoundParts(session, parts, bytes.size());
}

std::string GoodDocument() {
    SessionDouble session;
    // The error is a quarter of the column, so cell (5, 2) holds 5 and 2 / 4 = 0.5, which floats
    // hold exactly and the read-back test can compare for equality.
    LayerData layer =
        MakeLayer(kRows, kColumns, [](auto r, auto c) { return KElement(float(r), float(c) / 4); });
    KTableInfo table;
    table.Resize(kRows);
    table.SetEntryWord("Gene");
    table.AddField("Name");
    for (std::size_t i = 0; i < kRows; ++i)
        table.SetValue(0, i, "gene " + std::to_string(i));
    table.SetKeyField(0);
    table.SetHasTimes(true);
    table.SetTime(2, 3600);
    Subset& s = session.S();
    // Deliberately unsorted, so that a reader that sorts the entries is found out.
    s.Rows().Entries() = {5, 0, 2};
    s.Columns().Entries() = {2, 1};
    s.Columns().SetOrder(session.programs[1]);
    s.SetParent(&static_cast<KSubsetAccess*>(session.variables.FindVariable("Complete set")->Value())
                     ->GetSubsetUnchecked());
    CurveItem curve(session.programs[1], 5, true);
    KSelection selection;
    selection.Resize(kRows);
    selection.Select(testing_support::Entries({1, 4}), KSelection::kReplace);
    Groups groups(kRows);
    groups.isRow = true;
    groups.overlap = true;
    // Entry 1 belongs to "up" and "down" alike, which is why overlap is set first; reading back
    // must give it two groups.
    groups.AddGroup(testing_support::EntriesQuery({0, 1}), "up");
    groups.AddGroup(testing_support::EntriesQuery({1, 5}), "down");
    groups.GetGroup("down").colour = 0x123456;
    std::ostringstream os;
    {
        XmlWriter w(os);
        XmlWriteNode root(w, "Parts");
        layer.WriteXml(w);
        table.WriteXml(w);
        s.WriteXml(w);
        curve.WriteXml(w);
        selection.WriteXml(w);
        groups.WriteXml(w);
    }
    // Each line end becomes CR LF, so the cuts also fall between the two characters and the flips
    // can hit either one.
    std::string crlf;
    for (char c : os.str()) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(TARVEX_TEST_DATA) / "tests" / "corpus"))
        if (e.path().extension() == ".xml") names.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified; sorting gives the tests the same order on
    // every run.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SessionCorpus, GoodDocumentReadsBack) {
    SessionDouble session;
    Parts parts;
    std::string errors;
    // The tests of damage start from this same document and would prove little if it did not read
    // in the first place.
    ASSERT_TRUE(ReadParts(GoodDocument(), session, parts, errors)) << errors;
    EXPECT_EQ(parts.layer.At(5, 2), KElement(5, 0.5f));
    EXPECT_EQ(parts.table.FindKey("gene 4"), 4);
    EXPECT_EQ(parts.table.GetTime(2), 3600);
    EXPECT_EQ(session.S().Rows().Entries(), (std::vector<std::uint32_t>{5, 0, 2}));
    EXPECT_EQ(session.S().Columns().OrderProgram().Counter(), 1);
    EXPECT_EQ(parts.curve.Colour(), 5);
    EXPECT_EQ(parts.selection.SelectedFlags(), (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 0}));
    ASSERT_EQ(parts.groups.GetCount(), 2u);
    EXPECT_EQ(parts.groups.GroupsOf(1).size(), 2u);
    EXPECT_EQ(parts.groups.GetGroup("down").colour, 0x123456u);
}

TEST(SessionCorpus, EveryCutEndsCleanly) {
    const std::string bytes = GoodDocument();
    // Starts with empty input and stops one byte short of the whole document.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ExpectCleanVerdict(bytes.substr(0, n));
    }
}

TEST(SessionCorpus, ByteFlipsEndCleanly) {
    const std::string bytes = GoodDocument();
    // A fixed seed, with plain remainders in place of library distributions, whose results differ
    // between implementations, makes round n the same damage everywhere; the two traces are enough
    // to repeat a failure.
    const unsigned seed = 20261215;
    std::mt19937 rng(seed);
    SCOPED_TRACE(seed);
    const char interesting[] = {'<', '>',  '"',    '/', '=', '&', '\r', '\n',
                                ' ', '\0', '\xFF', 'A', '/', '9', '-'};
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Flips may land on the same byte or write the value already there, so a round can
            // leave the document intact.
            const std::size_t at = rng() % damaged.size();
            // Half the flips take a character that matters to markup or numbers, the others any
            // byte. The list is not a string literal, so its size is exactly its 15 characters
            // with no terminator added.
            damaged[at] = rng() % 2 ? interesting[rng() % sizeof interesting] : static_cast<char>(rng());
        }
        SCOPED_TRACE(round);
        ExpectCleanVerdict(damaged);
    }
}

class SessionCorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(SessionCorpusFile, StoredDamagedFileIsRefusedCleanly) {
    // Binary mode keeps line ends and odd bytes as they are stored, and the stream buffer
    // iterators below skip no blanks.
    std::ifstream in(std::filesystem::path(TARVEX_TEST_DATA) / "tests" / "corpus" / GetParam(),
                     std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    SessionDouble session;
    Parts parts;
    std::string errors;
    // Each stored file is damaged: the readers must say so.
    EXPECT_FALSE(ReadParts(bytes, session, parts, errors));
    EXPECT_EQ(errors.rfind("Error : ", 0), 0u) << errors;
    // A refused file must still leave sound parts behind.
    ExpectSoundParts(session, parts, bytes.size());
}

// Test names may hold only letters, digits and underscores, so "a-b.xml" becomes "a_b_xml". They
// must also be unique: a second file called "a_b.xml" would clash with it.
INSTANTIATE_TEST_SUITE_P(Files, SessionCorpusFile, ::testing::ValuesIn(CorpusFiles()), [](const auto& instance) {
    std::string n = instance.param;
    // The cast below is needed because isalnum is undefined for the negative values a plain char
    // can have.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});
