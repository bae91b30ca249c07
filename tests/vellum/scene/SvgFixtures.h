#pragma once

// The SVG fixtures of tests/data/svg, read as the application reads a template: UTF-8 text.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

namespace SvgTest {

inline QString fixturePath(const QString &name)
{
    return QFINDTESTDATA(QStringLiteral("data/svg/") + name);
}

inline QString readFixture(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("SVG fixture %s missing", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

inline QStringList fixtureNames()
{
    const QDir folder(QFileInfo(fixturePath(QStringLiteral("elements.svg"))).absolutePath());
    return folder.entryList(QDir::Files, QDir::Name);
}

} // namespace SvgTest
