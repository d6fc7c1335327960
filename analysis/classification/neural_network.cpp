// The neural network: sigmoid neurons trained online by back-propagation with momentum.
//
// Algorithms: the logistic neuron 1/(1+e^(theta-s)); the generalised delta rule with a momentum term, one
// example drawn at random per cycle; a loop that keeps the best weights by an error measure, restarts
// from new random weights when the error stagnates and then grows the hidden layer. The error passed back
// to a hidden neuron is the output's raw error times the weight, without the output's slope. Numbers are
// doubles throughout; an infinite or NaN input gives a NaN output and is not trapped.
#include "analysis/classification/neural_network.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "analysis/classification/neural_xml.h"
#include "foundation/crt_random.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// The random draws of the C runtime, [-1.000, 0.999] in steps of 0.001.
double RandomWeight() {
    // The remainder runs from 0 to 1999: a draw of 2500 leaves 500 and gives -0.5.
    return (CrtRand() % 2000 - 1000) * 0.001;
}

// The comparison start of the winning output and the maximum statistic: the smallest positive double.
constexpr double kSmallest = DBL_MIN;

// How many cycles run between two looks at the cancel token.
constexpr int kCancelPoll = 256;

// The strict comparison lets the first of equal values win, so 0.2, 0.7, 0.7 gives 1. An empty
// vector gives 0, which isn't a valid index into it.
std::size_t FirstLargest(const std::vector<double>& v) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < v.size(); ++k)
        if (v[k] > v[best]) best = k;
    return best;
}

// The setters call this before they change anything, so a refused count leaves the network as it
// was.
void CheckCount(int n, const char* what) {
    if (n < 0)
        throw KError(std::string("The number of ") + what + " of a neural network cannot be negative.");
}

} // namespace

// ---- Neurons

void Neuron::AddInput(NetworkNode* node, double weight) {
    // Inputs and weights are parallel lists, and entry j of both describes one connection. The
    // count of inputs that take errors is kept here so that LearnWithRate can skip its backward
    // loop when no input wants one.
    inputs.push_back(node);
    weights.push_back(weight);
    if (node->TakesError()) ++errorTakers_;
}

void Neuron::ClearInputs() {
    inputs.clear();
    weights.clear();
    errorTakers_ = 0;
}

// The threshold is drawn before the weights, in connection order. Another order would give other
// weights from the same state of the random generator.
void Neuron::Randomise() {
    theta = RandomWeight();
    for (double& w : weights)
        w = RandomWeight();
}

// The second argument is not the weight here. The connection starts with weight 0, and the value
// becomes its first momentum entry, as if a change of that size had just been made.
void SigmoidNeuron::AddInput(NetworkNode* node, double value) {
    Neuron::AddInput(node, 0.0);
    previousChanges.push_back(value);
}

void SigmoidNeuron::ClearInputs() {
    Neuron::ClearInputs();
    previousChanges.clear();
}

// Unlike ClearInputs this keeps previousChanges. Connections added afterwards therefore meet old
// entries at the front of that list, and it may be longer than the inputs; LearnWithRate reads
// just as many entries as there are inputs.
void SigmoidNeuron::ClearConnections() {
    Neuron::ClearInputs();
}

// Gives each input a weight inversely proportional to its range, and a threshold that fits it. For
// one input from 0 to 2 with a = 0.5 and b = 0.25, the weight is 0.75 / 2 = 0.375 and theta is 1 /
// 2 = 0.5, so the output passes one half at 0.5 / 0.375 = 1.33, inside the range. Multiplying by
// the number of inputs keeps the weighted sum from growing with it.
void SigmoidNeuron::InitialiseFromRange(const std::vector<double>& minima,
                                        const std::vector<double>& maxima) {
    theta = 0.0;
    const double n = static_cast<double>(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double d = i < minima.size() && i < maxima.size() ? (maxima[i] - minima[i]) * n : 0.0;
        // A constant input, or one without a recorded range, gets weight 0 and adds nothing to the
        // threshold. This also avoids the division by zero.
        if (d == 0.0) {
            weights[i] = 0.0;
            continue;
        }
        const double a = (CrtRand() % 1000) * 0.001;
        const double b = (CrtRand() % 1000) * 0.001;
        weights[i] = (a + b) / d;
        // The transition of the sigmoid falls inside the range of the training inputs.
        theta += (a * maxima[i] + b * minima[i]) / d;
    }
}

// Reads the outputs its inputs hold at this moment, so those must have been computed for the same
// example. The output is 0.5 where the weighted sum equals theta.
void SigmoidNeuron::Compute() {
    const std::size_t n = inputs.size();
    NetworkNode* const* in = inputs.data();
    const double* w = weights.data();
    double s = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        s += in[j]->output * w[j];
    output = 1.0 / (1.0 + std::exp(theta - s));
}

// One step of gradient learning from the error gathered since the last step. With output 0.5, rate
// 0.4 and error 0.5, delta is 0.25 x 0.4 x 0.5 = 0.05; without momentum theta falls by 0.05, and
// the weight of an input at 1 rises by 0.05. Theta moves against delta because it is subtracted in
// the sigmoid. The inputs must still hold the outputs of the example the error belongs to.
void SigmoidNeuron::LearnWithRate(double rate) {
    const double delta = output * (1.0 - output) * rate * error;
    previousThetaChange = previousThetaChange * momentum + delta;
    theta -= previousThetaChange;
    const std::size_t n = inputs.size();
    NetworkNode* const* in = inputs.data();
    double* w = weights.data();
    double* previous = previousChanges.data();
    // The error goes back with the weight before its update.
    if (errorTakers_ > 0)
        for (std::size_t j = 0; j < n; ++j)
            in[j]->AddError(error * w[j]);
    for (std::size_t j = 0; j < n; ++j) {
        const double change = delta * in[j]->output + previous[j] * momentum;
        previous[j] = change;
        w[j] += change;
    }
    // Errors are added up by AddError, so without this reset the next example would learn from
    // this one's error as well.
    error = 0.0;
}

