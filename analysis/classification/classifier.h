// The base of trained classifiers, the registry of classifier kinds and classifier files (*.CLS).
//
// What every kind shares: the orientation, the training keys and their index map, the groups, the
// per-group training risk, the common training step, the principal-component reduction of the features
// and the file's base body. Classifier files are outside input: a body that does not read back, or whose
// sizes do not fit its keys and groups, rejects the whole file before anything is scored.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/classification/score_kernels.h"
#include "foundation/matrix2d.h"
#include "foundation/progress_link.h"
#include "foundation/regular_file.h"
#include "script/core/element.h"
#include "session/groups.h"

namespace session {
class KTableInfo;
class LayerData;
} // namespace session
class RefTable;
namespace session {
class Subset;
} // namespace session
class XmlReader;
class XmlWriter;

// The values of a block of entries at a classifier's inputs: one dense row of `width` floats per entry,
// the value of each training feature (through the key map) where it is present and 0 elsewhere, or the
// entry's components under a reduction; `counted` holds 1 where a value counts, 0 elsewhere.
//
// A kind that measures entries side by side gets them that way instead, kLanes (score_kernels.h) entries
// a block: element c of entry l of block k at lanes[(k * width + c) * kLanes + l], the lanes of a short
// last block repeating its first entry; laneCounted, in the same places, holds -1 where a value counts
// and 0 elsewhere, only for the blocks of which an entry is not full.
struct EntryInputs {
    std::size_t count = 0, width = 0;
    std::vector<float> values, counted;
    // Per entry: every value counts.
    std::vector<char> full;
    std::vector<float> lanes;
    std::vector<std::int64_t> laneCounted;
    // Per block: every value of every entry counts.
    std::vector<char> blockFull;

    const float* Values(std::size_t e) const { return values.data() + e * width; }
    const float* Counted(std::size_t e) const { return counted.data() + e * width; }
    const float* Lanes(std::size_t block) const {
        return lanes.data() + block * width * classification::kLanes;
    }
    const std::int64_t* LaneCounted(std::size_t block) const {
        return laneCounted.data() + block * width * classification::kLanes;
    }
};

class Classifier {
public:
    explicit Classifier(bool onRows) : row(onRows) {}
    virtual ~Classifier() = default;
    Classifier(const Classifier&) = delete;
    Classifier& operator=(const Classifier&) = delete;

