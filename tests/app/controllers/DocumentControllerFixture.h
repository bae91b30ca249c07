#pragma once

#include "../../support/LogRecorder.h"
#include "GMPlatform.h"
#include "cloud/GMCallable.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMSessionController.h"
#include "gallery/CaseGalleryModel.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "localcloud/Backend.h"
#include "localcloud/CallableEndpoint.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// What the document controller's test programs share: a journal of its signals and the paths
// of a case's bundle.
namespace documentcontrollertest {

inline QString bundleFile(const QString &caseId, const QString &relativePath)
{
    return CaseGalleryModel::rootPath() + u'/' + caseId + u'/' + relativePath;
}

template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 10000);
}

// The controller's case signals in the order they came, with their arguments.
class SignalJournal : public QObject
{
public:
    explicit SignalJournal(GMCaseDocumentController *controller)
    {
        using Controller = GMCaseDocumentController;
        record(controller, &Controller::activeCaseChanged, "activeCaseChanged");
        record(controller, &Controller::activeCaseHasMainPhotoChanged, "activeCaseHasMainPhotoChanged");
        record(controller, &Controller::activeCaseHasRetractedPhotoChanged, "activeCaseHasRetractedPhotoChanged");
        record(controller, &Controller::activeCaseHasScaleCalibrationChanged,
               "activeCaseHasScaleCalibrationChanged");
        record(controller, &Controller::activeCaseClosed, "activeCaseClosed");
        record(controller, &Controller::caseLoadingStarted, "caseLoadingStarted");
        record(controller, &Controller::caseLoadingFinished, "caseLoadingFinished");
        record(controller, &Controller::caseDownloadStarted, "caseDownloadStarted");
        record(controller, &Controller::caseDownloadSucceeded, "caseDownloadSucceeded");
        record(controller, &Controller::galleryModelChanged, "galleryModelChanged");
        record(controller, &Controller::galleryProxyChanged, "galleryProxyChanged");
        connect(controller, &Controller::caseOpenedSuccessfully, this, [this](bool hasDesigns) {
            m_entries.append(QStringLiteral("caseOpenedSuccessfully %1").arg(hasDesigns ? "true" : "false"));
        });
        connect(controller, &Controller::caseLoadingFailed, this,
                [this](const QString &message) { m_entries.append(QStringLiteral("caseLoadingFailed ") + message); });
        connect(controller, &Controller::caseDownloadError, this,
                [this](const QString &message) { m_entries.append(QStringLiteral("caseDownloadError ") + message); });
    }

    QStringList entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    template<typename Signal>
    void record(GMCaseDocumentController *controller, Signal signal, const char *name)
    {
        connect(controller, signal, this, [this, name] { m_entries.append(QString::fromLatin1(name)); });
    }

    QStringList m_entries;
};

inline const QStringList activeCaseSignals{
    QStringLiteral("activeCaseChanged"),
    QStringLiteral("activeCaseHasMainPhotoChanged"),
    QStringLiteral("activeCaseHasRetractedPhotoChanged"),
    QStringLiteral("activeCaseHasScaleCalibrationChanged"),
};

// The tests drive a document controller of their own: the application's own one stays without a
// session, so that no second gallery follows the sign-in. Its hand-over is tested with the
// application controller. Call it before the session exists.
inline void leaveApplicationGalleryOut(GMApplicationController *application)
{
    QObject::connect(application, &GMApplicationController::sessionControllerChanged, application, [application] {
        QObject::disconnect(application->sessionController(), nullptr, application, nullptr);
    });
}

// The local cloud backend with its callable endpoint, and a user signed in through an
// application controller: a document controller made with it as parent reaches the session.
// The gallery root is the user's.
class SignedInCloud
{
public:
    // Opens the backend in folder and signs the user in; false when a step fails.
    bool open(const QString &folder)
    {
        localcloud::Backend *backend = localcloud::Backend::open(folder + QStringLiteral("/backend"));
        m_endpoint = std::make_unique<localcloud::CallableEndpoint>(*backend);
        if (!m_endpoint->listen())
            return false;
        GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_endpoint->port()));
        const QByteArray email = "ann@example.com";
        const QByteArray password = "correct horse";
        if (backend->addUser(QString::fromLatin1(email), QString::fromLatin1(password)).isEmpty())
            return false;

        // Made for the test's cloud project, so that callable functions can be posted.
        firebase::AppOptions options;
        options.set_project_id("glimora-test");
        const auto signIn = firebase::auth::Auth::GetAuth(firebase::App::Create(options))
                                ->SignInWithEmailAndPassword(email.constData(), password.constData());
        if (!QTest::qWaitFor([&signIn] { return signIn.status() == firebase::kFutureStatusComplete; }, 10000)
            || signIn.error() != 0)
            return false;
        m_application = std::make_unique<GMApplicationController>();
        // The controller serves the functions on an endpoint of its own; calls go to the test's.
        GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_endpoint->port()));
        leaveApplicationGalleryOut(m_application.get());
        if (!QTest::qWaitFor([this] { return m_application->sessionController() != nullptr; }, 10000))
            return false;
        const GMSessionController *session = m_application->sessionController();
        // The user id arrives with the session's own notification, after the sign-in.
        const auto started = [session] {
            return session->loggedIn() && !session->userId().isEmpty() && !session->sessionToken().isEmpty();
        };
        if (!QTest::qWaitFor(started, 10000))
            return false;
        CaseGalleryModel::setRootPath(folder + QStringLiteral("/gallery/") + session->userId());
        return true;
    }

    void close()
    {
        m_application.reset();
        localcloud::Backend::waitIdle(10000);
        delete firebase::App::GetInstance();
        m_endpoint.reset();
        localcloud::Backend::close();
    }

    GMApplicationController *application() const { return m_application.get(); }
    QString userId() const { return m_application->sessionController()->userId(); }

    // An empty gallery root and no cases in the cloud: those of an earlier test would come back
    // as cloud rows.
    static bool clearCases()
    {
        localcloud::Backend *backend = localcloud::Backend::current();
        backend->documents().removeTree(QStringLiteral("gmr_cases"));
        backend->files().removeTree(QStringLiteral("gmr_cases"));
        return QDir(CaseGalleryModel::rootPath()).removeRecursively() && QDir().mkpath(CaseGalleryModel::rootPath());
    }

    // Waits until the backend is idle and every posted request was answered and released.
    static bool settle()
    {
        const QNetworkAccessManager *network = GMPlatform::instance()->networkAccessManager();
        return localcloud::Backend::waitIdle(10000)
            && QTest::qWaitFor([network] { return network->findChildren<QNetworkReply *>().isEmpty(); }, 10000);
    }

private:
    std::unique_ptr<localcloud::CallableEndpoint> m_endpoint;
    std::unique_ptr<GMApplicationController> m_application;
};

} // namespace documentcontrollertest
