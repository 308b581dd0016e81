/*
 * Builds repeatable per-item random streams on the SplitMix64 step. forItem folds the run's seed,
 * kind and index into one fresh seed, and every other roll is derived from next().
 */
#include "demo/dice.h"

#include <cmath>

namespace zelvar::demo {

// The kind is scaled before the XOR and the index is added to the state. One output of next() then
// becomes the item's seed.
Dice Dice::forItem(quint64 seed, quint64 kind, quint64 index) {
    Dice mixer(seed ^ (kind * 0x9E3779B97F4A7C15ULL));
    mixer.state_ += index * 0xD1B54A32D192ED03ULL;
    return Dice(mixer.next());
}

quint64 Dice::next() {
    quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int Dice::between(int low, int high) {
    if (high <= low)
        return low;
    // The span is computed in 64 bits, so even the full int range doesn't overflow. The roll is
    // the remainder of next() by the span.
    const quint64 span = static_cast<quint64>(high) - static_cast<quint64>(low) + 1;
    return low + static_cast<int>(next() % span);
}

double Dice::real(double low, double high) {
    // The top 53 bits divided by 2^53 give a unit in [0, 1).
    const double unit = static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53);
    return low + unit * (high - low);
}

double Dice::money(double low, double high) { return cents(real(low, high)); }

// A probability of 0 is never true, and 1 is always true.
bool Dice::chance(double probability) { return real(0.0, 1.0) < probability; }

QString Dice::digits(int count) {
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + between(0, 9));
    return text;
}

double cents(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace zelvar::demo
