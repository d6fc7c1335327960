// What the classification commands show besides the classifier itself: a group's risk as the completion
// dialog lists it, the colour of a group's profile, the proposed threshold, and the report of a
// classification with its best matches and the percentages of the group profiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Classifier;
class RefTable;
namespace session {
class Groups;
class KTableInfo;
} // namespace session

// What the kind's risk measures, as the completion dialog names it.
std::string RiskMeasure(const Classifier& classifier);
// A word on the training the person must know, such as a network that learned nothing; empty when none.
std::string TrainingNote(const Classifier& classifier);
// groupRisk x 100 in fixed notation with one decimal and "%": 0.125 gives "12.5%".
std::string RiskText(float risk);
// The group's colour (0x00BBGGRR) with red, green and blue each x 0.8, truncated.
std::uint32_t DarkenedGroupColour(std::uint32_t colour);
// The Classify dialog's threshold, its report, the command it records and a script's threshold share one
// scale: a percentage is a score x 100. Every kind scores at most 1 and no group scoring 0 or less is ever
// assigned, so the dialog's 0-100 spans every score that can be assigned; a support vector machine's
// negative scores all read as 0%.
// (maximum - minimum score) x 50: 50 for kinds scoring in [0, 1], 100 for the support vector machines.
float DefaultThresholdPercentage(const Classifier& classifier);
// A score on that scale.
float ScorePercentage(float score);
// The score a percentage stands for: what "MatchGroupsToClassifier" is given.
float ThresholdScore(float percentage);

// One group profile of the classification: its group's name and the profile's values (null: none).
struct ReportProfile {
    std::string group;
    const RefTable* values = nullptr;
};

struct ClassificationReportInput {
    const Classifier* classifier = nullptr;
    std::string layerName;
    std::string subsetName;
    float thresholdPercentage = 50.0f;
    // The subset's entries on the classifier's axis, in subset order, and that axis's table (keys).
    std::vector<std::uint32_t> entries;
    const session::KTableInfo* table = nullptr;
    // Set when groups were written: the best match is then read from these current groups.
    const session::Groups* groups = nullptr;
    // The profiles that were made, in group order.
    std::vector<ReportProfile> profiles;
};

// The report text with the report window's style codes ("~1" normal, "~2" and "~4" below and above the
// threshold, "~3" labels, "~5" the title) and "\r\n" line ends.
std::string ClassificationReport(const ClassificationReportInput& input);
// An entry's value in a profile: its only value, its value at the entry, or 0 beyond its end.
float ProfileValueAt(const RefTable& profile, std::uint32_t entry);
