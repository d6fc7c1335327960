// The comparison import: a file with every record kind written here opens as the session it describes,
// and every cut and seeded byte flips of it fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/tsx_binfile.h"
#include "import/comparison/comparison_import.h"
#include "script/registration/builtin_registration.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::SubsetIndexSet;

namespace {

namespace fs = std::filesystem;

// Scratch directory that lives as long as the object: created in the constructor and removed with
// everything in it by the destructor, so each test can write files without cleaning up itself.
struct Folder {
    Folder() {
        // The process id keeps parallel test processes apart, and the object's address keeps two
        // live folders in one process apart.
        path = fs::temp_directory_path() / ("cpr_test_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~Folder() {
        // With an error_code, a failed removal is reported through ec instead of as a
        // filesystem_error leaving the destructor, which would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Three genes over four arrays; every record kind the import knows and one it does not.
void WriteComparison(const fs::path& file) {
    TSXbinfile f;
    ASSERT_EQ(f.OpenWrite(file), 1);
    // The signature is exactly 18 bytes, without a terminator. The byte-flip test relies on this
    // length to start behind it.
    f.BlockWrite("SV-COMPARISON-v1.0", 18);
    // Two counts (rows, fields) and the field names come first, then per row the field values, a
    // zero-based group index, the shift and the divisor. Only g3 has a divisor other than 1.
    f.BeginTag("ENT");
    f.WriteInt(3);
    f.WriteInt(2);
    f.WriteString("Name");
    f.WriteString("Description");
    const char* names[] = {"g1", "g2", "g3"};
    for (int r = 0; r < 3; ++r) {
        f.WriteString(names[r]);
        f.WriteString("gene");
        f.WriteInt(r < 2 ? 0 : 1); // groups: g1, g2 in group 0, g3 in group 1
        f.WriteDouble(0.0);
        f.WriteDouble(r == 2 ? 2.0 : 1.0);
    }
    f.EndTag();
    // Per column: name, group index and value range. Only a4 points at a group (index 0); -1 means
    // no group. The range 0 to 10 scales the cells written under DTA.
    f.BeginTag("CHR");
    f.WriteInt(4);
    f.WriteInt(1);
    f.WriteString("Array");
    for (int c = 0; c < 4; ++c) {
        const std::string name = "a" + std::to_string(c + 1);
        f.WriteString(name.c_str());
        f.WriteInt(c == 3 ? 0 : -1);
        f.WriteDouble(0.0);
        f.WriteDouble(10.0);
    }
    f.EndTag();
    f.BeginTag("XYZ"); // unknown: skipped
    f.WriteInt(77);
    f.EndTag();
    // Shift and divisor per column. Only a1 has a shift, 1.0, which brings its raw value 1.0 for
    // g1 down to 0 in the normalized layer.
    f.BeginTag("CH2");
    for (int c = 0; c < 4; ++c) {
        f.WriteDouble(c == 0 ? 1.0 : 0.0);
        f.WriteDouble(1.0);
        for (int i = 0; i < 10; ++i)
            f.WriteInt(0);
    }
    f.EndTag();
    f.BeginTag("CHT");
    for (int c = 0; c < 4; ++c)
        f.WriteInt(c * 3600);
    f.EndTag();
    // The 3 is the palette number that ComparisonImport has to return.
    f.BeginTag("PAL");
    f.WriteInt(3);
    f.WriteDouble(0);
    f.WriteDouble(0);
    for (int i = 0; i < 10; ++i)
        f.WriteInt(0);
    f.EndTag();
    f.BeginTag("TPS");
    f.WriteString("x");
    f.WriteString("y");
    f.EndTag();
    f.BeginTag("DTA");
    // One line per gene, one entry per array, in millionths of the column range: 250000 in a range
    // of 0 to 10 is 2.5. The -1 is a missing cell, while 0 is a real value at the bottom of the
    // range.
    const int cells[3][4] = {
        {100000, 200000, 300000, 400000}, {500000, -1, 0, 1000000}, {250000, 750000, 600000, 50000}};
    for (auto& row : cells)
        for (int v : row)
            f.WriteInt(v);
    f.EndTag();
    // These records name the row groups but list no members; membership comes from the index
    // stored with each row under ENT.
    f.BeginTag("GRP");
    f.WriteInt(2);
    f.WriteString("first");
    f.WriteInt(2);
    f.WriteInt(33);
    f.WriteString("");
    f.WriteInt(0);
    f.WriteInt(0);
    f.EndTag();
    // Column groups. "late" is index 0, which a4 refers to; no column refers to index 1, so
    // "empty" has no members.
    f.BeginTag("GRC");
    f.WriteInt(2);
    f.WriteString("late");
    f.WriteInt(1);
    f.WriteInt(0);
    f.WriteString("empty");
    f.WriteInt(1);
    f.WriteInt(0);
    f.EndTag();
    f.BeginTag("CL1");
    f.WriteInt(1); // UPGMA
    f.WriteInt(1); // Pearson
    // Preorder: root, (g3, g1), g2.
    const auto node = [&](int branch, double sim, int leaves, int leaf) {
        f.WriteInt(branch);
        f.WriteDouble(sim);
        f.WriteInt(leaves);
        f.WriteInt(0);
        f.WriteInt(leaf);
        f.WriteInt(0);
        f.WriteInt(-1);
        f.WriteInt(0);
        f.WriteInt(0);
        f.WriteInt(0);
    };
    // Inner nodes carry leaf number 0, and leaves carry one-based row numbers. Read in this order
    // the leaves are 3, 1, 2, so the tests expect the zero-based row order 2, 0, 1.
    node(0, 0.1, 3, 0);
    node(5, 0.9, 2, 0);
    node(1, 1.0, 1, 3);
    node(1, 1.0, 1, 1);
    node(2, 1.0, 1, 2);
    f.EndTag();
    f.BeginTag("PCA");
    f.WriteInt(1);
    // The first five values reappear in order as the suffixes _1, _0, _0, _1, _0 of the functions
    // in the expected CalculatePca program.
    for (int v : {1, 0, 0, 1, 0, 0, 1})
        f.WriteInt(v);
    for (int i = 0; i < 40; ++i)
        f.WriteInt(0);
    f.WriteInt(2); // K
    // The total against which the component values 6 and 3 are measured: the second component's
    // cumulative share is (6 + 3) / 10, or 90 percent. No such percentage is written to the file.
    f.WriteScaledValue(10.0);
    for (double e : {6.0, 3.0}) {
        for (double v : {e, -1.0, 1.0, -2.0, 2.0})
            f.WriteScaledValue(v);
        for (int i = 0; i < 20; ++i)
            f.WriteInt(0);
    }
    // Row scores: the last two of the four values belong to the two components, so row 2 has -0.2
    // * 3 = -0.6 on the second one.
    f.WriteInt(3);
    for (int r = 0; r < 3; ++r) {
        for (double v : {0.5, 1.0, 0.1 * (r + 1), -0.2 * (r + 1)})
            f.WriteScaledValue(v);
        for (int i = 0; i < 20; ++i)
            f.WriteInt(0);
    }
    f.WriteInt(4);
    for (int c = 0; c < 4; ++c) {
        for (double v : {0.0, 1.0, 0.5, -0.5})
            f.WriteScaledValue(v);
        for (int i = 0; i < 19; ++i)
            f.WriteInt(0);
    }
    f.EndTag();
    f.BeginTag("SOM");
    // After the leading 1 come the table size, 3 rows by 4 columns, and the map size, 2 by 1
    // cells.
    f.WriteInt(1);
    f.WriteInt(3);
    f.WriteInt(4);
    f.WriteInt(2);
    f.WriteInt(1);
    for (int i = 0; i < 20; ++i)
        f.WriteInt(0);
    for (int k = 0; k < 4; ++k)
        f.WriteScaledValue(0.0);
    // Cell (0, 0): genes 1 and 2; cell (1, 0): gene 3.
    for (double v : {0.5, 0.5, -0.5, -0.5})
        f.WriteScaledValue(v);
    // Member count of the cell, then its members as zero-based rows, unlike the one-based leaves
    // of the tree.
    f.WriteInt(2);
    f.WriteInt(0);
    f.WriteInt(1);
    for (double v : {-0.5, 0.5, 0.5, -0.5})
        f.WriteScaledValue(v);
    f.WriteInt(1);
    f.WriteInt(2);
    f.WriteScaledValue(-0.5);
    f.WriteScaledValue(0.8);
    for (double v : {0.8, 0.3, -0.5})
        f.WriteScaledValue(v);
    f.EndTag();
    f.Close();
}

std::vector<char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& p, const std::vector<char>& bytes) {
    // Opening truncates, so a shorter cut leaves no bytes of the previous trial behind. The stream
    // closes on return, before the import opens the file.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Joins the session's programs, one per line, so that tests can search for a program without
// depending on its position.
std::string ProgramTexts(Session& s) {
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    std::ostringstream os;
    for (const script::KProgram& p : all) {
        p.Print(os);
        os << "\n";
    }
    return os.str();
}

TEST(ComparisonImport, EveryRecordKindOpensAsItsSession) {
    script::InstallBuiltinFunctions();
    Folder folder;
    // The second dot is deliberate: the session variable must be "study", the name up to the first
    // dot, not "study.v2".
    const fs::path file = folder.path / "study.v2.cpr";
    WriteComparison(file);
    Session s;
    ASSERT_EQ(import::ComparisonImport(s, file), 3);
    ASSERT_TRUE(s.FindVariable("study"));
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.ColumnCount(), 4);
    KTableInfo& rows = *s.GetTableInfo(true);
    ASSERT_EQ(rows.GetFieldCount(), 2);
    EXPECT_EQ(rows.GetField(0).values[2], "g3");
    EXPECT_EQ(rows.GetKeyFieldIndex(), 0);
    EXPECT_EQ(s.GetTableInfo(false)->GetTime(2), 7200);
    // Raw values are fractions of the column range in millionths; a negative cell stays missing.
    auto* raw = s.FindVariable("rawData");
    auto* norm = s.FindVariable("normalized");
    ASSERT_TRUE(raw && norm);
    const LayerData& r = static_cast<KLayerAccess*>(raw->Value())->GetData();
    const LayerData& n = static_cast<KLayerAccess*>(norm->Value())->GetData();
    EXPECT_FLOAT_EQ(r.At(0, 0).value, 1.0f);
    EXPECT_FLOAT_EQ(r.At(1, 3).value, 10.0f);
    EXPECT_FLOAT_EQ(r.At(1, 2).value, 0.0f);
    EXPECT_FALSE(r.At(1, 1).IsPresent());
    // Normalised, rows first: ((raw - 0) / rowDivisor - colShift) / colDivisor.
    EXPECT_FLOAT_EQ(n.At(0, 0).value, 0.0f);
    // g3 in a2 is 750000, so raw 7.5; the row divisor 2 gives 3.75, and a2's shift 0 and divisor 1
    // leave it there.
    EXPECT_FLOAT_EQ(n.At(2, 1).value, 7.5f / 2.0f);
    // Groups: the empty name is numbered by position; an empty column group has no program.
    Groups& g = CurrentGroupsOf(rows);
    ASSERT_EQ(g.GetCount(), 2u);
    EXPECT_EQ(g.GetName(1), "Group_1");
    EXPECT_EQ(g.GroupsOf(2).size(), 1u);
    const std::string programs = ProgramTexts(s);
    EXPECT_NE(programs.find("ReadLayer('rawData', \"" + file.string() + "\")"), std::string::npos)
        << programs;
    // The constants are 0 and 1 although g3 has divisor 2 and a1 has shift 1: the program text
    // does not carry the factors of the file, which show only in the layer values checked above.
    EXPECT_NE(programs.find("NormalizeRow('normalized', 'rawData', Const(0.0), Const(1.0))"),
              std::string::npos)
        << programs;
    // Source and target are both "normalized", so this step works on the result of the row step
    // and has to follow it.
    EXPECT_NE(programs.find("NormalizeColumn('normalized', 'normalized', Const(0.0), Const(1.0))"),
              std::string::npos)
        << programs;
    // SetQuery counts rows and columns from one, so g1 and g2 are 1 and 2 here but 0 and 1 in the
    // session's indices.
    EXPECT_NE(programs.find("GroupAdd(\"first\", SetQuery(1, 2))"), std::string::npos) << programs;
    EXPECT_NE(programs.find("GroupAdd(\"Group_1\", SetQuery(3))"), std::string::npos) << programs;
    EXPECT_NE(programs.find("ColGroupAdd(\"late\", SetQuery(4))"), std::string::npos) << programs;
    EXPECT_EQ(programs.find("ColGroupAdd(\"empty\""), std::string::npos) << programs;
    EXPECT_NE(
        programs.find("CalculateDendro('Complete set', 'normalized', clustAlgoFunc_0, clustMetricFunc_0)"),
        std::string::npos)
        << programs;
    EXPECT_NE(programs.find("CalculatePca('Complete set', 'normalized', pcaQuantFunc_1, pcaMeanRowFunc_0, "
                            "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0)"),
              std::string::npos)
        << programs;
    EXPECT_NE(programs.find("CalculateSOM('Complete set', 'normalized', 2, 1)"), std::string::npos)
        << programs;
    // The results.
    KSubsetAccess& complete = *s.CompleteSet();
    KLayerAccess& layer = *static_cast<KLayerAccess*>(norm->Value());
    // Results are looked up by subset and layer, the same pair the programs above name: the
    // complete set and "normalized".
    const Pca* p = Pca::Find(complete, layer, true);
    ASSERT_TRUE(p && p->IsValid());
    EXPECT_EQ(p->K, 2u);
    EXPECT_DOUBLE_EQ(p->components[1].Cumulative, 90.0);
    EXPECT_FLOAT_EQ(p->entryScores[2][1].value, -0.6f);
    const SelfOrgMap* m = FindSomResult(complete, layer, true);
    ASSERT_TRUE(m && m->IsValid());
    EXPECT_EQ(m->GetCellMemberCount(0, 0), 2u);
    EXPECT_EQ(m->GetCellMember(1, 0, 0), 2);
    const Dendrogram* d = GetDendrogram(complete, layer, true);
    ASSERT_TRUE(d && d->IsValid());
    // The complete set's rows follow the tree's leaves; the session keeps no arrangement programs here,
    // so the ordering program is not among the session's.
    EXPECT_EQ(complete.GetSubset().Rows().Entries(), (std::vector<std::uint32_t>{2, 0, 1}));
    EXPECT_EQ(programs.find("RowDendrogramToVec"), std::string::npos) << programs;
}

TEST(ComparisonImport, TheTreeOrdersTheCompleteSetWithAStoredProgram) {
    script::InstallBuiltinFunctions();
    Folder folder;
    const fs::path file = folder.path / "study.cpr";
    WriteComparison(file);
    Session s;
    // Has to be set before the import. The row order is the same without it, but then no ordering
    // program is kept, as the previous test checks.
    s.SetArrangementProgramsStored(true);
    ASSERT_EQ(import::ComparisonImport(s, file), 3);
    const std::string programs = ProgramTexts(s);
    EXPECT_NE(programs.find("RowDendrogramToVec('Complete set', 'normalized')"), std::string::npos)
        << programs;
    SubsetIndexSet& rows = s.CompleteSet()->GetSubset().Rows();
    EXPECT_EQ(rows.Entries(), (std::vector<std::uint32_t>{2, 0, 1}));
    ASSERT_TRUE(rows.OrderProgram().IsDefined());
    std::ostringstream order;
    rows.OrderProgram().Print(order);
    EXPECT_EQ(order.str(), "RowDendrogramToVec('Complete set', 'normalized')");
    // The import leaves the session unmodified.
    EXPECT_FALSE(s.HasProgramsAfterMark());
}

TEST(ComparisonImport, DamagedFilesFailCleanly) {
    script::InstallBuiltinFunctions();
    Folder folder;
    const fs::path good = folder.path / "good.cpr";
    WriteComparison(good);
    const std::vector<char> bytes = Bytes(good);
    const fs::path bad = folder.path / "bad.cpr";
    {
        Session s;
        EXPECT_THROW(import::ComparisonImport(s, folder.path / "missing.cpr"), KError);
    }
    // Every cut: an error or a smaller session, never a crash.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        WriteBytes(bad, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        Session s;
        try {
            import::ComparisonImport(s, bad);
        } catch (const KError& e) {
            // The expected text ends in a newline because what() gives the message with one
            // appended.
            EXPECT_EQ(std::string(e.what()), "Invalid comparison file\n") << "cut " << cut;
        }
    }
    // Seeded byte flips.
    std::mt19937 random(20251215);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<char> flipped = bytes;
        // Flips one bit per round, behind the 18-byte signature, so the damage lands in the
        // records. Two rounds may hit the same bit and cancel, but with three rounds at least one
        // bit stays changed.
        for (int k = 0; k < 3; ++k)
            flipped[18 + random() % (flipped.size() - 18)] ^= static_cast<char>(1 << (random() % 8));
        WriteBytes(bad, flipped);
        Session s;
        // Unlike the cuts, no message is compared. A flip inside a plain value can still give a
        // valid file, so success and KError both pass.
        try {
            import::ComparisonImport(s, bad);
        } catch (const KError&) {
        }
    }
}

} // namespace
