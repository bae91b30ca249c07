/*
 * Starts crash reporting and feeds it while the program runs. init gathers the settings, turns
 * them into SDK options and starts the SDK; its result is kept in the atomic flag enabled, which
 * the other reporting calls test first. installMessageHandler has an effect only after a
 * successful init. From then on Qt's log messages pass through messageHandler, which records them
 * and hands them to the handler that was there before. A crash takes a separate path: the SDK
 * calls CrashLogLine::write, which relies on the log path that init stored.
 */
#include "CrashReporting.h"

#include "CrashReportingSettings.h"
#include "CrashSdk.h"
#include "CrashSdkOptions.h"
#include "GMAppVersion.h"
#include "GMFileLogger.h"
#include "WindowsSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace CrashReporting {
namespace {

// Atomic because messageHandler reads it on whichever thread logs a message.
std::atomic<bool> enabled = false;
// Guards against a second installation: qInstallMessageHandler would then return messageHandler
// itself as the previous handler, and passing a message on would recurse without end. It stays
// true after close.
bool handlerInstalled = false;
// Null until installMessageHandler has stored it; a message logged on another thread just before
// that goes to standard error.
std::atomic<QtMessageHandler> previousHandler = nullptr;

bool environmentFlag(const char *name)
{
    // A variable that is set but empty counts as off, while any other text counts as on, even "0".
    return !qEnvironmentVariableIsEmpty(name);
}

// The folder of the running program file; empty when it cannot be told, which means the
// current folder.
QString programFolder()
{
    const QString program = WindowsLayer::executableFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
}

CrashReportingSettings buildSettings()
{
    CrashReportingSettings settings;
    // A stored value wins over the built-in default. One that is blank is trimmed to an empty
    // text, which makes init leave reporting off.
    settings.dsn = QSettings()
                       .value(QLatin1String(dsnSettingsKey), QLatin1String(defaultDsn))
                       .toString()
                       .trimmed();
    settings.release = QStringLiteral("glimora@") + QLatin1String(appVersionText);
    settings.environment = QStringLiteral("production");
    settings.debug = environmentFlag("GMR_CRASH_REPORTING_DEBUG");

    const QDir logFolder = GMFileLogger::logDirectory();
    settings.databasePath = logFolder.absoluteFilePath(QStringLiteral("sentry"));
    QDir().mkpath(settings.databasePath);

    const QString logFile = GMFileLogger::logFilePath();
    if (!logFile.isEmpty())
        settings.attachments.append(logFile);

    settings.handlerPath =
        QDir(programFolder()).absoluteFilePath(QStringLiteral("crashpad_handler.exe"));
    return settings;
}

// The line a crash adds to the log file, so that the log tells how the run ended. The crash
// handler may only make async-signal-safe calls: the file's name is kept ready from the start.
namespace CrashLogLine {

char logPath[4096];
bool ready = false;

void prepare(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // The strict comparison keeps one byte for the terminating zero, so the longest name that fits
    // has 4095 bytes. For an empty or longer name, write does nothing.
    ready = !name.isEmpty() && size_t(name.size()) < sizeof logPath;
    if (ready) {
        std::memcpy(logPath, name.constData(), size_t(name.size()));
        logPath[name.size()] = '\0';
    }
}

// Runs inside the crash handler, so it uses only stack buffers, the prepared path and plain system
// calls. Allocating memory or calling Qt here could hang on a lock the crashed thread holds.
void write(int signalNumber)
{
    if (!ready)
        return;
    // O_APPEND puts the line after whatever the log already holds, and O_CREAT makes the file if
    // it is missing.
    const int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static constexpr char text[] = "[fatal][gmr]: Crashed by signal ";
    // The text's size counts its terminating zero, which is not copied, so 17 bytes remain for at
    // most 12 digits and the newline.
    char line[sizeof text + 16];
    std::memcpy(line, text, sizeof text - 1);
    size_t length = sizeof text - 1;
    char digits[12];
    size_t count = 0;
    // Collects the digits from the last to the first, without printf, which is not
    // async-signal-safe. Signal 11 gives '1' and '1'; 15 gives '5' and then '1', which the next
    // loop turns round to "15". Zero or a negative number adds no digits.
    for (int value = signalNumber; value > 0 && count < sizeof digits; value /= 10)
        digits[count++] = char('0' + value % 10);
    while (count > 0)
        line[length++] = digits[--count];
    line[length++] = '\n';
    // A single call may write only part of the line, so the loop goes on from where the last one
    // stopped and gives up on an error.
    for (size_t written = 0; written < length;) {
        const ssize_t step = ::write(fd, line + written, length - written);
        if (step <= 0)
            break;
        written += size_t(step);
    }
    ::close(fd);
}

} // namespace CrashLogLine

std::unique_ptr<CrashSdkOptions> sdkOptions(const CrashReportingSettings &settings)
{
    auto options = std::make_unique<CrashSdkOptions>();
    options->setDsn(settings.dsn.toUtf8());
    options->setRelease(settings.release.toUtf8());
    options->setEnvironment(settings.environment.toUtf8());
    options->setDebug(settings.debug);
    options->setAutoSessionTracking(true);
    options->setMaxBreadcrumbs(150);
    options->setShutdownTimeout(3000);
    options->setCrashHandlerWaitsForUpload(true);
    options->setDatabasePath(settings.databasePath);
    if (!settings.handlerPath.isEmpty())
        options->setHandlerPath(settings.handlerPath);
    for (const QString &attachment : settings.attachments)
        options->addAttachment(attachment);
    // The SDK calls this on a crash, and the path it needs is prepared in init before these
    // options are used.
    options->setOnCrash(&CrashLogLine::write);
    return options;
}

// Code 1 has no case of its own and shares the default with codes out of range.
QByteArray breadcrumbLevel(int level)
{
    switch (level) {
    case 0:
        return "debug";
    case 2:
        return "warning";
    case 3:
        return "error";
    case 4:
        return "fatal";
    default:
        return "info";
    }
}

void writeToStandardError(const QByteArray &text)
{
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

} // namespace

bool init()
{
    // A repeated call reports success without starting the SDK a second time.
    if (enabled)
        return true;
    if (environmentFlag("GMR_DISABLE_CRASH_REPORTING")) {
        writeToStandardError("Crash reporting disabled by GMR_DISABLE_CRASH_REPORTING\n");
        return false;
    }

    const CrashReportingSettings settings = buildSettings();
    if (settings.dsn.isEmpty()) {
        writeToStandardError(
            "Crash reporting disabled: no Sentry DSN configured (GMR_SENTRY_DSN)\n");
        return false;
    }

    // Must come before the SDK starts, because a crash can call write from that moment on.
    CrashLogLine::prepare(GMFileLogger::logFilePath());
    // The SDK returns 0 for success. Breadcrumbs, tags and user changes that arrive before this
    // assignment are dropped.
    enabled = CrashSdk::init(sdkOptions(settings)) == 0;
    if (!enabled) {
        writeToStandardError("Crash reporting (" + backendDescription().toLocal8Bit()
                             + ") failed to initialise\n");
    }
    return enabled;
}

void installMessageHandler()
{
    if (!enabled || handlerInstalled)
        return;
    previousHandler = qInstallMessageHandler(&messageHandler);
    handlerInstalled = true;
}

bool isEnabled()
{
    return enabled;
}

QString backendDescription()
{
    return QStringLiteral("sentry-native ") + QStringLiteral("0.17.2")
        + QStringLiteral(" (crashpad)");
}

void addBreadcrumb(const QString &category, const QString &message, int level)
{
    if (!enabled)
        return;
    CrashSdk::addBreadcrumb({"default", message.toUtf8(),
                             category.isEmpty() ? QByteArray("log") : category.toUtf8(),
                             breadcrumbLevel(level)});
}

void setTag(const QString &key, const QString &value)
{
    if (!enabled || key.isEmpty())
        return;
    CrashSdk::setTag(key.toUtf8(), value.toUtf8());
}

void updateUser(const QString &userId, const QString &email)
{
    if (!enabled)
        return;
    if (userId.isEmpty() && email.isEmpty()) {
        CrashSdk::removeUser();
        return;
    }
    // Only the parts that are known go in, so a missing id or email is an absent key and not an
    // empty text.
    QJsonObject user;
    if (!userId.isEmpty())
        user.insert(QStringLiteral("id"), userId);
    if (!email.isEmpty())
        user.insert(QStringLiteral("email"), email);
    CrashSdk::setUser(user);
}

void clearUser()
{
    if (enabled)
        CrashSdk::removeUser();
}

// The write has to fault for real, so that the crash handler sees it; a checking build would
// otherwise catch it first and exit on its own.
__attribute__((no_sanitize("address", "undefined"))) void crashNow()
{
    // The pointer is itself volatile, so the compiler cannot assume that it is null, and its
    // target is volatile, so the store cannot be dropped.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 0;
    // Only reached where writing through null does not fault.
    std::abort();
}

void close()
{
    if (!enabled)
        return;
    // Cleared before the SDK shuts down, so that messages logged from here on no longer start new
    // calls into it. messageHandler stays installed and keeps passing messages on.
    enabled = false;
    CrashSdk::close();
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (enabled) {
        const QString category =
            context.category ? QString::fromLatin1(context.category) : QString();
        // Qt's own categories start with "qt.". Their debug and info messages are skipped, as they
        // would use up the 150 breadcrumbs; their warnings and errors are kept.
        const bool qtInternal = category.startsWith(QLatin1String("qt."));
        switch (type) {
        case QtDebugMsg:
            if (!qtInternal)
                addBreadcrumb(category, message, 0);
            break;
        case QtInfoMsg:
            if (!qtInternal)
                addBreadcrumb(category, message, 1);
            break;
        case QtWarningMsg:
            addBreadcrumb(category, message, 2);
            break;
        case QtCriticalMsg:
            addBreadcrumb(category, message, 3);
            break;
        case QtFatalMsg:
            // Has to happen before the message is passed on: Qt ends the process after a fatal
            // message, and the previous handler may not return.
            CrashSdk::captureMessage(CrashSdk::Level::Fatal, "gmr", message.toUtf8());
            break;
        }
    }

    // Stands outside the test of enabled, so that logging goes on after reporting has been closed.
    if (const QtMessageHandler previous = previousHandler)
        previous(type, context, message);
    else
        writeToStandardError(message.toLocal8Bit() + '\n');
}

} // namespace CrashReporting
