// The principal components and discriminant analysis result part of a subset-layer pairing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/element.h"
#include "session/result_part.h"

namespace session {
class Groups;
class KLayerAccess;
class KSubsetAccess;
} // namespace session
class RefTable;
namespace session {
class SubsetLayer;
} // namespace session
class TSXbinfile;

namespace script {
class ProgramBuilder;
class VariableRecord;
} // namespace script

// Rows x columns measurements in one block, row after row.
class MeasurementMatrix {
public:
    void Resize(std::size_t rows, std::size_t columns);
    void Free();
    KElement* operator[](std::size_t row) { return cells_.data() + row * columns_; }
    const KElement* operator[](std::size_t row) const { return cells_.data() + row * columns_; }
    std::size_t Rows() const { return rows_; }
    std::size_t Columns() const { return columns_; }
    std::vector<KElement>& Cells() { return cells_; }
    const std::vector<KElement>& Cells() const { return cells_; }

private:
    std::vector<KElement> cells_;
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
};

struct PcaComponent {
    double EigenValue = 0.0;
    double Relative = 0.0;
    double Cumulative = 0.0;
    double EntryMin = 0.0, EntryMax = 0.0;
    double CharMin = 0.0, CharMax = 0.0;
    double EntryErrMin = 0.0, EntryErrMax = 0.0;
    double CharErrMin = 0.0, CharErrMax = 0.0;
};

struct PcaSettings {
    bool quantities = true;
    bool entriesOutnumber = false;
    bool entryMean = false;
    bool entryStdDev = false;
    bool charMean = true;
    bool charStdDev = false;
    bool discriminant = false;
    bool useVariance = true;
    bool useCovariance = false;
    bool stdComponents = true;

    void WriteXml(XmlWriter& writer) const;
    void ReadXml(XmlReader& reader);
};

// Kept under the view kind "PCA" (id 1) per direction. The entries get scores, the characters loadings.
//
// A calculation runs on the worker thread while the part's window paints on the main thread: the worker
// computes into a part of its own and publishes the result, complete, under the part's lock, so the result
// in place is always one whole result (or none). Whoever reads it across several calls while a worker may
// publish (the windows, the script readers) holds ReadLock for the span of the reading.
class Pca : public session::KResultPart {
public:
    static constexpr int kTypeId = 1;
    static constexpr std::uint32_t kMaxComponents = 100;

    explicit Pca(bool rows = true, session::SubsetLayer* owner = nullptr);
    static std::unique_ptr<session::KResultPart> Create(bool rows, session::SubsetLayer* owner);
    // The part of the pairing in a direction, made when missing. "Accessing undefined reference!" for an
    // empty handle; null when the layer is not paired with the subset.
    static Pca* Find(const session::KSubsetAccess& subset, const session::KLayerAccess& layer, bool rows);
    static Pca* Find(session::SubsetLayer& pairing, bool rows);

    bool CopyFrom(const session::KResultPart& other) override;
    std::unique_ptr<session::KResultPart> Clone() const override;
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Principal Component Analysis"; }
    bool IsValid() const override;
    void Clear() override { Reset(); }
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return kTypeId; }

    void Reset();
    // Recursive, so that a reader may call others that lock it too.
    std::unique_lock<std::recursive_mutex> ReadLock() const { return std::unique_lock(mutex_); }
    // Changes whenever the result in place is replaced or reset: a window laid out for another result
    // lays itself out again before it draws. Read under ReadLock.
    std::uint64_t Generation() const { return generation_; }
    // Reads a PCA block of a comparison file; false for a block that does not fit the pairing (the part is
    // then reset). The caller checks the file's own read errors through the result.
    bool ReadComparisonBlock(TSXbinfile& file);
    void ComputeRanges();
    // The profile (indexed by session index of the characters' axis) placed on the K components.
    void ProjectProfile(const RefTable& profile, std::vector<KElement>& out) const;
    // The groups of the group variable; none without one or for an internal name.
    session::Groups* GetGroups() const;
    // Pushes the settings arguments of the calculating call after the subset and the layer.
    void PushArguments(script::ProgramBuilder& builder) const;

    // The grouping of a discriminant analysis: its variable when it has one (stored scripts name it), and
    // the collection itself, which serves the calculation that follows.
    void SetGroups(session::Groups* groups, script::VariableRecord* variable);
    // Throws the calculation's own error when `groups` cannot carry a discriminant analysis: none, no
    // group in the collection, or overlapping groups.
    void CheckDiscriminantGroups(const session::Groups* groups) const;
    script::VariableRecord* GroupVariable() const { return groupVariable_; }

    // Threads for the cross products and the projections; 0 takes every core. Results do not depend on it.
    static void SetThreadCount(int threads);

    std::vector<std::uint32_t> entryIndices;
    std::vector<std::uint32_t> charIndices;
    double EigenvalueSum = 0.0;
    std::uint32_t N = 0, C = 0, K = 0;
    MeasurementMatrix entryScores;
    MeasurementMatrix charLoadings;
    std::vector<PcaComponent> components;
    std::vector<KElement> entryDeviations, entryMeans, charMeans, charDeviations;
    std::vector<float> discrPValues;
    std::vector<float> wilksLambdas;
    PcaSettings settings;

private:
    // The result's own values, copied from a part that stays or moved from one that goes.
    template <class Result> void TakeResult(Result&& other);
    void CopyResult(const Pca& other);
    // Computes this part, which nobody else sees yet; false when stopped.
    bool ComputeApart(const ProgressLink& progress);
    // Puts a complete result in place of this one.
    void Publish(Pca&& computed);
    void Compute();
    void PrepareData();
    KElement TransformedValue(std::size_t i, std::size_t c) const;
    KElement Cell(std::size_t i, std::size_t c) const;
    void SolveCharacterSpace();
    void SolveEntrySpace();
    void DiscriminantAnalysis();
    void ScoresFromLoadings();
    void NormaliseLoadings(const std::vector<double>& scale);
    [[noreturn]] void ThrowInsufficient(const char* what) const;
    bool ReadElement(XmlReader& reader);

    bool valid_ = false;
    mutable std::recursive_mutex mutex_;
    std::uint64_t generation_ = 0;
    ProgressLink progress_;
    MeasurementMatrix working_;
    script::VariableRecord* groupVariable_ = nullptr;
    session::Groups* groups_ = nullptr;
    std::string groupName_;
};
