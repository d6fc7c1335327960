// The dendrogram and partitioning result parts in the session: parts that the view kinds' factories
// make and the pairing adopts, copies and clones, their stored forms read through the part, and a
// stored form that does not fit the session.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/view_kind_registry.h"

using session::KResultPart;

using namespace testing_support;

namespace {

std::vector<std::vector<float>> DataD() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, NAN, 2, 0}};
}

std::string Written(const KResultPart& part) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        part.WriteXml(writer);
        writer.CloseAll();
    }
    return os.str();
}

// Registers the two kinds with their parts' factories for one test and takes them out again.
struct RegisteredKinds {
    RegisteredKinds() {
        ViewKindRegistry::Instance().Clear();
        ViewKindRecord main;
        main.name = "Main";
        main.resultPartFactory = [] { return Dendrogram::Create(true, nullptr); };
        ViewKindRegistry::Instance().Register(Dendrogram::kTypeId, main);
        ViewKindRecord parts;
        parts.name = "Partitioning";
        parts.resultPartFactory = [] { return Partitioning::Create(true, nullptr); };
        ViewKindRegistry::Instance().Register(Partitioning::kTypeId, parts);
    }
    ~RegisteredKinds() { ViewKindRegistry::Instance().Clear(); }
};

} // namespace

TEST(ResultParts, FactoryMadePartsTakeThePairingsDirection) {
    RegisteredKinds kinds;
    ClusteringSession s(DataD());
    Dendrogram* columns = GetDendrogram(*s.pairing, false);
    ASSERT_NE(columns, nullptr);
    EXPECT_FALSE(columns->Rows());
    EXPECT_EQ(columns->Owner(), s.pairing);
    EXPECT_EQ(columns->TypeId(), 0);
    EXPECT_STREQ(columns->TypeName(), "Dendrogram");
    s.Run("CalculateColDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    EXPECT_EQ(&s.Dendro(false), columns);
    ASSERT_TRUE(columns->IsValid());
    EXPECT_EQ(columns->EndPoints().size(), 5u);
    // The partitioning of the columns holds the columns from the start.
    Partitioning* parts = GetPartitioningResult(*s.pairing, false);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->TypeId(), 3);
    EXPECT_STREQ(parts->TypeName(), "Partitioning");
    ASSERT_NE(parts->GetRoot(), nullptr);
    EXPECT_EQ(parts->GetRoot()->MemberCount(), 5);
    EXPECT_EQ(GetPartitioningResult(*s.pairing, true)->GetRoot()->MemberCount(), 4);
}

TEST(ResultParts, ClonesAndCopiesKeepTreeAndCodes) {
    ClusteringSession s(DataD());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_2, clustMetricFunc_2)");
    Dendrogram& d = s.Dendro();
    d.SetMinCorr(0.25);
    std::unique_ptr<KResultPart> clone = d.Clone();
    auto* copy = dynamic_cast<Dendrogram*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsValid());
    EXPECT_EQ(TreeText(copy->Root()), TreeText(d.Root()));
    EXPECT_NE(copy->Root(), d.Root());
    EXPECT_EQ(copy->Linkage(), 2);
    EXPECT_EQ(copy->Coefficient(), 2);
    EXPECT_EQ(copy->MinCorr(), 0.25);
    // The copy's tree is its own: a new calculation of the original leaves it alone.
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_4)");
    EXPECT_EQ(TreeText(copy->Root()), "(L3,(L4,(L1,L2:1511):1555):2888)");
    EXPECT_EQ(copy->RequestedLinkage(), 2);
    // A part of another kind is no source.
    EXPECT_FALSE(d.CopyFrom(s.Parts()));
    EXPECT_TRUE(d.CopyFrom(*copy));
    EXPECT_EQ(TreeText(d.Root()), "(L3,(L4,(L1,L2:1511):1555):2888)");
    EXPECT_EQ(d.Linkage(), 2);

    s.Run("CalculatePart(S, L, 2, 1, 0.5, 0.1)");
    std::unique_ptr<KResultPart> partsClone = s.Parts().Clone();
    auto* parts = dynamic_cast<Partitioning*>(partsClone.get());
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->IsValid());
    ASSERT_EQ(parts->GetRoot()->ChildCount(), s.Parts().GetRoot()->ChildCount());
    EXPECT_NE(parts->GetRoot(), s.Parts().GetRoot());
    EXPECT_EQ(parts->GetRoot()->GetChild(0)->members, s.Parts().GetRoot()->GetChild(0)->members);
}

TEST(ResultParts, StoredFormsThroughTheParts) {
    ClusteringSession s(DataD());
    s.session.runningProgram = 12;
    s.Run("CalculateDendro(S, L, clustAlgoFunc_3, clustMetricFunc_1)");
    s.Run("CalculatePart(S, L, 2, 1, 0.5, 0.1)");
    const std::string dendrogram = Written(s.Dendro());
    const std::string partitioning = Written(s.Parts());
    ClusteringSession t(DataD());
    {
        std::istringstream is(dendrogram);
        XmlReader reader(is);
        t.Dendro().ReadXml(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    }
    EXPECT_TRUE(t.Dendro().IsValid());
    EXPECT_EQ(TreeText(t.Dendro().Root()), TreeText(s.Dendro().Root()));
    EXPECT_EQ(t.Dendro().LastProgram(), 12);
    EXPECT_EQ(t.Dendro().Linkage(), 3);
    EXPECT_EQ(t.Dendro().RequestedCoefficient(), 1);
    {
        std::istringstream is(partitioning);
        XmlReader reader(is);
        t.Parts().ReadXml(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    }
    EXPECT_TRUE(t.Parts().IsValid());
    EXPECT_EQ(t.Parts().GetRoot()->ChildCount(), 2);

    // A session of two rows cannot hold the stored entries: the part stays empty and the reader
    // recovers with the load error, so the rest of the document reads on.
    ClusteringSession small({{1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}});
    for (KResultPart* part :
         {static_cast<KResultPart*>(&small.Dendro()), static_cast<KResultPart*>(&small.Parts())}) {
        SCOPED_TRACE(part->TypeName());
        const std::string& text = part == &small.Dendro() ? dendrogram : partitioning;
        std::istringstream is(text);
        XmlReader reader(is);
        part->ReadXml(reader);
        EXPECT_FALSE(part->IsValid());
        EXPECT_NE(reader.ErrorText().find(std::string("Error while loading result ") + part->TypeName() +
                                          " of layer L and subset S."),
                  std::string::npos)
            << reader.ErrorText();
    }
}
