/*
 * Implements the updater's C interface over two sources: the test script while one is set,
 * otherwise a feed in a local folder. The calls that take a manager to check, download or apply
 * first clear the calling thread's error text and refuse a manager that is not registered as live,
 * then choose the source. Shared state is guarded by the LayerState mutex, which is released
 * before log and progress callbacks run on the layer's own thread. Records handed out belong to
 * the caller and go back through the matching free function.
 */
#include "UpdaterLayer.h"

#include "AssetRecord.h"
#include "LayerState.h"
#include "LayerThread.h"
#include "LocalFeed.h"

#include <QByteArray>
#include <QStringList>

#include <cstdlib>

using namespace updaterlayer;

namespace {

// One text per thread, so a failure on one thread does not overwrite what another is about to
// read.
thread_local QByteArray lastError;

// Returns false so that a caller can store the text and fail in one return statement; failed does
// the same for calls that answer a result code.
bool fail(const QString &text)
{
    lastError = text.toUtf8();
    return false;
}

int failed(const QString &text)
{
    fail(text);
    return VPKC_ERROR;
}

// The returned shared pointer keeps the script alive for a call that is still using it, even if
// the state's own pointer is replaced meanwhile.
std::shared_ptr<TestControl::Script> activeScript()
{
    LayerState &state = layerState();
    const std::lock_guard lock(state.mutex);
    return state.script;
}

// Whether the manager is a live one; a freed manager is counted and never touched.
bool isLive(vpkc_update_manager_t *manager)
{
    LayerState &state = layerState();
    const std::lock_guard lock(state.mutex);
    if (state.liveManagers.count(manager))
        return true;
    if (state.script)
        ++state.script->freedManagerUses;
    return false;
}

// Counts the call and waits while its gate is held; the script's end opens every gate.
void passGate(TestControl::Script &script, Call call)
{
    LayerState &state = layerState();
    // Waiting releases the mutex, so other calls and the test can go on while this one is held.
    // With two threads at a held gate, calls and inFlight both rise by 2; once both have passed,
    // inFlight is back down and calls keeps its count.
    std::unique_lock lock(state.mutex);
    TestControl::Script::Gate &gate = script.gates[call];
    ++gate.calls;
    ++gate.inFlight;
    state.gateOpened.wait(lock, [&script, call] { return script.ended || !script.gates[call].held; });
    --script.gates[call].inFlight;
}

void logLine(const char *level, const QString &message)
{
    // The temporary UTF-8 array outlives the log call, because callLogger returns only after the
    // logger has run.
    callLogger(level, message.toUtf8().constData());
}

void reportProgress(vpkc_progress_callback_t progress, void *userData, int percent)
{
    // A null callback is allowed. Each report finishes before the next begins, so percentages
    // arrive in order and none comes after the download call has returned.
    if (progress)
        LayerThread::instance().run([progress, userData, percent] { progress(userData, percent); });
}

int checkScripted(TestControl::Script &script, vpkc_update_info_t **outUpdate)
{
    passGate(script, Call::Check);
    CheckResult result;
    {
        // The result is taken after the gate, so one queued while the call was held still counts.
        // Each check uses up one result, in the order queued.
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        if (!script.checks.empty()) {
            result = script.checks.front();
            script.checks.pop_front();
        }
    }
    switch (result.kind) {
    case CheckResult::Kind::Update:
        *outUpdate = newUpdateInfo(result.release);
        // The caller owns the new record and returns it with vpkc_free_update_info.
        return VPKC_FOUND;
    case CheckResult::Kind::Error:
        return failed(result.errorText);
    case CheckResult::Kind::Nothing:
        break;
    }
    return VPKC_NOTHING;
}

bool downloadScripted(TestControl::Script &script, const Release &release, vpkc_progress_callback_t progress,
                      void *userData)
{
    passGate(script, Call::Download);
    // With nothing queued, the download reports 0 and 100 and succeeds.
    DownloadResult result{{0, 100}, {}};
    {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        // Noted before the outcome is known, so failing downloads are listed too.
        script.downloadedVersions.append(release.version);
        if (!script.downloads.empty()) {
            result = script.downloads.front();
            script.downloads.pop_front();
        }
    }
    for (const int percent : result.progress)
        reportProgress(progress, userData, percent);
    // An error takes effect only after the reports: progress 0 and 40 with an error text gives two
    // callbacks and then false.
    return result.errorText.isEmpty() || fail(result.errorText);
}

} // namespace