    // Stores b + 1 (0: no group) at each subset entry's index of the layer's entry axis.
    virtual void Classify(RefTable& result, const session::LayerData& layer, const session::Subset& subset,
                          float threshold, const ProgressLink& progress);
    // The kind's figure of its last training; nothing in the program relies on it.
    virtual double GetObjective() const = 0;
    virtual float GetMaxScore() const { return 1.0f; }
    virtual float GetMinScore() const { return 0.0f; }
    virtual void Describe(std::ostream& os) const = 0;
    virtual unsigned GetKindId() const = 0;
    // The kind's training, after the common step has set the groups, keys, risks and the reduction.
    virtual void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                            const session::Subset& subset, const ProgressLink& progress) = 0;
    // The score of one entry's values (indexed as the data the classifier is applied to) for group g.
    virtual float Score(const RefTable& values, std::size_t group) const = 0;
    // Every group's score of one entry, as Score gives them; a kind that shares work between the groups
    // of one entry gives them all at once.
    virtual void ScoreAll(const RefTable& values, std::vector<float>& scores) const;
    // The width of the inputs a kind scores blocks of entries on; 0 for a kind that scores one entry at
    // a time (through ScoreAll).
    virtual std::size_t InputWidth() const { return 0; }
    // Multiply-adds of scoring one entry, to decide whether a block is worth a thread.
    virtual std::size_t EntryCost() const { return InputWidth(); }
    // Entries a kind scores together (sharing the reads of its training data).
    virtual std::size_t BlockEntries() const { return 1; }
    // Every group's score of the entries [first, first + count) of the inputs, as ScoreAll gives them:
    // scores[k * groups + g] for entry first + k. Runs on several threads at once.
    virtual void ScoreInputs(const EntryInputs& inputs, std::size_t first, std::size_t count,
                             float* scores) const;
    // Whether the kind scores its inputs side by side (EntryInputs).
    virtual bool SideBySideInputs() const { return false; }
    // Scores every entry of the inputs on the threads: done(first, count, scores) for each run of entries
    // once it is scored (on any thread, scores as ScoreInputs gives them), until stop() says so. The base
    // hands the blocks of BlockEntries to ScoreInputs one at a time to whichever thread is free.
    virtual void ScoreGathered(const EntryInputs& inputs, const std::function<bool()>& stop,
                               const std::function<void(std::size_t, std::size_t, const float*)>& done) const;
    // The block loop of ScoreGathered with another way to score a block: score(first, count, scores).
    void ScoreBlocksOnThreads(const EntryInputs& inputs, const std::function<bool()>& stop,
                              const std::function<void(std::size_t, std::size_t, const float*)>& done,
                              const std::function<void(std::size_t, std::size_t, float*)>& score) const;
    // The base body: "Keys", "DimensionalReduction" and "Groups"; each kind opens its own element around it.
    virtual void Write(XmlWriter& writer) const;
    // False for a body that does not read back; the classifier is then not ready. A kind reads the base
    // body first and checks the sizes of its own parts against the keys and groups before it says true.
    virtual bool Read(XmlReader& reader);

    // The common training step: groups, keys from the feature table, risks, the reduction, then the
    // kind's training.
    void Train(const session::Groups& groups, const session::LayerData& layer, const session::Subset& subset,
               const session::KTableInfo& features, const ProgressLink& progress);
    // Rebuilds the key map for other data; appends the positions of the keys it lacks.
    void MatchKeys(std::vector<int>& missingKeys, std::vector<int>& keyMapCopy,
                   const session::KTableInfo& features);
    // The best group above the threshold and 0, or -1; the first of equal scores wins.
    int BestGroup(const RefTable& values, float threshold) const;
    int BestGroup(const float* scores, std::size_t count, float threshold) const;
    // result[entry] = Score(entry's values, group) for every entry of the subset.
    void ScoreEntries(RefTable& result, const session::LayerData& layer, const session::Subset& subset,
                      std::size_t group) const;
    // Projects one entry's values on the components: reduced[k] is component k, error 0.
    void ReduceDimensions(const RefTable& values, RefTable& reduced) const;
    // The inputs (of InputWidth) of `count` entries of the layer, gathered on the threads: side by side for
    // a kind that takes them so, rows otherwise.
    void GatherInputs(const session::LayerData& layer, const std::uint32_t* entries, std::size_t count,
                      EntryInputs& inputs) const;
    void GatherRows(const session::LayerData& layer, const std::uint32_t* entries, std::size_t count,
                    EntryInputs& inputs) const;
    void GatherSideBySide(const session::LayerData& layer, const std::uint32_t* entries, std::size_t count,
                          EntryInputs& inputs) const;
    // The principal components of the doubly centred training matrix, through the smaller cross product.
    void ComputeDimensionalReduction(const session::LayerData& layer, const session::Subset& subset);
    // "Classifier" with "Id" and "Row", the kind's body inside.
    void Save(XmlWriter& writer) const;
    // A classifier of the same kind that holds what reading the file this one writes gives back, made
    // without the file: what the cache of classifier files keeps. None for a kind that does not offer it.
    virtual std::unique_ptr<Classifier> StoredCopy() const { return nullptr; }
    // StoredCopy, taking this classifier's large parts instead of copying them: this one is then fit only to
    // be destroyed.
    virtual std::unique_ptr<Classifier> TakeStored() { return StoredCopy(); }

    // The subset's entries to classify (rows when row is set) and its features (the other dimension).
    const std::vector<std::uint32_t>& EntriesOf(const session::Subset& subset) const;
    const std::vector<std::uint32_t>& FeaturesOf(const session::Subset& subset) const;
    // The value of entry e and feature f of the layer in the classifier's orientation.
    const KElement& ValueAt(const session::LayerData& layer, std::uint32_t entry,
                            std::uint32_t feature) const;
    // StoredCopy's base body: the keys, the reduction and the groups as a file gives them back, every
    // key unmatched, ready.
    void CopyStoredBase(Classifier& to) const;
    // The same, taking the keys and the reduction from this classifier.
    void TakeStoredBase(Classifier& to);
    // Raises the row (column) range error for an entry beyond the layer, as reading it would.
    void CheckEntries(const session::LayerData& layer, const std::vector<std::uint32_t>& list) const;
    // Without a reduction: trainingData becomes the training entries' present values, 0 for missing ones.
    void FillTrainingData(const session::LayerData& layer, const session::Subset& subset);

    std::size_t GetGroupCount() const { return groups.size(); }
    // The index is clamped to the last group; callers check the range. There must be a group.
    const session::Group& GetGroup(std::size_t i) const;
    // The position of the first group of the name; KNameNotFound when there is none.
    std::size_t FindGroup(const std::string& name) const;
    void SetDimensions(std::int32_t d) { dimensions = d; }
    std::int32_t GetDimensions() const { return dimensions; }
    bool IsReady() const { return ready; }
    bool HasDimensionalReduction() const { return dimensions > 0; }

    bool row;
    bool ready = false;
    std::vector<float> groupRisk;
    std::vector<std::string> keys;
    std::vector<std::int32_t> keyMap;
    // Where the keys were found last (the training's entries, then each match), looked at before the
    // table's map when the keys are matched again; nothing of the file.
    std::vector<std::int32_t> keyHints;
    std::vector<std::shared_ptr<session::Group>> groups;
    // One row per training entry: its feature values, or its components with the reduction.
    Matrix2D<float> trainingData;
    std::int32_t dimensions = -1;
    // Features x components.
    Matrix2D<float> components;
    std::vector<float> entryMeans;
    std::vector<float> featureMeans;
    std::string fileName;
    // The state of the file it was read from, as it was read; unknown for a classifier not read from a
    // file.
    FileIdentity fileIdentity;
    // Set when this program wrote the file anew since (file times are too coarse to tell two writes apart).
    std::atomic<bool> fileReplaced{false};
};

