// The k-nearest-neighbour classifier (classifier kind 4): it keeps the training entries and scores an entry
// for a group by the share of its k nearest training entries (squared Euclidean distance) in the group.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/classification/classifier.h"

class KnnClassifier : public Classifier {
public:
    static constexpr unsigned kKindId = 4;

    explicit KnnClassifier(bool onRows) : Classifier(onRows) {}

    // No figure: the kind keeps none.
    double GetObjective() const override { return 0.0; }
    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    // Targets, the training matrix and the mean absolute leave-one-out error of the scores per group.
    void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                    const session::Subset& subset, const ProgressLink& progress) override;
    float Score(const RefTable& values, std::size_t group) const override;
    // One neighbour search for all groups.
    void ScoreAll(const RefTable& values, std::vector<float>& scores) const override;
    // The training entries' width; the entries are measured against the training entries eight at a time,
    // side by side, each block against runs of the training entries on the threads.
    std::size_t InputWidth() const override;
    std::size_t EntryCost() const override;
    std::size_t BlockEntries() const override;
    bool SideBySideInputs() const override { return true; }
    void
    ScoreGathered(const EntryInputs& inputs, const std::function<bool()>& stop,
                  const std::function<void(std::size_t, std::size_t, const float*)>& done) const override;
    // "Knn": the base body, "Neighbours" with the training matrix, "Target".
    void Write(XmlWriter& writer) const override;
    bool Read(XmlReader& reader) override;
    std::unique_ptr<Classifier> StoredCopy() const override;
    std::unique_ptr<Classifier> TakeStored() override;

    // The distance of an entry's values to every training entry, in training order.
    void Distances(const RefTable& values, std::vector<float>& out) const;
    // The distance of every two training entries (N x N, both halves); false once the progress link
    // stopped it.
    // With kept and generation, the slots of the training rows in the store of distances and the store's
    // generation (a generation of 0 when they were measured without it).
    bool PairDistances(std::vector<float>& distance, const ProgressLink& progress,
                       std::vector<std::int64_t>* kept = nullptr, std::uint64_t* generation = nullptr) const;
    // For every block of the inputs whose entries are all kept rows (every value counting) while every
    // training entry is one too: their distances to the training entries from the store, at
    // distances[(block * N + r) * kLanes + l], and 1; 0 for the blocks to measure.
    std::vector<char> KeptDistances(const EntryInputs& inputs, float* distances) const;

    // Distances of training rows are kept from one training or classification to the next (the rows they
    // have in common are looked up, not measured again); off, every one measures its own. The results are
    // the same either way.
    static void SetPairSharing(bool share);
    // Drops the kept rows and distances.
    static void ForgetSharedPairs();

    std::uint32_t neighbours = 20;
    // Training entries x groups: 1 where the entry belongs to the group.
    Matrix2D<char> target;

private:
    // Where the training rows are in the store of distances, as the training found them, and the store's
    // generation then; nothing of the file.
    std::vector<std::int64_t> keptSlots_;
    std::uint64_t keptGeneration_ = 0;
};

// The neighbour set of one entry from its distances to the candidates, walked in training order: at most
// k distinct distances; of equal distances only the later candidate is kept, and a candidate at exactly
// the largest kept distance is refused once that bound is set. The pairs are (distance, candidate),
// nearest first. `skip` is a candidate left out (leave-one-out), -1 for none.
void SelectNeighbours(const float* distances, std::size_t count, std::uint32_t k, std::int64_t skip,
                      std::vector<std::pair<float, std::uint32_t>>& set);

// Registers kind 4 with the classifier kinds (once).
void RegisterKnnClassifierKind();
