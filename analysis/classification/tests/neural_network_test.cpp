// The neural network: forward pass and learning against independent values, the training loop's passes,
// restarts and growth, cancel and progress, XOR, and the stored form with its damage checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <sstream>

#include "analysis/classification/neural_network.h"
#include "foundation/crt_random.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// The 2-2-1 network of data/neural/backprop_reference.py.
void SetReferenceWeights(NeuralNetwork& net) {
    net.SetLearningRate(0.5);
    net.SetMomentum(0.5);
    const double theta[3] = {0.1, -0.3, 0.05};
    const double w[3][2] = {{0.4, -0.2}, {0.7, 0.25}, {0.6, -0.9}};
    for (int n = 0; n < 3; ++n) {
        net.neurons[n]->theta = theta[n];
        net.neurons[n]->SetWeight(0, w[n][0]);
        net.neurons[n]->SetWeight(1, w[n][1]);
    }
}

// The draws of the program-wide generator since it was seeded with `seed`, found by replaying a private
// stream until it gives the next two values.
int DrawsSince(std::uint32_t seed) {
    const int first = CrtRand();
    const int second = CrtRand();
    CrtRandom replay(seed);
    for (int n = 0; n < 1000000; ++n)
        if (replay.Next() == first) {
            CrtRandom ahead = replay;
            if (ahead.Next() == second) return n;
        }
    return -1;
}

// Four examples of two inputs.
void AddXor(NeuralNetwork& net, bool twoOutputs) {
    const double in[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int e = 0; e < 4; ++e) {
        const bool odd = (e == 1 || e == 2);
        std::vector<double> t = twoOutputs ? std::vector<double>{odd ? 1.0 : 0.0, odd ? 0.0 : 1.0}
                                           : std::vector<double>{odd ? 1.0 : 0.0};
        net.AddTrainingExample({in[e][0], in[e][1]}, t);
    }
}

class Sink : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running = r; }
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(text);
        if (stopAfter > 0 && static_cast<int>(texts.size()) >= stopAfter) running = false;
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    std::atomic<bool> running{true};
    std::vector<std::string> texts;
    int stopAfter = 0;
};

std::string Stored(const NeuralNetwork& net) {
    std::ostringstream os;
    XmlWriter w(os);
    w.OpenElement("NeuralNetwork");
    net.Write(w);
    w.CloseAll();
    return os.str();
}

TEST(NeuralNetwork, ForwardPassAndLearningMatchTheReference) {
    NeuralNetwork net(2, 1, 2);
    ASSERT_EQ(net.neurons.size(), 3u);
    SetReferenceWeights(net);
    const std::vector<double> x = {0.5, -1.0};
    std::vector<double> out;
    net.FeedForward(x, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0], 0.43926306979204849, 1e-15);

    net.BackPropagate({1.0});
    const SigmoidNeuron& o = *net.neurons[2];
    const SigmoidNeuron& h0 = *net.neurons[0];
    EXPECT_NEAR(o.theta, -0.019057844104046845, 1e-15);
    EXPECT_NEAR(o.weights[0], 0.63966976177271584, 1e-15);
    EXPECT_NEAR(o.weights[1], -0.85865592090093767, 1e-15);
    // The hidden neuron learns from the output's raw error times the old weight.
    EXPECT_NEAR(h0.theta, 0.058876959021613787, 1e-15);
    EXPECT_NEAR(h0.weights[0], 0.42056152048919315, 1e-15);
    EXPECT_NEAR(h0.weights[1], -0.24112304097838622, 1e-15);
    EXPECT_EQ(o.error, 0.0);

    // The second step carries momentum.
    net.Present(x.data());
    net.BackPropagate({1.0});
    const SigmoidNeuron& h1 = *net.neurons[1];
    EXPECT_NEAR(o.theta, -0.1186158035454401, 1e-15);
    EXPECT_NEAR(o.weights[0], 0.69831987920510419, 1e-15);
    EXPECT_NEAR(o.weights[1], -0.80120870581739512, 1e-15);
    EXPECT_NEAR(h1.theta, -0.15408462938981923, 1e-15);
    EXPECT_NEAR(h1.weights[0], 0.62704231469490956, 1e-15);
    EXPECT_NEAR(h1.weights[1], 0.39591537061018078, 1e-15);
    net.FeedForward(x, out);
    EXPECT_NEAR(out[0], 0.53570924189293589, 1e-15);
}

