#include "GMApplicationController.h"

#include "GMCaseDocumentController.h"
#include "GMSessionController.h"
#include "cloud/FbHandOver.h"
#include "cloud/GMClientToken.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "localcloud/Backend.h"

class GMApplicationController::AuthListener : public firebase::auth::AuthStateListener
{
public:
    explicit AuthListener(GMApplicationController *controller)
        : m_handOver(controller)
    {
    }

    // SDK thread: only queues the notification; the session reads the state on the GUI thread.
    void OnAuthStateChanged(firebase::auth::Auth *auth) override
    {
        m_handOver.post([auth](QObject *context) {
            auto *controller = static_cast<GMApplicationController *>(context);
            if (controller && controller->m_sessionController)
                controller->m_sessionController->onAuthStateChanged(auth);
        });
    }

private:
    const FbHandOver m_handOver;
};

GMApplicationController::GMApplicationController(QObject *parent)
    : QObject(parent)
    , m_documentController(new GMCaseDocumentController(nullptr, this))
{
}

GMApplicationController::~GMApplicationController()
{
    // Its gallery, uploader and synchroniser use the cloud modules, which go with the members.
    delete m_documentController;
    if (m_firebaseAuth && m_authListener)
        m_firebaseAuth->RemoveAuthStateListener(m_authListener.get());
    m_sessionController.reset();
}

void GMApplicationController::initCloud()
{
    m_firebaseApp.reset(firebase::App::Create());
    // The local backend stands in for the cloud project, whose sign-up function checks the
    // daily token against the program's key.
    if (localcloud::Backend *backend = localcloud::Backend::current())
        backend->setClientTokenKey(GMClientToken::key());
    m_firebaseAuth = firebase::auth::Auth::GetAuth(m_firebaseApp.get());
    m_firestore = firebase::firestore::Firestore::GetInstance(m_firebaseApp.get());
    m_firebaseStorage = firebase::storage::Storage::GetInstance(m_firebaseApp.get());
    m_sessionController = std::make_unique<GMSessionController>();
    m_sessionController->init(this);
    if (m_firebaseAuth) {
        m_authListener = std::make_unique<AuthListener>(this);
        m_firebaseAuth->AddAuthStateListener(m_authListener.get());
    }
}

firebase::App *GMApplicationController::firebaseApp() const
{
    return m_firebaseApp.get();
}

firebase::auth::Auth *GMApplicationController::firebaseAuth() const
{
    return m_firebaseAuth;
}

firebase::firestore::Firestore *GMApplicationController::firestore() const
{
    return m_firestore;
}

firebase::storage::Storage *GMApplicationController::firebaseStorage() const
{
    return m_firebaseStorage;
}

GMSessionController *GMApplicationController::sessionController() const
{
    return m_sessionController.get();
}

GMCaseDocumentController *GMApplicationController::documentController() const
{
    return m_documentController;
}

QString GMApplicationController::websiteBaseURL() const
{
    return QStringLiteral("https://www.glimora.app");
}
