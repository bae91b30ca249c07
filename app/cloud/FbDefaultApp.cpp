/*
 * Looks up the SDK modules of the default app at each call, keeping no pointer of its own, and
 * answers null or an empty id when the app is absent.
 */
#include "FbDefaultApp.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"

namespace FbDefaultApp {

firebase::firestore::Firestore *firestore()
{
    firebase::App *app = firebase::App::GetInstance();
    return app ? firebase::firestore::Firestore::GetInstance(app) : nullptr;
}

QString signedInUserId()
{
    firebase::App *app = firebase::App::GetInstance();
    firebase::auth::Auth *auth = app ? firebase::auth::Auth::GetAuth(app) : nullptr;
    if (!auth)
        return {};
    const firebase::auth::User user = auth->current_user();
    return user.is_valid() ? QString::fromStdString(user.uid()) : QString();
}

} // namespace FbDefaultApp
