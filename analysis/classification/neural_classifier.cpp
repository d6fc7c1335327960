// The neural-network classifier and its species classifier.
//
// Missing values enter the network as 0, in training and in scoring. Training examples are scaled by the
// filters' maxima once, before the network trains; a scored entry gets the same scaling.
#include "analysis/classification/neural_classifier.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <sstream>

#include "analysis/classification/neural_xml.h"
#include "analysis/classification/training_kinds.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Groups;
using session::LayerData;
using session::Subset;

// ---- Species classifier

namespace {
// About 2.4 GB of weights, momentum terms and connections.
constexpr std::int64_t kMaxConnections = std::int64_t{100} * 1000 * 1000;
} // namespace

// The network starts without inputs, hidden neurons or outputs. While examples are collected,
// AddFilter adds the inputs and SetTargets the outputs, and Train sets the hidden size last,
// because its default depends on the output count.
SpeciesClassifier::SpeciesClassifier() : network(0, 0, 0) {
    network.SetSelectionErrorKind(4);
    network.SetLearningRate(0.5);
    network.SetMomentum(0.1);
    network.SetClassificationMode(true);
}

SpeciesClassifier::~SpeciesClassifier() = default;

// Keeps the per-class lists as long as the network has outputs, so that one class index fits them
// all; Train relies on this when it reads testCountPerClass by an index of distances. Values
// already there are kept and new classes start at 0.
void SpeciesClassifier::ResizeClassLists() {
    const std::size_t n = static_cast<std::size_t>(network.GetOutputCount());
    outputs.resize(n, 0.0);
    trainingCountPerClass.resize(n, 0);
    testCountPerClass.resize(n, 0);
    distances.resize(n, 0.0);
}

// Appends the filter's inputs after those the network has, so the order of the filters is the
// order of their slices in an input row. filterInputs runs parallel to filters, and a new slice
// starts as zeros.
void SpeciesClassifier::AddFilter(std::unique_ptr<InputFilter> filter, bool createNodes) {
    filter->owner = this;
    filterInputs.emplace_back(static_cast<std::size_t>(std::max(filter->width, 0)), 0.0);
    outputsValid = false;
    // Taken before the move below, after which filter is null.
    const int width = filter->width;
    filters.push_back(std::move(filter));
    network.AddInputs(network.GetInputCount(), width, -1.0, createNodes);
}

// Returns the position just past the filter's slice: with widths 3 and 2, the second filter ends
// at 5. An unknown filter gives -1 and sets errorText.
int SpeciesClassifier::FilterEnd(const InputFilter* filter) {
    int end = 0;
    for (const auto& f : filters) {
        end += f->width;
        if (f.get() == filter) return end;
    }
    errorText = "The speciesclassifier doesn't know this inputfilter";
    return -1;
}

// Stores the raw values of one filter for the next example or scoring. It returns false and keeps
// the old slice when the filter is not one of this classifier's, or when the slice is shorter than
// the stored one; a longer slice widens the network first.
bool SpeciesClassifier::SetFilterInput(std::vector<double> slice, InputFilter* filter) {
    const auto it =
        std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f.get() == filter; });
    if (it == filters.end()) return false;
    std::vector<double>& stored = filterInputs[static_cast<std::size_t>(it - filters.begin())];
    if (slice.size() > stored.size()) {
        // An open filter met new names: its new inputs follow its old range, stored examples get -1 there.
        const int end = FilterEnd(filter);
        if (end < 0) return false;
        const int added = static_cast<int>(slice.size() - stored.size());
        // The filter's width must already be the new size here, since FilterEnd sums the current
        // widths. For a first filter grown from 3 to 5 values the end is 5, and 5 + 3 - 5 = 3 is
        // where the 2 new inputs go, ahead of the next filter's.
        network.AddInputs(end + static_cast<int>(stored.size()) - static_cast<int>(slice.size()), added, -1.0,
                          true);
    } else if (slice.size() < stored.size()) {
        errorText = "Inputfilter gave too little data";
        return false;
    }
    stored = std::move(slice);
    outputsValid = false;
    return true;
}

// Outputs are only ever added here: a shorter membership leaves the extra outputs in place, and
// AddExample gives them a target of 0.
void SpeciesClassifier::SetTargets(const std::vector<unsigned char>& membership) {
    targets = membership;
    const int have = network.GetOutputCount();
    if (static_cast<int>(membership.size()) > have)
        network.AddOutputs(have, static_cast<int>(membership.size()) - have);
    ResizeClassLists();
}

