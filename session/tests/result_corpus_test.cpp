// Damaged stored results, graphic parameters and palette files: every cut of a good text and seeded byte
// changes are read without a crash, ending in success or a clean reader error.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc_test_support.h"
#include "foundation/question.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/session_lookup.h"
#include "script/core/view_kind_registry.h"
#include "session/histogram.h"
#include "session/matrix_repr.h"
#include "session/palette_container.h"

using session::Histogram;
using session::KPalette;
using session::MatrixRepr;
using session::PaletteContainer;
using session::PalettePoint;

using namespace testing_support;

namespace {

// Answers the readers with the same 5 by 4 size as the layers under test. It finds no variable and
// no program, so a program number in a stored result, damaged or not, leads nowhere.
class NoSession : public SessionLookup {
public:
    std::uint32_t EntryCount(bool rows) const override { return rows ? 5 : 4; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int, script::KProgram&) const override { return false; }
};

// Takes the message boxes, so damaged palette files do not write to the error stream.
class SilentQuestions : public QuestionTarget {
public:
    // The former target is kept and put back by the destructor, so the silence lasts just as long
    // as the object. Questions are answered with OK at once and prompts are declined, which lets a
    // load run on without a user.
    SilentQuestions() : previous_(SetQuestionTarget(this)) {}
    ~SilentQuestions() override { SetQuestionTarget(previous_); }
    int Ask(const std::string&, std::uint32_t) override { return message_box::IdOk; }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }

private:
    QuestionTarget* previous_;
};

// Leaves some cells absent, for example (0, 0), (1, 3) and (2, 1), where r * 7 + c is a multiple
// of 5. The indices become floats before the subtraction, because 0 - 1 in unsigned arithmetic
// would wrap to a huge number.
KElement Cell(std::uint32_t r, std::uint32_t c) {
    return (r * 7 + c) % 5 == 0 ? KElement::Absent() : KElement(float(r) - float(c), 0.1f * float(c));
}

// Writes a pairing with its histogram and a result for each direction, followed by a default
// MatrixRepr. View kind 1 stays registered on return, since the damaged texts need the same
// factory when they are read; the calling test clears the registry at its end.
std::string GoodResults() {
    ViewKindRegistry::Instance().Clear();
    ViewKindRegistry::Instance().Register(
        1, ViewKindRecord{
               {}, [] { return std::make_unique<CountingPart>(true, nullptr, 1); }, true, true, "Count"});
    PairedLayer layer(5, 4, Cell);
    layer.pairing->GetHistogram();
    layer.pairing->GetResult(1, true)->Calculate(ProgressLink());
    layer.pairing->GetResult(1, false)->Calculate(ProgressLink());
    std::ostringstream os;
    {
        // The node and the writer go out of scope before the text is taken, so the closing tag of
        // the root is in it.
        XmlWriter writer(os);
        XmlWriteNode root(writer, "Data");
        layer.pairing->WriteXml(writer);
        MatrixRepr().WriteXml(writer);
    }
    return os.str();
}

// Gives every proper prefix of the text, from the empty one to the one short of a single byte, and
// then 300 copies with three bytes overwritten. Two positions may coincide and a byte may be
// replaced by itself, so a copy can differ in fewer than three places. The text must not be empty,
// or size() - 1 would wrap.
std::vector<std::string> Damaged(const std::string& good, unsigned seed) {
    std::vector<std::string> out;
    for (std::size_t n = 0; n < good.size(); ++n)
        out.push_back(good.substr(0, n));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) {
        std::string s = good;
        for (int k = 0; k < 3; ++k)
            s[at(random)] = static_cast<char>(byte(random));
        out.push_back(std::move(s));
    }
    return out;
}

TEST(ResultCorpusTest, DamagedResultsAndGraphicParametersReadCleanly) {
    const std::string good = GoodResults();
    constexpr unsigned kSeed = 20261215;
    const std::vector<std::string> inputs = Damaged(good, kSeed);
    NoSession session;
    std::size_t clean = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "input " << i << " (seed " << kSeed << ")");
        // A new layer is made for each input, so nothing read from one damaged text can help or
        // spoil the next.
        PairedLayer layer(5, 4, Cell);
        std::istringstream in(inputs[i]);
        XmlReader reader(in);
        MatrixRepr m;
        {
            XmlReadNode root(reader, "Data");
            // The parts are read in the order in which GoodResults wrote them. The second read
            // takes place even when the first has failed, so it also has to cope with a reader
            // already in error.
            layer.pairing->ReadXml(reader, session);
            m.ReadXml(reader, session);
        }
        // Failure is an accepted outcome for a single input. The count shows that some damaged
        // texts are still read to the end, so the checks below are not met by refused inputs
        // alone.
        if (reader.Ok()) ++clean;
        const Histogram::Data d = layer.pairing->HistogramPart()->Snapshot();
        ASSERT_EQ(d.valueBins.size(), Histogram::kBinCount);
        ASSERT_EQ(d.errorBins.size(), Histogram::kBinCount);
        // The cast to unsigned lets one comparison check both ends: a palette number of -1 becomes
        // 4294967295 and fails as well.
        ASSERT_LT(static_cast<std::uint32_t>(m.valuePalette), m.GetPaletteCount());
        ASSERT_LT(static_cast<std::uint32_t>(m.errorPalette), m.GetPaletteCount());
        ASSERT_GE(m.rowLayout.block, 1);
        ASSERT_GE(m.columnLayout.skip, 1);
        // Whatever was read, the histogram answers its questions.
        layer.pairing->HistogramPart()->CountValues(-1e30f, 1e30f);
    }
    EXPECT_GT(clean, 0u);
    ViewKindRegistry::Instance().Clear();
}

TEST(ResultCorpusTest, DamagedPaletteFilesReadCleanly) {
    const std::string good =
        "[PALETTE]\n{NAME}\nBlue ramp\n{ABSENTCOL}\n192 192 192\n{BACKCOL}\n255 255 255\n"
        "{POINT}\n0.0000   0   0   0\n{POINT}\n0.5000  20  40 200\n{POINT}\n1.0000   0   0 255\n";
    SilentQuestions quiet;
    // The outcome of the load is not looked at. What counts is that a palette which did get into
    // the container is usable: at least two points, with positions from 0 to 1.
    for (const std::string& text : Damaged(good, 7)) {
        PaletteContainer c;
        std::istringstream in(text);
        c.Load(in, "palettes.qxd");
        for (std::size_t i = 0; i < c.GetPaletteCount(); ++i) {
            const KPalette& p = *c.GetPalette(i);
            ASSERT_GE(p.PointCount(), 2u);
            for (const PalettePoint& point : p.Points()) {
                // A position read as NaN fails here too, because comparisons with NaN are false.
                ASSERT_GE(point.position, 0.0f);
                ASSERT_LE(point.position, 1.0f);
            }
        }
    }
}

} // namespace
