/*
 * Holds the gallery page's document controller and gallery model in guarded pointers, and its
 * appear and disappear handlers replace the base class's without calling them.
 */
#include "controllers/GMGalleryController.h"

#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"

#include <QDebug>

GMGalleryController::GMGalleryController(QObject *parent) : GMViewControllerBase(parent)
{
}

GMGalleryController::~GMGalleryController() = default;

QVariant GMGalleryController::documentController() const
{
    return QVariant::fromValue(m_documentController.data());
}

void GMGalleryController::setDocumentController(const QVariant &value)
{
    m_documentController = value.value<GMCaseDocumentController *>();
    // Drops the old model's connections to this object, even when no new model follows.
    if (m_galleryModel)
        m_galleryModel->disconnect(this);
    if (!m_documentController)
        return;
    CaseGalleryModel *model = m_documentController->galleryModel();
    if (!model)
        return;
    m_galleryModel = model;
    // This also notifies documentController, and it is sent even when the model is the same as
    // before.
    Q_EMIT galleryModelChanged();
}

CaseGalleryModel *GMGalleryController::galleryModel() const
{
    return m_galleryModel;
}

void GMGalleryController::viewDidAppear()
{
    qDebug("Gallery did appear");
}

void GMGalleryController::viewWillAppear()
{
}

void GMGalleryController::viewWillDisappear()
{
}

void GMGalleryController::viewDidDisappear()
{
}
