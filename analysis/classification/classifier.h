// The base of trained classifiers, the registry of classifier kinds and classifier files (*.CLS).
//
// What is here is what every kind shares: the orientation, the training keys and their index map, the
// groups, the per-group training risk, the common training step and the file's base body. The dimensional
// reduction is read and written but not yet computed: a classifier trained here has none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/matrix2d.h"
#include "foundation/progress_link.h"
#include "session/groups.h"

class KTableInfo;
class LayerData;
class RefTable;
class Subset;
class XmlReader;
class XmlWriter;

class Classifier {
public:
    explicit Classifier(bool row) : row(row) {}
    virtual ~Classifier() = default;
    Classifier(const Classifier&) = delete;
    Classifier& operator=(const Classifier&) = delete;

    // Stores b + 1 (0: no group) at each subset entry's index of the layer's entry axis.
    virtual void Classify(RefTable& result, const LayerData& layer, const Subset& subset, float threshold,
                          const ProgressLink& progress);
    virtual float GetThreshold() const = 0;
    virtual float GetMaxScore() const { return 1.0f; }
    virtual float GetMinScore() const { return 0.0f; }
    virtual void Describe(std::ostream& os) const = 0;
    virtual unsigned GetKindId() const = 0;
    virtual void TrainModel(const Groups& groups, const LayerData& layer, const Subset& subset,
                            const ProgressLink& progress) = 0;
    // The score of one entry's values (indexed as the data the classifier is applied to) for group g.
    virtual float Score(const RefTable& values, std::size_t group) const = 0;
    // The base body: "Keys", "DimensionalReduction" and "Groups"; each kind opens its own element around it.
    virtual void Write(XmlWriter& writer) const;
    // False for a body that does not read back; the classifier is then not ready.
    virtual bool Read(XmlReader& reader);

    // The common training step: groups, keys from the feature table, risks, then the kind's training.
    void Train(const Groups& groups, const LayerData& layer, const Subset& subset, const KTableInfo& features,
               const ProgressLink& progress);
    // Rebuilds the key map for other data; appends the positions of the keys it lacks.
    void MatchKeys(std::vector<int>& missingKeys, std::vector<int>& keyMapCopy, const KTableInfo& features);
    // The best group above the threshold and 0, or -1; the first of equal scores wins.
    int BestGroup(const RefTable& values, float threshold) const;
    // "Classifier" with "Id" and "Row", the kind's body inside.
    void Save(XmlWriter& writer) const;

    std::size_t GetGroupCount() const { return groups.size(); }
    bool IsReady() const { return ready; }
    bool HasDimensionalReduction() const { return dimensions > 0; }

    bool row;
    bool ready = false;
    std::vector<float> groupRisk;
    std::vector<std::string> keys;
    std::vector<std::int32_t> keyMap;
    std::vector<std::shared_ptr<Group>> groups;
    std::int32_t dimensions = -1;
    Matrix2D<float> components;
    std::vector<float> featureMeans;
    std::string fileName;
};

// Kind id to factory; the first registration of an id is kept.
class ClassifierKindRegistry {
public:
    using Factory = std::function<std::unique_ptr<Classifier>(bool row)>;
    static ClassifierKindRegistry& Instance();
    static void Register(unsigned id, Factory factory);
    Factory FactoryOf(unsigned id) const;

private:
    mutable std::mutex mutex_;
    std::map<unsigned, Factory> factories_;
};

// The classifier of a file; none when it cannot be opened, names no registered kind, or its body does not
// read back.
std::unique_ptr<Classifier> LoadClassifier(const std::filesystem::path& path);
std::unique_ptr<Classifier> LoadClassifier(XmlReader& reader);
// Writes the file; the old file stays until the new one is complete. False (with the reason) on failure.
bool SaveClassifier(const Classifier& classifier, const std::filesystem::path& path,
                    std::string* reason = nullptr);
