// The multilayer perceptron behind the neural-network classifier: sigmoid neurons with one optional hidden
// layer, online back-propagation with momentum, a training loop that keeps the best weights, restarts and
// grows the hidden layer, and the network's XML form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/error.h"

class XmlReader;
class XmlWriter;

// Anything whose output a neuron can read.
class NetworkNode {
public:
    virtual ~NetworkNode() = default;
    virtual void AddError(double x) = 0;
    // Whether AddError does anything; the learning step skips the error pass over inputs that ignore it.
    virtual bool TakesError() const { return true; }

    double output = 0.0;
};

// Its output is set from the input vector.
class InputNode : public NetworkNode {
public:
    void AddError(double) override {}
    bool TakesError() const override { return false; }
};

class Neuron : public NetworkNode {
public:
    void AddError(double x) override { error += x; }
    virtual void AddInput(NetworkNode* node, double weight);
    virtual void ClearInputs();
    virtual void InitialiseFromRange(const std::vector<double>& minima,
                                     const std::vector<double>& maxima) = 0;
    // theta, then every weight in list order, each drawn from [-1.000, 0.999].
    virtual void Randomise();
    virtual void Compute() = 0;
    virtual void LearnWithRate(double rate) = 0;
    virtual void Learn() = 0;

    void SetWeight(std::size_t i, double x) { weights.at(i) = x; }
    void SetLearningRate(double x) { learningRate = x; }
    void SetMomentum(double x) { momentum = x; }

    double theta = 0.0;
    double learningRate = 0.05;
    double momentum = 0.0;
    // Not owned; they live in the same network.
    std::vector<NetworkNode*> inputs;
    std::vector<double> weights;
    double error = 0.0;

protected:
    // How many inputs take an error back (hidden neurons feeding outputs); zero skips that pass.
    std::size_t errorTakers_ = 0;
};

class SigmoidNeuron : public Neuron {
public:
    // The value becomes the first momentum term of the new connection; its weight starts at 0.
    void AddInput(NetworkNode* node, double value) override;
    void ClearInputs() override;
    // Connections and weights go; the momentum memory stays for the connections that follow.
    void ClearConnections();
    void InitialiseFromRange(const std::vector<double>& minima, const std::vector<double>& maxima) override;
    // output = 1 / (1 + e^(theta - sum of input x weight)).
    void Compute() override;
    void LearnWithRate(double rate) override;
    void Learn() override { LearnWithRate(learningRate); }

    // Rate, momentum, connections, weights and theta; the momentum memory starts again at 0.
    void CopyFrom(const SigmoidNeuron& other);
    // Exact comparison of theta and the weights.
    bool Equals(const SigmoidNeuron& other) const;

    std::vector<double> previousChanges;
    double previousThetaChange = 0.0;
};

// A stored connection index outside its list. A KError, so a damaged classifier file is reported like any
// other data error and never ends the program or the worker.
class IndexOutOfBoundsException : public KError {
public:
    IndexOutOfBoundsException(int index, int max);
    // "Idx = %d; max = %d", without the line end of the error message.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The counts a stored network must have; negative means any.
struct NetworkShape {
    int inputs = -1;
    int outputs = -1;
};

class NeuralNetwork {
public:
    using Shape = NetworkShape;

    NeuralNetwork();
    NeuralNetwork(int inputs, int outputs, int hidden);
    virtual ~NeuralNetwork();
    NeuralNetwork(const NeuralNetwork&) = delete;
    NeuralNetwork& operator=(const NeuralNetwork&) = delete;

    // Topology. A hidden count below 0 raises a KError.
    void SetInputCount(int n);
    void SetOutputCount(int n);
    void SetHiddenCount(int n);
    void SetLayers(int outputs, int hidden);
    void Connect();
    void AddInputs(int position, int count, double fill, bool createNodes);
    void AddOutputs(int position, int count);
    void AddHiddenNeurons(int count);

    void SetLearningRate(double x);
    void SetMomentum(double x);
    void SetMaxRestarts(int n) {
        if (n > 0) maxRestarts = n;
    }
    void SetClassificationMode(bool on) { classificationMode = on; }
    void SetSelectionErrorKind(int kind) { selectionErrorKind = kind; }
    int GetInputCount() const { return inputCount; }
    int GetOutputCount() const { return outputCount; }
    int GetHiddenCount() const { return hiddenCount; }
    double GetLearningRate() const { return learningRate; }
    double GetMomentum() const { return momentum; }

