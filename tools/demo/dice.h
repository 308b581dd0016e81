#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace zelvar::demo {

// A small, fast and repeatable source of random values (SplitMix64). The same
// seed always gives the same sequence, on every platform.
class Dice {
public:
    explicit Dice(quint64 seed) : state_(seed) {}
    // The dice of one item of one kind: the same seed, kind and index always
    // give the same rolls, so an item can be described again without storing it.
    static Dice forItem(quint64 seed, quint64 kind, quint64 index);

    quint64 next();
    // A whole number in [low, high]; low when high < low.
    int between(int low, int high);
    // A number in [low, high).
    double real(double low, double high);
    // An amount in [low, high) rounded to the cent.
    double money(double low, double high);
    // True with the given probability (0 to 1).
    bool chance(double probability);
    // One element of a non-empty list.
    template <typename T>
    const T& pick(const QList<T>& list) {
        return list.at(between(0, static_cast<int>(list.size()) - 1));
    }
    // A text of count decimal digits.
    QString digits(int count);

private:
    quint64 state_;
};

// The amount rounded to the cent.
double cents(double value);

}  // namespace zelvar::demo
