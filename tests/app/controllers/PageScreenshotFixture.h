#pragma once

#include "../../qml/ScreenshotView.h"
#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the page screenshot programs share: a page document with its real controller in an
// OpenGL window, on a new case of a signed-in user with generated photos.
namespace pagescreenshottest {

constexpr QSize PageSize(1280, 800);
const QColor FrontalColour(150, 100, 80);

class PageWindow
{
public:
    // Once per program: the styled window, the signed-in user and a new case with the photos,
    // the frontal one of that size; false when a step fails.
    bool open(const QSize &frontalSize = QSize(2000, 1300))
    {
        prepareControlsWindow();
        gmRegisterQmlTypes();
        if (!m_folder.isValid() || !m_photos.create() || !m_cloud.open(m_folder.path()))
            return false;
        if (!QDir().mkpath(CaseGalleryModel::rootPath()))
            return false;
        m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), frontalSize, FrontalColour);
        m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
        if (m_frontal.isEmpty() || m_retracted.isEmpty())
            return false;
        documents()->setSessionActive(true);
        if (!m_window.create(PageSize)) {
            qWarning() << m_window.error();
            return false;
        }
        return startCase();
    }

    // The page document at url over the whole window, with the shell's objects in its context;
    // null, with the reason logged, when it does not load.
    std::unique_ptr<QQuickItem> loadPage(const QString &url)
    {
        QQmlEngine *engine = m_window.view()->engine();
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_cloud.application());
        engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents());
        engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window.engine());
        QQmlComponent component(engine, QUrl(url));
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        if (!page) {
            qWarning().noquote() << component.errorString();
            return {};
        }
        m_window.rootItem()->setSize(QSizeF(PageSize));
        page->setParentItem(m_window.rootItem());
        page->setSize(QSizeF(PageSize));
        return page;
    }

    // One stored variation, as the design page leaves the case; false when it is not saved.
    bool addVariation() const
    {
        const std::shared_ptr<GMCaseFile> caseFile = documents()->activeCaseFile();
        const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
        caseFile->addScene({builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                                     caseFile->localCasePhotoPath(RequiredRetracted), true)},
                           QStringLiteral("a"));
        return documentcontrollertest::finished(caseFile->save(true));
    }

    // The page's controller saves and lets the scene go while the canvas still exists: the
    // page goes first.
    bool close()
    {
        const bool destroyed = m_window.destroy();
        m_cloud.close();
        return destroyed;
    }

    // A frame once the window has settled, at the page's size and saved for a look; null when
    // frames keep changing.
    QImage grab(const QString &name) const
    {
        QImage frame = m_window.settledFrame();
        if (frame.isNull())
            return {};
        frame = frame.scaled(PageSize);
        const QString saved = QDir::temp().filePath(name);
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
    QString m_frontal;
    QString m_retracted;
};

} // namespace pagescreenshottest
