#include "controllers/GMObjectPropertyController.h"

#include "render/VellumItem.h"

using LibVellum::VellumItem;

GMObjectPropertyController::GMObjectPropertyController(QObject *parent)
    : QObject(parent)
{
}

GMObjectPropertyController::~GMObjectPropertyController() = default;

QVariant GMObjectPropertyController::editorWindow() const
{
    return QVariant::fromValue(m_editorWindow.data());
}

void GMObjectPropertyController::setEditorWindow(const QVariant &window)
{
    m_editorWindow = window.value<QObject *>();
    Q_EMIT editorWindowChanged();
}

QVariant GMObjectPropertyController::renderItem() const
{
    return QVariant::fromValue(m_renderItem.data());
}

void GMObjectPropertyController::setRenderItem(const QVariant &item)
{
    m_renderItem = item.metaType() == QMetaType::fromType<VellumItem *>()
        ? item.value<VellumItem *>()
        : qobject_cast<VellumItem *>(item.value<QObject *>());
    Q_EMIT renderItemChanged();
}

void GMObjectPropertyController::updateFromSelection()
{
    updateBoundsFromScene();
}

void GMObjectPropertyController::updateBoundsFromScene()
{
    Q_EMIT sizeChanged();
}

void GMObjectPropertyController::refreshCalibrationScale()
{
    updateBoundsFromScene();
}