namespace updaterlayer {

LayerState &layerState()
{
    // Built on first use, which C++ makes thread-safe, so no caller depends on the order in which
    // other statics are set up.
    static LayerState state;
    return state;
}

void callLogger(const char *level, const char *message)
{
    // The callback and its data are copied as a pair under the lock and called outside it. The
    // mutex is not recursive, so a logger that called back into this interface would otherwise
    // deadlock.
    vpkc_log_callback_t logger = nullptr;
    void *userData = nullptr;
    {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        logger = state.logger;
        userData = state.loggerData;
    }
    if (logger)
        LayerThread::instance().run([=] { logger(userData, level, message); });
}

} // namespace updaterlayer

extern "C" {

void vpkc_app_run(void *)
{
}

void vpkc_set_logger(vpkc_log_callback_t callback, void *user_data)
{
    LayerState &state = layerState();
    const std::lock_guard lock(state.mutex);
    // Both fields change under one lock, so no log call sees a callback with another's data. A
    // null callback turns logging off.
    state.logger = callback;
    state.loggerData = user_data;
}

bool vpkc_new_update_manager(const char *feed, vpkc_update_manager_t **out_manager)
{
    lastError.clear();
    *out_manager = nullptr;
    // A null feed is read as an empty one, which is not a local folder and so fails unless a
    // script is set.
    const QString feedText = QString::fromUtf8(feed ? feed : "");
    std::shared_ptr<TestControl::Script> script = activeScript();
    if (script) {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        // The feed is noted even when the script then refuses the manager. A scripted feed need
        // not be an existing folder.
        script->managerFeeds.append(feedText);
        if (script->managerError)
            return fail(*script->managerError);
    } else if (!LocalFeed::isLocalFolder(feedText)) {
        return fail(QStringLiteral("not an installed build"));
    }
    auto *manager = new vpkc_update_manager{feedText};
    LayerState &state = layerState();
    const std::lock_guard lock(state.mutex);
    // Registration is what makes the pointer valid for later calls, since isLive looks only in
    // this set.
    state.liveManagers.insert(manager);
    *out_manager = manager;
    return true;
}

int vpkc_update_pending_restart(vpkc_update_manager_t *manager, vpkc_asset_t **out_release)
{
    lastError.clear();
    *out_release = nullptr;
    if (!isLive(manager))
        return failed(QStringLiteral("The update manager was freed"));
    // Stays empty when neither source has a release waiting; the call then answers VPKC_NOTHING
    // and leaves the output null.
    std::optional<Release> pending;
    if (std::shared_ptr<TestControl::Script> script = activeScript()) {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        if (script->pendingRestartError)
            return failed(*script->pendingRestartError);
        pending = script->pendingRestart;
    } else {
        QString error;
        if (!LocalFeed::pendingRelease(&pending, &error))
            return failed(error);
    }
    if (!pending)
        return VPKC_NOTHING;
    *out_release = newAsset(*pending);
    return VPKC_FOUND;
}

int vpkc_check_for_updates(vpkc_update_manager_t *manager, vpkc_update_info_t **out_update)
{
    lastError.clear();
    *out_update = nullptr;
    if (!isLive(manager))
        return failed(QStringLiteral("The update manager was freed"));
    // A scripted check never reads the feed folder, and it writes no log line here.
    if (std::shared_ptr<TestControl::Script> script = activeScript())
        return checkScripted(*script, out_update);

    std::optional<Release> release;
    QString error;
    if (!LocalFeed(manager->feed).newerRelease(&release, &error))
        return failed(error);
    // A feed that was read but holds nothing newer is a normal answer, kept apart from the read
    // failure above.
    if (!release) {
        logLine("info", QStringLiteral("No release newer than the running one in %1").arg(manager->feed));
        return VPKC_NOTHING;
    }
    logLine("info", QStringLiteral("Found release %1 in %2").arg(release->version, manager->feed));
    *out_update = newUpdateInfo(*release);
    return VPKC_FOUND;
}

bool vpkc_download_updates(vpkc_update_manager_t *manager, const vpkc_update_info_t *update,
                           vpkc_progress_callback_t progress, void *user_data)
{
    lastError.clear();
    if (!isLive(manager))
        return fail(QStringLiteral("The update manager was freed"));
    if (!update)
        return fail(QStringLiteral("No update to download"));
    // Copied into Qt strings up front, with null fields becoming null strings, so the rest of the
    // call does not touch the caller's record.
    const Release release = releaseOf(update->target_release);
    if (std::shared_ptr<TestControl::Script> script = activeScript())
        return downloadScripted(*script, release, progress, user_data);

    QString error;
    // The lambda may capture by reference because download calls it only before returning.
    if (!LocalFeed(manager->feed).download(release, [&](int percent) { reportProgress(progress, user_data, percent); },
                                           &error))
        return fail(error);
    // Reached only after the package and its note are both stored.
    logLine("info", QStringLiteral("Downloaded release %1 into %2").arg(release.version, LocalFeed::downloadFolder()));
    return true;
}

bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t *manager, const vpkc_asset_t *release,
                                       bool silent, bool restart, const char *const *restart_args,
                                       size_t restart_arg_count)
{
    lastError.clear();
    if (!isLive(manager))
        return fail(QStringLiteral("The update manager was freed"));
    if (!release)
        return fail(QStringLiteral("No release to apply"));
    // Null texts become empty strings here and in the loop below. The argument array is not read
    // when the count is 0, so it may be null then.
    ApplyRecord record{QString::fromUtf8(release->version ? release->version : ""), silent, restart, {}};
    for (size_t i = 0; i < restart_arg_count; ++i)
        record.restartArguments.append(QString::fromUtf8(restart_args[i] ? restart_args[i] : ""));

    if (std::shared_ptr<TestControl::Script> script = activeScript()) {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        // The attempt is recorded before the scripted error is looked at, so a refused apply still
        // shows up in the list.
        script->applyCalls.append(record);
        return !script->applyError || fail(*script->applyError);
    }
    QString error;
    // This only looks up the package, so applying fails if the release was never downloaded or its
    // file is gone.
    const QString package = LocalFeed::downloadedPackage(releaseOf(*release), &error);
    if (package.isEmpty())
        return fail(error);
    // The five texts are filled in by one arg call, so a "%1" inside an argument is shown as it is
    // and not replaced in turn.
    logLine("info", QStringLiteral("Would install %1 from %2 once the program has exited (silent: %3, restart: %4, "
                                   "arguments: [%5]); nothing is installed or restarted on this platform")
                        .arg(record.version, package, silent ? QStringLiteral("yes") : QStringLiteral("no"),
                             restart ? QStringLiteral("yes") : QStringLiteral("no"),
                             record.restartArguments.join(QStringLiteral(", "))));
    return true;
}