// Copies the connections as pointers, so a copy refers to the nodes of the live network and is
// usable just as long as those exist. Momentum isn't taken over: a neuron restored from a backup
// starts with none, since its last steps led away from the restored weights.
void SigmoidNeuron::CopyFrom(const SigmoidNeuron& other) {
    learningRate = other.learningRate;
    momentum = other.momentum;
    inputs = other.inputs;
    weights = other.weights;
    errorTakers_ = other.errorTakers_;
    theta = other.theta;
    previousThetaChange = 0.0;
    previousChanges.assign(weights.size(), 0.0);
}

// Compares the number of connections but not which nodes they lead to, as two networks have
// different node addresses. Learning rate, momentum and the momentum memory are left out.
bool SigmoidNeuron::Equals(const SigmoidNeuron& other) const {
    return theta == other.theta && inputs.size() == other.inputs.size() && weights == other.weights;
}

IndexOutOfBoundsException::IndexOutOfBoundsException(int index, int max) {
    char buf[100];
    // The second number is the largest index allowed, not the count: Read passes the total less
    // one.
    std::snprintf(buf, sizeof buf, "Idx = %d; max = %d", index, max);
    text_ = buf;
    SetMessage(text_);
}

// ---- Topology

NeuralNetwork::NeuralNetwork() : NeuralNetwork(1, 1, 0) {}

// SetLayers comes last and ends by connecting, so its new neurons are linked to the input nodes
// made just before.
NeuralNetwork::NeuralNetwork(int inputs, int outputs, int hidden) {
    SetInputCount(inputs);
    SetLayers(outputs, hidden);
}

NeuralNetwork::~NeuralNetwork() = default;

// New neurons take the network's current rate and momentum, so those added during training learn
// like the ones already there.
std::unique_ptr<SigmoidNeuron> NeuralNetwork::NewNeuron() const {
    auto n = std::make_unique<SigmoidNeuron>();
    n->SetLearningRate(learningRate);
    n->SetMomentum(momentum);
    return n;
}

void NeuralNetwork::SetInputCount(int n) {
    CheckCount(n, "inputs");
    // An unchanged count returns before the training set is dropped and the connections are
    // rebuilt, so repeating a setting costs nothing.
    if (n == inputCount) return;
    ClearTrainingSet();
    // The neurons that read the old nodes let go of them first; Connect links them to the new ones.
    for (int i = 0; i < static_cast<int>(neurons.size()); ++i)
        if (i < hiddenCount || hiddenCount == 0) neurons[i]->ClearInputs();
    // Destroys the old nodes. Outputs behind a hidden layer point to hidden neurons and not to
    // these, which is why the loop above leaves them alone.
    inputNodes.clear();
    for (int i = 0; i < n; ++i)
        inputNodes.push_back(std::make_unique<InputNode>());
    inputCount = n;
    statisticsValid = false;
    Connect();
}

// The stored targets are as long as the old output layer, so the training set goes. All neurons
// are made anew, the hidden ones included, and learned weights are lost; AddOutputs keeps them.
void NeuralNetwork::SetOutputCount(int n) {
    CheckCount(n, "outputs");
    if (n == outputCount) return;
    ClearTrainingSet();
    SetLayers(n, hiddenCount);
}

// Training examples stay, as their length depends on inputs and outputs alone. The weights don't:
// SetLayers replaces all neurons.
void NeuralNetwork::SetHiddenCount(int n) {
    CheckCount(n, "hidden neurons");
    if (n != hiddenCount) SetLayers(outputCount, n);
}

void NeuralNetwork::SetLayers(int outputs, int hidden) {
    CheckCount(outputs, "outputs");
    CheckCount(hidden, "hidden neurons");
    outputCount = outputs;
    hiddenCount = hidden;
    neurons.clear();
    // The hidden neurons come first and the outputs follow, so output k is neuron hiddenCount + k.
    // The forward pass, the backward pass and the stored form all rely on this order.
    for (int i = 0; i < hidden + outputs; ++i)
        neurons.push_back(NewNeuron());
    Connect();
}

// Links each layer completely to the one before it; without hidden neurons the outputs read the
// inputs directly. With no inputs or no outputs there is nothing to link, and a later change of
// the counts calls this again. Weights are drawn just while the network is uninitialised;
// afterwards the new connections stay at weight 0.
void NeuralNetwork::Connect() {
    if (inputCount == 0 || outputCount == 0) return;
    for (int h = 0; h < hiddenCount; ++h) {
        SigmoidNeuron& n = *neurons[h];
        n.ClearInputs();
        for (const auto& node : inputNodes)
            n.AddInput(node.get(), 0.0);
        if (!initialised) n.Randomise();
    }
    for (int o = 0; o < outputCount; ++o) {
        SigmoidNeuron& n = *neurons[hiddenCount + o];
        n.ClearInputs();
        if (hiddenCount > 0)
            for (int h = 0; h < hiddenCount; ++h)
                n.AddInput(neurons[h].get(), 0.0);
        else
            for (const auto& node : inputNodes)
                n.AddInput(node.get(), 0.0);
        if (!initialised) n.Randomise();
    }
}

