#pragma once

#include "scene/Color4ub.h"

#include <QByteArray>
#include <QMetaType>
#include <QTest>

Q_DECLARE_METATYPE(LibVellum::Color4ub)

namespace LibVellum {

// Found by argument-dependent lookup, so QCOMPARE prints the channels of both colours.
inline char *toString(const Color4ub &colour)
{
    return qstrdup(QByteArray::number(colour.r) + ", " + QByteArray::number(colour.g) + ", "
                   + QByteArray::number(colour.b) + ", " + QByteArray::number(colour.a));
}

} // namespace LibVellum
