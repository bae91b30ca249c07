/*
 * Each setter passes its argument to the crash layer's call list under an "options." name, and
 * those with a matching getter also keep the value in a member. The debug, session tracking,
 * shutdown timeout, upload wait and handler path settings are recorded only, so they have no
 * getter and change nothing else in this class.
 */
#include "CrashSdkOptions.h"

#include "CrashSdk.h"

void CrashSdkOptions::setDsn(const QByteArray &dsn)
{
    m_dsn = dsn;
    CrashSdk::Detail::record("options.dsn", dsn);
}

void CrashSdkOptions::setRelease(const QByteArray &release)
{
    m_release = release;
    CrashSdk::Detail::record("options.release", release);
}

void CrashSdkOptions::setEnvironment(const QByteArray &environment)
{
    m_environment = environment;
    CrashSdk::Detail::record("options.environment", environment);
}

void CrashSdkOptions::setDebug(bool debug)
{
    CrashSdk::Detail::record("options.debug", debug);
}

void CrashSdkOptions::setAutoSessionTracking(bool enabled)
{
    CrashSdk::Detail::record("options.autoSessionTracking", enabled);
}

void CrashSdkOptions::setMaxBreadcrumbs(int count)
{
    m_maxBreadcrumbs = count;
    CrashSdk::Detail::record("options.maxBreadcrumbs", count);
}

void CrashSdkOptions::setShutdownTimeout(int milliseconds)
{
    CrashSdk::Detail::record("options.shutdownTimeout", milliseconds);
}

void CrashSdkOptions::setCrashHandlerWaitsForUpload(bool wait)
{
    CrashSdk::Detail::record("options.crashHandlerWaitsForUpload", wait);
}

void CrashSdkOptions::setDatabasePath(const QString &path)
{
    m_databasePath = path;
    CrashSdk::Detail::record("options.databasePath", path);
}

void CrashSdkOptions::setHandlerPath(const QString &path)
{
    CrashSdk::Detail::record("options.handlerPath", path);
}

void CrashSdkOptions::addAttachment(const QString &path)
{
    // Attachments add up: a second call appends its path, and a repeated path is kept twice.
    m_attachments.append(path);
    CrashSdk::Detail::record("options.attachment", path);
}

void CrashSdkOptions::setOnCrash(CrashHook hook)
{
    m_onCrash = hook;
    // The record holds only whether a hook was given; a null hook replaces an earlier one and is
    // recorded as false.
    CrashSdk::Detail::record("options.onCrash", hook != nullptr);
}
