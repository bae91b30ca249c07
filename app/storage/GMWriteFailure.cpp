/*
 * Keeps a failed write's message and system reason together as an exception, and finds that reason
 * again by rethrowing a stored failure.
 */
#include "GMWriteFailure.h"

#include <QUnhandledException>

GMWriteFailure::GMWriteFailure(const QString &message, const QString &reason)
    : m_message(message.toUtf8())
    , m_reason(reason)
{
}

const char *GMWriteFailure::what() const noexcept
{
    return m_message.constData();
}

QString GMWriteFailure::reason() const
{
    return m_reason;
}

QString GMWriteFailure::reasonOf(const std::exception_ptr &failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &unhandled) {
        // The wrapper holds another exception pointer, unpacked by recursion; a null one yields an
        // empty reason.
        return reasonOf(unhandled.exception());
    } catch (const GMWriteFailure &writeFailure) {
        return writeFailure.reason();
    } catch (...) {
    }
    return {};
}
