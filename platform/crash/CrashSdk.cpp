/*
 * Keeps crash-reporting state in the process, logs the calls made to it and writes events and
 * crash records as local files. Between init and close, breadcrumbs, tags and the user gather in
 * one mutex-guarded State, and captureMessage puts them into a JSON file. A fatal signal takes a
 * separate path: init copies all that the handler needs into fixed buffers, because the handler
 * can neither lock the mutex nor allocate memory. The reporting calls do nothing while the SDK is
 * not started.
 */
#include "CrashSdk.h"

#include "CrashSdkOptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

#include <array>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace CrashSdk {
namespace {

// The mutex guards all the other fields. options is set exactly while started is true, so code
// that has checked started may dereference it. calls and initResult outlive a close, and only
// resetForTesting clears them.
struct State
{
    QMutex mutex;
    bool started = false;
    int initResult = 0;
    std::unique_ptr<CrashSdkOptions> options;
    QList<Call> calls;
    QList<Breadcrumb> breadcrumbs;
    QMap<QByteArray, QByteArray> tags;
    QJsonObject user;
};

// Never destroyed: threads may still report while static objects are torn down at exit.
State &state()
{
    static State *const instance = new State;
    return *instance;
}

// The caller must hold s.mutex. Code that already holds it must use this and not Detail::record,
// which would lock the non-recursive mutex again and deadlock.
void recordLocked(State &s, const QByteArray &name, const QVariant &value = {})
{
    s.calls.append({name, value});
}

QByteArray levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    case Level::Fatal:
        return "fatal";
    }
    return "info";
}

// The call log and the event file both use this map, so their keys stay the same.
QVariantMap breadcrumbValue(const Breadcrumb &breadcrumb)
{
    return {{QStringLiteral("type"), breadcrumb.type},
            {QStringLiteral("message"), breadcrumb.message},
            {QStringLiteral("category"), breadcrumb.category},
            {QStringLiteral("level"), breadcrumb.level}};
}

// The crash record is written from a signal handler, so everything it needs is prepared at
// init in fixed buffers, and the handler uses only async-signal-safe calls.
namespace CrashRecord {

constexpr std::array<int, 5> crashSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The entries mean something only while installed is true.
std::array<struct sigaction, crashSignals.size()> previousActions;
bool installed = false;
char path[4096];
char trailer[1024];
size_t trailerLength = 0;
CrashSdkOptions::CrashHook onCrash = nullptr;

// write may take fewer bytes than asked, so the loop goes on from where it stopped: if 4 of 10
// bytes are written, 6 remain. A zero or negative result ends it, and the rest is left out.
void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

// The record is written before the hook runs, so it is already on disk if the hook crashes or does
// not return.
extern "C" void onCrashSignal(int signalNumber)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char digits[16];
        size_t count = 0;
        // The number is converted by hand, as the printf family is not async-signal-safe. Digits
        // come out lowest first, so 10 is stored as '0', '1' and the loop below writes it
        // backwards as "10".
        for (int value = signalNumber; value > 0 && count < sizeof digits; value /= 10)
            digits[count++] = char('0' + value % 10);
        writeAll(fd, "signal=", 7);
        while (count > 0)
            writeAll(fd, &digits[--count], 1);
        writeAll(fd, "\n", 1);
        writeAll(fd, trailer, trailerLength);
        ::close(fd);
    }
    if (onCrash)
        onCrash(signalNumber);
    // The handler was reset to the default action on entry and the signal is not blocked, so
    // this ends the process by the same signal.
    ::raise(signalNumber);
}

// Text that does not fit is refused and not cut short. The terminator needs a byte, so a buffer of
// 4096 takes at most 4095 bytes of text.
bool copyInto(char *buffer, size_t size, const QByteArray &text)
{
    if (size_t(text.size()) >= size)
        return false;
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    return true;
}

void install(const CrashSdkOptions &options)
{
    // The path is made absolute now, so a later change of working directory does not move the
    // record, and the process id keeps processes that share the directory apart.
    const QByteArray recordPath = QFile::encodeName(
        QDir(options.databasePath())
            .absoluteFilePath(QStringLiteral("crash-%1.txt").arg(::getpid())));
    const QByteArray text = "release=" + options.release() + "\nenvironment="
        + options.environment() + '\n';
    // If either text is too long, no handler is installed, and init still goes on to succeed
    // without crash records.
    if (!copyInto(path, sizeof path, recordPath) || !copyInto(trailer, sizeof trailer, text))
        return;
    // The buffers, length and hook must be complete before the first sigaction call below, since a
    // signal may arrive right after it.
    trailerLength = size_t(text.size());
    onCrash = options.onCrash();

    struct sigaction action = {};
    action.sa_handler = &onCrashSignal;
    // Without SA_RESETHAND the final raise would enter the handler again, and without SA_NODEFER
    // it would stay pending until the handler returned.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < crashSignals.size(); ++i)
        sigaction(crashSignals[i], &action, &previousActions[i]);
    installed = true;
}

void uninstall()
{
    // Without this check, a close with nothing installed would overwrite the process's current
    // handlers with zeroed or outdated entries.
    if (!installed)
        return;
    for (size_t i = 0; i < crashSignals.size(); ++i)
        sigaction(crashSignals[i], &previousActions[i], nullptr);
    installed = false;
}

} // namespace CrashRecord