// Turns the current slices and targets into one training example, so SetFilterInput and SetTargets
// must have run for it first. The values are stored unscaled, because the filters are still
// accumulating; Train scales them once the examples are in.
void SpeciesClassifier::AddExample() {
    for (std::size_t i = 0; i < filters.size(); ++i)
        filters[i]->AccumulateExample(targets, filterInputs[i].data());
    std::vector<double> input;
    for (const std::vector<double>& slice : filterInputs)
        input.insert(input.end(), slice.begin(), slice.end());
    const int count = network.GetOutputCount();
    std::vector<double> target(static_cast<std::size_t>(count), 0.0);
    for (int j = 0; j < count && static_cast<std::size_t>(j) < targets.size(); ++j)
        target[j] = targets[j] ? 1.0 : 0.0;
    network.AddTrainingExample(std::move(input), std::move(target));
    for (std::size_t j = 0; j < targets.size() && j < trainingCountPerClass.size(); ++j)
        if (targets[j]) ++trainingCountPerClass[j];
}

// Scales one full row in place, handing each filter the start of its own slice; values must hold
// at least the sum of the filter widths. Missing values are not replaced here, so the caller must
// have put numbers in their place.
void SpeciesClassifier::ScaleInput(double* values) const {
    std::size_t start = 0;
    for (const auto& f : filters) {
        f->ScaleByMaximum(values + start);
        f->NormaliseExample(values + start);
        start += static_cast<std::size_t>(std::max(f->width, 0));
    }
}

// Settles the hidden size, scales the examples not yet scaled, trains, and then measures how clear
// the answers on the test examples are. The size check comes before anything is changed, so a
// refused size leaves the network as it was.
void SpeciesClassifier::Train(int cycles, const ProgressLink& progress) {
    // A hidden layer is asked for by a person or a script; one that cannot be held is refused, not tried.
    const std::int64_t hidden = hiddenSetting == -1 ? network.GetOutputCount() : hiddenSetting;
    // Each hidden neuron connects to every input and every output: 10 hidden neurons over 500
    // inputs and 10 outputs make 10 * 510 = 5100. The sum and product are formed in 64 bits, so a
    // huge request is refused rather than wrapping round in int.
    const std::int64_t connections =
        hidden * (std::int64_t{network.GetInputCount()} + network.GetOutputCount());
    if (connections > kMaxConnections)
        throw KError("A neural network of " + std::to_string(hidden) + " hidden neurons over " +
                     std::to_string(network.GetInputCount()) + " inputs is too large.");
    if (hiddenSetting == -1) {
        network.SetHiddenCount(network.GetOutputCount());
    } else {
        network.SetHiddenCount(hiddenSetting);
        // A given size never grows.
        network.SetMaxRestarts(INT_MAX);
    }
    // Scaling overwrites the stored examples, so the count of those already done must be kept or a
    // second Train would scale them again. With 100 done and 20 added since, only examples 100 to
    // 119 are treated.
    for (std::size_t e = static_cast<std::size_t>(filteredTrainingCount); e < network.trainingInputs.size();
         ++e)
        ScaleInput(network.trainingInputs[e].data());
    filteredTrainingCount = static_cast<int>(network.trainingInputs.size());
    for (std::size_t e = static_cast<std::size_t>(filteredTestCount); e < network.testInputs.size(); ++e) {
        std::size_t start = 0;
        for (const auto& f : filters) {
            double* v = network.testInputs[e].data() + start;
            // Test examples may still hold missing values, which have to be replaced before the
            // scaling reads them.
            f->ReplaceMissing(v);
            f->ScaleByMaximum(v);
            f->NormaliseExample(v);
            start += static_cast<std::size_t>(std::max(f->width, 0));
        }
    }
    filteredTestCount = static_cast<int>(network.testInputs.size());

    network.Train(cycles, progress);

    std::fill(distances.begin(), distances.end(), 0.0);
    std::vector<double> out;
    for (const std::vector<double>& input : network.testInputs) {
        network.FeedForward(input, out);
        std::size_t w = 0;
        // Only a strictly larger output takes over, so the lowest index wins a tie.
        for (std::size_t m = 1; m < out.size(); ++m)
            if (out[m] > out[w]) w = m;
        // The distance is measured to an ideal answer of 1 for the winner and 0 elsewhere: outputs
        // 0.9 and 0.2 give 0.1 + 0.2 = 0.3. It is added to the winning output's total.
        double d = 0.0;
        for (std::size_t m = 0; m < out.size(); ++m)
            d += std::fabs(out[m] - (m == w ? 1.0 : 0.0));
        if (w < distances.size()) distances[w] += d;
    }
    // Without test examples of a group its distance is -1.
    for (std::size_t l = 0; l < distances.size(); ++l)
        distances[l] = testCountPerClass[l] != 0 ? distances[l] / testCountPerClass[l] : -1.0;
}

