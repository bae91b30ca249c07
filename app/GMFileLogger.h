#pragma once

#include <QDir>
#include <QObject>
#include <QString>

// Writes every Qt message of every thread as one line to "GlimoraLog.txt" in the user's
// application-data folder. Each line is on disk before the message call returns, so the log
// survives a crash that follows it. A log of more than 2 MiB is set aside when a process opens it.
class GMFileLogger : public QObject
{
    Q_OBJECT

public:
    // The one logger of the process, made on first use.
    static GMFileLogger *instance();

    // Makes messageHandler Qt's message handler. The handler it replaces is kept, never called.
    void install();

    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);

    // The log folder, created with its missing parents on every call. Fixed at its first use.
    static QDir logDirectory();
    static QString logFilePath();

private:
    GMFileLogger() = default;

    QtMessageHandler m_previousHandler = nullptr;
};