// The caller must hold s.mutex. It also works on a state that was never started, which
// resetForTesting relies on.
void closeLocked(State &s)
{
    CrashRecord::uninstall();
    s.started = false;
    s.options.reset();
    s.breadcrumbs.clear();
    s.tags.clear();
    s.user = {};
}

} // namespace

namespace Detail {
// Records even while the SDK is stopped, unlike the public reporting functions.
void record(const QByteArray &name, const QVariant &value)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    recordLocked(s, name, value);
}
} // namespace Detail

// A second init restarts the SDK: the old session is closed first, with no "close" entry in the
// log. If a failure result is set, that session stays closed and the new options are dropped
// unused. Otherwise options must not be null.
int init(std::unique_ptr<CrashSdkOptions> options)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    recordLocked(s, "init");
    if (s.started)
        closeLocked(s);
    if (s.initResult != 0)
        return s.initResult;
    // The directory has to exist before a crash, because the handler creates only the file.
    QDir().mkpath(options->databasePath());
    CrashRecord::install(*options);
    s.options = std::move(options);
    s.started = true;
    return 0;
}

void close()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    // Closing a stopped SDK leaves no entry in the call log.
    if (!s.started)
        return;
    recordLocked(s, "close");
    closeLocked(s);
}

void addBreadcrumb(const Breadcrumb &breadcrumb)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    if (!s.started)
        return;
    recordLocked(s, "breadcrumb", breadcrumbValue(breadcrumb));
    s.breadcrumbs.append(breadcrumb);
    // The oldest breadcrumbs go first: with a limit of 100, the 101st gives an excess of 1 and
    // removes the one at the front. The call log keeps them all.
    const qsizetype excess = s.breadcrumbs.size() - s.options->maxBreadcrumbs();
    if (excess > 0)
        s.breadcrumbs.remove(0, excess);
}

void setTag(const QByteArray &key, const QByteArray &value)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    if (!s.started)
        return;
    recordLocked(s, "tag", QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    // A repeated key replaces the earlier value here, while the call log shows both calls.
    s.tags.insert(key, value);
}

void setUser(const QJsonObject &user)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    if (!s.started)
        return;
    recordLocked(s, "user", user.toVariantMap());
    s.user = user;
}

void removeUser()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    if (!s.started)
        return;
    recordLocked(s, "removeUser");
    s.user = {};
}

// Returns the path of the written event, or an empty string when the SDK is stopped or the file
// cannot be saved. The lock is held through the file write, so other reporting threads wait for
// it.
QString captureMessage(Level level, const QByteArray &logger, const QByteArray &message)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    if (!s.started)
        return {};
    recordLocked(s, "captureMessage",
                 QVariantMap{{QStringLiteral("level"), levelName(level)},
                             {QStringLiteral("logger"), logger},
                             {QStringLiteral("message"), message}});

    const QString eventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonArray breadcrumbs;
    // as_const keeps the loop from detaching the implicitly shared list, which could copy it.
    for (const Breadcrumb &breadcrumb : std::as_const(s.breadcrumbs))
        breadcrumbs.append(QJsonObject::fromVariantMap(breadcrumbValue(breadcrumb)));
    QJsonObject tags;
    for (auto it = s.tags.cbegin(); it != s.tags.cend(); ++it)
        tags.insert(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"),
         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("level"), QString::fromUtf8(levelName(level))},
        {QStringLiteral("logger"), QString::fromUtf8(logger)},
        {QStringLiteral("message"), QString::fromUtf8(message)},
        {QStringLiteral("release"), QString::fromUtf8(s.options->release())},
        {QStringLiteral("environment"), QString::fromUtf8(s.options->environment())},
        {QStringLiteral("breadcrumbs"), breadcrumbs},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("attachments"), QJsonArray::fromStringList(s.options->attachments())},
    };
    // Without a user the key is left out altogether and not written as an empty object.
    if (!s.user.isEmpty())
        event.insert(QStringLiteral("user"), s.user);

    const QString path = QDir(s.options->databasePath())
                             .absoluteFilePath(QStringLiteral("event-%1.json").arg(eventId));
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never finds a
    // half-written event. A failed write makes commit return false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(event).toJson());
    return file.commit() ? path : QString();
}

bool isStarted()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.started;
}

// Returns a copy made under the lock, as the getters below do, so the caller can read it while
// other threads go on recording.
QList<Call> recordedCalls()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.calls;
}

QList<Breadcrumb> breadcrumbs()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.breadcrumbs;
}

QMap<QByteArray, QByteArray> tags()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.tags;
}

QJsonObject user()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    return s.user;
}

// Affects later init calls only, and stays in force until it is set again or resetForTesting
// clears it.
void setInitResultForTesting(int result)
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    s.initResult = result;
}

void resetForTesting()
{
    State &s = state();
    const QMutexLocker locker(&s.mutex);
    // Ends a running session without a "close" entry. The two lines after it clear what
    // closeLocked leaves in place.
    closeLocked(s);
    s.calls.clear();
    s.initResult = 0;
}

} // namespace CrashSdk
