// The time-shift analysis result part: per entry, the shift (hours) at which its course over time best
// matches a pattern, and the correlation reached there.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "script/builtins/time_shift_functions.h"
#include "script/core/ref_table.h"
#include "session/result_part.h"

namespace session {
class KTableInfo;
class SubsetLayer;
} // namespace session

// A piecewise cubic Hermite curve through points in time, linear beyond its ends with the overall slope.
class HermiteInterpolator {
public:
    void Clear();
    // Inserted before the first point whose time is not below x.
    void AddPoint(double x, double y);
    void Fit();
    // times ascending.
    void EvaluateAscending(const double* times, double* out, std::size_t count) const;

private:
    std::vector<double> x_, y_, s_;
    double slope_ = 0.0;
};

// Kept under the view kind "Time Analysis" (id 4) per direction. A calculation runs on the worker thread
// while the window's profiles read the part on the main thread: the result is computed apart and put in
// place, complete, under the part's lock, so the part always holds one whole result (or none).
class TimeAnalysis : public session::KResultPart, public script::TimeShiftAnalysis {
public:
    static constexpr int kTypeId = 4;
    static constexpr std::size_t kMaxGrid = 1024;

    explicit TimeAnalysis(bool rows = true, session::SubsetLayer* owner = nullptr);
    static std::unique_ptr<session::KResultPart> Create(bool rows, session::SubsetLayer* owner);

    bool CopyFrom(const session::KResultPart& other) override;
    std::unique_ptr<session::KResultPart> Clone() const override;
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Time Analysis"; }
    bool IsValid() const override;
    void Clear() override;
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return kTypeId; }

    // Recursive, so that a reader may call others that lock it too.
    std::unique_lock<std::recursive_mutex> ReadLock() const override { return std::unique_lock(mutex_); }
    RefTable Pattern() const override;
    void SetPattern(const RefTable& pattern) override;
    void SetTimeTable(session::KTableInfo* table) override { timeTable_ = table; }
    KElement GetTimeShift(std::uint32_t entry) const override;
    KElement GetCorrelation(std::uint32_t entry) const override;

    // Grid length for ascending times: the largest power of two not above 4 x span / smallest step, at
    // least 16.
    static std::size_t FftLength(const std::vector<float>& times);
    // Shifts (hours) and correlations of m profiles (rows of n values at the times, -1e30 = absent) against
    // a centred pattern; false when cancelled.
    static bool ComputeTimeShifts(const std::vector<float>& profiles, std::size_t m,
                                  const std::vector<float>& pattern, const std::vector<float>& times,
                                  std::vector<float>& shift, std::vector<float>& correlation,
                                  std::size_t length, const ProgressLink& progress);

    std::vector<std::int32_t> entries;
    std::vector<float> timeShift;
    std::vector<float> correlations;

private:
    // Computes the result from the layer, apart, and puts it in place when complete; false when stopped.
    bool CalculateApart(const ProgressLink& progress);
    bool ReadElement(XmlReader& reader);

    mutable std::recursive_mutex mutex_;
    session::KTableInfo* timeTable_ = nullptr;
    RefTable pattern_;
};
