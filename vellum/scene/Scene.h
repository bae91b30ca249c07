#pragma once

#include "scene/SceneElement.h"
#include "tools/UndoStack.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QRectF>

#include <memory>
#include <set>

namespace LibVellum {

class ContentLayer;
class DrawContext;
class IOBuffer;
class RenderBuffer;
class RenderPanel;
class RulerDimension;

// The document of one editor canvas: its content layers (one per photograph), the active one,
// the selection, the undo history and the scale values that measurements need.
//
// Everything that reads or changes a scene holds its recursive mutex through SceneLock; the
// scene takes it itself only for its draw walk and the load-time repairs. A scene is always
// owned through std::shared_ptr.
class Scene : public QObject, public std::enable_shared_from_this<Scene>
{
    Q_OBJECT
    // The long-tap signal must know the full class to carry its pointer across threads.
    Q_MOC_INCLUDE("scene/RulerDimension.h")

public:
    using ContentLayerPointer = std::shared_ptr<ContentLayer>;

    Scene();
    ~Scene() override;

    QRecursiveMutex &mutex() const { return m_mutex; }
    // The draw context that drew the scene last; null once that context is gone.
    DrawContext *drawContext() const;
    // The draw context of the frame being drawn; draw() records it too.
    void setDrawContext(DrawContext *context);

    // Content layers. An active index outside the list answers empty.
    ContentLayerPointer activeContentLayer() const;
    int activeContentLayerIndex() const { return m_activeContentLayerIndex; }
    ContentLayerPointer contentLayerAt(int index) const;
    int contentLayerCount() const { return int(m_contentLayers.size()); }
    int indexOfContentLayer(const ContentLayerPointer &layer) const;
    ContentLayerPointer findContentLayerByTag(int tag) const;
    void addContentLayer(const ContentLayerPointer &layer);
    ContentLayerPointer newContentLayer();
    void removeContentLayer(const ContentLayerPointer &layer);
    void setActiveContentLayer(const ContentLayerPointer &layer);
    void setActiveContentLayerByTag(int tag);
    // Moves the layer to the end, so it is drawn last, and activates layerToActivate.
    void moveContentLayerToEnd(const ContentLayerPointer &layer, const ContentLayerPointer &layerToActivate);
    void moveContentLayerToFront(const ContentLayerPointer &layer, const ContentLayerPointer &layerToActivate);
    SceneElement::List activeContentLayerElements() const;
    // The active content layer's tooth outlines as a binary STL file with header (see
    // ContentLayer::exportStrokesSTL), under the scene's lock; false without an active layer.
    bool forActiveContentLayer(IOBuffer &buffer, const char *header) const;
    // Creates the measures layer when it is missing.
    std::shared_ptr<SceneElement> activeMeasuresLayer();
    void clear();

    // Elements, forwarded to the active content layer.
    void addElement(const SceneElement::Pointer &element);
    void removeElement(const SceneElement::Pointer &element);
    void unregisterElement(const SceneElement::Pointer &element);
    // Decodes a pick value's index: the n-th descendant of the active content layer.
    SceneElement::Pointer activeContentLayerAction(int n) const;

    const SceneElement::List &selection() const { return m_selection; }
    // Moves on with every change of the selection, to a value that no selection of any scene
    // had before: whoever drew a selection can tell whether it is still the one drawn.
    quint64 selectionRevision() const { return m_selectionRevision; }
    void select(const SceneElement::List &elements);
    void setSelection(const SceneElement::List &elements);
    void deselect(const SceneElement::List &elements);
    void clearSelection();
    QRectF selectionBounds() const;

    UndoStack *undoStack() { return &m_undoStack; }
    int activePhotoTag() const { return m_activePhotoTag; }
    void setActivePhotoTag(int tag) { m_activePhotoTag = tag; }
    // The factor that turns scene distances into millimetres. A new one reaches the labels of
    // the dimensions in the active measures layer at their next update.
    float measurementScale() const { return m_measurementScale; }
    void setMeasurementScale(float scale);
    // The device content scale the scene was made for: the device's when one exists, else 2.
    float contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(float factor) { m_contentScaleFactor = factor; }

    virtual void updateTransforms();
    // The frame's element walk: Update and prepareResources of every active element.
    virtual void draw(DrawContext *context, const std::shared_ptr<RenderPanel> &panel);
    virtual void drawElementsOfSpace(int space, RenderBuffer *buffer);
    // The pick pass over the active content layer, each element drawn where it stands now, even
    // when no frame has drawn it there yet. With a valid area, only the elements that can reach
    // it are drawn.
    void drawContentLayers(int space, const SceneElement::PickArea &area = {});
    void drawContentLayersWith(int space, const std::set<unsigned> &types,
                               const SceneElement::PickArea &area = {});
    void drawSelectionMask(int space);

    // Files the flat element list of the oldest scene files into a content layer.
    void normalizeAfterLoad(const SceneElement::List &elements);
    void removeDegenerateStrokes();
    bool isUnmodified() const;

    // Turns a posted long tap on a ruler dimension into dimensionLongTapped().
    bool event(QEvent *event) override;

Q_SIGNALS:
    void dimensionLongTapped(LibVellum::RulerDimension *dimension);
    void selectionChanged();

private:
    void copyGuidesFromFirstLayer(const ContentLayer &layer);
    // Loading fills the content-layer list and the active index as stored, before the repairs.
    template <class Archive, std::same_as<Scene> Document>
    friend void load(Archive &archive, Document &scene, std::uint32_t version);

    void detachContentLayers();
    void noteSelectionChanged();

    // A canvas and its draw context may go while the case keeps the scene open.
    QPointer<DrawContext> m_drawContext;
    QList<ContentLayerPointer> m_contentLayers;
    int m_activeContentLayerIndex = 0;
    int m_activePhotoTag = 0;
    UndoStack m_undoStack;
    SceneElement::List m_selection;
    quint64 m_selectionRevision = 0;
    float m_measurementScale = 1.0f;
    mutable QRecursiveMutex m_mutex;
    float m_contentScaleFactor = 2.0f;
};

} // namespace LibVellum
