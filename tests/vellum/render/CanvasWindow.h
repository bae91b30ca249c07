#pragma once

#include "render/VellumEngine.h"

#include <QByteArray>
#include <QDebug>
#include <QImage>
#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSize>
#include <QTest>

#include <memory>

// The window of the canvas tests: the page qrc:/qml/CanvasWindow.qml (canvas.qrc) on the OpenGL
// scene graph, whose first synchronisation starts the library with the window's context, as the
// program's engine does.
class CanvasWindow
{
public:
    // False, with the reason in error(), when the page does not load or the window never shows.
    bool create(const QSize &size)
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        // Registers the QML types.
        m_engine = std::make_unique<LibVellum::VellumEngine>();
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        QObject::connect(m_view.get(), &QQuickWindow::beforeSynchronizing, m_engine.get(), [this] {
            m_view->beginExternalCommands();
            m_engine->initialize();
            m_view->endExternalCommands();
        }, Qt::DirectConnection);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qml/CanvasWindow.qml")));
        if (m_view->status() != QQuickView::Ready) {
            m_error = QDebug::toString(m_view->errors()).toUtf8();
            return false;
        }
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) {
            m_error = "the window was never exposed";
            return false;
        }
        return true;
    }

    // Stops the library with the window's context current and closes the window; false when
    // the context could not be made current.
    bool destroy()
    {
        if (!m_view)
            return true;
        frame();
        const bool current = makeCurrent();
        if (current)
            m_engine->deinitialize();
        m_view.reset();
        return current;
    }

    // Renders a frame and reads it back.
    QImage frame() const { return m_view->grabWindow(); }

    QOpenGLContext *glContext() const
    {
        return static_cast<QOpenGLContext *>(m_view->rendererInterface()->getResource(
            m_view.get(), QSGRendererInterface::OpenGLContextResource));
    }
    bool makeCurrent() const
    {
        QOpenGLContext *context = glContext();
        return context && context->makeCurrent(m_view.get());
    }

    QQuickView *view() const { return m_view.get(); }
    QQuickItem *rootItem() const { return m_view->rootObject(); }
    LibVellum::VellumEngine *engine() const { return m_engine.get(); }
    const char *error() const { return m_error.constData(); }

private:
    std::unique_ptr<LibVellum::VellumEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    QByteArray m_error;
};
