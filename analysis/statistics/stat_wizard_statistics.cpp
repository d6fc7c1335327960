/*
 * Builds the wizard's tables of statistics and correction procedures, and turns the user's choices
 * into script text; the text is only written here, not run. WizardStatistics and TestingProcedures
 * each join a fixed table with the entries that modules put in the shared StatWizardScripts list.
 * WriteStatistic turns one statistic and a Choice into a plain call and, for group tests, a
 * permutation template with two placeholders. ApplyTestingProcedure needs that result: it takes
 * the call or fills the template, then may wrap a correction around it. CompareExpression comes
 * last and appends the comparison.
 */
#include "analysis/statistics/stat_wizard_statistics.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "analysis/statistics/stat_wizard_scripts.h"
#include "foundation/arg_string.h"
#include "script/core/basic_types.h"

namespace stat_wizard {

namespace {

// The description texts use carriage return plus line feed, so a blank line between two paragraphs
// takes two such pairs.
constexpr const char* kParagraph = "\r\n\r\n";
constexpr const char* kIndependentShared =
    "In Tarvex Orbo independent samples for each gene or array are taken from one layer, characterizing the "
    "independent samples by different non-overlapping groups.";
constexpr const char* kPairedShared =
    "In Tarvex Orbo paired samples for each gene or array are taken from two separate layers.";
constexpr const char* kTTestSentence =
    "The t-test tests whether the mean of the two samples are equal or not.";
constexpr const char* kTTestAssumption = "The t-test assumes normality of the data.";

// Joins the four parts of a test's description with a blank line between each. The first part is
// made a std::string because two character pointers cannot be added.
std::string Test(const char* first, const char* shared, const char* test, const char* assumption) {
    return std::string(first) + kParagraph + shared + kParagraph + test + kParagraph + assumption;
}

// Leaves the four flags at false, so a descriptive statistic offers no simulation, weights,
// correction or resampling. The row and column functions differ here because the call of such a
// page carries no orientation argument.
Statistic Descriptive(PageKind page, const char* name, const char* row, const char* column,
                      const char* description) {
    Statistic s;
    s.page = page;
    s.name = name;
    s.rowFunction = row;
    s.columnFunction = column;
    s.description = description;
    return s;
}

// The four flags stand side by side and the compiler cannot tell a swap, so keep their order:
// simulation, weights, multiple testing, resampling. One function serves rows and columns;
// one-layer and paired pages pass the orientation as an argument instead.
Statistic TestStatistic(PageKind page, const char* name, const char* function, bool simulation, bool weights,
                        bool multipleTesting, bool resampling, std::string description) {
    Statistic s;
    s.page = page;
    s.name = name;
    s.rowFunction = s.columnFunction = function;
    s.simulation = simulation;
    s.weights = weights;
    s.multipleTesting = multipleTesting;
    s.resampling = resampling;
    s.description = std::move(description);
    return s;
}

// The position in this table is the index of the statistic, so a new entry belongs at the end.
// Inserting one before the ANOVA test, now index 15, would make a stored 15 mean the Mann-Witney
// test.
std::vector<Statistic> MakeBuiltins() {
    using P = PageKind;
    std::vector<Statistic> s;
    s.push_back(
        Descriptive(P::Simple, "Mean", "RowMean", "ColMean", "The mean or sample average of a population."));
    s.push_back(Descriptive(P::Median, "Median", "RowMedian", "ColMedian", "The median of a population."));
    // Shares its functions with the median: both take the percentile as third argument, which the
    // Median page fixes at 50 and this page lets the user choose.
    s.push_back(Descriptive(P::Percentile, "Percentile", "RowMedian", "ColMedian",
                            "The x-th percentile of a population."));
    s.push_back(Descriptive(P::Simple, "Standard deviation", "RowDev", "ColDev",
                            "The standard deviation of a population, i.e. the square root of the variance."));
    s.push_back(Descriptive(P::Simple, "Root mean square (RMS)", "RowRms", "ColRms",
                            "The square root of the mean of the squares of a population."));
    s.push_back(Descriptive(
        P::Simple, "Coefficient of Variation (CV)", "RowCoefOfVariation", "ColCoefOfVariation",
        "Coefficient of variation of a population: i.e. the standard deviation divided by the mean."));
    s.push_back(Descriptive(P::Simple, "Mean absolute deviation (MAD)", "RowMad", "ColMad",
                            "Mean absolute deviation of a population."));
    s.push_back(Descriptive(P::Simple, "Mean Error", "RowErrMean", "ColErrMean",
                            "The mean of the errors of a population."));
    s.push_back(Descriptive(P::Simple, "Fraction absent values", "RowAbsentFraction", "ColAbsentFraction",
                            "The fraction of absent values in a population."));
    // The Median page supplies the 50 that makes this percentile function give a median.
    s.push_back(Descriptive(P::Median, "Median Error", "RowErrPerc", "ColErrPerc",
                            "The median of the errors of a population."));
    s.push_back(Descriptive(P::Percentile, "Error Percentile", "RowErrPerc", "ColErrPerc",
                            "The x-th percentile of the errors of a population."));
    s.push_back(TestStatistic(
        P::IndepTest, "Independent t-test", "StatTTestIndep", false, false, true, true,
        Test("The p-value associated with the t-test for independent samples, based on pooled variance.",
             kIndependentShared, kTTestSentence, kTTestAssumption)));
    s.push_back(TestStatistic(
        P::IndepTest, "Independent Welch t-test", "StatWelchTTestIndep", false, false, true, true,
        Test("The p-value associated with the t-test for independent samples, with a Welch "
             "correction for unequal variances.",
             kIndependentShared, kTTestSentence, kTTestAssumption)));
    // The one built-in with the weights flag, so WriteStatistic ends its call with the weighted or
    // unweighted constant.
    s.push_back(TestStatistic(
        P::IndepTest, "Independent error t-test", "StatErrorTTestIndep", false, true, true, true,
        Test("The p-value associated with the t-test for independent samples, variance calculated without "
             "neglecting the errorbars. The means can be calculated as usual or can be weighted by the "
             "inverse "
             "square of the errors.",
             kIndependentShared, kTTestSentence, kTTestAssumption)));
    s.push_back(TestStatistic(
        P::IndepTest, "Mann-Witney test", "StatMannWitney", true, false, true, true,
        Test("The p-value associated with the Mann-Witney test (or Wilcoxon rank sum test) for independent "
             "samples.",
             kIndependentShared,
             "The Mann-Witney test tests whether the mean of the two samples are equal or not.",
             "Since the Mann-Witney test is non-parametric it does not assume normality of the data.")));
    // Simulation must stay true for both entries of the Group page: their permutation template
    // writes the simulation argument without looking at the flag.
    s.push_back(TestStatistic(
        P::Group, "ANOVA test", "StatAnova", true, false, true, true,
        Test("The p-value associated with the ANOVA test (analysis by variance) for independent samples.",
             kIndependentShared, "The ANOVA test tests whether the mean of the samples are equal or not.",
             "The ANOVA assumes normality of the data.")));
    s.push_back(TestStatistic(
        P::Group, "Kruskal-Wallis test", "StatKruskalWallis", true, false, true, true,
        Test("The p-value associated with the Kruskal-Wallis test for independent samples.",
             kIndependentShared,
             "The Kruskal-Wallis test tests whether the mean of the samples are equal or not.",
             "Since the Kruskal-Wallis test is non-parametric it does not assume normality of the data.")));
    // Paired tests have no resampling, since WriteStatistic builds no permutation template for
    // their page.
    s.push_back(
        TestStatistic(P::Paired, "Paired t-test", "StatTTestPaired", false, false, true, false,
                      Test("The p-value associated with the paired t-test for paired samples.", kPairedShared,
                           "The paired t-test tests whether the mean of the samples are "
                           "equal or not.",
                           kTTestAssumption)));
    s.push_back(TestStatistic(
        P::Paired, "Wilcoxon Paired test", "StatWilcoxonPaired", true, false, true, false,
        Test("The p-value associated with the Wilcoxon test for paired samples.", kPairedShared,
             "The Wilcoxon Paired test tests whether the mean of the samples are equal or not.",
             "Since the Wilcoxon test is non-parametric it does not assume normality of the data.")));
    s.push_back(
        TestStatistic(P::Paired, "Pearson test", "StatPearson", true, false, true, false,
                      Test("The p-value associated with the Pearson test for paired samples.", kPairedShared,
                           "The Pearson test tests whether there exists a correlation between the samples.",
                           "The Pearson test assumes normality of the data.")));
    s.push_back(TestStatistic(
        P::Paired, "Spearman test", "StatSpearman", true, false, true, false,
        Test("The p-value associated with the Spearman test for paired samples.", kPairedShared,
             "The Spearman test tests whether there exists a correlation between the samples.",
             "Since the Spearman test is non-parametric it does not assume normality of the data.")));
    // A test by its output, but it has its own one-layer page and takes neither correction nor
    // resampling.
    s.push_back(TestStatistic(P::Single, "Kolmogorov test of normality", "StatKolmogorovNormal", false, false,
                              false, false,
                              "The p-value associated with the Kolmogorov-Smirnov test for normality of the "
                              "members of a population. "));
    // Descriptive again, yet placed after the tests: moving these four up to the other summaries
    // would shift the index of each test.
    s.push_back(
        Descriptive(P::Simple, "Minimum Value", "RowMinVal", "ColMinVal", "Minimum value of a population."));
    s.push_back(
        Descriptive(P::Simple, "Maximum Value", "RowMaxVal", "ColMaxVal", "Maximum value of a population."));
    s.push_back(Descriptive(P::Simple, "Highest fold change", "HighestFoldChange", "HighestFoldChangeCol",
                            "Highest fold change of a population."));
    s.push_back(Descriptive(P::Simple, "Absolute expression value", "AbsExpressValue", "AbsExpressValueCol",
                            "Absolute expression value of a population."));
    return s;
}

// The permutation flag decides how the function is used: false wraps it around a finished call,
// true puts it in the template in place of the placeholder name.
TestingProcedure Procedure(const char* function, const char* name, const char* description,
                           bool permutation = false) {
    return {function, name, description, permutation};
}

// 'name'
std::string Q(const std::string& name) {
    return "'" + name + "'";
}

// The script writer works on a stream, so its output is caught in a string. Using it keeps the
// escapes the same as the script language's own.
std::string StringConstant(const std::string& text) {
    std::ostringstream os;
    script::WriteStringConstant(os, text);
    return os.str();
}

// Writes a lookup by name, not a number worked out now, so the group is resolved when the script
// runs.
std::string GroupNumber(const Choice& c, const std::string& group) {
    return "GroupGetNumber(" + Q(c.grouping) + "," + StringConstant(group) + ")";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, as an empty one
// matches at each position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Maps a page to its branch of the statistic tree. The default also takes in the Single page, so
// the normality test is listed among the summarizing statistics although it yields a p-value.
int Statistic::Kind() const {
    switch (page) {
    case PageKind::IndepTest:
    case PageKind::IndepScript:
        return kTwoGroups;
    case PageKind::Group:
    case PageKind::GroupScript:
        return kMultipleGroups;
    case PageKind::Paired:
    case PageKind::PairedScript:
        return kPaired;
    default:
        return kDescriptive;
    }
}

bool Statistic::IsScriptPage() const {
    return page == PageKind::SimpleScript || page == PageKind::PairedScript ||
           page == PageKind::IndepScript || page == PageKind::GroupScript;
}

// Defined by exclusion: a page kind added later counts as a layer page until it is named here, and
// WriteStatistic would then not ask it for a grouping.
bool Statistic::IsLayerPage() const {
    return page != PageKind::IndepTest && page != PageKind::IndepScript && page != PageKind::Group &&
           page != PageKind::GroupScript;
}

bool Statistic::ShowsOutput() const {
    switch (page) {
    case PageKind::Simple:
    case PageKind::Median:
    case PageKind::Percentile:
    case PageKind::SimpleScript:
        return false;
    // The Single page lands here too: its function gives either a test value or a p-value.
    default:
        return true;
    }
}

const std::vector<Statistic>& BuiltinStatistics() {
    // Built once on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<Statistic> builtins = MakeBuiltins();
    return builtins;
}

// Starts from a copy, so the module entries do not reach the built-in table, and reads the
// registered list on each call, so modules loaded since the last call are included. Module
// statistics follow the 26 built-ins, so the first one has index 26.
std::vector<Statistic> WizardStatistics() {
    std::vector<Statistic> all = BuiltinStatistics();
    for (const StatWizardScript& entry : StatWizardScripts()) {
        Statistic s;
        switch (entry.kind) {
        case kDescriptive:
            s.page = PageKind::SimpleScript;
            break;
        case kTwoGroups:
            s.page = PageKind::IndepScript;
            // Both flags go together with the template that WriteStatistic builds for this page.
            // The simulation and weights flags stay false, so a module function is not given those
            // arguments.
            s.multipleTesting = s.resampling = true;
            break;
        case kMultipleGroups:
            s.page = PageKind::GroupScript;
            s.multipleTesting = s.resampling = true;
            break;
        case kPaired:
            s.page = PageKind::PairedScript;
            // Correction only: without groups there is nothing to relabel, hence no resampling.
            s.multipleTesting = true;
            break;
        default:
            // Goes on with the next entry of the loop, not just out of the switch. Corrections,
            // kind -7, are dropped here and picked up by TestingProcedures.
            continue;
        }
        // An entry without a display name is listed under its function name.
        s.name = entry.name.empty() ? entry.functionName : entry.name;
        s.rowFunction = s.columnFunction = entry.functionName;
        s.description = entry.description;
        s.script = entry.script;
        s.extraArgs = entry.extraArgs;
        all.push_back(std::move(s));
    }
    return all;
}

// "None" must stay first, because ApplyTestingProcedure takes index 0 as "no correction" and falls
// back to it for an index out of range. The function names are written into the script as they
// stand, so they must match functions the script language knows.
std::vector<TestingProcedure> TestingProcedures() {
    std::vector<TestingProcedure> list = {
        Procedure("", "None", "Use the raw p-values."),
        Procedure("Sidak", "Sidak procedure",
                  "Adjusts the p-values by the Sidak procedure.\r\n\r\nControls the FWER (."),
        Procedure("Bonferroni", "Bonferroni procedure",
                  "Adjusts the p-values by the Bonferroni procedure.\r\n\r\nControls the FWER."),
        Procedure(
            "Holm", "Step-down Holm procedure",
            "Adjusts the p-values by the Step-down Holm procedure procedure.\r\n\r\nControls the FWER."),
        Procedure("StepDownSidak", "Step-down Sidak procedure",
                  "Adjusts the p-values by the Step-down Sidak procedure.\r\n\r\nControls the FWER."),
        Procedure("StepupHochberg", "Step-up Hochberg procedure",
                  "Adjusts the p-values by the Step-up Hochberg procedure.\r\n\r\nControls the FWER."),
        Procedure("BhFdr", "Benjamini & Hochberg procedure",
                  "Adjusts the p-values by the Benjamini & Hochberg procedure.\r\n\r\nControls the FDR."),
        Procedure("ByFdr", "Benjamini & Yekutieli procedure",
                  "Adjusts the p-values by the Benjamini & Yekutieli procedure.\r\n\r\nControls the FDR."),
        Procedure("WyMaxTPValue2", "Westfall & Young maxT procedure",
                  "Adjusts the p-values by the Westfall & Young maxT procedure procedure.\r\n\r\nControls "
                  "the FWER.",
                  true),
    };
    // Module corrections come after the nine built-ins, so the first has index 9. They are marked
    // as not permuting, so their function is wrapped around a call that gives p-values.
    for (const StatWizardScript& entry : StatWizardScripts())
        if (entry.kind == kCorrectionKind)
            list.push_back({entry.functionName, entry.name.empty() ? entry.functionName : entry.name,
                            entry.description, false});
    return list;
}

std::string CategoryName(int item) {
    switch (item) {
    case kSummarizingItem:
        return "Summarizing";
    case kTwoGroupsItem:
        return "Independent test (two groups)";
    case kMultipleGroupsItem:
        return "Independent test (multiple groups)";
    case kPairedItem:
        return "Paired tests";
    default:
        return {};
    }
}

std::string CategoryDescription(int item) {
    // Shared by the two independent categories; each puts its own first sentence in front, and the
    // text begins with the blank line that separates them.
    const std::string independent =
        std::string(kParagraph) + kIndependentShared + kParagraph +
        "A statistic for independent samples tests whether the mean of the two samples are equal or not.";
    switch (item) {
    case kSummarizingItem:
        return "Calculate a descriptive statistic of the values of a layer confined to a subset";
    case kTwoGroupsItem:
        return "The p-value associated with a statistic for two independent samples." + independent;
    case kMultipleGroupsItem:
        return "The p-value associated with a statistic for two or more independent samples." + independent;
    case kPairedItem:
        return std::string("The p-value associated with a statistics for paired samples.") + kParagraph +
               kPairedShared + kParagraph +
               "A statistics for paired samples tests whether there exists a correlation between the "
               "samples.";
    default:
        return {};
    }
}

// Takes the negative result kinds, not the item values: -4 gives -20, for example. The correction
// kind -7 has no branch of its own and gives 0.
int CategoryOf(int kind) {
    switch (kind) {
    case kDescriptive:
        return kSummarizingItem;
    case kTwoGroups:
        return kTwoGroupsItem;
    case kMultipleGroups:
        return kMultipleGroupsItem;
    case kPaired:
        return kPairedItem;
    default:
        return 0;
    }
}

float ClampPercentile(float percentile) {
    // Must come before the range test: comparisons with NaN are false, so NaN would pass through
    // and be written into the script.
    if (std::isnan(percentile)) return 50.0f;
    return percentile < 0.0f ? 0.0f : percentile > 100.0f ? 100.0f : percentile;
}

std::string PercentileText(float percentile) {
    char text[32];
    // Clamping here as well means no caller can write a percentile outside 0 to 100. So 97.5 stays
    // "97.5", 120 becomes "100" and 33.333333 becomes "33.3333"; with six digits the text fits the
    // buffer easily.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ClampPercentile(percentile)));
    return text;
}

// First checks that the needed choices are there, then prepares the argument texts once, and last
// joins them in the order each page's function expects. The argument order differs between pages,
// so a change to one case does not carry over to the others.
Written WriteStatistic(const Statistic& s, const Choice& c) {
    Written w;
    if (c.layer.empty() || c.subset.empty()) return w;
    if (s.ShowsSecondLayer() && c.layer2.empty()) return w;
    const bool groups = !s.IsLayerPage();
    const bool twoGroups = s.Kind() == kTwoGroups;
    if (groups && c.grouping.empty()) return w;
    // Only the first group is required; an empty second group is a valid choice and stands for all
    // other groups.
    if (twoGroups && c.group1.empty()) return w;

    // An orientation other than 1 counts as per row, here and in the constant below, so the
    // function and its orientation argument agree.
    const std::string& F = c.orientation == 1 ? s.columnFunction : s.rowFunction;
    const std::string L = Q(c.layer), S = Q(c.subset), G = Q(c.grouping);
    const std::string O = c.orientation == 1 ? "GenesFunc_" : "ArraysFunc_";
    const std::string SIM = c.simulated ? "statTestSimFunc_" : "StatTestNotSimFunc_";
    const std::string OUT = c.pValue ? "statTestpValueFunc_" : "statTestTestValueFunc_";
    const std::string W = c.weighted ? "statTestWeightedFunc_" : "statTestUnweightedFunc_";
    // Carries its own leading comma, so that without extra arguments nothing is left behind: "2,3"
    // gives ",2,3" and an empty text stays empty.
    const std::string X = c.extraArgs.empty() ? std::string() : "," + c.extraArgs;
    // Holds its trailing comma for the same reason. For a test without simulation the argument
    // vanishes, and the simulated choice is ignored.
    const std::string sim = s.simulation ? SIM + "," : std::string();
    std::string N1, N2, N3;
    if (twoGroups) {
        // The second group is needed with two endings: N2 goes on with a comma inside the
        // statistic's call, while N3 closes the permutation call. The script constant for all
        // other groups replaces the lookup when no second group is chosen.
        N1 = GroupNumber(c, c.group1) + ", ";
        N2 = c.group2.empty() ? "AllOtherGroups_," : GroupNumber(c, c.group2) + ",";
        N3 = c.group2.empty() ? "AllOtherGroups_)" : GroupNumber(c, c.group2) + ")";
    }
    // Opening of each permutation template. The outer function gets the layer itself, while the
    // bound statistic has a NoArg in the layer's place, to be filled on each call. The bind
    // bracket is still open here; each case must write the remaining arguments and close it.
    const std::string bound = "@NAME@(" + L + "," + S + "," + G + ",bind(\"" + F + "\",NoArg(\"LAYER\"),";

    switch (s.page) {
    case PageKind::Simple:
        w.expression = F + "(" + L + "," + S + ")";
        break;
    case PageKind::Median:
        // The fixed 50 turns the percentile function into the median.
        w.expression = F + "(" + L + "," + S + ",50)";
        break;
    case PageKind::Percentile:
        w.expression = F + "(" + L + "," + S + "," + PercentileText(c.percentile) + ")";
        break;
    case PageKind::Single:
        w.expression = F + "(" + L + "," + sim + S + "," + O + "," + OUT + ")";
        break;
    case PageKind::Paired:
        // For layers x and y and subset s, the Pearson test with p-values per row gives
        // StatPearson('x','y',StatTestNotSimFunc_,'s',ArraysFunc_,statTestpValueFunc_).
        w.expression = F + "(" + L + "," + Q(c.layer2) + "," + sim + S + "," + O + "," + OUT + ")";
        break;
    case PageKind::SimpleScript:
        // No output constant here, unlike the other script pages, because a descriptive statistic
        // has only one kind of result.
        w.expression = F + "(" + L + "," + S + "," + O + X + ")";
        break;
    case PageKind::PairedScript:
        w.expression = F + "(" + L + "," + Q(c.layer2) + "," + S + "," + O + "," + OUT + X + ")";
        break;
    case PageKind::IndepTest: {
        const std::string weights = s.weights ? "," + W : std::string();
        w.expression = F + "(" + L + "," + sim + S + "," + G + "," + N1 + N2 + OUT + weights + ")";
        // The template asks for the test value whatever output was chosen, as the permutation
        // function compares test values. The bracket before the permutation placeholder closes the
        // bind; the one in N3 closes the outer call, after the two groups to relabel.
        w.permutationTemplate = bound + sim + S + "," + G + "," + N1 + N2 + "statTestTestValueFunc_" +
                                weights + "),@PERM@," + N1 + N3;
        break;
    }
    case PageKind::IndepScript:
        w.expression = F + "(" + L + "," + S + "," + G + "," + N1 + N2 + OUT + X + ")";
        w.permutationTemplate =
            bound + S + "," + G + "," + N1 + N2 + "statTestTestValueFunc_" + X + "),@PERM@," + N1 + N3;
        break;
    case PageKind::Group:
        w.expression = F + "(" + L + "," + sim + S + "," + G + "," + OUT + ")";
        // No group numbers follow the permutation count, since the whole grouping takes part; the
        // last bracket closes the outer call at once.
        w.permutationTemplate = bound + SIM + "," + S + "," + G + ",statTestTestValueFunc_),@PERM@)";
        break;
    case PageKind::GroupScript:
        w.expression = F + "(" + L + "," + S + "," + G + "," + OUT + X + ")";
        w.permutationTemplate = bound + S + "," + G + ",statTestTestValueFunc_" + X + "),@PERM@)";
        break;
    }
    return w;
}

// Decides in a fixed order: refuse a correction of raw test values, then handle procedures that
// permute by themselves, then choose between the plain and the resampled call, and last wrap the
// correction. The procedure list must hold at least one entry, because the fallback index is 0.
TestingResult ApplyTestingProcedure(const std::vector<TestingProcedure>& procedures, std::size_t index,
                                    const Statistic& statistic, const Written& written, bool pValueOutput,
                                    bool permute, int permutations, const std::string& subset,
                                    int orientation) {
    TestingResult r;
    if (index >= procedures.size()) index = 0;
    const TestingProcedure& p = procedures[index];
    // A tick left over from another statistic does not count when this one cannot be resampled.
    const bool perm = permute && statistic.resampling;
    // A correction needs p-values, which come from the p-value output or from resampling.
    // Bonferroni on Mann-Witney test values is refused with the box unticked and accepted with it
    // ticked; on a paired t-test the tick changes nothing, so it is refused either way.
    if (index != 0 && !p.permutation && !perm && !pValueOutput) {
        r.refusal = kResampleTestValuesText;
        return r;
    }
    const std::string count = std::to_string(permutations);
    // Such a procedure resamples by itself, so neither the box nor the chosen output matters; it
    // only needs a template, which paired and descriptive pages do not have.
    if (p.permutation) {
        if (written.permutationTemplate.empty()) {
            r.refusal = ArgString(kNoPermutationTemplateText).Arg(p.name).Arg(statistic.name).Text();
            return r;
        }
        r.expression =
            ReplaceAll(ReplaceAll(written.permutationTemplate, "@NAME@", p.function), "@PERM@", count);
        return r;
    }
    // Resampling uses the same template with the plain permutation function as its name, giving
    // p-values that a correction can then take.
    const std::string base =
        perm ? ReplaceAll(ReplaceAll(written.permutationTemplate, "@NAME@", "PermutPValue2"), "@PERM@", count)
             : written.expression;
    if (index == 0) {
        r.expression = base;
        return r;
    }
    // Example: Bonferroni on a paired t-test per row over subset s gives
    // Bonferroni(StatTTestPaired(...),'s',ArraysFunc_). The orientation must be the one used for
    // the statistic, so that both run along the same axis.
    r.expression = p.function + "(" + base + ",'" + subset + "'," +
                   (orientation == 1 ? "GenesFunc_" : "ArraysFunc_") + ")";
    return r;
}

// No brackets are added: the expression is a single function call, so the operator applies to its
// whole result, as in RowMean('x','s')>2.
std::string CompareExpression(const std::string& expression, const std::string& op,
                              const std::string& value) {
    return expression + op + value;
}

} // namespace stat_wizard
