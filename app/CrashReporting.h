#pragma once

#include <QString>
#include <QtGlobal>

// Sends crashes and fatal errors to the crash-report service, with the recent log messages as
// breadcrumbs, the signed-in user, device tags and the log file. Every function but init does
// nothing while reporting is off, so callers never need to ask.
namespace CrashReporting {

// Where crash reports go, read from the settings key "crashReporting/dsn". The built-in default
// points at a host that never resolves.
inline constexpr char dsnSettingsKey[] = "crashReporting/dsn";
inline constexpr char defaultDsn[] =
    "https://5f2c8e1a9b3d4c7e8f6a0b1c2d3e4f50@o4504180000000000.ingest.crash-reports.invalid/"
    "4504180000000001";

// Starts reporting unless "GMR_DISABLE_CRASH_REPORTING" is set; true when reporting is on.
bool init();
// Puts messageHandler in front of the current Qt message handler (once, and only when on).
void installMessageHandler();
bool isEnabled();
QString backendDescription();

// Level codes: 0 debug, 1 info, 2 warning, 3 error, 4 fatal; others count as info.
void addBreadcrumb(const QString &category, const QString &message, int level);
void setTag(const QString &key, const QString &value);
// Both empty removes the user.
void updateUser(const QString &userId, const QString &email);
void clearUser();

// Ends the process at once with an access violation, for the test crash.
[[noreturn]] void crashNow();
void close();

// Turns each message into a breadcrumb (a fatal one into an event) and passes it on.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace CrashReporting
