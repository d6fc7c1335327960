// Support vector machine classifiers (kinds 0, 1 and 2): one soft-margin two-class machine per group,
// the group against all other entries, trained by sequential minimal optimisation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/classification/classifier.h"

// The kernel rows of one machine while it trains (svm_classifier.cpp).
class SvmKernelRows;

class SupportVectorMachine : public Classifier {
public:
    explicit SupportVectorMachine(bool rows) : Classifier(rows) {}

    // Twice the dual objective of the machine trained last, without the diagonal correction.
    double GetObjective() const override { return objective; }
    float GetMinScore() const override { return -1.0f; }
    void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                    const session::Subset& subset, const ProgressLink& progress) override;

    // Kernel of a new entry's values with training entry `row`.
    virtual double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask,
                                   std::size_t row, std::size_t group) const = 0;
    // Kernel of two training entries, without the diagonal correction.
    virtual double Kernel(std::size_t i, std::size_t j, std::size_t group) const = 0;
    // Kernel(i, j, group) for j in [begin, end) into out[j - begin]: the same numbers, many at once.
    virtual void KernelValues(std::size_t i, std::size_t group, std::size_t begin, std::size_t end,
                              double* out) const;
    // Multiply-adds of one kernel value, to decide whether a row is worth several threads.
    virtual std::size_t KernelCost() const { return trainingData.Columns(); }
    // Whether the kernel differs between the groups' machines (then each machine has its own rows).
    virtual bool KernelOfGroup() const { return false; }
    // Output of the machine of the group for training entry i.
    virtual double Output(std::size_t i, std::size_t group) const;
    virtual void Prepare(const ProgressLink& progress) = 0;
    // Called once the machine of the group has its multipliers and threshold.
    virtual void AfterGroup(std::size_t) {}
    // Drops what only training needs.
    virtual void AfterTraining() {}
    virtual void ReleaseKernelCache() {}

    // The training entries' width: a block of entries is scored on its dense inputs, two at a time, so
    // that each training row read serves both.
    std::size_t InputWidth() const override { return trainingData.Columns(); }
    std::size_t BlockEntries() const override { return 2; }

    // The machine body after the base body: "SupportVectors", "LagrangeMultipliers", "Treshold", "Target".
    void WriteMachine(XmlWriter& writer) const;
    bool ReadMachine(XmlReader& reader);
    // What ReadMachine gives back of the machine body.
    void CopyStoredMachine(SupportVectorMachine& to) const;
    // The same, taking the large parts from this machine.
    void TakeStoredMachine(SupportVectorMachine& to);

    Matrix2D<float> multipliers;
    std::vector<float> thresholds;
    Matrix2D<std::int32_t> targets;
    std::int32_t trainingCount = 0;
    std::vector<std::uint32_t> classSizes;
    float penalty = 0.05f;
    float tolerance = 0.001f;
    float diagonalCorrection = 0.1f;
    float objective = 0.0f;

    // While a machine trains, the rows of its kernel within this many bytes: every row at once when they
    // fit, else rows as they are needed, the least recently used giving way (tests lower it to take that
    // road on small data). The rows are the kernel's own numbers either way.
    static constexpr std::size_t kRowCacheBytes = std::size_t(256) << 20;
    std::size_t rowCacheBytes = kRowCacheBytes;

    // Threads for the kernel tables (0: every core); the results do not depend on it.
    static void SetThreadCount(int threads);
    static int ThreadCount();
    // Kernel tables of training rows are shared between trainings (the rows they have in common are looked
    // up, not computed again); off, every training computes its own. The results are the same either way.
    static void SetKernelSharing(bool share);
    // Drops the shared rows and values.
    static void ForgetSharedKernels();

protected:
    // Where the training rows are in the store of training pairs, as the training found them, and the
    // store's generation then; nothing of the file.
    std::vector<std::int64_t> keptSlots_;
    std::uint64_t keptGeneration_ = 0;

    // The entry's values as a dense vector over the training columns, and a mask of the counted ones:
    // the present values of matched keys, or every component under a reduction.
    void EntryVector(const RefTable& values, std::vector<float>& x, std::vector<float>& mask) const;
    // sum_j alpha_j y_j K(x, j) - b over the support vectors of the group.
    float KernelExpansion(const RefTable& values, std::size_t group) const;
    // Whether the shapes read fit the keys, the reduction and the groups.
    bool MachineFits() const;

private:
    // The diagonal correction of entry i in the machine of the group: D times the size of its side over N.
    double CorrectedDiagonal(std::size_t i, std::size_t group) const;
    // Trains the machine of the group on the rows given; its risk from the outputs the optimum leaves.
    void TrainGroup(std::size_t group, SvmKernelRows& rows, const ProgressLink& progress);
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
    std::unique_ptr<Classifier> StoredCopy() const override;
    std::unique_ptr<Classifier> TakeStored() override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    double Kernel(std::size_t i, std::size_t j, std::size_t group) const override;
    void KernelValues(std::size_t i, std::size_t group, std::size_t begin, std::size_t end,
                      double* out) const override;
    std::size_t KernelCost() const override { return kernelTable_.empty() ? trainingData.Columns() : 1; }
    double Output(std::size_t i, std::size_t group) const override;
    void Prepare(const ProgressLink& progress) override;
    // The normal of the group's machine from its multipliers: sum_i a_i y_i x_i.
    void AfterGroup(std::size_t group) override;
    std::size_t EntryCost() const override { return normal.Rows() * normal.Columns(); }
    // w_g . x - b_g for every entry and group, as Score gives it.
    void ScoreInputs(const EntryInputs& inputs, std::size_t first, std::size_t count,
                     float* scores) const override;
    void AfterTraining() override;

    // Features x groups: the weight vector of every machine.
    Matrix2D<float> normal;
    // Up to this many training entries the kernel values are kept while training.
    std::size_t maxCachedEntries = 2999;

