#pragma once

#include "scene/Layer.h"
#include "scene/Path.h"
#include "scene/SimulationComponentTransform.h"

#include <QMap>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>

namespace LibVellum {

class DesignLayer;
class SimulationComponent;

// The smile simulation state of one photo: the global whitening, highlights and brightness, the
// placement each tooth fill had per material set, and the lip outline of old scenes. The fills
// hang below their tooth strokes in the active design layer; this layer assigns their
// materials, switches them on and off, and feeds its values into the class-wide effect values
// every texture-mix and whitening effect draws with.
class VirizSimulationLayer : public Layer
{
    Q_OBJECT

public:
    using TransformMap = QMap<QString, QMap<int, std::shared_ptr<SimulationComponentTransform>>>;

    // Resets the class-wide texture-mix values and starts from them.
    VirizSimulationLayer();
    ~VirizSimulationLayer() override;

    int elementType() const override;
    AABB localBounds() const override;

    // Gives every closed tooth outline of the active design layer the four shades of its tooth
    // from materialFolder and places its fill where it was under that set before, else at the
    // outline's centre.
    void applyTexture(const QString &materialFolder);
    void connectDesignLayer(DesignLayer *designLayer);
    void activateSimulation();
    void deactivateSimulation();

    Path &maskStrokePath() { return m_maskStrokePath; }
    const Path &maskStrokePath() const { return m_maskStrokePath; }

    // Leaves an empty entry behind for a pair it does not know.
    std::shared_ptr<SimulationComponentTransform> componentTransform(const QString &materialFolder,
                                                                     int elementId);
    void setComponentTransform(const QString &materialFolder, int elementId, const Vector2 &anchor,
                               const Vector2 &scale, const Vector2 &position, float angle);
    const TransformMap &componentTransforms() const { return m_componentTransforms; }

    float globalWhitening() const { return m_globalWhitening; }
    float globalHighlights() const { return m_globalHighlights; }
    float globalBrightness() const { return m_globalBrightness; }
    void setGlobalWhitening(float whitening);
    void setGlobalHighlights(float highlights);
    void setGlobalBrightness(float brightness);

    // The tooth number of a tooth tag whose images the material sets hold: the molars share the
    // images of the last tooth of their row that has some. 0 for a tag that is not a number.
    static int materialToothNumber(const QString &toothTag);

Q_SIGNALS:
    void fillShown(LibVellum::SimulationComponent *fill);
    void mouthMaskRemoved();
    void effectValuesChanged();
    void autoScaleRequested();

private Q_SLOTS:
    void designElementWasAdded(uint elementID);
    void designElementWasRemoved(uint elementID);

private:
    // The scene file record replaces the stored fill transforms as a whole.
    template <class Archive, std::same_as<VirizSimulationLayer> Simulation>
    friend void load(Archive &archive, Simulation &layer, std::uint32_t version);

    // Stores the value, hands it to the class-wide effect values and marks the layer modified.
    template <typename Apply>
    void setGlobalValue(float &field, float value, Apply apply);
    // The active design layer of the active content layer; empty (logged) when the content
    // layer's index points past its design layers.
    std::shared_ptr<DesignLayer> activeDesignLayer() const;
    void setSimulationShown(bool shown);

    Path m_maskStrokePath;
    float m_globalWhitening;
    float m_globalHighlights;
    float m_globalBrightness;
    TransformMap m_componentTransforms;
    QMetaObject::Connection m_designElementAdded;
    QMetaObject::Connection m_designElementRemoved;
};

} // namespace LibVellum