// Inserts inputs in the middle of a network and of its stored examples without dropping either.
// Without createNodes the nodes are taken to exist already, and just the examples are widened. The
// position is clamped, so -1 means the front and one past the end means the end.
void NeuralNetwork::AddInputs(int position, int count, double fill, bool createNodes) {
    CheckCount(count, "inputs");
    if (createNodes) {
        const std::size_t at =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), inputNodes.size());
        // The first layer reads the inputs: the hidden neurons, or the outputs without a hidden layer.
        const int end = hiddenCount > 0 ? hiddenCount : outputCount;
        for (int i = 0; i < count; ++i) {
            auto node = std::make_unique<InputNode>();
            InputNode* raw = node.get();
            inputNodes.insert(inputNodes.begin() + static_cast<std::ptrdiff_t>(at) + i, std::move(node));
            for (int k = 0; k < end && k < static_cast<int>(neurons.size()); ++k) {
                // The connection goes to the end of the neuron's list even if the node is inserted
                // further forward. It is the pointer, not the place in the list, that ties a
                // weight to its input. With weight 0, a neuron already trained gives the same
                // output as before.
                neurons[k]->AddInput(raw, 0.0);
                if (!initialised) neurons[k]->Randomise();
            }
        }
        inputCount = static_cast<int>(inputNodes.size());
        statisticsValid = false;
    }
    // Both sets are widened, so examples added earlier keep the length of the input layer and hold
    // the fill value at the new places.
    for (auto* set : {&trainingInputs, &testInputs})
        for (std::vector<double>& v : *set) {
            const std::size_t at =
                std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), v.size());
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count), fill);
        }
}

// Adds outputs without disturbing the trained ones. With 2 hidden neurons and 3 outputs, a new
// output at position 1 becomes neuron 3. Existing examples get target 0 for it, so they count as
// not belonging to the new group.
void NeuralNetwork::AddOutputs(int position, int count) {
    CheckCount(count, "outputs");
    const int at = std::clamp(position, 0, outputCount);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<SigmoidNeuron> n = NewNeuron();
        if (hiddenCount > 0)
            for (int h = 0; h < hiddenCount; ++h)
                n->AddInput(neurons[h].get(), 0.0);
        else
            for (const auto& node : inputNodes)
                n->AddInput(node.get(), 0.0);
        if (!initialised) n->Randomise();
        neurons.insert(neurons.begin() + hiddenCount + at + i, std::move(n));
    }
    for (auto* set : {&trainingTargets, &testTargets})
        for (std::vector<double>& v : *set) {
            const std::size_t p = std::min<std::size_t>(static_cast<std::size_t>(at), v.size());
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(p), static_cast<std::size_t>(count), 0.0);
        }
    outputCount += count;
}

void NeuralNetwork::AddHiddenNeurons(int count) {
    CheckCount(count, "hidden neurons");
    const bool hadHidden = hiddenCount > 0;
    // Weight 0 and a first momentum term of 1/inputs, so training moves the new neurons at once.
    const double start = inputCount > 0 ? 1.0 / inputCount : 0.0;
    // The new neurons are remembered by pointer, because the output layer has to be linked to
    // exactly these once all have been inserted.
    std::vector<SigmoidNeuron*> added;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<SigmoidNeuron> n = NewNeuron();
        // With 4 inputs each connection starts with a momentum entry of 0.25; at a momentum of 0.5
        // the first step adds 0.125 to the weight on top of its delta.
        for (const auto& node : inputNodes)
            n->AddInput(node.get(), start);
        if (!initialised) n->Randomise();
        added.push_back(n.get());
        neurons.insert(neurons.begin() + hiddenCount + i, std::move(n));
    }
    for (int o = 0; o < outputCount; ++o) {
        // hiddenCount still has its old value, so the outputs are found behind the old and the new
        // hidden neurons.
        SigmoidNeuron& n = *neurons[hiddenCount + count + o];
        // The old momentum memory stays; its first entries serve the new connections.
        if (!hadHidden) n.ClearConnections();
        // With weight 0 the new neurons don't change the output of an initialised network that
        // already had a hidden layer. If this is its first one, the direct connections to the
        // inputs are gone, and the outputs depend on their thresholds alone until training moves
        // the weights.
        for (SigmoidNeuron* h : added)
            n.AddInput(h, 0.0);
        if (!initialised) n.Randomise();
    }
    hiddenCount += count;
}

// The value is held twice: BackPropagate and NewNeuron use the network's copy, and each neuron has
// its own. Both must change together.
void NeuralNetwork::SetLearningRate(double x) {
    learningRate = x;
    for (auto& n : neurons)
        n->SetLearningRate(x);
}

void NeuralNetwork::SetMomentum(double x) {
    momentum = x;
    for (auto& n : neurons)
        n->SetMomentum(x);
}

// ---- Examples

void NeuralNetwork::AddTrainingExample(std::vector<double> inputs, std::vector<double> targets) {
    // Present reads inputCount values through a bare pointer and the error functions index targets
    // by output, so short examples are refused here. Longer ones are accepted, and the surplus
    // isn't read.
    if (inputs.size() < static_cast<std::size_t>(inputCount) ||
        targets.size() < static_cast<std::size_t>(outputCount))
        throw KError("A training example of " + std::to_string(inputs.size()) + " inputs and " +
                     std::to_string(targets.size()) + " targets does not fit a network of " +
                     std::to_string(inputCount) + " inputs and " + std::to_string(outputCount) + " outputs.");
    trainingInputs.push_back(std::move(inputs));
    trainingTargets.push_back(std::move(targets));
    // The ranges and variances describe the training set and must be computed again. Test examples
    // don't enter them, so AddTestExample leaves the flag alone.
    statisticsValid = false;
}

