// The program-wide C-runtime style random stream, shared by all threads under one lock.
#include "foundation/crt_random.h"

#include <mutex>

namespace {

std::mutex& StreamLock() {
    static std::mutex m;
    return m;
}

CrtRandom& Stream() {
    static CrtRandom s;
    return s;
}

} // namespace

void CrtSrand(std::uint32_t seed) {
    std::lock_guard<std::mutex> lock(StreamLock());
    Stream().Seed(seed);
}

int CrtRand() {
    std::lock_guard<std::mutex> lock(StreamLock());
    return Stream().Next();
}
