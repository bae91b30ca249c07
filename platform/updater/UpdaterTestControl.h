#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace updaterlayer {

struct Release
{
    QString version;
    quint64 size = 0;
    QString notesMarkdown;
    QString fileName;
};

// The answer of one check.
struct CheckResult
{
    enum class Kind { Update, Nothing, Error };

    static CheckResult update(const Release &release);
    static CheckResult nothing();
    static CheckResult error(const QString &text);

    Kind kind = Kind::Nothing;
    Release release;
    QString errorText;
};

// One download: the percentages reported, then success or the error.
struct DownloadResult
{
    QList<int> progress;
    QString errorText;
};

struct ApplyRecord
{
    QString version;
    bool silent = false;
    bool restart = false;
    QStringList restartArguments;
};

enum class Call { Check, Download };

// Scripts the update layer while it lives: every call is answered from the script instead of a
// feed, and recorded. Only one may live at a time. Unscripted answers: managers are created,
// nothing waits for a restart, a check finds nothing newer, a download reports 0 and 100 and
// succeeds, an apply succeeds.
class TestControl
{
public:
    TestControl();
    // Opens every gate, so that no call stays held, and forgets the freed managers.
    ~TestControl();
    TestControl(const TestControl &) = delete;
    TestControl &operator=(const TestControl &) = delete;

    // Manager creation fails with this text from now on.
    void failManagerCreation(const QString &errorText);
    void setPendingRestart(const Release &release);
    void failPendingRestart(const QString &errorText);
    // Answers of the following checks and downloads, in order.
    void queueCheck(const CheckResult &result);
    void queueDownload(const DownloadResult &result);
    // Applies fail with this text from now on.
    void failApply(const QString &errorText);

    // A held call waits at its start until it is released; inFlight counts those waiting.
    void hold(Call call);
    void release(Call call);
    int inFlight(Call call) const;
    // Calls made so far, held or not.
    int calls(Call call) const;

    // Calls the installed log callback on the layer's thread and returns once it has run.
    // Either text may be null.
    void emitLog(const char *level, const char *message);

    // The feeds of the managers created, in order.
    QStringList managerFeeds() const;
    int liveManagers() const;
    int freedManagers() const;
    // Calls that passed a freed manager (a second free included).
    int freedManagerUses() const;
    // Versions of the updates downloads were asked for, in order.
    QStringList downloadedVersions() const;
    QList<ApplyRecord> applyCalls() const;
    // The thread the layer runs callbacks on.
    Qt::HANDLE callbackThread() const;

    struct Script;

private:
    std::shared_ptr<Script> m_script;
};

} // namespace updaterlayer