    // Examples.
    void AddTrainingExample(std::vector<double> inputs, std::vector<double> targets);
    void AddTestExample(std::vector<double> inputs, std::vector<double> targets);
    void ClearTrainingSet();
    void ClearTestSet();
    void GetTrainingExample(std::size_t i, std::vector<double>& inputs, std::vector<double>& targets) const;
    void GetTestExample(std::size_t i, std::vector<double>& inputs, std::vector<double>& targets) const;
    // Both sets, every neuron and input node, the counts and the statistics.
    void Clear();

    // Use. The input vector holds at least inputCount values; outputs is resized to outputCount.
    void Present(const double* inputs);
    void FeedForward(const double* inputs, std::vector<double>& outputs);
    void FeedForward(const std::vector<double>& inputs, std::vector<double>& outputs) {
        FeedForward(inputs.data(), outputs);
    }
    void BackPropagate(const std::vector<double>& targets);

    // Training. Without training examples nothing is trained. A stopped calculation ends the loop early,
    // with the best weights seen; progress goes to the link as a status text.
    void TrainCycles(int n, const ProgressLink& progress = ProgressLink());
    void Train(int maxCycles, const ProgressLink& progress = ProgressLink());
    void Reinitialise();
    void ComputeStatistics();

    // Errors: kinds 0 training mean, 1 training max, 2 test mean, 3 test max, 4 (3 x test mean + training
    // mean) / 4, 5 misclassified test + misclassified training + training mean; other kinds 0.
    double Error(int kind);
    void TrainingErrors(double& mean, double& max);
    void TestErrors(double& mean, double& max);
    // Per output, the mean absolute training error (0 without training examples).
    void OutputTrainingErrors(std::vector<float>& errors);
    // Examples whose largest output is not at their largest target.
    int Misclassified(bool testSet);

    double InputImportance(int i);
    double InputSensitivity(int i, int output);

    bool Equals(const NeuralNetwork& other) const;

    // "NetworkNodes" inside the element the caller opened; thresholds, rate and momentum exactly.
    void Write(XmlWriter& writer) const;
    // Reads "NetworkNodes". The neurons are read whole before the network changes: counts that differ from
    // `expected`, a neuron whose weights do not match its connections, or a missing neuron are recorded on
    // the reader and leave the network as it was; a connection index outside its list throws
    // IndexOutOfBoundsException, the network again unchanged.
    void Read(XmlReader& reader, const Shape& expected = Shape());

    // Hidden neurons first, then the outputs.
    std::vector<std::unique_ptr<SigmoidNeuron>> neurons;
    std::vector<std::unique_ptr<InputNode>> inputNodes;
    double learningRate = 0.5;
    double momentum = 0.0;
    bool classificationMode = false;
    int inputCount = 0;
    int outputCount = 0;
    int hiddenCount = 0;
    std::vector<std::vector<double>> trainingInputs, trainingTargets;
    std::vector<std::vector<double>> testInputs, testTargets;
    std::vector<double> inputMean, inputVariance, inputMinimum, inputMaximum;
    bool statisticsValid = false;
    double targetError = 0.005;
    int initialCycles = 1000;
    int cyclesPerStep = 500;
    double minimumImprovement = 0.01;
    int maxRestarts = 6;
    bool initialised = false;
    int selectionErrorKind = 0;
    int progressErrorKind = 0;

private:
    struct InputConditioning {
        std::vector<double> shift;
        double gain = 1.0;
        bool active = false;
    };
    InputConditioning TrainingConditioning() const;
    void ApplyConditioning(const InputConditioning& c, bool toConditioned);
    // The training loop proper, on the inputs as they stand.
    void TrainLoop(int maxCycles, const ProgressLink& progress);
    std::unique_ptr<SigmoidNeuron> NewNeuron() const;
    void SetErrors(const std::vector<std::vector<double>>& inputs,
                   const std::vector<std::vector<double>>& targets, double& mean, double& max);
    int MisclassifiedIn(const std::vector<std::vector<double>>& inputs,
                        const std::vector<std::vector<double>>& targets);

    std::vector<double> outputScratch_;
};
