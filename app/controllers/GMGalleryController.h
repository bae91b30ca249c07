#pragma once

#include "controllers/GMViewControllerBase.h"

#include <QPointer>
#include <QVariant>

class CaseGalleryModel;
class GMCaseDocumentController;

// The controller of the gallery page: it hands the page the document controller and the gallery
// model that controller keeps. The gallery has no canvas of its own, so showing or leaving it
// neither resets the shared mesh buffers nor saves nor unloads a scene. GUI thread only.
class GMGalleryController : public GMViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QVariant documentController READ documentController WRITE setDocumentController
                   NOTIFY galleryModelChanged)

public:
    explicit GMGalleryController(QObject *parent = nullptr);
    ~GMGalleryController() override;

    // The stored document controller as a GMCaseDocumentController pointer, null at first.
    QVariant documentController() const;
    // Takes the document controller held by value (null when it holds anything else) and, when
    // that controller has a gallery model, that model. Without one the model stored before stays.
    void setDocumentController(const QVariant &value);

    CaseGalleryModel *galleryModel() const;

public Q_SLOTS:
    void viewDidAppear() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

Q_SIGNALS:
    void galleryModelChanged();
    // The page's progress view follows these; the gallery has no import of metadata that sends
    // them yet.
    void metadataImportStarted(int numCases);
    void metadataImportProgress(int casesRemaining);
    void metadataImportFinished();

private:
    // Guarded: the document controller drops its gallery model when the session ends.
    QPointer<GMCaseDocumentController> m_documentController;
    QPointer<CaseGalleryModel> m_galleryModel;
};
