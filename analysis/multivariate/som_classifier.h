// The classifier made from a self-organizing map (classifier kind 3): every cell votes for the groups of
// its members in proportion to their share, and an entry scores for a group by the cosine between its
// deviation from the training mean and the reference vectors of the cells that hold the group.
#pragma once

#include "analysis/classification/classifier.h"

class SomClassifier : public Classifier {
public:
    static constexpr unsigned kKindId = 3;

    explicit SomClassifier(bool onRows) : Classifier(onRows) {}

    double GetObjective() const override { return 1.0; }
    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    // Needs the subset-layer pairing's calculated map of the classifier's orientation; without it (or
    // without groups) the classifier stays empty and every score is 0.
    void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                    const session::Subset& subset, const ProgressLink& progress) override;
    float Score(const RefTable& values, std::size_t group) const override;
    // "Som": the base body, "RefVectors", "GroupFractions" and "Mean".
    void Write(XmlWriter& writer) const override;
    // Shapes are checked against the keys and groups before any score can use them.
    bool Read(XmlReader& reader) override;

    // Cells x groups and cells x keys.
    Matrix2D<float> groupFractions;
    Matrix2D<float> referenceVectors;
    std::vector<float> mean;
};

// Registers kind 3 with the classifier kinds (once).
void RegisterSomClassifierKind();
