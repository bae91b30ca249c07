/*
 * Gives tests their own home, XDG and temporary folders under one root. One table maps each
 * environment variable to its folder: the constructor creates the folders from it, and the same
 * table later fills the environment of a child process or of the test process itself. A child is
 * this very executable started again, its outcome handed back as one result.
 */
#include "IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QMap<QString, QString> &xdgFolders()
{
    static const QMap<QString, QString> folders{
        {QStringLiteral("HOME"), QStringLiteral("home")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("home/.local/share")},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("home/.config")},
        {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("home/.cache")},
        {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("home/.local/state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")},
        {QStringLiteral("TMPDIR"), QStringLiteral("tmp")},
    };
    return folders;
}

} // namespace

IsolatedEnvironment::IsolatedEnvironment()
{
    for (const QString &name : xdgFolders())
        QDir().mkpath(folder(name));
    // The XDG rules want the runtime folder accessible to its owner alone, mode 0700, which mkpath
    // does not ensure.
    QFile::setPermissions(folder(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool IsolatedEnvironment::isValid() const
{
    return m_root.isValid();
}

QString IsolatedEnvironment::home() const
{
    return folder(QStringLiteral("home"));
}

QString IsolatedEnvironment::dataHome() const
{
    return folder(QStringLiteral("home/.local/share"));
}

QString IsolatedEnvironment::configHome() const
{
    return folder(QStringLiteral("home/.config"));
}

QString IsolatedEnvironment::temporaryFolder() const
{
    return folder(QStringLiteral("tmp"));
}

QString IsolatedEnvironment::logFolder() const
{
    // The first two levels below the data folder are the organisation and application names set in
    // useProgramNames, so a change there has to be made here too.
    return dataHome() + QStringLiteral("/Quorvane Ltd/Glimora/Glimora");
}

QProcessEnvironment IsolatedEnvironment::processEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = xdgFolders().cbegin(); it != xdgFolders().cend(); ++it)
        environment.insert(it.key(), folder(it.value()));
    return environment;
}

void IsolatedEnvironment::applyToThisProcess() const
{
    // A path that was read from the environment earlier does not change with it, so this has to
    // run before any code that keeps one.
    for (auto it = xdgFolders().cbegin(); it != xdgFolders().cend(); ++it)
        qputenv(it.key().toUtf8().constData(), QFile::encodeName(folder(it.value())));
}

IsolatedEnvironment::ChildResult
IsolatedEnvironment::runChild(const QStringList &arguments,
                              const QMap<QString, QString> &variables) const
{
    QProcessEnvironment environment = processEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        // A null value takes the variable away from the child, while an empty but non-null one
        // sets it to an empty string.
        if (it.value().isNull())
            environment.remove(it.key());
        else
            environment.insert(it.key(), it.value());
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child")} + arguments);

    ChildResult result;
    // A child that starts and ends the whole program takes minutes when it is built with the
    // sanitizers and the machine is loaded with other tests; the limit only tells a hang.
    result.finished = child.waitForFinished(ChildLimitMs);
    // After a timeout or a failed start, finished is false and the exit values say nothing; a
    // child still running is killed when the QProcess goes out of scope.
    result.exitStatus = child.exitStatus();
    result.exitCode = child.exitCode();
    result.standardOutput = child.readAllStandardOutput();
    result.standardError = child.readAllStandardError();
    return result;
}

void IsolatedEnvironment::useProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
}

QString IsolatedEnvironment::folder(const QString &name) const
{
    return m_root.filePath(name);
}
