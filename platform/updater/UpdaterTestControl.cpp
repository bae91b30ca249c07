/*
 * Lets a test set and inspect the script that answers the update layer's calls. The constructor
 * publishes the script in the layer's state, where calls find it, and the control keeps a second
 * reference to read what they recorded. The setters and getters take the layer state's mutex,
 * because calls may reach the same script from other threads. The destructor withdraws the script
 * and wakes the calls waiting at a gate.
 */
#include "UpdaterTestControl.h"

#include "LayerState.h"
#include "LayerThread.h"

namespace updaterlayer {

CheckResult CheckResult::update(const Release &release)
{
    return {Kind::Update, release, {}};
}

CheckResult CheckResult::nothing()
{
    // Value initialisation leaves kind at its default, Nothing.
    return {};
}

CheckResult CheckResult::error(const QString &text)
{
    return {Kind::Error, {}, text};
}

TestControl::TestControl()
    : m_script(std::make_shared<Script>())
{
    LayerState &state = layerState();
    const std::lock_guard lock(state.mutex);
    Q_ASSERT_X(!state.script, "TestControl", "only one test control may live at a time");
    state.script = m_script;
}

TestControl::~TestControl()
{
    LayerState &state = layerState();
    {
        const std::lock_guard lock(state.mutex);
        // Whoever still holds the script can't see the end from state.script once that is reset,
        // so the script carries its own mark, set under the same lock.
        m_script->ended = true;
        state.script.reset();
    }
    state.gateOpened.notify_all();
}

void TestControl::failManagerCreation(const QString &errorText)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->managerError = errorText;
}

void TestControl::setPendingRestart(const Release &release)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->pendingRestart = release;
}

void TestControl::failPendingRestart(const QString &errorText)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->pendingRestartError = errorText;
}

void TestControl::queueCheck(const CheckResult &result)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->checks.push_back(result);
}

void TestControl::queueDownload(const DownloadResult &result)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->downloads.push_back(result);
}

void TestControl::failApply(const QString &errorText)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->applyError = errorText;
}

void TestControl::hold(Call call)
{
    const std::lock_guard lock(layerState().mutex);
    m_script->gates[call].held = true;
}

void TestControl::release(Call call)
{
    LayerState &state = layerState();
    {
        const std::lock_guard lock(state.mutex);
        m_script->gates[call].held = false;
    }
    // Both kinds of call share this one condition variable, so every waiter has to wake and look
    // at its own gate.
    state.gateOpened.notify_all();
}

int TestControl::inFlight(Call call) const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->gates[call].inFlight;
}

int TestControl::calls(Call call) const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->gates[call].calls;
}

void TestControl::emitLog(const char *level, const char *message)
{
    // No lock is held here: this waits for the callback, which would hang if it asked the control
    // for anything that takes the mutex.
    callLogger(level, message);
}

QStringList TestControl::managerFeeds() const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->managerFeeds;
}

int TestControl::liveManagers() const
{
    const std::lock_guard lock(layerState().mutex);
    // This set belongs to the layer's state, not to the script, so publishing a new script doesn't
    // empty it.
    return int(layerState().liveManagers.size());
}

int TestControl::freedManagers() const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->freedManagers;
}

int TestControl::freedManagerUses() const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->freedManagerUses;
}

QStringList TestControl::downloadedVersions() const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->downloadedVersions;
}

QList<ApplyRecord> TestControl::applyCalls() const
{
    const std::lock_guard lock(layerState().mutex);
    return m_script->applyCalls;
}

Qt::HANDLE TestControl::callbackThread() const
{
    return LayerThread::instance().threadId();
}

} // namespace updaterlayer
