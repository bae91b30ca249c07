#pragma once

#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace pagescreenshottest {

// Equal but for what the JPEG compression and the filtering of a photo change.
inline bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= 12 && qAbs(seen.green() - expected.green()) <= 12
           && qAbs(seen.blue() - expected.blue()) <= 12;
}

// An editor page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, with the shell's objects, on a new case of a signed-in user with a
// generated frontal and retracted photo.
class PageWindow
{
public:
    // Once per test program; false when a step fails.
    bool open(const QSize &size, const QColor &frontal, const QColor &retracted)
    {
        prepareControlsWindow();
        gmRegisterQmlTypes();
        if (!m_folder.isValid() || !m_photos.create() || !m_cloud.open(m_folder.path())
            || !QDir().mkpath(CaseGalleryModel::rootPath()))
            return false;
        m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), frontal);
        m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), retracted);
        if (m_frontal.isEmpty() || m_retracted.isEmpty())
            return false;
        documents()->setSessionActive(true);
        if (!m_window.create(size)) {
            qWarning("%s", m_window.error());
            return false;
        }
        m_size = size;
        return startCase();
    }

    // The page document at url filling the window; null when it could not be made.
    QQuickItem *loadPage(const QString &url)
    {
        QQmlEngine *engine = m_window.view()->engine();
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), application());
        engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents());
        engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window.engine());
        QQmlComponent component(engine, QUrl(url));
        m_page.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_page) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        m_window.rootItem()->setSize(QSizeF(m_size));
        m_page->setParentItem(m_window.rootItem());
        m_page->setSize(QSizeF(m_size));
        return m_page.get();
    }

    // The page's controller saves and lets the scene go while the canvas still exists.
    bool close()
    {
        m_page.reset();
        const bool destroyed = m_window.destroy();
        m_cloud.close();
        return destroyed;
    }

    // A frame once the photos have settled, at the page's size, also saved as a PNG of that name
    // in the temporary folder; null when frames keep changing.
    QImage grab(const QString &name) const
    {
        QImage frame = m_window.settledFrame();
        if (frame.isNull())
            return frame;
        frame = frame.scaled(m_size);
        const QString saved = QDir::temp().filePath(QStringLiteral("glimora-%1.png").arg(name));
        frame.save(saved);
        qInfo() << "page grabbed to" << saved;
        return frame;
    }

    GMApplicationController *application() const { return m_cloud.application(); }
    GMCaseDocumentController *documents() const { return application()->documentController(); }
    CanvasWindow &window() { return m_window; }

private:
    // A new case with only its photos in its folder, as the pages expect it.
    bool startCase()
    {
        documents()->newCase();
        const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
        if (!caseFile)
            return false;
        QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
        if (!QTest::qWaitFor([&saved] { return saved.size() == 1; }, 10000))
            return false;
        const QString photos =
            CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + QStringLiteral("/requiredImages/");
        return QDir().mkpath(photos) && QFile::copy(m_frontal, photos + QFileInfo(m_frontal).fileName())
               && QFile::copy(m_retracted, photos + QFileInfo(m_retracted).fileName());
    }

    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QSize m_size;
    QString m_frontal;
    QString m_retracted;
    std::unique_ptr<QQuickItem> m_page;
};

} // namespace pagescreenshottest
