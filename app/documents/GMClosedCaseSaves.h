#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <memory>

class GMCaseFile;

// The saves of cases that are no longer open. A case whose last save failed is kept with its
// unsaved changes and saved again on a timer while its user is signed in, until a save of it goes
// through; the user hears of it once for each run of failures. A save at quit that fails is said
// too, with its own words.
class GMClosedCaseSaves : public QObject
{
    Q_OBJECT

public:
    explicit GMClosedCaseSaves(QObject *parent = nullptr);

    // The case was closed while userId was signed in: its saves are followed from now on.
    void follow(const std::shared_ptr<GMCaseFile> &caseFile, const QString &userId);
    // Kept cases are saved again only for the user signed in: another user's session would send
    // their cloud writes under the wrong account. Empty while nobody is signed in.
    void setSignedInUser(const QString &userId);
    // The case was deleted: it is saved no more.
    void forget(const QUuid &caseId);
    // The case opens again: a copy kept unsaved is saved once more and let go, so that the
    // opening reads its changes and no older copy writes over the open one later. The future
    // ends when that save has.
    QFuture<void> releaseForOpening(const QUuid &caseId);
    bool isKept(const QUuid &caseId) const;

    // What the user is told of a save of the case that failed for reason, while the program runs
    // or as it quits.
    static QString failureMessage(const GMCaseFile &caseFile, const QString &reason, bool quitting);

signals:
    // A save of a closed case failed: the message names the case and the reason.
    void saveFailed(const QString &message);

private:
    struct Kept
    {
        std::shared_ptr<GMCaseFile> caseFile;
        QString userId;
    };

    void onSaveFailed(const std::shared_ptr<GMCaseFile> &caseFile, const QString &userId, const QString &reason);
    void release(const GMCaseFile *caseFile);
    void retry();
    void updateRetries();

    QList<Kept> m_kept;
    QString m_signedInUser;
    QTimer m_retryTimer;
};