void NeuralNetwork::AddTestExample(std::vector<double> inputs, std::vector<double> targets) {
    if (inputs.size() < static_cast<std::size_t>(inputCount) ||
        targets.size() < static_cast<std::size_t>(outputCount))
        throw KError("A test example does not fit the network.");
    testInputs.push_back(std::move(inputs));
    testTargets.push_back(std::move(targets));
}

void NeuralNetwork::ClearTrainingSet() {
    trainingInputs.clear();
    trainingTargets.clear();
    statisticsValid = false;
}

void NeuralNetwork::ClearTestSet() {
    testInputs.clear();
    testTargets.clear();
}

void NeuralNetwork::GetTrainingExample(std::size_t i, std::vector<double>& inputs,
                                       std::vector<double>& targets) const {
    // The at() calls throw std::out_of_range for an index past the set.
    inputs = trainingInputs.at(i);
    targets = trainingTargets.at(i);
}

void NeuralNetwork::GetTestExample(std::size_t i, std::vector<double>& inputs,
                                   std::vector<double>& targets) const {
    inputs = testInputs.at(i);
    targets = testTargets.at(i);
}

// Drops structure, examples and statistics but keeps learning rate, momentum and the training
// settings. With initialised back to false, neurons made later get random weights again.
void NeuralNetwork::Clear() {
    ClearTrainingSet();
    ClearTestSet();
    neurons.clear();
    inputNodes.clear();
    inputCount = outputCount = hiddenCount = 0;
    inputMean.clear();
    inputVariance.clear();
    inputMinimum.clear();
    inputMaximum.clear();
    initialised = false;
}

// ---- Use

void NeuralNetwork::Present(const double* inputs) {
    // Sets the inputs and runs through the neurons once. One pass is enough because the hidden
    // neurons stand before the outputs that read them.
    for (int i = 0; i < inputCount; ++i)
        inputNodes[i]->output = inputs[i];
    for (auto& n : neurons)
        n->Compute();
}

// The results stay in the nodes as well as in the vector, so each call overwrites the state of the
// previous one, and two calls must not overlap on the same network.
void NeuralNetwork::FeedForward(const double* inputs, std::vector<double>& outputs) {
    Present(inputs);
    outputs.resize(static_cast<std::size_t>(outputCount));
    for (int k = 0; k < outputCount; ++k)
        outputs[k] = neurons[hiddenCount + k]->output;
}

// Has to follow Present for the same example, since it reads the outputs left in the neurons.
void NeuralNetwork::BackPropagate(const std::vector<double>& targets) {
    assert(targets.size() >= static_cast<std::size_t>(outputCount));
    for (int k = 0; k < outputCount; ++k) {
        SigmoidNeuron& n = *neurons[hiddenCount + k];
        n.AddError(targets[k] - n.output);
    }
    bool right = false;
    // Finds whether the strongest output is already the wanted one. Outputs of 0.2 and 0.6 with
    // targets 0 and 1 count as right. If no output exceeds the tiny start value, as with NaN,
    // winner stays -1 and the example learns at the full rate.
    if (classificationMode && outputCount > 0) {
        int winner = -1;
        double best = kSmallest;
        for (int k = 0; k < outputCount; ++k)
            if (neurons[hiddenCount + k]->output > best) {
                best = neurons[hiddenCount + k]->output;
                winner = k;
            }
        int target = 0;
        for (int k = 1; k < outputCount; ++k)
            if (targets[k] > targets[target]) target = k;
        right = winner == target;
    }
    // An example already classified right learns at a quarter of the rate.
    const double quarter = learningRate * 0.25;
    // Runs backwards, so that the outputs have passed their errors to the hidden neurons before
    // those learn. The decrement inside the test lets the unsigned index end at 0 without
    // wrapping.
    for (std::size_t i = neurons.size(); i-- > 0;) {
        if (right)
            neurons[i]->LearnWithRate(quarter);
        else
            neurons[i]->Learn();
    }
}

// ---- Training

void NeuralNetwork::TrainCycles(int n, const ProgressLink& progress) {
    const std::size_t count = trainingInputs.size();
    // An empty set would make the remainder below a division by zero.
    if (count == 0) return;
    if (!initialised) Reinitialise();
    for (int c = 0; c < n; ++c) {
        // The token is first looked at after 255 completed cycles and then every 256, so a run
        // shorter than that isn't interrupted.
        if (c % kCancelPoll == kCancelPoll - 1 && !progress.KeepGoing()) break;
        // One draw covers at most 32,768 examples; larger sets take two, so every example can come up.
        std::size_t index = static_cast<std::size_t>(CrtRand());
        // Two draws are put together like digits to the base 32,768: 2 and 5 give 2 x 32,768 + 5 =
        // 65,541.
        if (count > static_cast<std::size_t>(kCrtRandMax) + 1)
            index = index * (static_cast<std::size_t>(kCrtRandMax) + 1) + static_cast<std::size_t>(CrtRand());
        index %= count;
        Present(trainingInputs[index].data());
        BackPropagate(trainingTargets[index]);
    }
    // From here on later calls continue from the present weights, and added neurons start with
    // weight 0 instead of random ones. This holds after a cancelled run too.
    if (n > 0) initialised = true;
}

// Starts again from new weights. The hidden neurons are fitted to the ranges of the inputs; the
// outputs, whose inputs may be hidden neurons without such ranges, get plain random weights.
// Without a hidden layer all neurons are drawn that way.
void NeuralNetwork::Reinitialise() {
    if (!statisticsValid) ComputeStatistics();
    for (int h = 0; h < hiddenCount; ++h)
        neurons[h]->InitialiseFromRange(inputMinimum, inputMaximum);
    for (int o = 0; o < outputCount; ++o)
        neurons[hiddenCount + o]->Randomise();
}

