// Profiles of the large-set clustering and the k-d tree (spatial cells) that indexes them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "analysis/clustering/dendrogram/temp_data_matrix.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"

namespace clustering {

// The coded table seen as mean profiles: the value of slot c in dimension k is code * scale of c.
// Codes are held as doubles (exact), so similarities are exact dot products.
class ProfileTable {
public:
    explicit ProfileTable(const TempDataMatrix& table);

    std::int32_t Slots() const { return slots_; }
    std::size_t Dimensions() const { return m_; }
    double Value(std::int32_t slot, std::size_t k) const { return Codes(slot)[k] * scales_[Index(slot)]; }
    // f_p * f_q * sum(a_p a_q) / m, clamped to [-1, 1].
    double Similarity(std::int32_t p, std::int32_t q) const;
    // The same for p and four slots at once.
    void Similarity4(std::int32_t p, const std::int32_t q[4], double out[4]) const;
    // The size-weighted mean of slots p (size a) and q (size b), recoded into slot p.
    void Merge(std::int32_t p, std::int32_t q, std::int64_t a, std::int64_t b);

private:
    static std::size_t Index(std::int32_t slot) { return static_cast<std::size_t>(slot); }
    const double* Codes(std::int32_t slot) const { return codes_.Row(Index(slot)); }

    std::int32_t slots_ = 0;
    std::size_t m_ = 0;
    AlignedRows codes_;
    std::vector<double> scales_;
    std::vector<double> scratch_;
};

class SpatialCell;

// Where each slot sits in the tree: its leaf cell and its position in that cell's bucket.
struct SpatialRecords {
    std::vector<SpatialCell*> cell;
    std::vector<std::int32_t> bucketPosition;
};

// One cell of the k-d tree over profile values: a leaf holds a bucket of slots, an inner cell splits
// its box at one value of one dimension (values <= split go to the first child).
class SpatialCell {
public:
    SpatialCell(const ProfileTable& table, SpatialRecords& records, SpatialCell* parent);

    // Takes the box and distributes the slots; a leaf when there are fewer than 40 x m of them or
    // they are all identical.
    void Build(std::span<const double> lower, std::span<const double> upper,
               std::span<const std::int32_t> slots);
    // Appends the slot to the bucket of the leaf its profile falls in (call on the root).
    void Insert(std::int32_t slot);
    // Removes the bucket entry at `position`; later entries move down.
    void Remove(std::int32_t position);
    // Improves (best, partner, radius) with the slots of this subtree, skipping cells farther than
    // the radius from the query profile v; partner is a list position taken from `listPosition`.
    void Search(std::int32_t query, std::span<const double> v, const std::vector<std::int32_t>& listPosition,
                double& best, std::int32_t& partner, double& radius) const;

    SpatialCell* Parent() const { return parent_; }
    const SpatialCell* Other(const SpatialCell* child) const {
        return child == first_.get() ? second_.get() : first_.get();
    }
    // Distance from v to the nearest face of the box.
    double FaceDistance(std::span<const double> v) const;
    bool IsLeaf() const { return splitDimension_ < 0; }
    std::size_t BucketSize() const { return bucket_.size(); }

private:
    void Build(std::span<const double> lower, std::span<const double> upper,
               std::span<const std::int32_t> slots, int level);

    const ProfileTable& table_;
    SpatialRecords& records_;
    std::vector<std::int32_t> bucket_;
    std::vector<double> lower_;
    std::vector<double> upper_;
    SpatialCell* parent_ = nullptr;
    std::unique_ptr<SpatialCell> first_;
    std::unique_ptr<SpatialCell> second_;
    std::int32_t splitDimension_ = -1;
    double split_ = 0.0;
};

} // namespace clustering
