// The settings with which the training script functions and the commands make the support vector machines
// and the neural-network classifier. Each of those kinds installs its maker when its kind is registered;
// a training call for a kind whose maker is not installed raises a KError naming the kind.
#pragma once

#include <functional>
#include <memory>

class Classifier;

struct SvmTrainingSettings {
    float penalty = 0.05f;
    float tolerance = 0.001f;
    float diagonalCorrection = 0.1f;
    // Polynomial kernel: the power, already at least 1.
    int power = 2;
    // Radial kernel: the width, already at least 0.01, and whether it is computed per group instead.
    float sigma = 2.0f;
    bool autoSigma = false;
};

struct NeuralTrainingSettings {
    int cycles = 2000;
    // -1: one hidden neuron per group; 0: no hidden layer.
    int hiddenLayers = 0;
    float rate = 0.3f;
    float momentum = 0.3f;
};

// kind: 0 linear, 1 polynomial, 2 radial basis function.
using SvmMaker =
    std::function<std::unique_ptr<Classifier>(unsigned kind, bool row, const SvmTrainingSettings&)>;
using NeuralMaker = std::function<std::unique_ptr<Classifier>(bool row, const NeuralTrainingSettings&)>;

void InstallSvmMaker(SvmMaker maker);
void InstallNeuralMaker(NeuralMaker maker);
// Empty when the kind has not installed one.
SvmMaker GetSvmMaker();
NeuralMaker GetNeuralMaker();