void NeuralNetwork::ComputeStatistics() {
    const std::size_t n = static_cast<std::size_t>(inputCount);
    inputMean.assign(n, 0.0);
    inputVariance.assign(n, 0.0);
    // Starting at the largest double lets the first example replace it, whatever its value.
    inputMinimum.assign(n, DBL_MAX);
    // Not the lowest double: an input that is never positive keeps this tiny maximum.
    inputMaximum.assign(n, kSmallest);
    std::vector<double> squares(n, 0.0);
    for (const std::vector<double>& x : trainingInputs)
        for (std::size_t i = 0; i < n; ++i) {
            inputMean[i] += x[i];
            squares[i] += x[i] * x[i];
            inputMinimum[i] = std::min(inputMinimum[i], x[i]);
            inputMaximum[i] = std::max(inputMaximum[i], x[i]);
        }
    const double m = static_cast<double>(trainingInputs.size());
    if (m > 0)
        for (std::size_t i = 0; i < n; ++i) {
            inputMean[i] /= m;
            // The variance is the mean of the squares less the square of the mean: values 1 and 3
            // give 5 - 4 = 1.
            inputVariance[i] = squares[i] / m - inputMean[i] * inputMean[i];
        }
    statisticsValid = true;
}

// Training on thousands of raw inputs saturates every neuron that reads them: a weighted sum over n inputs
// in [0, 1] with starting weights in [-1, 1] lies far in the flat tails of the sigmoid, and each step moves
// it by the rate times the squared length of the example, so the gradient vanishes at once and the network
// answers every example alike. The training therefore sees each input centred on its training mean and all
// of them scaled so that an example's squared length is about one; the shift and the gain are folded into
// the weights and thresholds of the neurons that read the inputs, so the network keeps working on the raw
// inputs, as its stored form and its scoring expect. Small, well scaled examples train unchanged.
NeuralNetwork::InputConditioning NeuralNetwork::TrainingConditioning() const {
    InputConditioning c;
    const std::size_t n = static_cast<std::size_t>(inputCount);
    if (trainingInputs.empty() || n == 0) return c;
    c.shift.assign(n, 0.0);
    for (const std::vector<double>& x : trainingInputs)
        for (std::size_t i = 0; i < n && i < x.size(); ++i)
            c.shift[i] += x[i];
    const double m = static_cast<double>(trainingInputs.size());
    for (double& v : c.shift)
        v /= m;
    double squares = 0.0;
    for (const std::vector<double>& x : trainingInputs)
        for (std::size_t i = 0; i < n && i < x.size(); ++i)
            squares += (x[i] - c.shift[i]) * (x[i] - c.shift[i]);
    // The mean squared length of the centred examples, summed over all inputs. One input with
    // values 0 and 4 has shift 2 and mean square 4, so the gain is 0.5 and training sees -1 and 1.
    squares /= m;
    // Written as a negated comparison so that NaN is turned away too. An infinite sum would make
    // the gain 0, by which ApplyConditioning divides.
    if (!(squares > 1.0) || !std::isfinite(squares)) return c;
    c.gain = 1.0 / std::sqrt(squares);
    c.active = true;
    return c;
}

// Moves the neurons that read the inputs between the raw inputs and the conditioned ones: toward the
// conditioned form w' = w / gain and theta' = theta - sum of w x shift; back again with the inverse.
void NeuralNetwork::ApplyConditioning(const InputConditioning& c, bool toConditioned) {
    // Nodes are looked up by address, since the order of a neuron's connections need not be that
    // of the input nodes. Connections to hidden neurons aren't found and are passed over.
    std::unordered_map<const NetworkNode*, std::size_t> index;
    for (std::size_t k = 0; k < inputNodes.size(); ++k)
        index.emplace(inputNodes[k].get(), k);
    for (const auto& neuron : neurons) {
        double shifted = 0.0;
        bool readsInputs = false;
        for (std::size_t j = 0; j < neuron->inputs.size(); ++j) {
            const auto found = index.find(neuron->inputs[j]);
            if (found == index.end()) continue;
            readsInputs = true;
            double& w = neuron->weights[j];
            // The shift is always multiplied by the raw weight: before the division on the way in,
            // after the multiplication on the way back. With gain 0.5, shift 2, weight 3 and theta
            // 7, the conditioned weight is 6 and theta 1. A raw input of 4 becomes 1, and both
            // forms give 5: 12 - 7 and 6 - 1.
            if (toConditioned) {
                shifted += w * c.shift[found->second];
                w /= c.gain;
            } else {
                w *= c.gain;
                shifted += w * c.shift[found->second];
            }
        }
        if (readsInputs) neuron->theta += toConditioned ? -shifted : shifted;
    }
}

void NeuralNetwork::Train(int maxCycles, const ProgressLink& progress) {
    if (trainingInputs.empty()) return;
    const InputConditioning conditioning = TrainingConditioning();
    if (!conditioning.active) {
        TrainLoop(maxCycles, progress);
        return;
    }
    // The raw examples are kept as copies and put back afterwards. Undoing the arithmetic instead
    // would leave rounding errors in them.
    std::vector<std::vector<double>> rawTraining = trainingInputs, rawTest = testInputs;
    // The test examples are converted with the shift and gain of the training set, because the
    // error that picks the best weights may be measured on them.
    for (auto* set : {&trainingInputs, &testInputs})
        for (std::vector<double>& x : *set)
            for (std::size_t i = 0; i < x.size() && i < conditioning.shift.size(); ++i)
                x[i] = (x[i] - conditioning.shift[i]) * conditioning.gain;
    // Restarts fit the hidden neurons to the recorded ranges, which must now be those of the
    // conditioned inputs.
    statisticsValid = false;
    ApplyConditioning(conditioning, true);
    TrainLoop(maxCycles, progress);
    // Covers the neurons added during training as well, since it goes through all neurons as they
    // are now. It has to run before the network sees raw inputs again.
    ApplyConditioning(conditioning, false);
    trainingInputs = std::move(rawTraining);
    testInputs = std::move(rawTest);
    statisticsValid = false;
}

