#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

// A case bundle path under a temporary gallery root, named and ended as callers build it; the
// folder itself is left to the code under test.
class TemporaryBundle
{
public:
    TemporaryBundle()
        : m_path(m_root.path() + u'/' + QUuid::createUuid().toString() + u'/')
    {
    }

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString path() const { return m_path; }
    QString filePath(const QString &relativePath) const { return m_path + relativePath; }

private:
    QTemporaryDir m_root;
    QString m_path;
};

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes, "<missing>" when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
