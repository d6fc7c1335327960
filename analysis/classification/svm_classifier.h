// Support vector machine classifiers (kinds 0, 1 and 2): one soft-margin two-class machine per group,
// the group against all other entries, trained by sequential minimal optimisation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/classification/classifier.h"

class SupportVectorMachine : public Classifier {
public:
    explicit SupportVectorMachine(bool rows) : Classifier(rows) {}

    // Twice the dual objective of the last full pass.
    double GetObjective() const override { return objective; }
    float GetMinScore() const override { return -1.0f; }
    void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                    const session::Subset& subset, const ProgressLink& progress) override;

    // One SMO step on entry e (its second multiplier chosen by the heuristics); 1 when a pair moved.
    int ExamineExample(std::size_t e, std::size_t group);
    // Solves the pair (p, q) analytically; 1 when it moved.
    int TakeStep(std::size_t p, std::size_t q, std::size_t group);

    // Kernel of a new entry's values with training entry `row`.
    virtual double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask,
                                   std::size_t row, std::size_t group) const = 0;
    // Kernel of two training entries, without the diagonal correction.
    virtual double Kernel(std::size_t i, std::size_t j, std::size_t group) const = 0;
    // Output of the machine of the group for training entry i.
    virtual double Output(std::size_t i, std::size_t group) const;
    virtual void Prepare(const ProgressLink& progress) = 0;
    // Called before the machine of the group trains, and with the group count once all have.
    virtual void PrepareGroup(std::size_t) {}
    // Drops what only training needs.
    virtual void AfterTraining() {}
    virtual void ReleaseKernelCache() {}
    virtual void AfterStep(std::size_t, float, float, std::size_t, float, float, std::size_t) {}

    // The machine body after the base body: "SupportVectors", "LagrangeMultipliers", "Treshold", "Target".
    void WriteMachine(XmlWriter& writer) const;
    bool ReadMachine(XmlReader& reader);

    Matrix2D<float> multipliers;
    std::vector<float> thresholds;
    Matrix2D<std::int32_t> targets;
    std::int32_t trainingCount = 0;
    std::vector<std::uint32_t> classSizes;
    float penalty = 0.05f;
    float tolerance = 0.001f;
    float epsilon = 0.001f;
    float diagonalCorrection = 0.1f;
    std::vector<float> errorCache;
    float objective = 0.0f;

    // Threads for the kernel tables (0: every core); the results do not depend on it.
    static void SetThreadCount(int threads);
    static int ThreadCount();
    // Kernel tables of training rows are shared between trainings (the rows they have in common are looked
    // up, not computed again); off, every training computes its own. The results are the same either way.
    static void SetKernelSharing(bool share);
    // Drops the shared rows and values.
    static void ForgetSharedKernels();

protected:
    // The entry's values as a dense vector over the training columns, and a mask of the counted ones:
    // the present values of matched keys, or every component under a reduction.
    void EntryVector(const RefTable& values, std::vector<float>& x, std::vector<float>& mask) const;
    // sum_j alpha_j y_j K(x, j) - b over the support vectors of the group.
    float KernelExpansion(const RefTable& values, std::size_t group) const;
    // Whether the shapes read fit the keys, the reduction and the groups.
    bool MachineFits() const;

private:
    double ErrorOf(std::size_t e, std::size_t group) const;
    double CorrectedDiagonal(std::size_t i, std::size_t group) const;
    void TrainGroup(std::size_t group, const ProgressLink& progress);
};

class LineairSvm : public SupportVectorMachine {
public:
    static constexpr unsigned kKindId = 0;
    explicit LineairSvm(bool rows) : SupportVectorMachine(rows) {}

    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    float Score(const RefTable& values, std::size_t group) const override;
    // "LinearVectorMachine": the machine body and "Normal".
    void Write(XmlWriter& writer) const override;
    bool Read(XmlReader& reader) override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    double Kernel(std::size_t i, std::size_t j, std::size_t group) const override;
    double Output(std::size_t i, std::size_t group) const override;
    void Prepare(const ProgressLink& progress) override;
    void AfterStep(std::size_t p, float pOld, float pNew, std::size_t q, float qOld, float qNew,
                   std::size_t group) override;

    void AfterTraining() override;

    // Features x groups: the weight vector of every machine.
    Matrix2D<float> normal;
    // Up to this many training entries the kernel values are kept while training.
    std::size_t maxCachedEntries = 2999;

private:
    // Packed lower triangle of x_i . x_j + 1 while training.
    std::vector<double> kernelTable_;
    // While training: the values feature by feature, and the outputs' sums of blocks of sixteen entries,
    // valid for the group and normal of the stamp.
    std::vector<float> columns_;
    std::size_t columnStride_ = 0;
    mutable std::vector<double> sums_;
    mutable std::vector<std::uint64_t> blockStamp_;
    mutable std::uint64_t sumsStamp_ = 1;
    mutable std::size_t sumsGroup_ = static_cast<std::size_t>(-1);
};

