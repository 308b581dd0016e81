#pragma once

#include <QtGlobal>

namespace zelvar::update {

// How much a version update may write, so that a hostile or broken package
// (or server) cannot fill the disk where the databases live. A package holds
// the program and its libraries, some tens of megabytes; the defaults leave
// several times that.
struct UpdateLimits {
    static constexpr qint64 kMegabyte = 1024 * 1024;

    // The downloaded package, announced or not.
    qint64 download = 200 * kMegabyte;
    // Every entry unpacked, together.
    qint64 unpacked = 500 * kMegabyte;
    // One entry unpacked.
    qint64 entry = 250 * kMegabyte;
    // Programs and libraries deflate to a half or a quarter, texts to a
    // tenth; only a run of one byte shrinks a thousand times. An entry may
    // unpack to ratio times its compressed size, or to ratioFloor bytes
    // whatever its compressed size, so small padded files pass.
    qint64 ratio = 200;
    qint64 ratioFloor = kMegabyte;
};

// What unpacking one package may still write, counted on the bytes actually
// written, never on the sizes the archive states.
struct UnpackBudget {
    explicit UnpackBudget(const UpdateLimits& l) : limits(l), remaining(l.unpacked) {}

    UpdateLimits limits;
    qint64 remaining;
};

}  // namespace zelvar::update
