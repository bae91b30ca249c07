#pragma once

#include <QFuture>
#include <QString>
#include <QUnhandledException>

#include <exception>

// The message a task's future failed with: the C string, QString or standard exception's text the
// task threw. Empty when the future finished normally; "<other failure>" for anything else it threw.
template<typename T>
QString futureFailure(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const QUnhandledException &unhandled) {
        try {
            std::rethrow_exception(unhandled.exception());
        } catch (const char *message) {
            return QString::fromUtf8(message);
        } catch (const QString &message) {
            return message;
        } catch (const std::exception &exception) {
            return QString::fromUtf8(exception.what());
        } catch (...) {
        }
        return QStringLiteral("<other failure>");
    }
    return {};
}