// Prepares the stored slices in place and runs the network on them. Setting outputsValid keeps
// further queries from scaling the same slices again; SetFilterInput clears it when new values
// arrive.
void SpeciesClassifier::ComputeOutputs() {
    std::vector<double> input;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        std::vector<double>& slice = filterInputs[i];
        filters[i]->ReplaceMissing(slice.data());
        filters[i]->ScaleByMaximum(slice.data());
        filters[i]->NormaliseExample(slice.data());
        input.insert(input.end(), slice.begin(), slice.end());
    }
    // The row is filled up with zeros when the filters cover fewer inputs than the network has; it
    // is never cut.
    input.resize(std::max<std::size_t>(input.size(), static_cast<std::size_t>(network.GetInputCount())), 0.0);
    network.FeedForward(input, outputs);
    outputsValid = true;
}

// Computes the outputs if they are out of date. A tie goes to the lowest index, and without
// outputs the result is 0, so 0 alone does not prove that there is a class.
int SpeciesClassifier::BestClass() {
    if (!outputsValid) ComputeOutputs();
    std::size_t best = 0;
    for (std::size_t i = 1; i < outputs.size(); ++i)
        if (outputs[i] > outputs[best]) best = i;
    return static_cast<int>(best);
}

double SpeciesClassifier::Output(std::size_t i) {
    if (!outputsValid) ComputeOutputs();
    return i < outputs.size() ? outputs[i] : 0.0;
}

// The same measure as in Train, for the current input: 0 is a perfectly clear answer and larger
// values are less clear. BestClass must be called first, because it brings outputs up to date for
// the loop.
double SpeciesClassifier::DistanceFromWinner() {
    const std::size_t best = static_cast<std::size_t>(BestClass());
    double d = 0.0;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        d += i == best ? std::fabs(outputs[i] - 1.0) : std::fabs(outputs[i]);
    return d;
}

void SpeciesClassifier::TrainingErrors(double& mean, double& max, int& misclassified) {
    network.TrainingErrors(mean, max);
    misclassified = network.Misclassified(false);
}

void SpeciesClassifier::TestErrors(double& mean, double& max, int& misclassified) {
    network.TestErrors(mean, max);
    misclassified = network.Misclassified(true);
}

// The two filtered counts must return to 0 together with the network, or the next Train would take
// the first new examples for scaled ones. hiddenSetting is left alone, so a size chosen before
// training survives the clearing in TrainModel.
void SpeciesClassifier::Clear() {
    filters.clear();
    filterInputs.clear();
    targets.clear();
    outputs.clear();
    trainingCountPerClass.clear();
    testCountPerClass.clear();
    distances.clear();
    outputsValid = false;
    filteredTrainingCount = filteredTestCount = 0;
    network.Clear();
}

// Compares network, filters in order, and distances, the latter exactly and without tolerance. The
// current input, outputs and per-class counts do not take part. The filter counts are compared
// first, which keeps the loop within both lists.
bool SpeciesClassifier::Equals(const SpeciesClassifier& other) const {
    if (!network.Equals(other.network) || filters.size() != other.filters.size() ||
        distances != other.distances)
        return false;
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (!filters[i]->Equals(*other.filters[i])) return false;
    return true;
}

// ---- Neural-network classifier

void NeuralNetworkClss::SetHidden(int n) {
    // The size is only stored here and takes effect in the next Train, where the upper limit is
    // checked too.
    if (n < -1)
        throw KError("The number of hidden neurons of a neural network is -1 (one per group) or more, not " +
                     std::to_string(n) + ".");
    species.hiddenSetting = n;
}

void NeuralNetworkClss::Describe(std::ostream& os) const {
    // The default six significant digits, whatever the caller's stream is set to.
    std::ostringstream text;
    text << "Neural Network with " << GetHiddenCount() << " hidden layers, learning rate "
         << GetLearningRate() << " and momentum " << GetMomentum();
    os << text.str();
}

