#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A write of a case's file that failed: what the operation reports, and the reason the system
// gave ("Permission denied", "No space left on device"), which the user is told.
class GMWriteFailure : public std::exception
{
public:
    GMWriteFailure(const QString &message, const QString &reason);

    const char *what() const noexcept override;
    QString reason() const;

    // The reason of the write failure that failure holds, also inside the wrapper a pool task's
    // failure comes in; empty for any other failure.
    static QString reasonOf(const std::exception_ptr &failure);

private:
    QByteArray m_message;
    QString m_reason;
};
