#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace tallymere
{

// A stream of pseudo-random numbers that is the same on every standard
// library: mt19937_64 is fixed by the C++ standard, and the transformations
// to uniform, normal and exponential values below are our own (the
// library's distributions are implementation-defined). Results that go
// through std::log, std::exp and the like are as portable as the C library.
class RandomStream
{
public:
    explicit RandomStream(std::uint64_t seed) : engine_(seed) {}

    // The seed of stream `index` of a run seeded with `seed`: a SplitMix64
    // step, so that neighbouring indices give unrelated engine states.
    static std::uint64_t StreamSeed(std::uint64_t seed, std::uint64_t index)
    {
        std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform on (0, 1): never 0 or 1, so that logarithms stay finite.
    double Uniform()
    {
        constexpr double kScale = 1.0 / 9007199254740992.0; // 2^-53
        return (static_cast<double>(engine_() >> 11) + 0.5) * kScale;
    }

    // Exponential with rate 1.
    double Exponential() { return -std::log(Uniform()); }

    // Standard normal by the Box-Muller transform; the second value of each
    // pair is kept for the next call.
    double Normal()
    {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const double radius = std::sqrt(-2.0 * std::log(Uniform()));
        const double angle = 2.0 * std::numbers::pi * Uniform();
        spare_ = radius * std::sin(angle);
        hasSpare_ = true;
        return radius * std::cos(angle);
    }

private:
    std::mt19937_64 engine_;
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

} // namespace tallymere
