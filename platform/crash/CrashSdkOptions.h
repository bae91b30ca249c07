#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The start options of the crash-report layer. Every setter is recorded with the layer's calls,
// in the order it is made, so that tests can see how the program configures reporting.
class CrashSdkOptions
{
public:
    // Called from the crash-signal handler with the signal's number, after the crash record is
    // written: it may use async-signal-safe calls only.
    using CrashHook = void (*)(int signalNumber);

    void setDsn(const QByteArray &dsn);
    void setRelease(const QByteArray &release);
    void setEnvironment(const QByteArray &environment);
    void setDebug(bool debug);
    void setAutoSessionTracking(bool enabled);
    void setMaxBreadcrumbs(int count);
    void setShutdownTimeout(int milliseconds);
    void setCrashHandlerWaitsForUpload(bool wait);
    void setDatabasePath(const QString &path);
    void setHandlerPath(const QString &path);
    void addAttachment(const QString &path);
    void setOnCrash(CrashHook hook);

    QByteArray dsn() const { return m_dsn; }
    QByteArray release() const { return m_release; }
    QByteArray environment() const { return m_environment; }
    int maxBreadcrumbs() const { return m_maxBreadcrumbs; }
    QString databasePath() const { return m_databasePath; }
    QStringList attachments() const { return m_attachments; }
    CrashHook onCrash() const { return m_onCrash; }

private:
    QByteArray m_dsn;
    QByteArray m_release;
    QByteArray m_environment;
    int m_maxBreadcrumbs = 100;
    QString m_databasePath;
    QStringList m_attachments;
    CrashHook m_onCrash = nullptr;
};
