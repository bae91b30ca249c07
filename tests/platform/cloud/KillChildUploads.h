#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The files the killed writer uploads: after its commit of counter n it replaces one of a few
// objects with version n, whose size, bytes and content type all tell n, so that a file torn
// between two versions shows.
namespace killchild {

constexpr int uploadedObjects = 3;

inline QString objectPath(int64_t version)
{
    return QStringLiteral("kill/scan_%1.bin").arg(version % uploadedObjects);
}

inline QByteArray content(int64_t version)
{
    return QByteArray(200 * 1024 + int(version % 7) * 16 * 1024, char('A' + version % 26));
}

inline QString contentType(int64_t version)
{
    return QStringLiteral("application/x-scan-%1").arg(version);
}

} // namespace killchild
