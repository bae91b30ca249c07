/*
 * Brings up a whole editor page for a test: signed-in cloud, gallery, window, a case with two
 * generated photos, and the QML page on top. Each stage of open() uses what the earlier ones made,
 * so a failure ends it at once. The page gets its application, document controller and engine
 * through the QML root context, and its own controller is read back from the page's property.
 * close() takes the stages down in reverse, and a test should call it after its last use of the
 * page.
 */
#pragma once

#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMDesignController.h"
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

namespace designpagewindowtest {

const QColor FrontalColour(150, 100, 80);

// The design page as the program shows it: the page document with its own controller and canvas
// in an OpenGL window, on a new case of a signed-in user with generated photos.
class DesignPageWindow
{
public:
    // Once per test program; false, with a warning, when a step fails.
    bool open(const QSize &size)
    {
        prepareControlsWindow();
        gmRegisterQmlTypes();
        // The order matters: m_cloud.open() sets the gallery root to a path below m_folder that
        // ends in the user id, so rootPath() is right for mkpath() only afterwards.
        if (!m_folder.isValid() || !m_photos.create() || !m_cloud.open(m_folder.path())
            || !QDir().mkpath(CaseGalleryModel::rootPath())) {
            qWarning("The signed-in cloud could not be set up");
            return false;
        }
        m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), FrontalColour);
        m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
        GMCaseDocumentController *documents = m_cloud.application()->documentController();
        documents->setSessionActive(true);
        // startCase() stands last because it copies both photos and needs the session made active
        // above.
        if (m_frontal.isEmpty() || m_retracted.isEmpty() || !m_window.create(size) || !startCase()) {
            qWarning("The window or the case could not be made: %s", m_window.error());
            return false;
        }

        QQmlEngine *engine = m_window.view()->engine();
        // The names must be in the root context before create(), since the page's bindings are
        // first evaluated while it is being built.
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_cloud.application());
        engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents);
        engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window.engine());
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml")));
        m_page.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_page) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        m_window.rootItem()->setSize(QSizeF(size));
        // The parent item only places the page in the window's visual tree; m_page still owns it.
        m_page->setParentItem(m_window.rootItem());
        m_page->setSize(QSizeF(size));
        return controller() != nullptr;
    }

    bool close()
    {
        // The page's controller saves and lets the scene go while the canvas still exists.
        m_page.reset();
        const bool destroyed = m_window.destroy();
        m_cloud.close();
        return destroyed;
    }

    QQuickItem *page() const { return m_page.get(); }
    // Needs a loaded page, so call it only between a successful open() and close(). It gives null
    // when the property is missing or holds another type.
    GMDesignController *controller() const { return m_page->property("controller").value<GMDesignController *>(); }
    CanvasWindow &window() { return m_window; }

private:
    // A new case with only its photos in its folder, as the page expects it.
    bool startCase()
    {
        GMCaseDocumentController *documents = m_cloud.application()->documentController();
        documents->newCase();
        const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
        if (!caseFile)
            return false;
        QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
        if (!QTest::qWaitFor([&saved] { return saved.size() == 1; }, 10000))
            return false;
        const QString photos =
            CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + QStringLiteral("/requiredImages/");
        // QFile::copy() never overwrites, so a photo already present under that name makes this
        // false.
        return QDir().mkpath(photos) && QFile::copy(m_frontal, photos + QFileInfo(m_frontal).fileName())
               && QFile::copy(m_retracted, photos + QFileInfo(m_retracted).fileName());
    }

    // Members are destroyed in reverse order: the page goes before the window and the cloud, and
    // the folder with the backend's and gallery's files goes last.
    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QString m_frontal;
    QString m_retracted;
    std::unique_ptr<QQuickItem> m_page;
};

} // namespace designpagewindowtest
