// The makers of the support vector machines and the neural-network classifier.
#include "analysis/classification/training_kinds.h"

#include <mutex>

#include "analysis/classification/classifier.h"

namespace {

// Guards both slots below. Each is a local static built on first use, so installing works even
// during static initialisation elsewhere.
std::mutex& MakerMutex() {
    static std::mutex mutex;
    return mutex;
}
SvmMaker& SvmSlot() {
    static SvmMaker maker;
    return maker;
}
NeuralMaker& NeuralSlot() {
    static NeuralMaker maker;
    return maker;
}

} // namespace

void InstallSvmMaker(SvmMaker maker) {
    std::lock_guard lock(MakerMutex());
    SvmSlot() = std::move(maker);
}

void InstallNeuralMaker(NeuralMaker maker) {
    std::lock_guard lock(MakerMutex());
    NeuralSlot() = std::move(maker);
}

// Hands out a copy taken under the lock, so the caller runs the maker without holding the mutex.
SvmMaker GetSvmMaker() {
    std::lock_guard lock(MakerMutex());
    return SvmSlot();
}

NeuralMaker GetNeuralMaker() {
    std::lock_guard lock(MakerMutex());
    return NeuralSlot();
}
