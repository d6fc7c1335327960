// The engine's own rand(): the classic C-runtime linear congruential generator, range 0..32767.
#pragma once

#include <cstdint>

// Largest value CrtRand() and CrtRandom::Next() give, as the C runtime's RAND_MAX.
inline constexpr int kCrtRandMax = 32767;

// One stream of the recurrence state = state * 214013 + 2531011 (mod 2^32); each value is bits 16..30 of
// the new state. Same numbers on every platform, so seeded runs repeat exactly. Not locked.
class CrtRandom {
public:
    constexpr CrtRandom() = default;
    constexpr explicit CrtRandom(std::uint32_t seed) : state_(seed) {}

    constexpr void Seed(std::uint32_t seed) { state_ = seed; }
    constexpr int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    constexpr std::uint32_t State() const { return state_; }

private:
    // The C runtime starts as if srand(1) had been called.
    std::uint32_t state_ = 1;
};

// The program-wide stream in place of srand()/rand(); locked, so threads may share it.
void CrtSrand(std::uint32_t seed);
int CrtRand();