private:
    // The normal of the group as one row, for the dot product with an entry.
    const float* NormalOf(std::size_t group, std::vector<float>& scratch) const;

    // Packed lower triangle of x_i . x_j + 1 while training.
    std::vector<double> kernelTable_;
};

class NonLineairSvm : public SupportVectorMachine {
public:
    explicit NonLineairSvm(bool rows) : SupportVectorMachine(rows) {}

    float Score(const RefTable& values, std::size_t group) const override {
        return KernelExpansion(values, group);
    }
    std::size_t EntryCost() const override { return trainingData.Rows() * trainingData.Columns(); }
    // The kernel expansion of every entry and group, as Score gives it: each support vector's pair value
    // with an entry is formed once for all the groups' machines.
    void ScoreInputs(const EntryInputs& inputs, std::size_t first, std::size_t count,
                     float* scores) const override;
    // With the pair values of the entries that are kept rows of the store of training pairs, taken from it.
    void
    ScoreGathered(const EntryInputs& inputs, const std::function<bool()>& stop,
                  const std::function<void(std::size_t, std::size_t, const float*)>& done) const override;
    // The pair value of a new entry's inputs (mask: the counted ones; full: all of them count) with
    // training entry r that KernelWithEntry turns into the kernel, and the kernel of the group from it.
    virtual double EntryPair(const float* x, const float* mask, bool full, std::size_t r) const = 0;
    // The pair value from the measure of the pair (the dot product or the squared distance).
    virtual double EntryPairOfMeasure(double measure) const = 0;
    virtual double KernelFromEntryPair(double pair, std::size_t group) const = 0;
    double Kernel(std::size_t i, std::size_t j, std::size_t group) const override {
        return FromRaw(RawValue(i, j), group);
    }
    void KernelValues(std::size_t i, std::size_t group, std::size_t begin, std::size_t end,
                      double* out) const override;
    std::size_t KernelCost() const override { return HasKernelCache() ? 1 : trainingData.Columns(); }
    void ReleaseKernelCache() override;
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
    // The limit in use (tests lower it to take the other road on small data).
    std::size_t maxCachedEntries = kMaxCachedEntries;

protected:
    void BuildKernelCache(const ProgressLink& progress);
    // The training entries that support any group's machine, in training order.
    std::vector<std::uint32_t> Supports() const;
    // For the full entries of the inputs that are kept rows (found 1), their pair values with the support
    // vectors from the store, at kept[e * supports + s]; nothing when the support vectors are not all kept.
    std::vector<double> KeptEntryPairs(const EntryInputs& inputs, const std::vector<std::uint32_t>& support,
                                       std::vector<char>& found) const;
    // ScoreInputs, the pair values of the found entries taken from kept.
    void ScoreWith(const EntryInputs& inputs, std::size_t first, std::size_t count,
                   const std::vector<std::uint32_t>& support, const std::vector<double>& kept,
                   const std::vector<char>& found, float* scores) const;
    double Cached(std::size_t i, std::size_t j) const {
        return i >= j ? kernelCache_[rowStart_[i] + j] : kernelCache_[rowStart_[j] + i];
    }
    // RawKernel of the pair as float, from the triangle or computed.
    double RawValue(std::size_t i, std::size_t j) const;

private:
    std::vector<float> kernelCache_;
    std::vector<std::size_t> rowStart_;
    std::size_t cacheRows_ = 0;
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
    std::unique_ptr<Classifier> StoredCopy() const override;
    std::unique_ptr<Classifier> TakeStored() override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    // x . x_r, and (pair + 1)^p.
    double EntryPair(const float* x, const float* mask, bool full, std::size_t r) const override;
    double EntryPairOfMeasure(double dot) const override { return dot; }
    double KernelFromEntryPair(double pair, std::size_t group) const override;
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
    std::unique_ptr<Classifier> StoredCopy() const override;
    std::unique_ptr<Classifier> TakeStored() override;

    double KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t row,
                           std::size_t group) const override;
    // |x - x_r|^2 over the counted inputs, kept as float, and exp(-pair / sigma_g).
    double EntryPair(const float* x, const float* mask, bool full, std::size_t r) const override;
    double EntryPairOfMeasure(double distance) const override { return double(static_cast<float>(distance)); }
    double KernelFromEntryPair(double pair, std::size_t group) const override;
    void Prepare(const ProgressLink& progress) override;
    // The squared distance of the two training entries.
    double RawKernel(std::size_t i, std::size_t j) const override;
    double FromRaw(double raw, std::size_t group) const override;
    bool PairsOfDistances() const override { return true; }
    double RawFromPair(double distance) const override { return distance; }
    bool KernelOfGroup() const override { return true; }

    float sigma = 2.0f;
    std::vector<float> sigmas;
    bool autoSigma = true;
};

struct SvmTrainingSettings;
// The machine of kind 0, 1 or 2 with the settings; none for another kind.
std::unique_ptr<Classifier> MakeSvm(unsigned kind, bool row, const SvmTrainingSettings& settings);
// Registers kinds 0, 1 and 2 with the classifier kinds and installs their training maker (once).
void RegisterSvmClassifierKinds();