void NeuralNetwork::TrainLoop(int maxCycles, const ProgressLink& progress) {
    // Holds one copy per neuron, taken from the weights with the lowest selection error so far.
    // The network itself may move on to worse weights in the meantime.
    std::vector<std::unique_ptr<SigmoidNeuron>> backup;
    for (const auto& n : neurons) {
        backup.push_back(std::make_unique<SigmoidNeuron>());
        backup.back()->CopyFrom(*n);
    }
    const auto save = [&] {
        for (std::size_t i = 0; i < neurons.size(); ++i)
            backup[i]->CopyFrom(*neurons[i]);
    };
    const auto restore = [&] {
        for (std::size_t i = 0; i < neurons.size(); ++i)
            neurons[i]->CopyFrom(*backup[i]);
    };
    const auto report = [&](std::int64_t done) {
        if (!progress.IsAttached()) return;
        // The cycle count goes up in whole steps and can pass the limit, hence the cap at 100.
        const std::int64_t percent =
            maxCycles > 0 ? std::min<std::int64_t>(100, done * 100 / maxCycles) : 100;
        progress.SetStatusText("Training neural network: " + std::to_string(percent) + "% completed.");
    };

    // Measured before any training, so that weights from an earlier run are kept if this one
    // doesn't match them.
    double best = Error(selectionErrorKind);
    // These cycles run even if maxCycles is smaller; the limit is first looked at after them.
    TrainCycles(initialCycles, progress);
    std::int64_t done = initialCycles;
    int restarts = 0;
    double last = Error(selectionErrorKind);
    // On a tie the newer weights are kept, unlike after a restart, where equal isn't enough.
    if (last <= best) {
        best = last;
        save();
    }
    // A second measure, used just to detect stagnation. It may be of another kind than the one
    // that picks the best weights.
    double current = Error(progressErrorKind);
    report(done);

    if (done < maxCycles && progress.KeepGoing()) {
        while (best > targetError) {
            TrainCycles(cyclesPerStep, progress);
            if (!progress.KeepGoing()) break;
            last = Error(selectionErrorKind);
            if (last <= best) {
                best = last;
                save();
            }
            const double previous = current;
            current = Error(progressErrorKind);
            // The step stagnates if the error fell by less than the given share of its present
            // value. With a share of 0.1, going from 0.50 to 0.48 is too little, as 0.048 > 0.02,
            // while going from 0.50 to 0.40 is enough, as 0.04 < 0.10. An error that rose makes
            // the right side negative and stagnates as well.
            if (current * minimumImprovement > previous - current) {
                if (restarts < maxRestarts) {
                    // The present weights can be given up here because the best ones are in the
                    // backup.
                    Reinitialise();
                    TrainCycles(initialCycles, progress);
                    last = Error(selectionErrorKind);
                    // A restart must do strictly better to be kept.
                    if (last < best) {
                        best = last;
                        save();
                    }
                    ++restarts;
                } else {
                    // The layer grows from the best weights and not from those of the last failed
                    // restart.
                    if (last > best) restore();
                    // A network without a hidden layer gets one with as many neurons as outputs;
                    // later the layer grows by one at a time.
                    const int grow = hiddenCount > 0 ? 1 : outputCount;
                    AddHiddenNeurons(grow);
                    // save and restore go by the number of neurons, so the backup needs its new
                    // entries before the next save. That save rewrites all of them, so it doesn't
                    // matter that the outputs have moved up.
                    for (int i = 0; i < grow; ++i)
                        backup.push_back(std::make_unique<SigmoidNeuron>());
                    // The grown network sets a new starting mark, even if its error is higher than
                    // before, and gets a full number of restarts again.
                    last = best = Error(selectionErrorKind);
                    save();
                    restarts = 0;
                }
                // After a restart or growth the next step is compared with the new weights' error,
                // not with the one before.
                current = Error(progressErrorKind);
            }
            // The extra cycles of restarts aren't counted, so the total run can exceed maxCycles.
            done += cyclesPerStep;
            report(done);
            if (done >= maxCycles || !progress.KeepGoing()) break;
        }
    }
    if (last > best) restore();
}

// ---- Errors

void NeuralNetwork::SetErrors(const std::vector<std::vector<double>>& inputs,
                              const std::vector<std::vector<double>>& targets, double& mean, double& max) {
    // The mean runs over each output of each example: 10 examples with 3 outputs are divided by
    // 30. An empty set gives 0 for both figures. The pass overwrites the neurons' outputs and the
    // scratch vector.
    double sum = 0.0;
    max = 0.0;
    for (std::size_t e = 0; e < inputs.size(); ++e) {
        FeedForward(inputs[e].data(), outputScratch_);
        for (int k = 0; k < outputCount; ++k) {
            const double d = std::fabs(outputScratch_[k] - targets[e][k]);
            sum += d;
            max = std::max(max, d);
        }
    }
    const double count = static_cast<double>(inputs.size()) * outputCount;
    mean = count > 0 ? sum / count : 0.0;
}

