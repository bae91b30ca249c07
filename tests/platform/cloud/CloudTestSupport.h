#pragma once

#include "firebase/future.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"

#include <QTest>

namespace cloudtest {

// Waits for a layer future and returns it completed.
template<typename T>
firebase::Future<T> finished(const firebase::Future<T> &future)
{
    [&] { QTRY_COMPARE_WITH_TIMEOUT(future.status(), firebase::kFutureStatusComplete, 10000); }();
    return future;
}

// Signs the current device in as uid without a password, or signs it out for an empty uid.
inline void signInAs(const QString &uid)
{
    localcloud::Device *device = localcloud::Backend::current()->currentDevice();
    if (uid.isEmpty()) {
        device->clearSignIn();
        return;
    }
    localcloud::Device::SignIn signIn;
    signIn.uid = uid;
    signIn.email = uid + QStringLiteral("@example.com");
    device->setSignIn(signIn);
}

} // namespace cloudtest