// `to` becomes a copy of `from`.
template <class T> void CopyMatrix(Matrix2D<T>& to, const Matrix2D<T>& from) {
    to.Resize(from.Rows(), from.Columns());
    std::copy(from.Data(), from.Data() + from.Count(), to.Data());
}

// What an attribute written with this value reads back as (numbers keep six digits, texts their stored
// form).
float StoredAttribute(float value);
std::string StoredAttribute(const std::string& value);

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
// read back (error then holds why: the reader's text, or UnknownKindText). A file read or written in this
// program and not changed since (the same inode, size, modification and change times) is not read again:
// its classifier comes from memory.
std::unique_ptr<Classifier> LoadClassifier(const std::filesystem::path& path, std::string* error = nullptr);
// Why a file of kind id gives no classifier.
std::string UnknownKindText(int id);
std::unique_ptr<Classifier> LoadClassifier(XmlReader& reader, std::string* error = nullptr);
// The same classifier, shared with the cache of classifier files while no one else uses it (a copy while
// someone does): its user may name it, match it to its data and note its file's state, but changes nothing
// the file gave it.
std::shared_ptr<Classifier> LoadSharedClassifier(const std::filesystem::path& path,
                                                 std::string* error = nullptr);
// Writes the file; the old file stays until the new one is complete. False (with the reason) on failure.
bool SaveClassifier(const Classifier& classifier, const std::filesystem::path& path,
                    std::string* reason = nullptr);
// The same for a classifier its caller is done with: what the file reads back as is kept from its parts.
bool SaveClassifier(std::unique_ptr<Classifier> classifier, const std::filesystem::path& path,
                    std::string* reason = nullptr);
