#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QVariant>

#include <memory>

class CrashSdkOptions;

// Crash and error reporting in place of the vendor SDK, which does not exist on Linux. It keeps
// a scope (breadcrumbs, user, tags), writes each captured event as a JSON file into its database
// folder and, when the process dies by a crash signal, a small crash record there before it calls
// the options' crash hook. It sends nothing anywhere. All calls are thread-safe; every call is
// recorded for tests, and after close() nothing is done or recorded until the next init().
namespace CrashSdk {

enum class Level { Debug, Info, Warning, Error, Fatal };

struct Breadcrumb
{
    QByteArray type;
    QByteArray message;
    QByteArray category;
    QByteArray level;
};

struct Call
{
    QByteArray name;
    QVariant value;
};

// Starts reporting with the options; 0 on success, the test's chosen result otherwise.
int init(std::unique_ptr<CrashSdkOptions> options);
// Ends reporting: removes the crash-signal handlers and forgets the scope.
void close();

// Keeps the newest breadcrumbs, as many as the options allow.
void addBreadcrumb(const Breadcrumb &breadcrumb);
void setTag(const QByteArray &key, const QByteArray &value);
// An object with "id" and/or "email".
void setUser(const QJsonObject &user);
void removeUser();
// Writes one event with the scope as a JSON file into the database folder and returns its path.
QString captureMessage(Level level, const QByteArray &logger, const QByteArray &message);

// Inspection for tests.
bool isStarted();
QList<Call> recordedCalls();
QList<Breadcrumb> breadcrumbs();
QMap<QByteArray, QByteArray> tags();
QJsonObject user();
// Makes the following init() calls answer this result (0 starts reporting).
void setInitResultForTesting(int result);
// Closes, forgets every recorded call and restores the init result 0.
void resetForTesting();

namespace Detail {
void record(const QByteArray &name, const QVariant &value);
}

} // namespace CrashSdk
