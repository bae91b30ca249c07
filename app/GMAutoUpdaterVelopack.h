#pragma once

#include "GMAutoUpdater.h"

#include <memory>

class QTimer;
struct vpkc_asset;
struct vpkc_update_info;

// The updater on the update framework's client library. An installed build checks its feed in
// the background after a start-up delay and then at an interval, downloads a newer release on
// its own, and applies it when the program ends; a user may check, download and install by hand.
// Checks and downloads run on Qt's global thread pool.
class GMAutoUpdaterVelopack : public GMAutoUpdater
{
    Q_OBJECT

public:
    explicit GMAutoUpdaterVelopack(QObject *parent);
    ~GMAutoUpdaterVelopack() override;

    bool hasNativeUi() const override;
    void checkForUpdate(bool interactive) override;
    void downloadUpdate() override;
    void installAndRestart() override;

    // The library's log lines, from any thread, into the application's log.
    static void velopackLog(void *userData, const char *level, const char *message);

private:
    enum class BusyState { Idle, Checking, UpdateFound, Downloading, Ready };

    // The library's update manager and the way back to this updater, shared with the running
    // tasks: a task may outlive the updater, and the last holder frees the manager.
    struct Session;

    struct UpdateInfoFree
    {
        void operator()(vpkc_update_info *update) const;
    };
    struct AssetFree
    {
        void operator()(vpkc_asset *asset) const;
    };

    static void reportProgress(void *session, int percent);
    // The feed to use, or an empty text when the configured one is refused.
    static QString updateFeed();
    void startTimers();
    void onCheckFinished(bool interactive, const vpkc_update_info *update, const QString &error);
    void onDownloadFinished(const QString &error);

    BusyState m_busy = BusyState::Idle;
    bool m_managerAvailable = false;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<vpkc_update_info, UpdateInfoFree> m_foundUpdate;
    std::unique_ptr<vpkc_asset, AssetFree> m_readyRelease;
    QTimer *const m_checkTimer;
    QTimer *const m_startupCheckTimer;
};
