#pragma once

#include "scene/AABB.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

namespace LibVellum {
class Scene;
class SceneElement;
class VellumItem;
}

// The size editor of the selected object: the width and height of the one selected element in
// millimetres, by the case's first scale measure, and its width-to-height ratio in percent. A
// new width, height or ratio resizes a selected stroke about its centre in one undoable step.
// The design page hands it its window and canvas; the design controller tells it when the
// selection or the scene's scale changed, and it answers with sizeChanged so that the editor
// rereads the bounds.
class GMObjectPropertyController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant editorWindow READ editorWindow WRITE setEditorWindow NOTIFY editorWindowChanged)
    Q_PROPERTY(QVariant renderItem READ renderItem WRITE setRenderItem NOTIFY renderItemChanged)
    Q_PROPERTY(bool singleObjectSelected READ singleObjectSelected NOTIFY selectionChanged)
    Q_PROPERTY(float width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(float height READ height WRITE setHeight NOTIFY sizeChanged)
    Q_PROPERTY(float ratio READ ratio WRITE setRatio NOTIFY sizeChanged)

public:
    explicit GMObjectPropertyController(QObject *parent = nullptr);
    ~GMObjectPropertyController() override;

    QVariant editorWindow() const;
    // Takes the calibration scale of the window's active case; emits nothing.
    void setEditorWindow(const QVariant &window);
    QVariant renderItem() const;
    void setRenderItem(const QVariant &item);

    bool singleObjectSelected() const;
    // Millimetres; 0 without one selected element.
    float width() const;
    float height() const;
    // Percent; 0 without one selected element or for a box without height.
    float ratio() const;

    // Writes change nothing without one selected stroke, while the scale is unknown, for a size
    // of 0 or below, or for a stroke whose box has no area.
    void setWidth(float millimetres);
    void setHeight(float millimetres);
    // The width stays and the height follows.
    void setRatio(float percent);

public Q_SLOTS:
    void updateFromSelection();
    void updateBoundsFromScene();
    void refreshCalibrationScale();

Q_SIGNALS:
    void editorWindowChanged();
    void renderItemChanged();
    void sizeChanged();
    void selectionChanged();

private:
    // The one selected element of the canvas's shown scene, with its local box.
    struct Selected
    {
        std::shared_ptr<LibVellum::Scene> scene;
        std::shared_ptr<LibVellum::SceneElement> element;
        AABB bounds;
    };

    Selected singleSelectedElement() const;
    void takeCalibrationScale();
    void setHeightInSceneUnits(float height);
    void applySize(const Selected &selected, const AABB &to);

    QPointer<QObject> m_editorWindow;
    QPointer<LibVellum::VellumItem> m_renderItem;
    // Millimetres per scene unit.
    float m_calibrationScale = 0.0f;
};
