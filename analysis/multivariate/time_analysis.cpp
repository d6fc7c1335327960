// Time-shift analysis by cross-correlation.
//
// Every profile and the pattern are resampled onto one equally spaced grid by a piecewise cubic Hermite
// curve (slopes from the neighbours, the end slopes extrapolated), centred, padded with zeros to twice the
// grid length and cross-correlated through a radix-2 FFT; the lag of the first maximum is refined by a
// parabola through the peak and its neighbours and converted to hours (lags in the upper half are
// negative: a positive shift means the entry runs earlier than the pattern). The transforms work in
// double precision. Profiles are independent and are spread over the cores.
#include "analysis/multivariate/time_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "analysis/clustering/parallel.h"
#include "foundation/arg_string.h"
#include "foundation/base64.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "session/layer.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using session::KResultPart;
using session::LayerData;
using session::SubsetLayer;

namespace {

// Text used by ReadXml when a stored part cannot be read; it takes the type, layer and subset
// names, in that order.
constexpr std::uint32_t kLoadErrorText = 163;
// Marks a gap in the profile matrix. CalculateApart writes it and ComputeTimeShifts compares with
// it exactly, so it must be passed on without any arithmetic.
constexpr float kMissing = -1e30f;

// exp(+2 pi i k / n) for k < n / 2: the twiddle factors of every stage, computed once for all rows.
std::vector<std::complex<double>> Twiddles(std::size_t n) {
    // Half a circle is enough, since the second half of each butterfly uses the same factor with
    // the opposite sign. For n = 8 the table holds the angles 0, 45, 90 and 135 degrees.
    std::vector<std::complex<double>> w(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        w[k] = std::polar(1.0, 2.0 * std::numbers::pi * double(k) / double(n));
    return w;
}

// In-place radix-2 transform of n (a power of two) complex points; sign +1 forward, -1 inverse (unscaled).
void Fft(std::vector<std::complex<double>>& a, int sign, const std::vector<std::complex<double>>& w) {
    const std::size_t n = a.size();
    // Reorders the points by reversed index bits, which the in-place stages below need. j counts
    // in reversed binary, the carry running from the top bit down: for n = 8 it goes 4, 2, 6, 1,
    // 5, 3, 7 while i goes from 1 to 7.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair comes up twice, as (1, 4) and as (4, 1); swapping both times would undo it.
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // A stage of length len needs only every stride-th factor. With n = 8 and len = 4 the
        // stride is 2, giving 0 and 90 degrees. The table must therefore have been made for the
        // same n as the data.
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> t = sign > 0 ? w[k * stride] : std::conj(w[k * stride]);
                // Both inputs are read before either is overwritten, as the results go back to the
                // same two places.
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// Pearson correlation of (p_j, q_(j+b mod n)).
double ShiftedCorrelation(const std::vector<double>& p, const std::vector<double>& q, std::size_t b) {
    // The sums run over the full padded length, so the zeros behind both curves count as values
    // too.
    const std::size_t n = p.size();
    double sp = 0, sq = 0, spp = 0, sqq = 0, spq = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double x = p[j], y = q[(j + b) % n];
        sp += x;
        sq += y;
        spp += x * x;
        sqq += y * y;
        spq += x * y;
    }
    // The variances pass through float, so one too small for float's range becomes exactly 0 and
    // is caught by the test below.
    const double vp = static_cast<float>(spp - sp * sp / double(n));
    const double vq = static_cast<float>(sqq - sq * sq / double(n));
    // A flat curve has no defined correlation; 0 is returned in place of a division by zero.
    if (vp == 0.0 || vq == 0.0) return 0.0;
    return (spq - sp * sq / double(n)) / std::sqrt(vp * vq);
}

} // namespace

// Lets a worker use one interpolator for many profiles; the vectors keep their capacity, which
// saves allocations. The old points must go before the next profile is added.
void HermiteInterpolator::Clear() {
    x_.clear();
    y_.clear();
    s_.clear();
    slope_ = 0.0;
}

// Keeps x_ ascending whatever the order of the calls: adding 2, 0, 1 leaves 0, 1, 2. A point with
// an x already present is put before the older one. Slopes are not updated here, so Fit has to
// follow the last point.
void HermiteInterpolator::AddPoint(double x, double y) {
    const auto at = std::lower_bound(x_.begin(), x_.end(), x) - x_.begin();
    x_.insert(x_.begin() + at, x);
    y_.insert(y_.begin() + at, y);
}

void HermiteInterpolator::Fit() {
    const std::size_t count = x_.size();
    s_.assign(count, 0.0);
    slope_ = 0.0;
    // No slope can be taken from fewer than two points; EvaluateAscending treats those cases on
    // its own.
    if (count < 2) return;
    const std::size_t n = count - 1;
    // Points at the same x give slope 0 instead of a division by zero.
    const auto secant = [&](std::size_t a, std::size_t b) {
        return x_[b] != x_[a] ? (y_[b] - y_[a]) / (x_[b] - x_[a]) : 0.0;
    };
    // An inner point takes the slope of the line through its two neighbours. For (0,0), (1,1),
    // (2,4) the middle slope is (4 - 0) / 2 = 2.
    for (std::size_t i = 1; i < n; ++i)
        s_[i] = secant(i - 1, i + 1);
    s_[0] = secant(0, 1);
    s_[n] = secant(n - 1, n);
    // The end slopes are carried outwards from the end secant and the neighbouring slope: in the
    // same example (3 * 1 - 2) / 2 = 0.5 and (3 * 3 - 2) / 2 = 3.5. With two points both ends keep
    // the one secant and the curve is a straight line.
    if (count >= 3) {
        s_[0] = (3 * s_[0] - s_[1]) / 2;
        s_[n] = (3 * s_[n] - s_[n - 1]) / 2;
    }
    // Used only outside the points. The steep end slopes could carry a course far away there,
    // while the overall slope follows its general trend.
    slope_ = x_[n] > x_[0] ? (y_[n] - y_[0]) / (x_[n] - x_[0]) : 0.0;
}

// The times in t must ascend, because the three loops share one index and the interval only moves
// forward. This makes a whole grid cost a single pass over the points. Fit must have been called
// after the last AddPoint.
void HermiteInterpolator::EvaluateAscending(const double* t, double* out, std::size_t count) const {
    // A profile without any value ends here and becomes a zero curve, which later yields shift 0
    // and correlation 0.
    if (x_.empty()) {
        std::fill(out, out + count, 0.0);
        return;
    }
    if (x_.size() == 1) {
        std::fill(out, out + count, y_[0]);
        return;
    }
    const std::size_t n = x_.size() - 1;
    std::size_t i = 0, interval = 0;
    for (; i < count && t[i] < x_[0]; ++i)
        out[i] = y_[0] + (t[i] - x_[0]) * slope_;
    for (; i < count && t[i] < x_[n]; ++i) {
        // Stops where x_[interval] <= t < x_[interval + 1]. Such an interval exists because t lies
        // before the last point, and its width is above 0 even when several points share an x, so
        // the division by h is sound.
        while (interval < n && !(t[i] < x_[interval + 1]))
            ++interval;
        // The cubic with the values and slopes of both ends, in the local Hermite form.
        const double h = x_[interval + 1] - x_[interval];
        const double u = (t[i] - x_[interval]) / h;
        // The slope terms are multiplied by h because u runs from 0 to 1 over the interval.
        // Halfway between (0,0) with slope 0.5 and (1,1) with slope 2 the weights are 0.5, 0.125,
        // 0.5 and -0.125, giving 0.0625 + 0.5 - 0.25 = 0.3125.
        const double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
        const double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
        out[i] =
            h00 * y_[interval] + h10 * h * s_[interval] + h01 * y_[interval + 1] + h11 * h * s_[interval + 1];
    }
    for (; i < count; ++i)
        out[i] = y_[n] + (t[i] - x_[n]) * slope_;
}

TimeAnalysis::TimeAnalysis(bool rows, SubsetLayer* owner) : KResultPart(rows, owner) {}

std::unique_ptr<KResultPart> TimeAnalysis::Create(bool rows, SubsetLayer* owner) {
    return std::make_unique<TimeAnalysis>(rows, owner);
}

bool TimeAnalysis::IsValid() const {
    auto lock = ReadLock();
    return present_;
}

// Lowers the flag only. The vectors and the pattern stay in memory, but the getters and WriteXml
// ask for the flag first.
void TimeAnalysis::Clear() {
    auto lock = ReadLock();
    present_ = false;
}

RefTable TimeAnalysis::Pattern() const {
    auto lock = ReadLock();
    return pattern_;
}

// Does not touch an existing result, which still belongs to the former pattern until Calculate has
// run.
void TimeAnalysis::SetPattern(const RefTable& pattern) {
    auto lock = ReadLock();
    pattern_ = pattern;
}

bool TimeAnalysis::CopyFrom(const KResultPart& other) {
    const auto* o = dynamic_cast<const TimeAnalysis*>(&other);
    if (!o) return false;
    // Takes both locks together in a way that cannot deadlock when two parts are copied into each
    // other at the same time.
    std::scoped_lock lock(mutex_, o->mutex_);
    pattern_ = o->pattern_;
    entries = o->entries;
    timeShift = o->timeShift;
    correlations = o->correlations;
    present_ = true;
    return true;
}

std::unique_ptr<KResultPart> TimeAnalysis::Clone() const {
    auto copy = std::make_unique<TimeAnalysis>(Rows(), Owner());
    // Only the source is locked; no other thread can know the copy yet.
    auto lock = ReadLock();
    copy->pattern_ = pattern_;
    copy->entries = entries;
    copy->timeShift = timeShift;
    copy->correlations = correlations;
    copy->present_ = present_;
    return copy;
}

KElement TimeAnalysis::GetTimeShift(std::uint32_t entry) const {
    auto lock = ReadLock();
    // An entry is a row or column number of the layer, and entries turns it into a position among
    // the shifts, -1 standing for one outside the subset. With the subset {2, 5} of six, entries
    // is {-1, -1, 0, -1, -1, 1} and entry 5 reads timeShift[1]. The test for negatives must come
    // before the cast to an unsigned type.
    if (!present_ || entry >= entries.size() || entries[entry] < 0 ||
        static_cast<std::size_t>(entries[entry]) >= timeShift.size())
        return KElement::Absent();
    return KElement(timeShift[static_cast<std::size_t>(entries[entry])], 0.0f);
}

KElement TimeAnalysis::GetCorrelation(std::uint32_t entry) const {
    auto lock = ReadLock();
    if (!present_ || entry >= entries.size() || entries[entry] < 0 ||
        static_cast<std::size_t>(entries[entry]) >= correlations.size())
        return KElement::Absent();
    return KElement(correlations[static_cast<std::size_t>(entries[entry])], 0.0f);
}

// Expects ascending times and returns a power of two, as the radix-2 transform requires.
std::size_t TimeAnalysis::FftLength(const std::vector<float>& t) {
    float d = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        d = std::min(d, t[i + 1] - t[i]);
    // Covers too few times and repeated ones, where the division below would have no usable gap.
    if (t.size() < 2 || d == 0.0f) return 16;
    const double q = std::trunc(double(t.back() - t.front()) * 4.0 / d);
    if (q < 16) return 16;
    std::size_t length = 16;
    // For the times 0, 1, 15 the quotient is 60: 32 is accepted, 64 is not. The second condition
    // ends the doubling when a tiny gap makes the quotient enormous.
    while (double(length * 2) <= q && length < (std::size_t(1) << 40))
        length *= 2;
    return length;
}

// Preconditions: t is ascending and not empty, pattern has one value per time, profiles holds m
// rows of that length one after another, and both outputs already have m places. A length L other
// than 0 must be a power of two of at least 2. When the result is false, the outputs may be only
// partly filled.
bool TimeAnalysis::ComputeTimeShifts(const std::vector<float>& profiles, std::size_t m,
                                     const std::vector<float>& pattern, const std::vector<float>& t,
                                     std::vector<float>& shift, std::vector<float>& correlation,
                                     std::size_t L, const ProgressLink& progress) {
    const std::size_t n = t.size();
    if (L == 0) L = FftLength(t);
    L = std::min(L, kMaxGrid);
    // Half of the doubled length stays zero, so the circular correlation cannot wrap the end of
    // one curve onto the start of the other, and lags in both directions have slots of their own.
    const std::size_t N = 2 * L;
    std::vector<double> grid(L), times(n);
    // L points span L - 1 steps, so the last one falls on the last time. Sixteen hourly times with
    // L = 32 give steps of 15 / 31 h.
    for (std::size_t i = 0; i < L; ++i)
        grid[i] = t[0] + double(i) * (double(t[n - 1]) - t[0]) / double(L - 1);
    for (std::size_t k = 0; k < n; ++k)
        times[k] = t[k];
    const double step = (double(t[n - 1]) - t[0]) / double(L - 1);

    // The pattern: resampled, centred, padded, transformed.
    std::vector<double> q(N, 0.0);
    {
        HermiteInterpolator h;
        for (std::size_t k = 0; k < n; ++k)
            h.AddPoint(times[k], pattern[k]);
        h.Fit();
        h.EvaluateAscending(grid.data(), q.data(), L);
        // The mean is taken over the grid, not over the measured values. Any offset left in would
        // add a product that is largest where the curves overlap most and so pull the maximum
        // towards lag 0.
        double mean = 0.0;
        for (std::size_t i = 0; i < L; ++i)
            mean += q[i];
        mean /= double(L);
        for (std::size_t i = 0; i < L; ++i)
            q[i] -= mean;
    }
    std::vector<std::complex<double>> Q(q.begin(), q.end());
    const std::vector<std::complex<double>> w = Twiddles(N);
    Fft(Q, 1, w);
    if (!progress.KeepGoing()) return false;

    // Set by whichever range notices the stop; the others ask for themselves before each profile.
    std::atomic<bool> cancelled{false};
    // Each range has its own interpolator and buffers, shares Q, w and the grid for reading only,
    // and writes only the places r of the outputs, so no lock is needed.
    clustering::ParallelRanges(0, m, 8, [&](std::size_t b, std::size_t e) {
        HermiteInterpolator h;
        std::vector<double> p(N);
        std::vector<std::complex<double>> P(N);
        for (std::size_t r = b; r < e; ++r) {
            if (!progress.KeepGoing()) {
                cancelled = true;
                return;
            }
            h.Clear();
            for (std::size_t k = 0; k < n; ++k) {
                const float v = profiles[r * n + k];
                // A gap is left out altogether, and the curve runs through the remaining points or
                // linearly beyond them.
                if (v != kMissing) h.AddPoint(times[k], v);
            }
            h.Fit();
            std::fill(p.begin(), p.end(), 0.0);
            h.EvaluateAscending(grid.data(), p.data(), L);
            double mean = 0.0;
            for (std::size_t i = 0; i < L; ++i)
                mean += p[i];
            mean /= double(L);
            for (std::size_t i = 0; i < L; ++i)
                p[i] -= mean;
            for (std::size_t i = 0; i < N; ++i)
                P[i] = p[i];
            Fft(P, 1, w);
            // c_k = sum_j p_j q_(j+k): the inverse transform of conj(P) Q.
            for (std::size_t i = 0; i < N; ++i)
                P[i] = std::conj(P[i]) * Q[i];
            Fft(P, -1, w);
            std::size_t best = 0;
            // The strict comparison keeps the first of equal maxima, so a flat profile stays at
            // lag 0.
            for (std::size_t k = 1; k < N; ++k)
                if (P[k].real() > P[best].real()) best = k;
            // Measured at the whole grid lag, before the refinement below, which changes the shift
            // only.
            correlation[r] = static_cast<float>(ShiftedCorrelation(p, q, best));
            double d = double(best);
            // Both neighbours must exist, so the first and the last slot are not refined.
            if (best >= 1 && best + 2 <= N) {
                const double c0 = P[best - 1].real(), c1 = P[best].real(), c2 = P[best + 1].real();
                const double f = c0 + c2 - 2 * c1;
                // Vertex of the parabola through three points: for 1, 4, 3 f is -4 and the offset
                // (1 - 3) / -8 = 0.25, towards the larger neighbour. It is held within half a
                // step, and f = 0, a straight line, has no vertex.
                if (f != 0.0) d += std::clamp((c0 - c2) / (2 * f), -0.5, 0.5);
            }
            // Slots in the upper half stand for negative lags. A peak 3 h after the pattern's on
            // the 32-point grid lies near slot 57.8 of 64; minus 64 that is -6.2 steps of 0.484 h,
            // or -3 h.
            if (best > L) d -= double(N);
            shift[r] = static_cast<float>(d * step);
        }
    });
    return !cancelled && progress.KeepGoing();
}

void TimeAnalysis::Calculate(const ProgressLink& progress) {
    // The result in place stays whole for the window until the new one is complete; a calculation that
    // fails or stops leaves none.
    bool ran = false, published = false;
    try {
        published = RunCalculation(
            progress, true,
            [&] {
                ran = true;
                return CalculateApart(progress);
            },
            WhenBusy::Wait);
    } catch (...) {
        Clear();
        throw;
    }
    // When the body never ran, the result in place is left as it was; only a calculation that
    // began and did not publish clears it.
    if (ran && !published) Clear();
}

// Works on local data and writes the members in one step at the end, so a stop or an error on the
// way never leaves a half-changed result. Returns false when stopped and throws when the input is
// lacking.
bool TimeAnalysis::CalculateApart(const ProgressLink& progress) {
    const RefTable wanted = Pattern();
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    if (!layer || layer->IsDiscarded()) script::ThrowUndefinedReference();
    // The times belong to the other axis: analysing rows needs times on the columns.
    if (!timeTable_ || !timeTable_->HasTimes())
        throw KError(std::string("Time Analysis: the ") + (Rows() ? "columns" : "rows") +
                     " of the session carry no times.");
    const auto list = GetEntryIndices();
    const auto other = GetOtherIndices();
    if (other.empty())
        throw KError(std::string("Time Analysis: the subset holds no ") + (Rows() ? "columns" : "rows") +
                     ".");
    const std::uint32_t axis = Rows() ? layer->Rows() : layer->Columns();
    const std::uint32_t otherAxis = Rows() ? layer->Columns() : layer->Rows();
    std::vector<std::int32_t> positions(axis, -1);
    for (std::size_t p = 0; p < list.size(); ++p) {
        // Checked before the number is used as an index, since the subset's list could name
        // entries beyond this layer.
        if (list[p] >= axis) script::ThrowUndefinedReference();
        positions[list[p]] = static_cast<std::int32_t>(p);
    }
    // The other axis ordered by time, equal times in subset order.
    std::vector<std::uint32_t> order(other.begin(), other.end());
    // All numbers are tested before the sort, because sorting already looks up their times.
    for (std::uint32_t o : order)
        if (o >= otherAxis) script::ThrowUndefinedReference();
    const auto hours = [&](std::uint32_t o) {
        // Seconds to hours: 5400 becomes 1.5. The shifts come out in the same unit.
        return static_cast<float>(timeTable_->GetTime(o)) * (1.0f / 3600.0f);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return hours(a) < hours(b); });
    std::vector<float> times;
    for (std::uint32_t o : order)
        times.push_back(hours(o));
    const std::size_t n = order.size(), m = list.size();
    std::vector<float> profiles(m * n);
    // Two passes: the first finds the mean of the present, finite values, the second subtracts it.
    // The values 1, gap, 3 become -1, kMissing, 1. A row without any value consists of gaps only.
    for (std::size_t r = 0; r < m; ++r) {
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const KElement& e = Rows() ? layer->At(list[r], order[k]) : layer->At(order[k], list[r]);
            if (e.IsPresent() && std::isfinite(e.value)) {
                sum += e.value;
                ++count;
            }
        }
        const double mean = count ? sum / count : 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const KElement& e = Rows() ? layer->At(list[r], order[k]) : layer->At(order[k], list[r]);
            profiles[r * n + k] =
                e.IsPresent() && std::isfinite(e.value) ? static_cast<float>(e.value - mean) : kMissing;
        }
    }
    // The pattern is indexed by the row or column number in the layer, not by the place in the
    // subset. A pattern of a single element stands for the same value everywhere, which centres to
    // 0 and gives no shift.
    const auto element = [&](std::uint32_t o) -> KElement {
        if (wanted.Count() == 1) return wanted.Elements()[0];
        if (o < wanted.Count()) return wanted.Elements()[o];
        return KElement(0.0f, -1.0f);
    };
    double psum = 0.0;
    int pcount = 0;
    for (std::uint32_t o : other) {
        const KElement e = element(o);
        if (e.IsPresent()) {
            psum += e.value;
            ++pcount;
        }
    }
    const double pmean = pcount ? psum / pcount : 0.0;
    std::vector<float> pattern(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t o = order[k];
        const double v = wanted.Count() == 1  ? wanted.Elements()[0].value
                         : o < wanted.Count() ? wanted.Elements()[o].value
                                                : 0.0;
        pattern[k] = static_cast<float>(v - pmean);
    }
    std::vector<float> shift(m, 0.0f), correlation(m, 0.0f);
    if (!ComputeTimeShifts(profiles, m, pattern, times, shift, correlation, 0, progress)) return false;
    // All three vectors and the flag change under one lock, so a reader cannot pair new positions
    // with old shifts.
    auto lock = ReadLock();
    entries = std::move(positions);
    timeShift = std::move(shift);
    correlations = std::move(correlation);
    present_ = true;
    return true;
}

