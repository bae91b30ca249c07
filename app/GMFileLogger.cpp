/*
 * Formats Qt messages into tagged lines and appends them to one log file. messageHandler, once
 * installed, picks the pattern for the message type and hands the line to the single LogSink,
 * which opens the file at the first line and then keeps it open. A mutex in LogSink orders the
 * threads, so that their lines do not mix.
 */
#include "GMFileLogger.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Tested only in open(), so a log may grow past this while the process has it open; a file of
// exactly 2097152 bytes is still appended to.
constexpr qint64 maximumLogSize = 0x200000;

QString logFolderPath()
{
    static const QString path =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0)
        + QStringLiteral("/Glimora");
    return path;
}

QString linePattern(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[debug][%1]: %2");
    case QtInfoMsg:
        return QStringLiteral("[info][%1]: %2");
    case QtWarningMsg:
        return QStringLiteral("[warning][%1]: %2");
    case QtCriticalMsg:
        return QStringLiteral("[critical][%1]: %2");
    case QtFatalMsg:
        return QStringLiteral("[fatal][%1]: %2");
    }
    return QStringLiteral("[debug][%1]: %2");
}

// The open log shared by every thread that emits a message.
class LogSink
{
public:
    // Never destroyed: messages may still arrive while static objects are torn down at exit.
    static LogSink &instance()
    {
        static LogSink *const sink = new LogSink;
        return *sink;
    }

    void write(const QString &line)
    {
        const QMutexLocker locker(&m_mutex);
        // When opening fails this line is dropped, and the next message tries again.
        if (!m_file.isOpen() && !open())
            return;
        m_stream << line << '\n';
        m_stream.flush();
    }

private:
    bool open()
    {
        m_file.setFileName(GMFileLogger::logFilePath());
        if (m_file.size() > maximumLogSize) {
            const QString stamp =
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd-MM-yyyy_hh-mm-ss"));
            // When the rename fails (a file of the same second exists, or the log is in use)
            // the log simply goes on growing.
            m_file.rename(QStringLiteral("%1.%2.pending").arg(m_file.fileName(), stamp));
            // A successful rename leaves m_file holding the new name, so the log's own name must
            // be set again before opening.
            m_file.setFileName(GMFileLogger::logFilePath());
        }
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        m_stream.setDevice(&m_file);
        return true;
    }

    QMutex m_mutex;
    QFile m_file;
    QTextStream m_stream;
};

} // namespace

GMFileLogger *GMFileLogger::instance()
{
    static GMFileLogger *const logger = new GMFileLogger;
    return logger;
}

void GMFileLogger::install()
{
    m_previousHandler = qInstallMessageHandler(&GMFileLogger::messageHandler);
}

void GMFileLogger::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                  const QString &message)
{
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    // Both values go into one arg call, so a "%1" inside the category is not replaced by the
    // message.
    LogSink::instance().write(linePattern(type).arg(category, message));
}

QDir GMFileLogger::logDirectory()
{
    QDir folder(logFolderPath());
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));
    return folder;
}

QString GMFileLogger::logFilePath()
{
    return logDirectory().absoluteFilePath(QStringLiteral("GlimoraLog.txt"));
}
