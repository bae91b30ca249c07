#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

// The object of JSON text written in a test; text that does not parse is a fault of the test.
inline QJsonObject parseJsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("Test JSON does not parse: %s", qPrintable(error.errorString()));
    return document.object();
}