// The order of the elements is the order in which ReadElement asks for them; change both together.
// A part without a result writes its Present attribute and nothing else.
void TimeAnalysis::WriteXml(XmlWriter& writer) const {
    auto lock = ReadLock();
    XmlWriteNode node(writer, "TimeAnalysis");
    node.WriteAttribute("Present", present_);
    if (!present_) return;
    node.WriteAttribute("LastProg", LastProgram());
    node.WriteAttribute("Time", Time());
    {
        // Each node lives in a block of its own so that it ends before the next one begins.
        XmlWriteNode e(writer, "Entries");
        e.WriteArray(entries.data(), entries.size());
    }
    {
        XmlWriteNode s(writer, "TimeShift");
        s.WriteVector(timeShift);
    }
    {
        XmlWriteNode c(writer, "Correlations");
        c.WriteVector(correlations);
    }
    XmlWriteNode p(writer, "Pattern");
    pattern_.WriteXml(writer);
}

bool TimeAnalysis::ReadElement(XmlReader& reader) {
    XmlReadNode node(reader, "TimeAnalysis");
    bool present = false;
    node.ReadAttribute("Present", present);
    // A part stored without a result is a good read: true is returned while present_ stays false.
    if (!reader.Ok() || !present) return reader.Ok();
    int lastProgram = -1, time = 0;
    node.ReadAttribute("LastProg", lastProgram);
    node.ReadAttribute("Time", time);
    std::vector<int> positions;
    std::vector<float> shift, correlation;
    {
        XmlReadNode e(reader, "Entries");
        e.ReadVector(positions);
    }
    {
        XmlReadNode s(reader, "TimeShift");
        s.ReadVector(shift);
    }
    {
        XmlReadNode c(reader, "Correlations");
        c.ReadVector(correlation);
    }
    RefTable pattern;
    {
        XmlReadNode p(reader, "Pattern");
        // Reports its own error only if the reader has none yet, so the first cause is kept.
        if (reader.Ok() && !pattern.ReadXml(reader) && reader.Ok()) reader.Error("Unable to read vector.");
    }
    if (!reader.Ok()) return false;
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    const std::size_t axis = layer ? (Rows() ? layer->Rows() : layer->Columns()) : 0;
    // There must be one position for each row or column of the layer. Without a layer nothing can
    // fit.
    bool fits = layer && positions.size() == axis && shift.size() == correlation.size();
    // Positions index the shifts; entries outside the subset hold -1, and files that stored 0 for them
    // are read as they are (only the subset's entries are ever asked for).
    for (int p : positions)
        fits = fits && p >= -1 && (p < 0 || static_cast<std::size_t>(p) < shift.size());
    if (!fits) {
        reader.Error("The stored time analysis does not fit the session.");
        return false;
    }
    // Reached only after every check, so a refused text leaves the vectors and the pattern
    // untouched.
    entries.assign(positions.begin(), positions.end());
    timeShift = std::move(shift);
    correlations = std::move(correlation);
    pattern_ = std::move(pattern);
    SetLastProgram(lastProgram);
    SetTime(time);
    present_ = true;
    return true;
}

void TimeAnalysis::ReadXml(XmlReader& reader) {
    auto lock = ReadLock();
    // Lowered before reading, so an earlier result cannot pass for the stored one if the read
    // fails.
    present_ = false;
    if (ReadElement(reader) && reader.Ok() && reader.StreamOk()) {
        if (present_) MarkCalculated();
        return;
    }
    // Needed again because ReadElement may already have raised the flag when the stream turns out
    // to have failed.
    present_ = false;
    const SubsetLayer* owner = Owner();
    // Hands the reader a message naming the part, so that the failure is told for this result;
    // without an owner the two names stay empty.
    reader.Recover(ArgString(LoadResString(kLoadErrorText))
                       .Arg(TypeName())
                       .Arg(owner ? owner->LayerName() : std::string())
                       .Arg(owner ? owner->SubsetName() : std::string())
                       .Text());
}
