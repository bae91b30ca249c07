#pragma once

#include "scene/ElementId.h"
#include "scene/Path.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"

#include <QList>
#include <QMap>

#include <array>
#include <concepts>
#include <cstdint>

namespace cereal {
class access;
}

namespace LibVellum {

class Stroke;

// The simulated tooth of one closed tooth outline: a material image cut to the outline of its
// parent stroke. The image comes in four shades that its texture-mix effect blends: normal
// (the sprite's own texture, unit 0), whitened (unit 1), normal with highlights (unit 2) and
// whitened with highlights (unit 3). The mask path follows the stroke: any change of the outline
// rebuilds it at the next Update().
class SimulationComponent : public Sprite
{
    Q_OBJECT

public:
    // Points of the mask path resampled from the stroke's outline.
    static constexpr int MaskPathPoints = 200;

    SimulationComponent(ElementId associatedStrokeId, const SimulationtexTextureInfo &textureInfo);
    ~SimulationComponent() override;

    // The fill of a tooth stroke: its first child, when that is a fill.
    static std::shared_ptr<SimulationComponent> ofStroke(const SceneElement &stroke);

    int elementType() const override;
    // Also connects the parent stroke's outline notifications, once.
    void invalidate() override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void render(RenderBuffer *buffer) override;

    ElementId associatedStrokeId() const { return m_associatedStrokeId; }
    const SimulationtexTextureInfo &textureInfo() const { return m_textureInfo; }
    const QMap<QString, QList<Vector2>> &storedTransforms() const { return m_storedTransforms; }
    bool needsPathUpdate() const { return m_needsPathUpdate; }
    void setNeedsPathUpdate(bool needed) { m_needsPathUpdate = needed; }
    bool areSignalsConnected() const { return m_signalsConnected; }
    const Path &strokePathCopy() const { return m_strokePathCopy; }

    const std::shared_ptr<Texture2D> &whitenedTexture() const { return shade(WhitenedUnit); }
    const std::shared_ptr<Texture2D> &highlightsTexture() const { return shade(HighlightsUnit); }
    const std::shared_ptr<Texture2D> &whitenedHighlightsTexture() const
    {
        return shade(WhitenedHighlightsUnit);
    }
    void setWhitenedTexture(const std::shared_ptr<Texture2D> &texture);
    void setHighlightsTexture(const std::shared_ptr<Texture2D> &texture);
    void setWhitenedHighlightsTexture(const std::shared_ptr<Texture2D> &texture);

    // Remembers the current scale and anchor under textureId().
    void storeTransforms();
    // The tiled photo's path below the data root, else the plain texture's GL name.
    QString textureId() const;
    void emitTextureUpdated();

Q_SIGNALS:
    void effectValuesChanged();
    void simulationComponentCloned(uint clonedSimulationComponentId);
    void simulationComponentTextureUpdated(LibVellum::ElementId parentStrokeID);

public Q_SLOTS:
    // Catches outline changes the stroke does not announce itself: a point added or removed,
    // or points moved while the path opened or closed.
    void parentStrokeModified();

private:
    // A scene file load makes the fill first and reads its stroke id and texture info after.
    friend class cereal::access;
    SimulationComponent();
    template <class Archive, std::same_as<SimulationComponent> Fill>
    friend void save(Archive &archive, const Fill &fill, std::uint32_t version);
    template <class Archive, std::same_as<SimulationComponent> Fill>
    friend void load(Archive &archive, Fill &fill, std::uint32_t version);

    enum ShadeUnit {
        WhitenedUnit = 1,
        HighlightsUnit = 2,
        WhitenedHighlightsUnit = 3,
    };

    const std::shared_ptr<Texture2D> &shade(ShadeUnit unit) const
    {
        return m_shades[size_t(unit - WhitenedUnit)];
    }
    void setShade(ShadeUnit unit, const std::shared_ptr<Texture2D> &texture);
    std::shared_ptr<Stroke> parentStroke() const;
    void rebuildMaskPath(const Stroke &stroke);

    ElementId m_associatedStrokeId;
    QMap<QString, QList<Vector2>> m_storedTransforms;
    SimulationtexTextureInfo m_textureInfo;
    bool m_needsPathUpdate = false;
    bool m_signalsConnected = false;
    std::array<std::shared_ptr<Texture2D>, 3> m_shades;
    Path m_strokePathCopy;
};

} // namespace LibVellum