void NeuralNetwork::TrainingErrors(double& mean, double& max) {
    SetErrors(trainingInputs, trainingTargets, mean, max);
}

void NeuralNetwork::TestErrors(double& mean, double& max) {
    SetErrors(testInputs, testTargets, mean, max);
}

int NeuralNetwork::MisclassifiedIn(const std::vector<std::vector<double>>& inputs,
                                   const std::vector<std::vector<double>>& targets) {
    int wrong = 0;
    for (std::size_t e = 0; e < inputs.size(); ++e) {
        FeedForward(inputs[e].data(), outputScratch_);
        // Cut to the number of outputs, because an example may hold more targets, and a larger
        // surplus value must not win.
        const std::vector<double> target(targets[e].begin(), targets[e].begin() + outputCount);
        if (FirstLargest(outputScratch_) != FirstLargest(target)) ++wrong;
    }
    return wrong;
}

int NeuralNetwork::Misclassified(bool testSet) {
    return testSet ? MisclassifiedIn(testInputs, testTargets)
                   : MisclassifiedIn(trainingInputs, trainingTargets);
}

// Selects the measure by number: mean or largest error of the training set (0, 1) or of the test
// set (2, 3), a mix in which the test mean weighs three times as much (4), or the misclassified
// examples of both sets plus the training mean (5). For kind 4, a test mean of 0.2 and a training
// mean of 0.4 give 0.25. In kind 5 the mean separates networks with equal counts. Other numbers
// give 0.
double NeuralNetwork::Error(int kind) {
    double mean = 0.0, max = 0.0, testMean = 0.0, testMax = 0.0;
    switch (kind) {
    case 0:
        TrainingErrors(mean, max);
        return mean;
    case 1:
        TrainingErrors(mean, max);
        return max;
    case 2:
        TestErrors(testMean, testMax);
        return testMean;
    case 3:
        TestErrors(testMean, testMax);
        return testMax;
    case 4:
        TrainingErrors(mean, max);
        TestErrors(testMean, testMax);
        return (3.0 * testMean + mean) * 0.25;
    case 5:
        TrainingErrors(mean, max);
        return Misclassified(true) + Misclassified(false) + mean;
    default:
        return 0.0;
    }
}

// Like the mean of TrainingErrors, but kept apart for each output. Errors of 0.1 and 0.3 on two
// examples give 0.2 for that output; without examples each entry is 0.
void NeuralNetwork::OutputTrainingErrors(std::vector<float>& errors) {
    std::vector<double> sums(static_cast<std::size_t>(outputCount), 0.0);
    for (std::size_t e = 0; e < trainingInputs.size(); ++e) {
        FeedForward(trainingInputs[e].data(), outputScratch_);
        for (int k = 0; k < outputCount; ++k)
            sums[k] += std::fabs(outputScratch_[k] - trainingTargets[e][k]);
    }
    errors.resize(static_cast<std::size_t>(outputCount));
    const double m = static_cast<double>(trainingInputs.size());
    for (int k = 0; k < outputCount; ++k)
        errors[k] = static_cast<float>(m > 0 ? sums[k] / m : 0.0);
}

// Adds up the absolute weights of the input in the first layer and multiplies by its variance, so
// an input that was constant in training gets 0 however large its weights are. An index out of
// range gives 0 too.
double NeuralNetwork::InputImportance(int i) {
    if (i < 0 || i >= inputCount) return 0.0;
    if (!statisticsValid) ComputeStatistics();
    const int layer = hiddenCount > 0 ? hiddenCount : outputCount;
    double sum = 0.0;
    for (int n = 0; n < layer; ++n)
        if (static_cast<std::size_t>(i) < neurons[n]->weights.size())
            sum += std::fabs(neurons[n]->weights[i]);
    return sum * inputVariance[i];
}

// Moves one input through eleven even steps from its minimum to its maximum, with the example's
// other inputs held fixed, and takes the standard deviation of the output. The result is the
// average over the training examples. A range of 0 to 2 is tried at 0, 0.2 and so on up to 2.
double NeuralNetwork::InputSensitivity(int i, int output) {
    if (i < 0 || i >= inputCount || output < 0 || output >= outputCount || trainingInputs.empty()) return 0.0;
    if (!statisticsValid) ComputeStatistics();
    double total = 0.0;
    std::vector<double> x;
    for (const std::vector<double>& example : trainingInputs) {
        // A fresh copy for each example, so the stored training set isn't touched.
        x = example;
        double sum = 0.0, squares = 0.0;
        for (int k = 0; k <= 10; ++k) {
            x[i] = inputMinimum[i] + k * 0.1 * (inputMaximum[i] - inputMinimum[i]);
            FeedForward(x.data(), outputScratch_);
            const double o = outputScratch_[output];
            sum += o;
            squares += o * o;
        }
        const double mean = sum / 11.0;
        // Rounding can push the variance of an almost constant output slightly below 0; the lower
        // bound keeps the root from becoming NaN.
        total += std::sqrt(std::max(0.0, squares / 11.0 - mean * mean));
    }
    return total / static_cast<double>(trainingInputs.size());
}

// Compares structure, thresholds and weights. Rate, momentum, examples and training settings don't
// count.
bool NeuralNetwork::Equals(const NeuralNetwork& other) const {
    if (inputCount != other.inputCount || outputCount != other.outputCount ||
        hiddenCount != other.hiddenCount || neurons.size() != other.neurons.size())
        return false;
    for (std::size_t i = 0; i < neurons.size(); ++i)
        if (!neurons[i]->Equals(*other.neurons[i])) return false;
    return true;
}

// ---- XML

