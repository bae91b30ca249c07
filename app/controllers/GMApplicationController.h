#pragma once

#include "cloud/FbHandOver.h"

#include "firebase/auth.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTranslator>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

Q_MOC_INCLUDE("controllers/GMSessionController.h")

namespace firebase {
namespace firestore {
class Firestore;
}
namespace functions {
class Functions;
}
namespace storage {
class Storage;
}
} // namespace firebase

namespace localcloud {
class CallableEndpoint;
}

namespace LibVellum {
class VellumEngine;
}

class GMCaseDocumentController;
class GMExtensionManager;
class GMSessionController;
class QQmlEngine;
class QQuickWindow;

// The one application-level object: it owns the scene library's engine object, the document
// controller and, once the cloud is ready, the session; it starts the cloud and the engine,
// publishes the controllers and image providers to QML, follows sign-in and sign-out, and runs
// the bounded shutdown of the process. GUI thread only, apart from the cloud's callbacks, which
// only hand work over to it.
class GMApplicationController : public QObject, public firebase::auth::AuthStateListener
{
    Q_OBJECT
    Q_PROPERTY(bool extensionResourcesPresent READ extensionResourcesPresent NOTIFY extensionResourcesPresentChanged)
    Q_PROPERTY(QVariant extensionsManager READ extensionsManagerVariant NOTIFY extensionsManagerChanged)
    Q_PROPERTY(GMSessionController *sessionController READ sessionController NOTIFY sessionControllerChanged)
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(QVariant mixpanel READ mixpanel NOTIFY mixpanelChanged)

public:
    // Migrates the settings, installs the stored language and starts the cloud.
    explicit GMApplicationController(QObject *parent = nullptr);
    ~GMApplicationController() override;

    // The engine the root document lives in; not owned. Set once, before the root loads.
    void setQmlEngine(QQmlEngine *engine);

    bool extensionResourcesPresent() const;
    QVariant extensionsManagerVariant() const;
    GMSessionController *sessionController() const;
    // Empty: translated texts append it, so that their bindings are evaluated again after a
    // language change.
    QString emptyString() const;
    QVariant mixpanel() const;

    QPointer<GMCaseDocumentController> documentController() const;
    GMExtensionManager *extensionManager() const;
    // The cloud's instances; null before the cloud start completes.
    firebase::auth::Auth *firebaseAuth() const;
    firebase::firestore::Firestore *firestore() const;
    firebase::storage::Storage *firebaseStorage() const;

    // Whether a file exists at the URL: a local file URL's path, a "qrc:" URL's resource, or
    // the text of anything else taken as a path.
    Q_INVOKABLE bool checkResourceExists(const QUrl &url) const;
    // The stored language code, as stored.
    Q_INVOKABLE QString currentLocale() const;
    // The web site's address: https, no trailing slash.
    Q_INVOKABLE QString websiteBaseURL() const;

    // SDK thread: only hands the notification to the session on the GUI thread.
    void OnAuthStateChanged(firebase::auth::Auth *auth) override;

public Q_SLOTS:
    void initializeVellum(QQuickWindow *window);
    void doVellumInit();
    void deinitializeVellum();
    void addContent();
    void initFirebase();
    void notifyWindowSizeDidChange();
    void windowActiveChanged(bool active);
    void closeMainWindow();
    void shutdown();
    void finishShutdown();
    void notifyApplicationEnteringBackground();
    void notifyApplicationEnteringForeground();
    void setLanguage(const QString &langCode);
    void initRequiredExtensions();
    void testCrash();
    void trackAnalyticsEvent(const QString &eventName, const QVariantMap &properties);
    void trackAnalyticsEvent(const QString &eventName);

Q_SIGNALS:
    void vellumInitialized();
    void applicationReady();
    void applicationShuttingDown();
    void applicationEnteringBackground();
    void applicationEnteringForeground();
    void windowSizeChanged(QSize newSize);
    void extensionsManagerChanged();
    void extensionResourcesPresentChanged();
    void sessionControllerChanged();
    void firebaseSyncManagerChanged();
    void languageChanged();
    void networkStateChanged(bool isOnline);
    void mixpanelChanged();
    void shutdownComplete();

private Q_SLOTS:
    void completeInitHelper();
    void sessionCreatedHandler();
    void sessionDestroyedHandler();

private:
    class CloudModules;

    void startLocalCloud();
    void createAnalyticsClient();
    void saveAnalyticsQueues() const;
    // The id analytics records carry: the signed-in user's, else this device's.
    void updateAnalyticsIdentity();
    void reportShutdownComplete();

    QTranslator m_translator;
    bool m_shutdownStarted = false;
    bool m_finishStarted = false;
    bool m_completionReported = false;
    QQmlEngine *m_qmlEngine = nullptr;
    QPointer<GMCaseDocumentController> m_documentController;
    QPointer<LibVellum::VellumEngine> m_engine;
    QPointer<QQuickWindow> m_mainWindow;
    QMetaObject::Connection m_firstSync;
    GMExtensionManager *m_extensionManager = nullptr;
    firebase::auth::Auth *m_firebaseAuth = nullptr;
    firebase::functions::Functions *m_firebaseFunctions = nullptr;
    firebase::firestore::Firestore *m_firestore = nullptr;
    firebase::storage::Storage *m_firebaseStorage = nullptr;
    std::unique_ptr<GMSessionController> m_sessionController;
    std::unique_ptr<localcloud::CallableEndpoint> m_callableEndpoint;
    const FbHandOver m_handOver{this};
};
