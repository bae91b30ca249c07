#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace firebase {
class App;
namespace auth {
class Auth;
}
namespace firestore {
class Firestore;
}
namespace storage {
class Storage;
}
} // namespace firebase

class GMCaseDocumentController;
class GMSessionController;

// Owns the cloud instances of the program, its account session and the document controller, and
// hands every sign-in state notification of the cloud's Auth module to the session on the GUI
// thread.
class GMApplicationController : public QObject
{
    Q_OBJECT

public:
    explicit GMApplicationController(QObject *parent = nullptr);
    ~GMApplicationController() override;

    // Creates the cloud app and its modules, then the session, which starts hearing the Auth
    // module's notifications. GUI thread, once.
    void initCloud();

    firebase::App *firebaseApp() const;
    firebase::auth::Auth *firebaseAuth() const;
    firebase::firestore::Firestore *firestore() const;
    firebase::storage::Storage *firebaseStorage() const;
    GMSessionController *sessionController() const;
    GMCaseDocumentController *documentController() const;

    // The web site's address: https, no trailing slash.
    QString websiteBaseURL() const;

Q_SIGNALS:
    // The program is about to leave the foreground: pages save what the user has done.
    void applicationEnteringBackground();

private:
    class AuthListener;

    std::unique_ptr<firebase::App> m_firebaseApp;
    firebase::auth::Auth *m_firebaseAuth = nullptr;
    firebase::firestore::Firestore *m_firestore = nullptr;
    firebase::storage::Storage *m_firebaseStorage = nullptr;
    std::unique_ptr<GMSessionController> m_sessionController;
    std::unique_ptr<AuthListener> m_authListener;
    GMCaseDocumentController *const m_documentController;
};