void NeuralNetwork::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "NetworkNodes");
    node.WriteAttribute("Input", inputCount);
    node.WriteAttribute("Hidden", hiddenCount);
    node.WriteAttribute("Output", outputCount);
    neural_xml::WriteExactAttribute(writer, "Momentum", momentum);
    neural_xml::WriteExactAttribute(writer, "LearningRate", learningRate);
    // A neuron by its position, input node k as -(k + 1).
    std::unordered_map<const NetworkNode*, int> index;
    for (std::size_t i = 0; i < neurons.size(); ++i)
        index.emplace(neurons[i].get(), static_cast<int>(i));
    // The complement keeps the two kinds of node apart by sign: input 0 is -1 and input 2 is -3,
    // while neuron 0 stays 0.
    for (std::size_t k = 0; k < inputNodes.size(); ++k)
        index.emplace(inputNodes[k].get(), ~static_cast<int>(k));
    std::vector<int> nodes;
    for (const auto& n : neurons) {
        XmlWriteNode item(writer, "Neurons");
        neural_xml::WriteExactAttribute(writer, "Theta", n->theta);
        nodes.clear();
        // The numbers follow the connection order, the same as the weights written below, so entry
        // j of both belongs together. The at() call throws if a connection leads to a node outside
        // this network.
        for (const NetworkNode* in : n->inputs)
            nodes.push_back(index.at(in));
        {
            XmlWriteNode c(writer, "Nodes");
            c.WriteVector(nodes);
        }
        XmlWriteNode w(writer, "Weights");
        w.WriteArray(n->weights.data(), n->weights.size());
    }
}

void NeuralNetwork::Read(XmlReader& reader, const Shape& expected) {
    XmlReadNode node(reader, "NetworkNodes");
    int inputs = 0, hidden = 0, outputs = 0;
    double rate = 0.0, mom = 0.0;
    node.ReadAttribute("Input", inputs);
    node.ReadAttribute("Hidden", hidden);
    node.ReadAttribute("Output", outputs);
    node.ReadAttribute("Momentum", mom);
    node.ReadAttribute("LearningRate", rate);
    if (!reader.Ok()) return;
    if (inputs < 0 || hidden < 0 || outputs < 0) {
        reader.Error("The network's counts of inputs, hidden neurons and outputs are not valid.");
        return;
    }
    // A negative expected count means that any number is accepted.
    if ((expected.inputs >= 0 && inputs != expected.inputs) ||
        (expected.outputs >= 0 && outputs != expected.outputs)) {
        reader.Error("The network does not match the classifier's keys and groups.");
        return;
    }

    struct Stored {
        double theta = 0.0;
        std::vector<int> nodes;
        std::vector<double> weights;
    };
    // Read whole first: the counts come from the file, the storage only with the neurons it holds.
    const std::size_t total = static_cast<std::size_t>(hidden) + static_cast<std::size_t>(outputs);
    std::vector<Stored> stored;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        // Tested before the next neuron is read, so a file can't make the list longer than its own
        // counts announce.
        if (stored.size() == total) {
            reader.Error("The network holds more neurons than its counts.");
            break;
        }
        XmlReadNode item(reader, "Neurons");
        Stored s;
        item.ReadAttribute("Theta", s.theta);
        {
            XmlReadNode c(reader, "Nodes");
            c.ReadVector(s.nodes);
        }
        {
            XmlReadNode w(reader, "Weights");
            neural_xml::ReadSequence(reader, s.weights);
        }
        if (!reader.Ok()) break;
        if (s.nodes.size() != s.weights.size()) {
            reader.Error("A neuron's weights do not match its connections.");
            break;
        }
        stored.push_back(std::move(s));
    }
    if (!reader.Ok()) return;
    if (stored.size() != total) {
        reader.Error("The network holds fewer neurons than its counts.");
        return;
    }
    // All connections are checked before the network is changed, so up to this point a failed read
    // leaves it as it was. Bad indices are thrown as an exception, while the faults above are
    // recorded on the reader. With 4 inputs, -5 stands for input 4 and is refused.
    for (const Stored& s : stored)
        for (int i : s.nodes) {
            if (i >= 0 && static_cast<std::size_t>(i) >= total)
                throw IndexOutOfBoundsException(i, static_cast<int>(total) - 1);
            if (i < 0 && ~i >= inputs) throw IndexOutOfBoundsException(~i, inputs - 1);
        }

    // Brings the network to the stored shape first, so that all nodes exist before a connection
    // points to one. Each step does nothing if its count already fits.
    SetInputCount(inputs);
    if (hidden != hiddenCount) SetLayers(outputCount, hidden);
    if (outputs != outputCount) {
        ClearTrainingSet();
        SetLayers(outputs, hiddenCount);
    }
    momentum = mom;
    learningRate = rate;
    for (std::size_t n = 0; n < total; ++n) {
        SigmoidNeuron& neuron = *neurons[n];
        // Removes the connections made while shaping the network; the stored ones needn't follow
        // the full layer-to-layer pattern.
        neuron.ClearConnections();
        neuron.theta = stored[n].theta;
        // Calls the base version on purpose: the neuron's own AddInput would append to the
        // momentum memory for each connection. The weight 0 is a placeholder until the stored
        // weights replace the list, whose length was checked against the connections.
        for (int i : stored[n].nodes)
            neuron.Neuron::AddInput(
                i >= 0 ? static_cast<NetworkNode*>(neurons[i].get()) : inputNodes[~i].get(), 0.0);
        neuron.weights = std::move(stored[n].weights);
        // The momentum memory keeps what the connection step left, one entry per stored connection.
        neuron.previousChanges.resize(neuron.weights.size(), 0.0);
    }
}
