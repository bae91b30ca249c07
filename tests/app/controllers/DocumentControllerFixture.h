#pragma once

#include "../../support/LogRecorder.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

// What the document controller's test programs share: a journal of its signals and the paths
// of a case's bundle.
namespace documentcontrollertest {

inline QString bundleFile(const QString &caseId, const QString &relativePath)
{
    return CaseGalleryModel::rootPath() + u'/' + caseId + u'/' + relativePath;
}

template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 10000);
}

// The controller's case signals in the order they came, with their arguments.
class SignalJournal : public QObject
{
public:
    explicit SignalJournal(GMCaseDocumentController *controller)
    {
        using Controller = GMCaseDocumentController;
        record(controller, &Controller::activeCaseChanged, "activeCaseChanged");
        record(controller, &Controller::activeCaseHasMainPhotoChanged, "activeCaseHasMainPhotoChanged");
        record(controller, &Controller::activeCaseHasRetractedPhotoChanged, "activeCaseHasRetractedPhotoChanged");
        record(controller, &Controller::activeCaseHasScaleCalibrationChanged,
               "activeCaseHasScaleCalibrationChanged");
        record(controller, &Controller::activeCaseClosed, "activeCaseClosed");
        record(controller, &Controller::caseLoadingStarted, "caseLoadingStarted");
        record(controller, &Controller::caseLoadingFinished, "caseLoadingFinished");
        record(controller, &Controller::caseDownloadStarted, "caseDownloadStarted");
        record(controller, &Controller::caseDownloadSucceeded, "caseDownloadSucceeded");
        record(controller, &Controller::galleryModelChanged, "galleryModelChanged");
        record(controller, &Controller::galleryProxyChanged, "galleryProxyChanged");
        connect(controller, &Controller::caseOpenedSuccessfully, this, [this](bool hasDesigns) {
            m_entries.append(QStringLiteral("caseOpenedSuccessfully %1").arg(hasDesigns ? "true" : "false"));
        });
        connect(controller, &Controller::caseLoadingFailed, this,
                [this](const QString &message) { m_entries.append(QStringLiteral("caseLoadingFailed ") + message); });
        connect(controller, &Controller::caseDownloadError, this,
                [this](const QString &message) { m_entries.append(QStringLiteral("caseDownloadError ") + message); });
    }

    QStringList entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    template<typename Signal>
    void record(GMCaseDocumentController *controller, Signal signal, const char *name)
    {
        connect(controller, signal, this, [this, name] { m_entries.append(QString::fromLatin1(name)); });
    }

    QStringList m_entries;
};

inline const QStringList activeCaseSignals{
    QStringLiteral("activeCaseChanged"),
    QStringLiteral("activeCaseHasMainPhotoChanged"),
    QStringLiteral("activeCaseHasRetractedPhotoChanged"),
    QStringLiteral("activeCaseHasScaleCalibrationChanged"),
};

} // namespace documentcontrollertest