void vpkc_free_update_manager(vpkc_update_manager_t *manager)
{
    if (!manager)
        return;
    // Declared outside the lock's scope, so without a script the manager is deleted after the
    // mutex is released.
    std::unique_ptr<vpkc_update_manager> owned;
    {
        LayerState &state = layerState();
        const std::lock_guard lock(state.mutex);
        // Erasing also tests the pointer: one that is unknown or already freed is counted under a
        // script and otherwise ignored, without being read.
        if (!state.liveManagers.erase(manager)) {
            if (state.script)
                ++state.script->freedManagerUses;
            return;
        }
        owned.reset(manager);
        if (state.script) {
            ++state.script->freedManagers;
            // Under a script the object moves into the script's list instead of being deleted, so
            // a later use of the old pointer cannot match a new manager.
            state.script->freed.push_back(std::move(owned));
        }
    }
}

vpkc_asset_t *vpkc_copy_asset(const vpkc_asset_t *asset)
{
    if (!asset)
        return nullptr;
    // Zeroed memory leaves no stray pointers for copyAssetInto to build on. The strings are
    // duplicated, so the copy and the original are freed separately; a failed allocation gives
    // null.
    auto *copy = static_cast<vpkc_asset_t *>(std::calloc(1, sizeof(vpkc_asset_t)));
    if (copy)
        copyAssetInto(copy, *asset);
    return copy;
}

vpkc_update_info_t *vpkc_copy_update_info(const vpkc_update_info_t *update)
{
    if (!update)
        return nullptr;
    auto *copy = static_cast<vpkc_update_info_t *>(std::calloc(1, sizeof(vpkc_update_info_t)));
    if (copy)
        copyAssetInto(&copy->target_release, update->target_release);
    return copy;
}

void vpkc_free_asset(vpkc_asset_t *asset)
{
    if (!asset)
        return;
    // The strings go first, since the record holds the pointers to them.
    clearAsset(asset);
    std::free(asset);
}

void vpkc_free_update_info(vpkc_update_info_t *update)
{
    if (!update)
        return;
    // The release is part of the update record itself, so only its strings are freed here and the
    // memory goes with the record.
    clearAsset(&update->target_release);
    std::free(update);
}

const char *vpkc_last_error(void)
{
    // Never null: with no error it points to an empty string. The pointer holds until the next
    // call on this thread that clears or sets the text, so a caller that needs it longer must copy
    // it.
    return lastError.constData();
}

} // extern "C"
