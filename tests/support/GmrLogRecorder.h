/*
 * Collects log messages by putting its own Qt message handler in place for the lifetime of an
 * object; the lines are static because a handler is a plain function without an object.
 */
#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QString>
#include <QStringList>

// Keeps the lines of the "gmr" category, from any thread, and passes every line on.
class GmrLogRecorder
{
public:
    GmrLogRecorder()
    {
        // Held across the installation, so a message from another thread waits in handle until
        // s_previous is set instead of finding it null.
        const QMutexLocker locker(&s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(handle);
    }
    ~GmrLogRecorder() { qInstallMessageHandler(s_previous); }
    GmrLogRecorder(const GmrLogRecorder &) = delete;
    GmrLogRecorder &operator=(const GmrLogRecorder &) = delete;

    QStringList linesStartingWith(const QString &prefix) const
    {
        const QMutexLocker locker(&s_mutex);
        QStringList lines;
        for (const QString &line : std::as_const(s_lines)) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const QMutexLocker locker(&s_mutex);
            if (qstrcmp(context.category, "gmr") == 0)
                s_lines.append(message);
            previous = s_previous;
        }
        // Called outside the lock, so a slow previous handler holds up neither other threads'
        // messages nor linesStartingWith.
        previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
