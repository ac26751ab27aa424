#pragma once
// The generator's random source: SplitMix64 with our own range reduction,
// so a seed gives the same practice with every compiler and standard
// library (the std distributions do not promise that).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace demo {

class DemoRandom {
public:
    explicit DemoRandom(uint64_t seed) : state_(seed) {}

    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from lo to hi, both included.
    int between(int lo, int hi) { return lo + static_cast<int>(next() % uint64_t(hi - lo + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T> const T &pick(std::span<const T> items) { return items[next() % items.size()]; }
    // A text of random digits.
    std::string digits(int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += char('0' + between(0, 9));
        return s;
    }

private:
    uint64_t state_;
};

} // namespace demo
