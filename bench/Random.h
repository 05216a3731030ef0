#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace tallymere::bench
{

// Pseudo-random numbers that come out the same on every standard library:
// mt19937_64 is fixed by the C++ standard, and the uniform and normal
// transformations below are our own (the library's distributions may differ
// between implementations, which would change the example files).
class Random
{
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Uniform on (0, 1): never 0, so that its logarithm is finite.
    double Uniform()
    {
        constexpr double kScale = 1.0 / 9007199254740992.0; // 2^-53
        return (static_cast<double>(engine_() >> 11) + 0.5) * kScale;
    }

    // Uniform integer in 0..count-1 (count > 0), by rejection.
    std::uint64_t Below(std::uint64_t count)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % count;
        std::uint64_t x = engine_();
        while (x >= limit) {
            x = engine_();
        }
        return x % count;
    }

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

} // namespace tallymere::bench
