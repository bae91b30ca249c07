/*
 * Keeps closed cases whose save failed and has them saved again. The cases' own signals steer it:
 * a failed save puts the case in m_kept, a successful one takes it out, and the timer only starts
 * further saves, whose outcome comes back by the same signals. A change to the list or to the
 * signed-in user is followed by updateRetries, so the timer runs just while that user has kept
 * cases.
 */
#include "GMClosedCaseSaves.h"

#include "GMLogging.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "storage/GMCaseFile.h"

#include <algorithm>

namespace {

// As often as the design page saves the open case, give or take.
constexpr int retryIntervalMs = 10000;

} // namespace

GMClosedCaseSaves::GMClosedCaseSaves(QObject *parent)
    : QObject(parent)
{
    connect(&m_retryTimer, &QTimer::timeout, this, &GMClosedCaseSaves::retry);
}

void GMClosedCaseSaves::follow(const std::shared_ptr<GMCaseFile> &caseFile, const QString &userId)
{
    if (!caseFile)
        return;
    // The case signals while it is alive, and its save holds it until the save has ended.
    const std::weak_ptr<GMCaseFile> followed = caseFile;
    // The connection lasts as long as the case, so a shared pointer captured in it would make the
    // case keep itself alive.
    connect(caseFile.get(), &GMCaseFile::caseSaveFailed, this, [this, followed, userId](const QString &reason) {
        if (const std::shared_ptr<GMCaseFile> failed = followed.lock())
            onSaveFailed(failed, userId, reason);
    });
    // The raw pointer only identifies the entry: release() compares it and does not read through
    // it.
    connect(caseFile.get(), &GMCaseFile::caseSavedSuccessfully, this,
            [this, saved = caseFile.get()] { release(saved); });
}

void GMClosedCaseSaves::setSignedInUser(const QString &userId)
{
    m_signedInUser = userId;
    updateRetries();
}

void GMClosedCaseSaves::forget(const QUuid &caseId)
{
    // Matches by id, not by pointer as release() does, so several kept copies of the same case all
    // go.
    m_kept.removeIf([&caseId](const Kept &kept) { return kept.caseFile->id() == caseId; });
    updateRetries();
}

bool GMClosedCaseSaves::isKept(const QUuid &caseId) const
{
    return std::any_of(m_kept.cbegin(), m_kept.cend(),
                       [&caseId](const Kept &kept) { return kept.caseFile->id() == caseId; });
}

QFuture<void> GMClosedCaseSaves::releaseForOpening(const QUuid &caseId)
{
    QList<QFuture<void>> saves;
    for (const Kept &kept : std::as_const(m_kept)) {
        if (kept.caseFile->id() != caseId)
            continue;
        // The save holds its case until it ends; the copy is let go of here.
        const std::shared_ptr<GMCaseFile> caseFile = kept.caseFile;
        // The result of the save is dropped, so the opening waits for its end and not for its
        // success. The captured pointer holds the case until then.
        saves.append(caseFile->save(false).then(QtFuture::Launch::Sync, [caseFile](bool) {}));
    }
    forget(caseId);
    if (saves.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtFuture::whenAll(saves.begin(), saves.end()).then(QtFuture::Launch::Sync, [](const QList<QFuture<void>> &) {});
}

QString GMClosedCaseSaves::failureMessage(const GMCaseFile &caseFile, const QString &reason, bool quitting)
{
    // Trimming removes the joining space when one of the names is empty, and leaves nothing when
    // both are.
    const QString name = (caseFile.firstName() + u' ' + caseFile.lastName()).trimmed();
    const QString caseName = name.isEmpty() ? tr("without a name") : QStringLiteral("\u201c%1\u201d").arg(name);
    const QString cause = reason.isEmpty() ? tr("the system gave no reason") : reason;
    if (quitting)
        return tr("The latest changes to the case %1 could not be saved before the program closed: %2.  Check that "
                  "the disk has free space and that the case folder can be written to.")
            .arg(caseName, cause);
    // Both values go in through one arg() call, so a %2 typed in a case name stays as it is and is
    // not replaced by the cause.
    return tr("The latest changes to the case %1 could not be saved: %2.  Check that the disk has free space; "
              "saving is tried again while you are signed in, and once more when the program closes.")
        .arg(caseName, cause);
}

void GMClosedCaseSaves::onSaveFailed(const std::shared_ptr<GMCaseFile> &caseFile, const QString &userId,
                                     const QString &reason)
{
    // At quit there is no later retry to wait for, so the case is not added, and the failure is
    // told even if the case is already kept.
    if (gmShuttingDown()) {
        qCCritical(lcGmr) << "The case" << caseFile->idText() << "could not be saved at quit:" << reason;
        emit saveFailed(failureMessage(*caseFile, reason, true));
        return;
    }
    const auto kept = std::find_if(m_kept.cbegin(), m_kept.cend(),
                                   [&caseFile](const Kept &entry) { return entry.caseFile == caseFile; });
    // An entry in the list means the user has been told. Further failures stay silent until a
    // successful save removes the entry; the next failure is then told anew.
    if (kept != m_kept.cend())
        return;
    qCWarning(lcGmr) << "The closed case" << caseFile->idText() << "could not be saved; it is kept to be saved again:"
                     << reason;
    m_kept.append({caseFile, userId});
    updateRetries();
    emit saveFailed(failureMessage(*caseFile, reason, false));
}

void GMClosedCaseSaves::release(const GMCaseFile *caseFile)
{
    m_kept.removeIf([caseFile](const Kept &kept) { return kept.caseFile.get() == caseFile; });
    updateRetries();
}

void GMClosedCaseSaves::retry()
{
    // The loop runs over a copy because release() removes entries from m_kept, as can a save that
    // reports its success at once. The copy also holds the cases meanwhile.
    const QList<Kept> kept = m_kept;
    for (const Kept &entry : kept) {
        // Entries of other users stay in the list untouched until their user signs in again. A
        // case still being saved waits for a later round.
        if (entry.userId != m_signedInUser || entry.caseFile->isSavingInProgress())
            continue;
        // A case made read-only, deleted for one, writes nothing more; one with nothing left
        // unsaved is done.
        if (entry.caseFile->isReadOnly() || entry.caseFile->isClean())
            release(entry.caseFile.get());
        else
            entry.caseFile->save(false);
    }
}

void GMClosedCaseSaves::updateRetries()
{
    const bool due = !m_signedInUser.isEmpty()
        && std::any_of(m_kept.cbegin(), m_kept.cend(),
                       [this](const Kept &kept) { return kept.userId == m_signedInUser; });
    // A running timer is left alone: starting it again would begin the interval anew, and frequent
    // changes to the list could keep putting the retry off.
    if (!due)
        m_retryTimer.stop();
    else if (!m_retryTimer.isActive())
        m_retryTimer.start(gmScaledInterval(retryIntervalMs));
}
