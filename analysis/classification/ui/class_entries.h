// "Entries" (706), shown after loading a classifier whose keys the session's data lack in part: how many
// keys matched and which are missing; "Proceed" goes on with the classification.
#pragma once

#include <vector>

#include <QDialog>

class Classifier;
namespace session {
class KTableInfo;
} // namespace session

class ClassEntries : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 706, kIdText = 1102, kIdMissing = 1034, kIdCreateSubset = 1074 };

    // Matches the classifier's keys against the table (the classifier's key map follows the table).
    ClassEntries(Classifier& classifier, const session::KTableInfo& features, QWidget* parent = nullptr);

    std::vector<int> keyMapCopy;
    // Positions in the classifier's keys.
    std::vector<int> missingKeys;

    // The counts of the text: keys found, entries of the table, keys missing.
    std::size_t MatchedCount() const { return keyMapCopy.size() - missingKeys.size(); }
};
