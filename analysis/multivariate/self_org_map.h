// The self-organizing map result part of a subset-layer pairing, with its cell statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/matrix2d.h"
#include "foundation/progress_link.h"
#include "script/core/element.h"
#include "session/result_part.h"

namespace session {
class Groups;
class KLayerAccess;
class KSelection;
class KSubsetAccess;
} // namespace session
class SelfOrgMap;
namespace session {
class SubsetLayer;
} // namespace session
class TSXbinfile;

// A dense x * y * z block; element (i, j, k) at (i * y + j) * z + k.
template <class T> class Matrix3D {
public:
    void Resize(std::size_t x, std::size_t y, std::size_t z) {
        if (y != 0 && z != 0 && x > static_cast<std::size_t>(-1) / sizeof(T) / y / z) throw std::bad_alloc();
        data_.assign(x * y * z, T{});
        x_ = x;
        y_ = y;
        z_ = z;
    }
    void Free() {
        std::vector<T>().swap(data_);
        x_ = y_ = z_ = 0;
    }
    T* At(std::size_t i, std::size_t j) { return data_.data() + (i * y_ + j) * z_; }
    const T* At(std::size_t i, std::size_t j) const { return data_.data() + (i * y_ + j) * z_; }
    std::size_t X() const { return x_; }
    std::size_t Y() const { return y_; }
    std::size_t Z() const { return z_; }
    std::vector<T>& Data() { return data_; }
    const std::vector<T>& Data() const { return data_; }

private:
    std::vector<T> data_;
    std::size_t x_ = 0, y_ = 0, z_ = 0;
};

// Statistics of one cell's members, from the raw layer values.
struct CellInfo {
    std::vector<float> mean;
    std::vector<float> SD;
    std::vector<float> lowerBands;
    std::vector<float> upperBands;
    std::vector<float> memberScores;
    std::vector<std::int32_t> memberOrder;
    float maximum = 0.0f;
    float minimum = 0.0f;

    void Compute(const SelfOrgMap& map, std::size_t x, std::size_t y);
    float GetMax() const { return maximum; }
    float GetMin() const { return minimum; }
    void Write(XmlWriter& writer) const;
    // False for a payload that does not fit the map's character count and the cell's member count.
    bool Read(XmlReader& reader, std::size_t characters, std::size_t members);
};

// Kept under the view kind "SOM" (id 2) per direction. Cells and members count from 0.
//
// A training runs on the worker thread while the map's window paints on the main thread: the worker trains
// a map of its own and publishes it, complete, under the map's lock, so the map in place is always one
// whole map (or none). Whoever reads it across several calls while a worker may publish (the window, the
// script readers) holds ReadLock for the span of the reading.
class SelfOrgMap : public session::KResultPart {
public:
    static constexpr int kTypeId = 2;

    explicit SelfOrgMap(bool rows = true, session::SubsetLayer* owner = nullptr);
    static std::unique_ptr<session::KResultPart> Create(bool rows, session::SubsetLayer* owner);

    bool CopyFrom(const session::KResultPart& other) override;
    std::unique_ptr<session::KResultPart> Clone() const override;
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Self Organizing Map"; }
    bool IsValid() const override;
    void Clear() override;
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return kTypeId; }

    // The size of the next training; XDim and YDim stay those of the map in place until it is published.
    void SetDimensions(std::uint32_t x, std::uint32_t y);
    // Recursive, so that a reader may call others that lock it too.
    std::unique_lock<std::recursive_mutex> ReadLock() const { return std::unique_lock(mutex_); }
    // Changes whenever the map in place is replaced or cleared: a view laid out for another map lays
    // itself out again before it draws.
    std::uint64_t Generation() const { return generation_; }
    std::uint32_t GetCharacterCount() const { return characterCount; }
    std::uint32_t GetMaxCellCount() const { return maxCellCount; }
    float GetMaxFlag() const { return MaxFlag; }
    float GetMinFlag() const { return MinFlag; }
    std::size_t GetCellMemberCount(std::size_t x, std::size_t y) const {
        return members[x * YDim + y].size();
    }
    std::int32_t GetCellMember(std::size_t x, std::size_t y, std::size_t n) const {
        return entries[static_cast<std::size_t>(members[x * YDim + y][n])];
    }
    float GetReferenceValue(std::size_t x, std::size_t y, std::size_t k) const {
        return reference.At(x, y)[k];
    }
    const CellInfo& GetCellInfo(std::size_t x, std::size_t y) const { return cellInfo[x * YDim + y]; }
    std::int32_t GetCellGroupCount(std::size_t x, std::size_t y, std::size_t g) const {
        return groupCount.At(x, y)[g];
    }
    float SeparationAt(double u, double v) const;
    void CountSelected(const session::KSelection& selection);
    void CountGroups(const session::Groups& groups);
    // Reads the SOM section of a comparison file into a row map; false (the part cleared) for a section
    // that does not fit the pairing or ends early.
    bool ReadComparisonSection(TSXbinfile& file);

    // The layer pair of member position m at character position k.
    KElement Value(std::size_t m, std::size_t k) const;
    // Recomputes every cell's statistics and the flags.
    void ComputeCellStatistics();

    // Threads for the assignment step; 0 takes every core. The map does not depend on it.
    static void SetThreadCount(int threads);

    std::uint32_t maxCellCount = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t characterCount = 0;
    std::vector<std::int32_t> entries;
    std::vector<std::int32_t> characters;
    std::vector<std::int32_t> characterPosition;
    std::uint32_t XDim = 0, YDim = 0;
    float referenceMin = 0.0f, referenceMax = 0.0f;
    float MaxFlag = 0.0f, MinFlag = 0.0f;
    float gridMin = 0.0f, gridMax = 0.0f;
    Matrix3D<float> reference;
    Matrix2D<float> separation;
    // Cell (x, y) at x * YDim + y.
    std::vector<std::vector<std::int32_t>> members;
    std::vector<CellInfo> cellInfo;
    Matrix2D<std::int32_t> selectedCount;
    Matrix2D<std::int32_t> groupedCount;
    Matrix3D<std::int32_t> groupCount;

private:
    // Copies the map from one that stays, or moves it from one that goes.
    template <class Map> void TakeMap(Map&& other);
    void SetMapSize(std::uint32_t x, std::uint32_t y);
    // Trains this map, which nobody else sees yet, to its XDim x YDim.
    bool Train();
    // Puts a complete trained map in place of this one.
    void Publish(SelfOrgMap&& trained);
    bool ReadElement(XmlReader& reader);

    ProgressLink progress_;
    mutable std::recursive_mutex mutex_;
    std::uint64_t generation_ = 0;
    std::uint32_t nextX_ = 0, nextY_ = 0;
};

// The map of a pairing in a direction, made when missing. "Accessing undefined reference!" for an empty
// handle; null when the layer is not paired with the subset.
SelfOrgMap* FindSomResult(const session::KSubsetAccess& subset, const session::KLayerAccess& layer,
                          bool rows);
SelfOrgMap* FindSomResult(session::SubsetLayer& pairing, bool rows);