// Feeds each entry of the subset as one example through a single filter spanning all the values,
// then trains and judges the result. The values are the reduced dimensions if there is a
// reduction, otherwise the subset's features.
void NeuralNetworkClss::TrainModel(const Groups& source, const LayerData& layer, const Subset& subset,
                                   const ProgressLink& progress) {
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::vector<std::uint32_t>& F = FeaturesOf(subset);
    if (E.empty()) throw KError("The neural network has no entries to train on.");
    const bool reduced = HasDimensionalReduction();
    const int n = reduced ? dimensions : static_cast<int>(F.size());
    // A classifier trained or read before already has inputs and examples; without clearing, the
    // new filter's inputs would be added to the old ones.
    if (!species.filters.empty()) species.Clear();

    auto owned = std::make_unique<ClosedCharSetFilter>("Default", n);
    // This pointer stays valid after the move, since species then owns the same filter object.
    ClosedCharSetFilter* filter = owned.get();
    species.AddFilter(std::move(owned), true);

    std::vector<double> values(static_cast<std::size_t>(n));
    std::vector<unsigned char> membership(source.groups.size());
    for (std::size_t k = 0; k < E.size(); ++k) {
        if (reduced) {
            // Row k of trainingData belongs to the k-th entry of the subset, not to entry number k
            // of the layer.
            for (int i = 0; i < n; ++i)
                values[i] = trainingData[k][i];
        } else {
            for (std::size_t f = 0; f < F.size(); ++f) {
                const KElement& v = ValueAt(layer, E[k], F[f]);
                values[f] = v.IsPresent() ? v.value : 0.0;
            }
        }
        // The one filter has the width of the values, so it takes them.
        filter->SetInput(values.data(), n);
        // An entry may belong to several groups or to none, so its targets can hold more than one
        // 1 or only zeros.
        for (std::size_t g = 0; g < source.groups.size(); ++g)
            membership[g] = source.IsMember(E[k], source.groups[g].get()) ? 1 : 0;
        species.SetTargets(membership);
        species.AddExample();
        // A stop here leaves before the network is trained, and groupRisk and learned keep their
        // earlier values.
        if (!progress.KeepGoing()) return;
    }
    species.Train(cycles, progress);
    // The risks must be filled first, as the verdict below is drawn from them.
    species.network.OutputTrainingErrors(groupRisk);
    learned = LearnedBeyondConstantAnswer(species.network.trainingTargets, groupRisk);
}

// Tells whether at least one group is predicted better than by giving every entry the same answer,
// 0 or 1. Without any targets there is nothing to hold against the network, and the result is
// true.
bool LearnedBeyondConstantAnswer(const std::vector<std::vector<double>>& targets,
                                 const std::vector<float>& risk) {
    if (targets.empty()) return true;
    bool informative = false;
    for (std::size_t g = 0; g < risk.size(); ++g) {
        double members = 0;
        for (const std::vector<double>& t : targets)
            if (g < t.size() && t[g] > 0.5) ++members;
        // If 30 of 100 entries are members, always answering 0 has a mean absolute error of 0.3
        // and always answering 1 has 0.7; the risk must then be below 0.3 - 0.0001 to count as
        // learned.
        const double share = members / static_cast<double>(targets.size());
        // A group with no entries or with all of them is answered perfectly by a constant, so it
        // says nothing about learning.
        if (share <= 0.0 || share >= 1.0) continue;
        informative = true;
        // A margin for the float in which the risk is kept.
        if (risk[g] < std::min(share, 1.0 - share) - 1e-4) return true;
    }
    // A grouping with nothing to tell apart gives no verdict.
    return !informative;
}

// Builds the input row in training order, scales it as the training examples were scaled and runs
// the network. The lock makes concurrent scorings take turns, since they share the one network in
// species.
void NeuralNetworkClss::Outputs(const RefTable& values, std::vector<double>& out) const {
    std::lock_guard lock(scoreMutex_);
    NeuralNetwork& net = species.network;
    const std::size_t inputs = static_cast<std::size_t>(net.GetInputCount());
    std::vector<double> x(inputs, 0.0);
    if (HasDimensionalReduction()) {
        RefTable reduced;
        ReduceDimensions(values, reduced);
        // The smaller of the two sizes bounds the copy, so x is never written past its end; inputs
        // left over stay 0.
        const std::size_t n = std::min(inputs, static_cast<std::size_t>(dimensions));
        for (std::size_t i = 0; i < n; ++i)
            x[i] = reduced.At(static_cast<std::int64_t>(i)).value;
    } else {
        // A key the data lacks, or a missing value, enters as 0.
        const std::size_t n = std::min(inputs, keyMap.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (keyMap[i] < 0) continue;
            // keyMap gives, for each training key, its position in the scored values. With a map
            // of 2, -1, 0 the row becomes the value at 2, then 0, then the value at 0.
            const KElement v = values.At(keyMap[i]);
            if (v.IsPresent()) x[i] = v.value;
        }
    }
    species.ScaleInput(x.data());
    net.FeedForward(x, out);
}

