/*
 * Builds small pieces of face test data and flattens them for comparison: a feature from a type
 * code and its points, one line of text from a whole record, and an object from JSON text.
 * Compared as text, two differing records show their difference in the failure message.
 */
#pragma once

#include "documents/FaceData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace facetest {

inline FaceFeature featureOf(int type, const QList<QPoint> &points)
{
    FaceFeature feature;
    feature.setType(type);
    for (const QPoint &point : points)
        feature.addPoint(point);
    return feature;
}

// The features of a record as "code:x,y x,y;code:..." in ascending code order.
inline QString featuresText(const FaceData &face)
{
    QStringList groups;
    for (int index = 0; index < face.featureCount(); ++index) {
        const FaceFeature &feature = face.featureAt(index);
        QStringList points;
        for (const QPoint &point : feature.points())
            points.append(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
        groups.append(QStringLiteral("%1:%2").arg(feature.type()).arg(points.join(QLatin1Char(' '))));
    }
    return groups.join(QLatin1Char(';'));
}

inline QJsonObject parseObject(const QByteArray &text)
{
    // Malformed text aborts the test run through qFatal; valid JSON with an array at the top level
    // yields an empty object.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("JSON does not parse: %s", qPrintable(error.errorString()));
    return document.object();
}

} // namespace facetest
