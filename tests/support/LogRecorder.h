/*
 * While it lives, a recorder is Qt's message handler; its destructor puts the earlier handler
 * back. Qt takes a plain function, so the entries and the earlier handler are static, and only one
 * recorder may live at a time.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Keeps the messages of the "gmr" category, from any thread, while it lives, and passes every
// message on.
class LogRecorder
{
public:
    struct Entry
    {
        QtMsgType type;
        QString message;
    };

    LogRecorder()
    {
        // Held across the installation, so a message from another thread waits in handle() until
        // s_previous is set.
        const QMutexLocker locker(&s_mutex);
        s_entries.clear();
        s_previous = qInstallMessageHandler(handle);
    }
    ~LogRecorder() { qInstallMessageHandler(s_previous); }
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines() const
    {
        QStringList messages;
        for (const Entry &entry : entries())
            messages.append(entry.message);
        return messages;
    }

    QList<Entry> entries() const
    {
        const QMutexLocker locker(&s_mutex);
        return s_entries;
    }

    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList matching;
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                matching.append(line);
        }
        return matching;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const QMutexLocker locker(&s_mutex);
            // The match is exact: a category such as "gmr.sub" is passed on but not kept.
            if (qstrcmp(context.category, "gmr") == 0)
                s_entries.append({type, message});
            // Copied under the lock and called after it, so a slow handler does not hold up other
            // threads or readers.
            previous = s_previous;
        }
        previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QList<Entry> s_entries;
    static inline QtMessageHandler s_previous = nullptr;
};
