#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/UndoCommand.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace LibVellum {

class DesignLayer;
class SimulationComponent;
class Stroke;
class VirizSimulationLayer;

// Switches the texture of the tooth fills of a design layer: a material folder in the resources
// (a path starting with ":/") retextures every fill, a photo of the patient's teeth goes to the
// upper teeth only, each placed where it was under that photo before, else at the given defaults.
// Undo applies the texture the fills showed when the command was made.
class SetTeethTextureCommand : public UndoCommand
{
public:
    using StrokeAnchors = std::map<ElementId, Vector2>;

    SetTeethTextureCommand(const std::weak_ptr<DesignLayer> &designLayer,
                           const QList<ElementId> &toothStrokeIds, const QString &texturePath,
                           const Vector2 &anchor, const Vector2 &position, float angle,
                           const Vector2 &scale, const StrokeAnchors &strokeAnchors);
    ~SetTeethTextureCommand() override;

    bool mergeWith(const Pointer &other) override;
    void redo() override;
    void undo() override;

    QString oldTexturePath() const { return m_oldTexturePath; }
    QString newTexturePath() const { return m_newTexturePath; }
    // Where a photo places the teeth that have no placement of their own under it yet.
    Vector2 anchor() const { return m_anchor; }
    Vector2 position() const { return m_position; }
    float angle() const { return m_angle; }
    Vector2 scale() const { return m_scale; }
    const StrokeAnchors &strokeAnchors() const { return m_strokeAnchors; }
    const QList<ElementId> &toothStrokeIds() const { return m_toothStrokeIds; }

    // One of the tags "31" to "38" and "41" to "48".
    static bool isLowerTooth(const QString &toothTag);

private:
    void applyTexture(const QString &path);
    void applyMaterialTexture(const QString &materialFolder);
    void applyPhotoTexture(const QString &photoPath);
    void placePhotoFill(VirizSimulationLayer &layer, const Stroke &stroke, SimulationComponent &fill);
    std::shared_ptr<VirizSimulationLayer> simulationLayer() const;
    QString currentTexturePath() const;

    QString m_oldTexturePath;
    QString m_newTexturePath;
    Vector2 m_anchor;
    Vector2 m_position;
    Vector2 m_scale;
    float m_angle;
    StrokeAnchors m_strokeAnchors;
    std::weak_ptr<DesignLayer> m_designLayer;
    QList<ElementId> m_toothStrokeIds;
};

} // namespace LibVellum
