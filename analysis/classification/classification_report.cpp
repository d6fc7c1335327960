// The texts and figures of the classification commands.
#include "analysis/classification/classification_report.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "analysis/classification/classifier.h"
#include "analysis/classification/neural_classifier.h"
#include "foundation/row_column_words.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/table_info.h"

std::string RiskMeasure(const Classifier& classifier) {
    switch (classifier.GetKindId()) {
    case 0:
    case 1:
    case 2:
        return "Risk: the mean hinge loss on the training entries.";
    case 4:
        return "Risk: the leave-one-out error, each training entry scored by the others.";
    case NeuralNetworkClss::kKindId:
        return "Risk: the mean absolute training error of the group's output.";
    default:
        return "Risk: the error on the training entries.";
    }
}

std::string TrainingNote(const Classifier& classifier) {
    const auto* network = dynamic_cast<const NeuralNetworkClss*>(&classifier);
    if (network && !network->learned)
        return "The network did not learn: no group's training error is below that of giving every entry "
               "the same answer. Try a dimensional reduction, a hidden layer or another learning rate.";
    return {};
}

std::string RiskText(float risk) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(1) << static_cast<double>(risk) * 100.0 << '%';
    return os.str();
}

std::uint32_t DarkenedGroupColour(std::uint32_t colour) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto component = static_cast<std::uint32_t>(((colour >> shift) & 0xFFu) * 0.8);
        out |= component << shift;
    }
    return out;
}

float DefaultThresholdPercentage(const Classifier& classifier) {
    return (classifier.GetMaxScore() - classifier.GetMinScore()) * 50.0f;
}

float ScorePercentage(float score) {
    return score * 100.0f;
}

float ThresholdScore(float percentage) {
    return percentage / 100.0f;
}

float ProfileValueAt(const RefTable& profile, std::uint32_t entry) {
    if (profile.Count() == 1) return profile.At(0).value;
    if (entry < profile.Count()) return profile.At(entry).value;
    return 0.0f;
}

namespace {

std::string WholeNumber(float value) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(0) << value;
    return os.str();
}

std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The entry's key; a table without a key field of its own names its entries by its first field (the titles
// an import reads), not by the internal numbers that nobody sees elsewhere.
std::string KeyOf(const session::KTableInfo* table, std::uint32_t entry) {
    if (!table) return {};
    const session::TableField& key = table->GetKeyFieldIndex() < 0 && table->GetFieldCount() > 0
                                         ? table->GetField(0)
                                         : table->GetKeyField();
    return entry < key.values.size() ? key.values[entry] : std::string();
}

// A percentage as the report shows it, 0 to 100: a support vector machine's score is not bounded by its
// range, and its negative scores, which are never assigned, show as 0 (a value just below 0 without a
// sign).
std::string ShownPercentage(const Classifier& classifier, float percentage) {
    if (!(percentage > 0.0f)) percentage = 0.0f;
    return WholeNumber(std::min(percentage, ScorePercentage(classifier.GetMaxScore())));
}

} // namespace

std::string ClassificationReport(const ClassificationReportInput& in) {
    const Classifier& c = *in.classifier;
    std::ostringstream os;
    os << "~5Classifier of the " << (c.row ? RowWord(true) : ColumnWord(true)) << "~1\r\n\r\n";
    c.Describe(os);
    os << "\r\n\r\n";
    os << "~3Layer~1: " << in.layerName << "\r\n~3Subset:~1 " << in.subsetName << "\r\n";
    os << "~3Minimum percentage for assignement ~1: " << WholeNumber(in.thresholdPercentage) << "%\r\n\r\n";
    os << "~3Key ~1\tBest Match";
    for (const ReportProfile& p : in.profiles)
        os << '\t' << p.group;
    os << "\r\n";

    std::vector<float> percentages(in.profiles.size());
    for (const std::uint32_t entry : in.entries) {
        for (std::size_t i = 0; i < in.profiles.size(); ++i)
            percentages[i] =
                in.profiles[i].values ? ScorePercentage(ProfileValueAt(*in.profiles[i].values, entry)) : 0.0f;
        os << KeyOf(in.table, entry) << '\t';
        if (in.groups) {
            const std::vector<session::Group*>& of = in.groups->GroupsOf(entry);
            os << RightAligned(of.empty() ? std::string("None") : of.front()->name, 10) << '\t';
        } else {
            std::size_t best = 0;
            for (std::size_t i = 1; i < percentages.size(); ++i)
                if (percentages[i] > percentages[best]) best = i;
            // As the best group is chosen: above the threshold and above 0, whatever the threshold. The tab
            // stands inside the field when nothing is assigned, as stored reports show it.
            if (!percentages.empty() && percentages[best] > in.thresholdPercentage &&
                percentages[best] > 0.0f)
                os << RightAligned(in.profiles[best].group, 10) << '\t';
            else
                os << RightAligned("None\t", 10);
        }
        for (std::size_t i = 0; i < in.profiles.size(); ++i)
            os << (percentages[i] > in.thresholdPercentage ? "~4" : "~2")
               << RightAligned(ShownPercentage(c, percentages[i]), in.profiles[i].group.size()) << "~1%\t";
        os << "\r\n";
    }
    return os.str();
}
