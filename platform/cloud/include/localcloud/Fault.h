#pragma once

#include <QString>

#include <string>

namespace localcloud {

// What a service does instead of its normal answer to one call.
struct Fault
{
    enum class Kind {
        Code,             // the call fails with code and message
        NoResult,         // the call succeeds without a value
        InvalidFuture,    // the call returns an invalid future and does nothing
        Delay,            // the answer comes delayMs later
        Hang,             // the answer never comes
        ListenerError,    // a listener hears code and message, then nothing more
        Conflicts,        // the next count commits of a transaction meet a conflict
        DenyUntilRefresh, // calls fail with code until the caller's token is refreshed by force
    };

    Kind kind = Kind::Code;
    int code = 0;
    QString message;
    int delayMs = 0;
    int count = 0;

    static Fault failing(int code, const QString &message = {}) { return {Kind::Code, code, message, 0, 0}; }
    static Fault noResult() { return {Kind::NoResult, 0, {}, 0, 0}; }
    static Fault invalidFuture() { return {Kind::InvalidFuture, 0, {}, 0, 0}; }
    static Fault delay(int ms) { return {Kind::Delay, 0, {}, ms, 0}; }
    static Fault hang() { return {Kind::Hang, 0, {}, 0, 0}; }
    static Fault listenerError(int code, const QString &message = {}) { return {Kind::ListenerError, code, message, 0, 0}; }
    static Fault conflicts(int count) { return {Kind::Conflicts, 0, {}, 0, count}; }
    static Fault denyUntilRefresh(int code = 7) { return {Kind::DenyUntilRefresh, code, {}, 0, 0}; }

    // The message to report: the given one, or a plain text naming the code.
    std::string reportedMessage() const
    {
        return (message.isEmpty() ? QStringLiteral("Injected failure %1").arg(code) : message).toStdString();
    }
};

} // namespace localcloud
