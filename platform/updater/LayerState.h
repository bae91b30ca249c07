#pragma once

#include "UpdaterLayer.h"
#include "UpdaterTestControl.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct vpkc_update_manager
{
    QString feed;
};

namespace updaterlayer {

struct TestControl::Script
{
    struct Gate
    {
        bool held = false;
        int inFlight = 0;
        int calls = 0;
    };

    std::optional<QString> managerError;
    std::optional<Release> pendingRestart;
    std::optional<QString> pendingRestartError;
    std::deque<CheckResult> checks;
    std::deque<DownloadResult> downloads;
    std::optional<QString> applyError;
    std::map<Call, Gate> gates;
    bool ended = false;

    QStringList managerFeeds;
    int freedManagers = 0;
    int freedManagerUses = 0;
    QStringList downloadedVersions;
    QList<ApplyRecord> applyCalls;
    // Freed while scripted, kept so that no later manager takes the same address.
    std::vector<std::unique_ptr<vpkc_update_manager>> freed;
};

// The layer's process-wide state, under one mutex.
struct LayerState
{
    std::mutex mutex;
    std::condition_variable gateOpened;
    vpkc_log_callback_t logger = nullptr;
    void *loggerData = nullptr;
    std::shared_ptr<TestControl::Script> script;
    std::set<vpkc_update_manager *> liveManagers;
};

LayerState &layerState();

// Calls the installed logger, if any, on the layer's thread and returns once it has run.
void callLogger(const char *level, const char *message);

} // namespace updaterlayer
