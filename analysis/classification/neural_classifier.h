// The neural-network classifier (classifier kind 5): a network whose outputs score an entry against each
// group, fed through input filters, trained on the entries of a subset and their group memberships.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/classification/classifier.h"
#include "analysis/classification/neural_filters.h"
#include "analysis/classification/neural_network.h"

// The filters in front of the network and the examples given to it. The network's inputs are the filters'
// slices in list order.
class SpeciesClassifier {
public:
    SpeciesClassifier();
    virtual ~SpeciesClassifier();
    SpeciesClassifier(const SpeciesClassifier&) = delete;
    SpeciesClassifier& operator=(const SpeciesClassifier&) = delete;

    // createNodes: the classifier is built for training; without it (read from a file) the network already
    // has the filter's inputs.
    void AddFilter(std::unique_ptr<InputFilter> filter, bool createNodes);
    bool SetFilterInput(std::vector<double> slice, InputFilter* filter);
    // One byte per group, non-zero for a member; more groups than outputs add outputs.
    void SetTargets(const std::vector<unsigned char>& membership);
    // The current slices and targets become a training example.
    void AddExample();
    // The scaling of the training examples, on the inputs of all filters (at least the network's inputs).
    void ScaleInput(double* values) const;
    void Train(int cycles, const ProgressLink& progress = ProgressLink());
    // The end of the filter's range of inputs; -1 (with errorText) for a filter not in the list.
    int FilterEnd(const InputFilter* filter);

    void ComputeOutputs();
    int BestClass();
    double Output(std::size_t i);
    double DistanceFromWinner();
    double Distance(std::size_t i) const { return i < distances.size() ? distances[i] : 0.0; }
    void TrainingErrors(double& mean, double& max, int& misclassified);
    void TestErrors(double& mean, double& max, int& misclassified);
    // Filters, lists, counts and the network; the hidden setting stays.
    void Clear();
    bool Equals(const SpeciesClassifier& other) const;

    std::vector<unsigned char> targets;
    std::vector<std::unique_ptr<InputFilter>> filters;
    bool outputsValid = false;
    std::vector<double> outputs;
    std::vector<std::int32_t> trainingCountPerClass;
    std::vector<std::int32_t> testCountPerClass;
    std::string errorText;
    int filteredTrainingCount = 0;
    int filteredTestCount = 0;
    std::vector<double> distances;
    // -1: one hidden neuron per group, and the layer may grow; 0 or more: that many, never grown.
    int hiddenSetting = -1;
    NeuralNetwork network;
    std::vector<std::vector<double>> filterInputs;

    // outputs, the per-class counts and the distances follow the network's outputs.
    void ResizeClassLists();
};

class NeuralNetworkClss : public Classifier {
public:
    static constexpr unsigned kKindId = 5;

    explicit NeuralNetworkClss(bool onRows) : Classifier(onRows) {}

    double GetObjective() const override { return 0.0; }
    // "Neural Network with <hidden> hidden layers, learning rate <rate> and momentum <momentum>".
    void Describe(std::ostream& os) const override;
    unsigned GetKindId() const override { return kKindId; }
    // One "Default" filter over the features (or components), an example per entry, then the network's
    // training; the risk of a group is the mean absolute training error of its output.
    void TrainModel(const session::Groups& groups, const session::LayerData& layer,
                    const session::Subset& subset, const ProgressLink& progress) override;
    // The output of the group's neuron for the entry, between 0 and 1. Safe to call from several threads.
    float Score(const RefTable& values, std::size_t group) const override;
    // One pass of the network gives every group's score.
    void ScoreAll(const RefTable& values, std::vector<float>& scores) const override;
    // "NeuralNetworkClss": the base body, then "NeuralNetwork" with the network, "Filters" and "Distances".
    void Write(XmlWriter& writer) const override;
    // Every count of the network, the filters and the distances is checked against the keys and groups.
    bool Read(XmlReader& reader) override;

    // -1: one hidden neuron per group; below -1 raises a KError.
    void SetHidden(int n);
    void SetLearningRate(float x) { species.network.SetLearningRate(x); }
    void SetMomentum(float x) { species.network.SetMomentum(x); }
    int GetHiddenCount() const { return species.network.GetHiddenCount(); }
    double GetLearningRate() const { return species.network.GetLearningRate(); }
    double GetMomentum() const { return species.network.GetMomentum(); }

    // Scoring presents inputs to the network, whose nodes keep their outputs: scores take the lock.
    mutable SpeciesClassifier species;
    int cycles = 1000;
    // False after a training whose every group's error is no smaller than that of the best constant answer
    // (always 0 or always 1): the network learned nothing from the examples. Not stored.
    bool learned = true;

private:
    // The network's outputs for the entry, as scored: inputs through keys (or components), scaling, pass.
    void Outputs(const RefTable& values, std::vector<double>& out) const;

    mutable std::mutex scoreMutex_;
};

// Whether the training errors beat answering every example alike: for some group that holds some but not all
// examples, its error is below its share of members (always 0) and below the share of the others (always 1).
bool LearnedBeyondConstantAnswer(const std::vector<std::vector<double>>& targets,
                                 const std::vector<float>& risk);

// Registers kind 5 with the classifier kinds and installs the maker of the training functions (once).
void RegisterNeuralClassifierKind();
