// Conventions shared by the test kernels: sample containers, the error text, doubled average ranks,
// report-line formatting and the simulated p-value scheme.
//
// A kernel empties its error text first; on a failure it writes a message of at most 199 characters and
// returns without touching its outputs or its report. Ranks: tied values share the average of their ranks;
// NaN sorts after every number and NaNs tie with each other, so a NaN never breaks the sort.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace statistics {

class GeneratorState;

using ValueList = std::vector<double>;
using IndexList = std::vector<int>;
using GroupList = std::vector<ValueList>;
using NameList = std::span<const std::string>;

// Number of repetitions of a simulated p-value; its result is a multiple of 1 / kSimulationRuns.
inline constexpr int kSimulationRuns = 10000;
inline constexpr std::size_t kTestErrorCapacity = 200;

// The error text of the calling thread, for callers that hand one buffer to every kernel call; each thread
// has its own, so tests on the main thread and on a calculation worker never see each other's messages.
std::string& TestErrorText();
// When the calling thread's error text holds a message: empties it and raises KError with the message.
void ThrowTestError();

// Writes the string-table text `id` (or a literal text) into the error text, cut to 199 characters.
void SetTestError(std::string& errorText, std::uint32_t id);
void SetTestError(std::string& errorText, std::string_view text);

// Twice the average rank of every value (ranks from 1), indexed like the values.
void AverageRanks(std::span<const double> values, IndexList& doubledRanks);
IndexList AverageRanks(std::span<const double> values);
void AverageRanksFloat(std::span<const float> values, std::vector<int>& doubledRanks);

// Reusable buffers for ranking inside hot loops.
struct RankWorkspace {
    std::vector<int> order;
    IndexList doubledRanks;
    std::vector<double> pool;
};
void AverageRanks(std::span<const double> values, RankWorkspace& workspace);

// printf into a string; the formats are the kernels' own constants.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, std::va_list args);

// A name column line: `stage` (e.g. "  ~3%%%ds~1 ~2%%7.3lf~1\r\n") printed with the column width gives the
// line format, which is then printed with the name and the value. Names are arguments, never formats.
std::string NameValueLine(const char* stage, int width, const std::string& name, double value);

// Width of the longest name, at least `minimum`.
int NameWidth(NameList names, int minimum = 0);

// The two report lines of a p-value: the quoted `format` printed with p and 100 - 100 p.
std::string PValueLines(const char* format, double p);

// Draws standard normal deviates into every value: from `generator`, or the locked process-wide generator.
void FillWithNormalDeviates(std::span<double> values, GeneratorState* generator);

// The simulated p-value scheme: kSimulationRuns times, fill copies of the samples' shapes with standard
// normal deviates and count the runs whose statistic is at least (atMost: at most) the observed one. A NaN
// statistic never counts. statistic(const GroupList&) -> double.
template <class Statistic>
double SimulatedPValue(const GroupList& shape, double observed, bool atMost, GeneratorState* generator,
                       Statistic&& statistic) {
    GroupList copies(shape.size());
    for (std::size_t g = 0; g < shape.size(); ++g)
        copies[g].resize(shape[g].size());
    int hits = 0;
    for (int run = 0; run < kSimulationRuns; ++run) {
        for (ValueList& copy : copies)
            FillWithNormalDeviates(copy, generator);
        const double value = statistic(static_cast<const GroupList&>(copies));
        if (atMost ? value <= observed : value >= observed) ++hits;
    }
    return hits * (1.0 / kSimulationRuns);
}

} // namespace statistics
