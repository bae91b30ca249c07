#pragma once

#include <QByteArray>

// Bytes that differ from their neighbours and, for another seed, from another pattern: a
// misplaced or dropped byte shows in a comparison.
inline QByteArray bytePattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}