class NonLineairSvm : public SupportVectorMachine {
public:
    explicit NonLineairSvm(bool rows) : SupportVectorMachine(rows) {}

    float Score(const RefTable& values, std::size_t group) const override {
        return KernelExpansion(values, group);
    }
    double Kernel(std::size_t i, std::size_t j, std::size_t group) const override {
        return FromRaw(RawValue(i, j), group);
    }
    double Output(std::size_t i, std::size_t group) const override;
    void ReleaseKernelCache() override;
    void AfterTraining() override;
    // The value the kernel cache holds for the pair.
    virtual double RawKernel(std::size_t i, std::size_t j) const = 0;
    // The kernel of the group from that value.
    virtual double FromRaw(double raw, std::size_t group) const = 0;
    // RawKernel from the pair's dot product, or its squared distance when PairsOfDistances.
    virtual bool PairsOfDistances() const = 0;
    virtual double RawFromPair(double pair) const = 0;

    // The packed lower triangle of RawKernel, built for at most this many training entries.
    static constexpr std::size_t kMaxCachedEntries = 2999;
    bool HasKernelCache() const { return cacheRows_ != 0; }
    // Above that, whole rows are kept while training, the least recently used giving way, within this
    // many bytes; rows hold the same values as the triangle would.
    static constexpr std::size_t kRowCacheBytes = std::size_t(256) << 20;
    std::size_t RowCacheCapacity() const { return rowOfSlot_.size(); }
    // The two limits in use (tests lower them to take the other roads on small data).
    std::size_t maxCachedEntries = kMaxCachedEntries;
    std::size_t rowCacheBytes = kRowCacheBytes;

protected:
    void BuildKernelCache(const ProgressLink& progress);
    double Cached(std::size_t i, std::size_t j) const {
        return i >= j ? kernelCache_[rowStart_[i] + j] : kernelCache_[rowStart_[j] + i];
    }
    // RawKernel of the pair as float, from the triangle, a kept row, or computed.
    double RawValue(std::size_t i, std::size_t j) const;

private:
    // Row i of RawKernel as float; the pointer holds until the next row is fetched.
    const float* Row(std::size_t i) const;

    std::vector<float> kernelCache_;
    std::vector<std::size_t> rowStart_;
    std::size_t cacheRows_ = 0;
    // The kept rows: slot s holds row rowOfSlot_[s] (or none), used last at lastUse_[s].
    mutable std::vector<float> rowStore_;
    mutable std::vector<std::int32_t> slotOfRow_;
    mutable std::vector<std::int64_t> rowOfSlot_;
    mutable std::vector<std::uint64_t> lastUse_;
    mutable std::uint64_t clock_ = 0;
};

class PolynomialSvm : public NonLineairSvm {
public:
    static constexpr unsigned kKindId = 1;
    explicit PolynomialSvm(bool rows) : NonLineairSvm(rows) {}

    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    // "PolynomialVectorMachine": the machine body and "Polynomial" with "Power".
    void Write(XmlWriter& writer) const override;
    bool Read(XmlReader& reader) override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    void Prepare(const ProgressLink& progress) override;
    // (x_i . x_j + 1)^p
    double RawKernel(std::size_t i, std::size_t j) const override;
    double FromRaw(double raw, std::size_t) const override { return raw; }
    bool PairsOfDistances() const override { return false; }
    double RawFromPair(double dot) const override;

    std::int32_t power = 2;
};

class RbfSvm : public NonLineairSvm {
public:
    static constexpr unsigned kKindId = 2;
    // The machine trains with a penalty of at least 2 in any case; this floor is the creators' default.
    explicit RbfSvm(bool rows) : NonLineairSvm(rows) {
        if (penalty < 100.0f) penalty = 100.0f;
    }

    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    // "RadialBase": the machine body and an inner "RadialBase" with the widths.
    void Write(XmlWriter& writer) const override;
    bool Read(XmlReader& reader) override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    double Kernel(std::size_t i, std::size_t j, std::size_t group) const override;
    void Prepare(const ProgressLink& progress) override;
    // The squared distance of the two training entries.
    double RawKernel(std::size_t i, std::size_t j) const override;
    double FromRaw(double raw, std::size_t group) const override;
    bool PairsOfDistances() const override { return true; }
    double RawFromPair(double distance) const override { return distance; }
    void PrepareGroup(std::size_t group) override;

    float sigma = 2.0f;
    std::vector<float> sigmas;
    bool autoSigma = true;

private:
    // The kernel values of the machine being trained, from the cache.
    std::vector<double> groupKernel_;
    std::size_t groupKernelOf_ = static_cast<std::size_t>(-1);
};

struct SvmTrainingSettings;
// The machine of kind 0, 1 or 2 with the settings; none for another kind.
std::unique_ptr<Classifier> MakeSvm(unsigned kind, bool row, const SvmTrainingSettings& settings);
// Registers kinds 0, 1 and 2 with the classifier kinds and installs their training maker (once).
void RegisterSvmClassifierKinds();
