// The Statistics Wizard's statistics and multiple-testing procedures, and the script text it writes for
// them: the call of a statistic per row or per column, the permutation call built from its template, the
// correction around it and the comparison after it. Plain functions, so that every call the wizard can
// write is checked without its pages.
//
// Names of layers, subsets and groupings are written between single quotes (a variable's name never holds
// one); group names, which may hold any character, as string constants with their escapes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stat_wizard {

// The place of a statistic in the statistic tree.
enum ResultKind : int { kDescriptive = -3, kTwoGroups = -4, kMultipleGroups = -5, kPaired = -6 };
// A module entry of this kind is a multiple-testing procedure.
inline constexpr int kCorrectionKind = -7;
// The item data of the tree's four category items.
enum CategoryItem : int {
    kSummarizingItem = -10,
    kTwoGroupsItem = -20,
    kMultipleGroupsItem = -30,
    kPairedItem = -40
};

// The page that asks a statistic's parameters.
enum class PageKind {
    Simple,
    Median,
    Percentile,
    Single,
    Paired,
    IndepTest,
    Group,
    SimpleScript,
    PairedScript,
    IndepScript,
    GroupScript,
};

struct Statistic {
    PageKind page = PageKind::Simple;
    std::string name;
    // The function of a statistic per row (orientation 0) and per column (orientation 1); the tests
    // have one function for both.
    std::string rowFunction;
    std::string columnFunction;
    std::string description; // "\r\n" line ends
    bool simulation = false;
    bool weights = false;
    bool multipleTesting = false;
    // Has a permutation template.
    bool resampling = false;
    // Module statistics: the script that gives the extra arguments, and those the module names.
    std::string script;
    std::string extraArgs;

    int Kind() const;
    bool IsScriptPage() const;
    // Dialog 844 (descriptive, one-layer and paired pages), 845 (two groups), 895 (multiple groups).
    bool IsLayerPage() const;
    bool ShowsSecondLayer() const { return page == PageKind::Paired || page == PageKind::PairedScript; }
    bool ShowsPercentile() const { return page == PageKind::Percentile; }
    // Descriptive pages have no output choice.
    bool ShowsOutput() const;
};

// The 26 built-in statistics in the wizard's order (the index is the "StatType" setting).
const std::vector<Statistic>& BuiltinStatistics();
// The built-in statistics, then the statistics of the loaded extension modules (kinds -3 to -6).
std::vector<Statistic> WizardStatistics();

struct TestingProcedure {
    std::string function; // empty for "None"
    std::string name;
    std::string description;
    bool permutation = false;
};
// The nine built-in procedures, then the modules' corrections (kind -7).
std::vector<TestingProcedure> TestingProcedures();

// The text and description of a category item (kSummarizingItem, ...); empty for another value.
std::string CategoryName(int item);
std::string CategoryDescription(int item);
// The category item of a result kind; 0 for a kind of no category (such a page sits at the root).
int CategoryOf(int kind);

// The choices of the population page and of a parameter page.
struct Choice {
    std::string layer;
    std::string layer2;
    std::string subset;
    std::string grouping;
    std::string group1;
    // Empty: "All other groups".
    std::string group2;
    // 0: a statistic for each row; 1: for each column.
    int orientation = 0;
    bool simulated = false;
    bool weighted = false;
    bool pValue = true;
    float percentile = 50.0f;
    std::string extraArgs;
};

struct Written {
    std::string expression;
    // "@NAME@" for the permutation function, "@PERM@" for the number of permutations; empty when the
    // statistic cannot be resampled.
    std::string permutationTemplate;
};

// The call and the template; both empty when a choice is missing (no layer, no second layer on a
// paired page, no subset, on group pages no grouping, on two-group pages no first group).
Written WriteStatistic(const Statistic& statistic, const Choice& choice);

float ClampPercentile(float percentile);
// Up to six significant digits, no trailing zeros.
std::string PercentileText(float percentile);

inline constexpr const char* kResampleTestValuesText =
    "You cannot resample test values: choose p-values in the previous tab or resample.";
inline constexpr const char* kNoPermutationTemplateText =
    "The %1 relabels the samples of groups, and the %2 has no groups to relabel: choose another procedure.";

struct TestingResult {
    std::string expression;
    // Not empty when the step refuses; the expression is empty then.
    std::string refusal;
};

// The multiple-testing page's finishing step: procedure `index` of `procedures` on the statistic's call
// and template. `permute` is the box as ticked; it counts only for a statistic that can be resampled.
TestingResult ApplyTestingProcedure(const std::vector<TestingProcedure>& procedures, std::size_t index,
                                    const Statistic& statistic, const Written& written, bool pValueOutput,
                                    bool permute, int permutations, const std::string& subset,
                                    int orientation);

// The comparison of the compare page: the three texts joined without spaces.
std::string CompareExpression(const std::string& expression, const std::string& op, const std::string& value);

} // namespace stat_wizard