TEST(NeuralNetwork, AnExampleClassifiedRightLearnsAtAQuarterOfTheRate) {
    // Without a hidden layer and without momentum the theta change is the delta itself.
    const auto thetaChange = [](bool classification, std::vector<double> target) {
        NeuralNetwork net(2, 2, 0);
        net.SetLearningRate(0.4);
        net.SetClassificationMode(classification);
        for (int k = 0; k < 2; ++k) {
            net.neurons[k]->theta = 0.0;
            net.neurons[k]->SetWeight(0, k == 0 ? 1.0 : -1.0);
            net.neurons[k]->SetWeight(1, 0.5);
        }
        const double x[2] = {1.0, 0.0};
        net.Present(x);
        net.BackPropagate(target);
        return net.neurons[1]->theta;
    };
    // Output 0 wins (0.73 against 0.27); a target of class 0 is right, of class 1 wrong.
    EXPECT_DOUBLE_EQ(thetaChange(true, {1.0, 0.0}), 0.25 * thetaChange(false, {1.0, 0.0}));
    EXPECT_DOUBLE_EQ(thetaChange(true, {0.0, 1.0}), thetaChange(false, {0.0, 1.0}));
    // All-zero targets name class 0.
    EXPECT_DOUBLE_EQ(thetaChange(true, {0.0, 0.0}), 0.25 * thetaChange(false, {0.0, 0.0}));
}

TEST(NeuralNetwork, StatisticsOfTheTrainingInputs) {
    NeuralNetwork net(3, 1, 0);
    net.AddTrainingExample({1.0, -2.0, 0.0}, {0.0});
    net.AddTrainingExample({3.0, -4.0, 0.0}, {1.0});
    net.ComputeStatistics();
    EXPECT_DOUBLE_EQ(net.inputMean[0], 2.0);
    EXPECT_DOUBLE_EQ(net.inputVariance[0], 1.0);
    EXPECT_DOUBLE_EQ(net.inputMinimum[1], -4.0);
    // The maximum starts at the smallest positive double, not the lowest one.
    EXPECT_EQ(net.inputMaximum[1], 2.2250738585072014e-308);
    EXPECT_EQ(net.inputMaximum[2], DBL_MIN);
    EXPECT_TRUE(net.statisticsValid);
    net.AddTrainingExample({0.0, 0.0, 0.0}, {0.0});
    EXPECT_FALSE(net.statisticsValid);
    // An example that does not fit the network is refused.
    EXPECT_THROW(net.AddTrainingExample({1.0}, {0.0}), KError);
}

