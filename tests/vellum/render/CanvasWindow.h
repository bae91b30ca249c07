#pragma once

#include "render/VellumEngine.h"
#include "render/VellumItem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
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

    // A canvas over the whole page, the page and window at the given size, drawn by the
    // window's engine; null, with the reason in error(), when its renderer never starts. The
    // page owns it.
    LibVellum::VellumItem *addCanvas(const QSize &size)
    {
        // The page takes the window's size; the window follows its page.
        rootItem()->setSize(QSizeF(size));
        auto *canvas = new LibVellum::VellumItem;
        canvas->setParentItem(rootItem());
        canvas->setSize(QSizeF(size));
        canvas->setVellumEngine(m_engine.get());
        QSignalSpy initialized(canvas, &LibVellum::VellumItem::rendererInitialized);
        frame();
        if (initialized.count() == 0 && !initialized.wait(5000)) {
            m_error = "the canvas's renderer never started";
            return nullptr;
        }
        return canvas;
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

    // A frame once the photos' tiles have loaded and faded in, one a frame: the first of two
    // equal frames in a row; null when frames keep changing.
    QImage settledFrame() const
    {
        QImage previous = frame();
        for (int i = 0; i < 300; ++i) {
            // The tiles are reported on this thread's event loop.
            QCoreApplication::processEvents();
            QImage next = frame();
            if (next == previous)
                return next;
            previous = std::move(next);
        }
        return {};
    }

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
