#pragma once

#include <QString>
#include <QtGlobal>

// Keeps one secret out of the log while a call that may quote it runs on this thread: Qt's own
// warnings about a URL it could not open, for example, quote the whole address. Every message
// this thread emits meanwhile that contains the secret is dropped before any handler (the crash
// reporter's breadcrumbs included) sees it; every other message passes on unchanged. The filter
// is process-wide, so guards nest on one thread but do not overlap across threads.
class GMSecretMessageGuard
{
public:
    explicit GMSecretMessageGuard(const QString &secret);
    ~GMSecretMessageGuard();
    Q_DISABLE_COPY_MOVE(GMSecretMessageGuard)

private:
    const QString m_secret;
    const QString *m_outerSecret;
    QtMessageHandler m_previousHandler;
};