TEST(NeuralNetwork, TrainingRunsItsPassesAsScheduled) {
    struct Case {
        const char* name;
        int maxCycles;
        int draws;
    };
    // 2 inputs, 1 output, no hidden layer: a start draws theta and 2 weights, then one draw per cycle.
    const Case cases[] = {
        {"one pass", 1000, 3 + 1000},  {"below one pass", 10, 3 + 1000},         {"one step", 1500, 3 + 1500},
        {"two steps", 2000, 3 + 2000}, {"two steps, one short", 1999, 3 + 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NeuralNetwork net(2, 1, 0);
        AddXor(net, false);
        // No stagnation and no target reached: only the schedule ends the loop.
        net.minimumImprovement = -DBL_MAX;
        net.targetError = -1.0;
        CrtSrand(77);
        net.Train(c.maxCycles);
        EXPECT_EQ(DrawsSince(77), c.draws);
        EXPECT_EQ(net.GetHiddenCount(), 0);
    }
}

TEST(NeuralNetwork, EveryExampleOfALargeSetCanBeDrawn) {
    // Beyond 32,768 examples one draw cannot reach them all: a cycle takes two.
    NeuralNetwork net(1, 1, 0);
    const int count = 40000;
    for (int e = 0; e < count; ++e)
        net.AddTrainingExample({double(e)}, {0.0});
    for (std::uint32_t seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        net.initialised = false;
        CrtSrand(seed);
        net.TrainCycles(1);
        CrtRandom replay(seed);
        // A start draws theta and the one weight.
        replay.Next();
        replay.Next();
        const int high = replay.Next();
        const int low = replay.Next();
        EXPECT_EQ(net.inputNodes[0]->output, double((high * 32768 + low) % count));
        EXPECT_EQ(DrawsSince(seed), 4);
    }
}

TEST(NeuralNetwork, StagnationRestartsThenGrowsTheHiddenLayer) {
    // Every step stagnates; one restart is allowed.
    const auto stagnating = [](NeuralNetwork& net) {
        net.minimumImprovement = DBL_MAX;
        net.targetError = -1.0;
        net.SetMaxRestarts(1);
    };
    {
        // Step 1 restarts, step 2 grows: without a hidden layer by one neuron per output.
        NeuralNetwork net(2, 2, 0);
        AddXor(net, true);
        stagnating(net);
        net.Train(2000);
        EXPECT_EQ(net.GetHiddenCount(), 2);
        ASSERT_EQ(net.neurons.size(), 4u);
        for (int o = 2; o < 4; ++o) {
            // The outputs read the new hidden neurons only.
            ASSERT_EQ(net.neurons[o]->inputs.size(), 2u);
            EXPECT_EQ(net.neurons[o]->inputs[0], net.neurons[0].get());
            EXPECT_EQ(net.neurons[o]->inputs[1], net.neurons[1].get());
        }
        EXPECT_EQ(net.neurons[0]->inputs.size(), 2u);
    }
    {
        // An existing hidden layer grows by one: step 1 restarts, step 2 grows.
        NeuralNetwork net(2, 1, 2);
        AddXor(net, false);
        stagnating(net);
        net.Train(2000);
        EXPECT_EQ(net.GetHiddenCount(), 3);
        EXPECT_EQ(net.neurons.back()->inputs.size(), 3u);
    }
    {
        // A restart limit that is never reached keeps the layer.
        NeuralNetwork net(2, 1, 2);
        AddXor(net, false);
        stagnating(net);
        net.SetMaxRestarts(INT_MAX);
        net.Train(4000);
        EXPECT_EQ(net.GetHiddenCount(), 2);
        net.SetMaxRestarts(0);
        EXPECT_EQ(net.maxRestarts, INT_MAX);
    }
}

TEST(NeuralNetwork, LearnsXor) {
    CrtSrand(1);
    NeuralNetwork net(2, 1, 2);
    net.SetLearningRate(0.5);
    net.SetMomentum(0.5);
    AddXor(net, false);
    net.Train(40000);
    const double in[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    std::vector<double> out;
    for (int e = 0; e < 4; ++e) {
        net.FeedForward(in[e], out);
        const bool odd = (e == 1 || e == 2);
        EXPECT_EQ(out[0] > 0.5, odd) << "example " << e << " gives " << out[0] << " (seed 1)";
    }
    EXPECT_LT(net.Error(0), 0.2);
}

TEST(NeuralNetwork, TrainingHonoursCancelAndReportsProgress) {
    {
        Sink sink;
        NeuralNetwork net(2, 1, 0);
        AddXor(net, false);
        net.minimumImprovement = -DBL_MAX;
        net.targetError = -1.0;
        net.Train(2000, ProgressLink(&sink));
        const std::vector<std::string> expected = {"Training neural network: 50% completed.",
                                                   "Training neural network: 75% completed.",
                                                   "Training neural network: 100% completed."};
        EXPECT_EQ(sink.texts, expected);
    }
    {
        // Stopped at the first report: the loop ends after the first pass, with the best weights.
        Sink sink;
        sink.stopAfter = 1;
        NeuralNetwork net(2, 1, 0);
        AddXor(net, false);
        net.minimumImprovement = -DBL_MAX;
        net.targetError = -1.0;
        CrtSrand(5);
        net.Train(1000000, ProgressLink(&sink));
        EXPECT_EQ(DrawsSince(5), 3 + 1000);
        EXPECT_EQ(sink.texts.size(), 1u);
    }
    {
        // Stopped before it starts: the cycles end at the first look at the token.
        Sink sink;
        sink.running = false;
        NeuralNetwork net(2, 1, 0);
        AddXor(net, false);
        CrtSrand(9);
        net.TrainCycles(100000, ProgressLink(&sink));
        EXPECT_EQ(DrawsSince(9), 3 + 255);
    }
    // Without examples there is nothing to train.
    NeuralNetwork empty(2, 1, 0);
    empty.Train(5000);
    EXPECT_FALSE(empty.initialised);
}

TEST(NeuralNetwork, StoredFormReadsBackExactly) {
    NeuralNetwork net(3, 2, 2);
    net.SetLearningRate(0.1 + 0.2);
    net.SetMomentum(1.0 / 3.0);
    net.neurons[0]->theta = 0.1 + 0.2;
    net.neurons[3]->theta = -1e-300;
    const std::string text = Stored(net);

    std::istringstream is(text);
    XmlReader r(is);
    NeuralNetwork back;
    r.OpenElement("NeuralNetwork");
    back.Read(r, NetworkShape{3, 2});
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_TRUE(back.Equals(net));
    EXPECT_EQ(back.GetLearningRate(), 0.1 + 0.2);
    EXPECT_EQ(back.GetMomentum(), 1.0 / 3.0);
    EXPECT_EQ(back.neurons[0]->theta, 0.1 + 0.2);
    // Connections resolve to the reader's own nodes.
    EXPECT_EQ(back.neurons[0]->inputs[2], back.inputNodes[2].get());
    EXPECT_EQ(back.neurons[3]->inputs[1], back.neurons[1].get());
    const double x[3] = {0.3, -0.7, 2.5};
    std::vector<double> a, b;
    net.FeedForward(x, a);
    back.FeedForward(x, b);
    EXPECT_EQ(a, b);
}

TEST(NeuralNetwork, DamagedStoredFormsAreRefused) {
    NeuralNetwork net(3, 2, 1);
    const std::string good = Stored(net);
    const auto read = [](const std::string& text, NetworkShape shape, std::string& error) {
        std::istringstream is(text);
        XmlReader r(is);
        NeuralNetwork back(1, 1, 0);
        r.OpenElement("NeuralNetwork");
        try {
            back.Read(r, shape);
        } catch (const IndexOutOfBoundsException& e) {
            error = e.Text();
            EXPECT_EQ(back.GetInputCount(), 1) << "a refused network stays as it was";
            return false;
        }
        error = r.ErrorText();
        return r.Ok();
    };
    std::string error;
    ASSERT_TRUE(read(good, NetworkShape{3, 2}, error)) << error;
    EXPECT_FALSE(read(good, NetworkShape{4, 2}, error));
    EXPECT_NE(error.find("does not match the classifier's keys and groups"), std::string::npos) << error;
    EXPECT_FALSE(read(good, NetworkShape{3, 1}, error));

    // An index beyond the neurons, and one beyond the input nodes, with the largest valid index.
    const auto withNodes = [&](const std::vector<int>& nodes) {
        std::string text = good;
        std::ostringstream os;
        XmlWriter w(os);
        w.OpenElement("Nodes");
        XmlWriteNode n(w, "X");
        n.WriteVector(nodes);
        w.CloseAll();
        std::string payload = os.str();
        payload = payload.substr(payload.find("<X"));
        payload = payload.substr(payload.find('>') + 1);
        payload = payload.substr(0, payload.find("</X>"));
        // The first output neuron reads the hidden neuron: replace its one connection.
        std::size_t at = 0;
        for (int k = 0; k < 2; ++k)
            at = text.find("<Nodes", at + 1);
        const std::size_t start = text.find('>', at) + 1;
        text.replace(start, text.find("</Nodes>", start) - start, payload);
        return text;
    };
    EXPECT_FALSE(read(withNodes({7}), NetworkShape{3, 2}, error));
    EXPECT_EQ(error, "Idx = 7; max = 2");
    EXPECT_FALSE(read(withNodes({~5}), NetworkShape{3, 2}, error));
    EXPECT_EQ(error, "Idx = 5; max = 2");
    // Two connections with one weight.
    EXPECT_FALSE(read(withNodes({0, 0}), NetworkShape{3, 2}, error));
    EXPECT_NE(error.find("weights do not match its connections"), std::string::npos) << error;

    // A neuron fewer or more than the counts say.
    std::string fewer = good;
    fewer.replace(fewer.find("Hidden=\"1\""), 10, "Hidden=\"2\"");
    EXPECT_FALSE(read(fewer, NetworkShape{3, 2}, error));
    std::string more = good;
    more.replace(more.find("Output=\"2\""), 10, "Output=\"1\"");
    EXPECT_FALSE(read(more, NetworkShape{}, error));
    std::string negative = good;
    negative.replace(negative.find("Hidden=\"1\""), 10, "Hidden=\"-1\"");
    EXPECT_FALSE(read(negative, NetworkShape{}, error));
    // Every cut fails cleanly.
    for (std::size_t cut = 0; cut < good.find("</NetworkNodes>"); cut += 7) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(read(good.substr(0, cut), NetworkShape{3, 2}, error));
    }
}

TEST(NeuralNetwork, TopologyChanges) {
    NeuralNetwork net(2, 1, 0);
    AddXor(net, false);
    // New inputs reach the first layer and every stored example.
    net.AddInputs(1, 2, -1.0, true);
    EXPECT_EQ(net.GetInputCount(), 4);
    EXPECT_EQ(net.neurons[0]->inputs.size(), 4u);
    EXPECT_EQ(net.trainingInputs[3], (std::vector<double>{1.0, -1.0, -1.0, 1.0}));
    net.AddOutputs(0, 1);
    EXPECT_EQ(net.GetOutputCount(), 2);
    EXPECT_EQ(net.trainingTargets[1], (std::vector<double>{0.0, 1.0}));
    // Changing the inputs drops the examples; the neurons read the new nodes.
    net.SetHiddenCount(3);
    EXPECT_EQ(net.trainingInputs.size(), 4u);
    net.SetInputCount(5);
    EXPECT_TRUE(net.trainingInputs.empty());
    EXPECT_EQ(net.neurons[0]->inputs[4], net.inputNodes[4].get());
    EXPECT_EQ(net.neurons[3]->inputs.size(), 3u);
    EXPECT_THROW(net.SetHiddenCount(-1), KError);
    net.Clear();
    EXPECT_EQ(net.neurons.size(), 0u);
    EXPECT_EQ(net.GetInputCount(), 0);
}

} // namespace
