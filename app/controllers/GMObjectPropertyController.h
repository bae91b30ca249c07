#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace LibVellum {
class VellumItem;
}

// The size editor of the selected object. The design page hands it its window and canvas; the
// design controller tells it when the selection or the scene's scale changed, and it answers
// with sizeChanged so that the editor rereads the bounds.
class GMObjectPropertyController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant editorWindow READ editorWindow WRITE setEditorWindow NOTIFY editorWindowChanged)
    Q_PROPERTY(QVariant renderItem READ renderItem WRITE setRenderItem NOTIFY renderItemChanged)

public:
    explicit GMObjectPropertyController(QObject *parent = nullptr);
    ~GMObjectPropertyController() override;

    QVariant editorWindow() const;
    void setEditorWindow(const QVariant &window);
    QVariant renderItem() const;
    void setRenderItem(const QVariant &item);

public Q_SLOTS:
    void updateFromSelection();
    void updateBoundsFromScene();
    void refreshCalibrationScale();

Q_SIGNALS:
    void editorWindowChanged();
    void renderItemChanged();
    void sizeChanged();

private:
    QPointer<QObject> m_editorWindow;
    QPointer<LibVellum::VellumItem> m_renderItem;
};
