#pragma once

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

// Makes the stand-in described by a QML document, owned by the engine, and publishes it under
// the context property name the pages read. Null, with the document's errors logged, when the
// document does not load.
inline QObject *publishContextStandIn(QQmlEngine *engine, const QUrl &document, const QString &name)
{
    QQmlComponent component(engine, document);
    QObject *standIn = component.create();
    if (!standIn) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    standIn->setParent(engine);
    engine->rootContext()->setContextProperty(name, standIn);
    return standIn;
}
