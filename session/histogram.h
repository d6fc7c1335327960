// The histogram of a subset-layer pairing: value range, error range and the counts of present values and
// errors in 499 bins over those ranges, plus the count of missing pairs.
//
// Bins: a present value v goes to trunc((v - min) * 498 / (max - min)), an error e to
// trunc(e * 498 / errorMax), both limited to 0..498; bin 499 stays empty, bin 500 counts missing pairs.
// A single value (max == min) or an error range of 0 puts everything in bin 0. A NaN value or error never
// moves a border; it counts in bin 0, as does a position that an infinite range turns into NaN.
//
// The counts are made in scratch vectors and published, with the borders, under the histogram's lock only
// when the count ran to its end: readers on other threads see either the old or the new histogram, and a
// stopped count leaves the old one in place, stale.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "session/result_part.h"

namespace session {

class Histogram : public KResultPart {
public:
    static constexpr std::size_t kBinCount = 501;
    static constexpr std::size_t kLastValueBin = 498;
    static constexpr std::size_t kMissingBin = 500;

    // The borders and bins at one moment.
    struct Data {
        std::vector<std::uint32_t> valueBins;
        std::vector<std::uint32_t> errorBins;
        float min = 0.0f;
        float max = 0.0f;
        float errorMax = 0.0f;
    };

    explicit Histogram(SubsetLayer* owner);
    ~Histogram() override;

    // A histogram is never copied.
    bool CopyFrom(const KResultPart& other) override;
    std::unique_ptr<KResultPart> Clone() const override;
    // See the file comment; runs unless the histogram is current and not forced.
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Histogram"; }
    bool IsValid() const override { return true; }
    // Every bin 0, error max 0, min the largest float and max its negative.
    void Clear() override;
    // "Histogram" (Time) with "Values" (Min, Max, bins) and "Errors" (Max, bins).
    void WriteXml(XmlWriter& writer) const override;
    // A histogram read whole is current for the loaded layer and subset. On a damaged element the reader
    // recovers with string 163 and the histogram stays as it was, stale.
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return -1; }

    // The next calculation runs even when the histogram is current.
    void SetForced(bool forced) { forced_.store(forced, std::memory_order_release); }
    bool IsForced() const { return forced_.load(std::memory_order_acquire); }

    Data Snapshot() const;
    float Min() const;
    float Max() const;
    float ErrorMax() const;

    // Approximate number of present values (errors) in [lower, upper], counted over 500 positions of the
    // range, with the bins at the edges taken in proportion to the part of the bin inside the interval.
    int CountValues(float lower, float upper) const;
    int CountErrors(float lower, float upper) const;
    // The same as a percentage of all cells of the subset, missing ones included; 0 for a subset without
    // rows or columns.
    float PercentValues(float lower, float upper) const;
    float PercentErrors(float lower, float upper) const;

private:
    float Cells() const;

    mutable std::mutex mutex_;
    std::vector<std::uint32_t> valueBins_;
    std::vector<std::uint32_t> errorBins_;
    float min_ = 0.0f;
    float max_ = 0.0f;
    float errorMax_ = 0.0f;
    std::atomic<bool> forced_{false};
};

// The approximate count of bins over [lower, upper] of the range [low, high] as 500 positions; the
// integer form truncates after each edge share as the count functions do.
float HistogramIntervalSum(const std::vector<std::uint32_t>& bins, float low, float high, float lower,
                           float upper, bool truncate);

} // namespace session
