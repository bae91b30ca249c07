#pragma once

#include <QtGlobal>

namespace LibVellum {

// An 8-bit RGBA colour, compared as one 32-bit value.
struct Color4ub
{
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
    quint8 a = 0;

    constexpr Color4ub() = default;
    constexpr Color4ub(quint8 red, quint8 green, quint8 blue, quint8 alpha)
        : r(red), g(green), b(blue), a(alpha)
    {
    }

    // Red in the lowest byte: the byte order of the colour in memory on little-endian machines.
    constexpr quint32 toUInt32() const
    {
        return quint32(r) | quint32(g) << 8 | quint32(b) << 16 | quint32(a) << 24;
    }

    // Channel by channel product scaled back to 0..255, truncated.
    constexpr Color4ub modulated(Color4ub other) const
    {
        return Color4ub(quint8(r * other.r / 255), quint8(g * other.g / 255),
                        quint8(b * other.b / 255), quint8(a * other.a / 255));
    }

    friend constexpr bool operator==(Color4ub left, Color4ub right)
    {
        return left.toUInt32() == right.toUInt32();
    }

    static const Color4ub White;
    static const Color4ub Black;
    static const Color4ub NoColor;
};

inline constexpr Color4ub Color4ub::White{255, 255, 255, 255};
inline constexpr Color4ub Color4ub::Black{0, 0, 0, 255};
inline constexpr Color4ub Color4ub::NoColor{0, 0, 0, 0};

} // namespace LibVellum
