#pragma once
// Integer rounding used for every size inside a display stage. Sizes are
// exact ratios of whole numbers, so they are computed without floating point
// and a half always goes to the even neighbour.
#include <cmath>

namespace kestrova {

// Largest integer not above num / den (den > 0).
constexpr long long floor_div(long long num, long long den) {
    const long long q = num / den;
    return (num % den != 0 && num < 0) ? q - 1 : q;
}

// Nearest integer to num / den (den > 0), a half going to the even neighbour.
constexpr long long round_ratio(long long num, long long den) {
    const long long q = floor_div(num, den);
    const long long twice_rest = 2 * (num - q * den);
    if (twice_rest > den) return q + 1;
    if (twice_rest == den) return (q % 2 == 0) ? q : q + 1;
    return q;
}

// Nearest integer to a real value, a half going to the even neighbour.
inline long long round_even(double value) {
    return std::llrint(std::nearbyint(value));
}

}  // namespace kestrova