// Runs the whole network for a single group, so ScoreAll is cheaper when several groups are
// wanted. A group beyond the outputs scores 0.
float NeuralNetworkClss::Score(const RefTable& values, std::size_t group) const {
    std::vector<double> out;
    Outputs(values, out);
    return group < out.size() ? static_cast<float>(out[group]) : 0.0f;
}

// One network run serves all groups. The result has exactly one score per group, and a group
// without an output keeps 0.
void NeuralNetworkClss::ScoreAll(const RefTable& values, std::vector<float>& scores) const {
    std::vector<double> out;
    Outputs(values, out);
    scores.assign(GetGroupCount(), 0.0f);
    for (std::size_t g = 0; g < scores.size() && g < out.size(); ++g)
        scores[g] = static_cast<float>(out[g]);
}

// Read takes the parts in this same order, so the two must change together. The filters and
// distances are written inside the network's node, which stays open until the method returns.
void NeuralNetworkClss::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "NeuralNetworkClss");
    Classifier::Write(writer);
    XmlWriteNode network(writer, "NeuralNetwork");
    species.network.Write(writer);
    {
        XmlWriteNode list(writer, "Filters");
        for (const auto& f : species.filters)
            WriteFilterWithType(*f, writer);
    }
    XmlWriteNode d(writer, "Distances");
    d.WriteArray(species.distances.data(), species.distances.size());
}

// The base body has to be read first, because its keys or dimensions give the input count that the
// network is checked against. ready is cleared before species is emptied and set again only if the
// whole body was read without error.
bool NeuralNetworkClss::Read(XmlReader& reader) {
    XmlReadNode node(reader, "NeuralNetworkClss");
    if (!Classifier::Read(reader)) return false;
    ready = false;
    species.Clear();
    NeuralNetwork& net = species.network;
    const int inputs = HasDimensionalReduction() ? dimensions : static_cast<int>(keys.size());
    {
        XmlReadNode network(reader, "NeuralNetwork");
        try {
            // The shape passes on the expected input and group counts. An index exception is
            // turned into a reader error, so the caller sees a failed read instead of an
            // exception.
            net.Read(reader, NeuralNetwork::Shape{inputs, static_cast<int>(GetGroupCount())});
        } catch (const IndexOutOfBoundsException& e) {
            reader.Error(e.Text());
        }
        species.ResizeClassLists();
        {
            XmlReadNode list(reader, "Filters");
            std::int64_t covered = 0;
            for (XmlNodeIterator it(reader); it.More(); it.Next()) {
                std::unique_ptr<InputFilter> filter = CreateFilterFromXml(reader, net.GetOutputCount());
                if (!reader.Ok()) break;
                // A type that names no kind is passed over.
                if (!filter) continue;
                // Checked before the filter is added, so the widths never exceed the inputs. For 5
                // inputs, filters of 3 and 2 fit, while 3 and 3 fail at the second; a sum that
                // stays short is caught after the loop.
                covered += filter->width;
                if (covered > net.GetInputCount()) {
                    reader.Error("The input filters do not match the network's inputs.");
                    break;
                }
                // False because the network was read with its inputs already in place.
                species.AddFilter(std::move(filter), false);
            }
            if (reader.Ok() && covered != net.GetInputCount())
                reader.Error("The input filters do not match the network's inputs.");
        }
        XmlReadNode d(reader, "Distances");
        neural_xml::ReadSequence(reader, species.distances);
        // One distance per output is required, since the list is indexed by class.
        if (reader.Ok() && species.distances.size() != static_cast<std::size_t>(net.GetOutputCount()))
            reader.Error("The distances do not match the network's outputs.");
    }
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

// ---- Registration

void RegisterNeuralClassifierKind() {
    static std::once_flag once;
    // Repeated calls, from several threads too, register the kind and the maker a single time.
    std::call_once(once, [] {
        ClassifierKindRegistry::Register(NeuralNetworkClss::kKindId,
                                         [](bool row) { return std::make_unique<NeuralNetworkClss>(row); });
        // The maker returns an untrained classifier that carries the settings. SetHidden throws
        // for a number below -1, so a bad setting shows up here, before any training starts.
        InstallNeuralMaker([](bool row, const NeuralTrainingSettings& s) -> std::unique_ptr<Classifier> {
            auto c = std::make_unique<NeuralNetworkClss>(row);
            c->SetHidden(s.hiddenLayers);
            c->SetLearningRate(s.rate);
            c->SetMomentum(s.momentum);
            c->cycles = s.cycles;
            return c;
        });
    });
}
