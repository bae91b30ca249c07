#pragma once

#include "scene/Path.h"
#include "scene/SceneElement.h"

namespace LibVellum {

// A brushed line along a path: the tooth outlines, and through subclasses guides, calipers and
// manipulators. A closed stroke is a tooth outline; its tooth tag is the two-digit tooth number
// (quadrant, then position).
class Stroke : public SceneElement
{
    Q_OBJECT
    Q_PROPERTY(bool isTooth READ isTooth)
    Q_PROPERTY(QString toothTag READ toothTag NOTIFY userTagChanged)

public:
    Stroke();

    int elementType() const override;
    AABB localBounds() const override;
    void updateGeometry() override;

    const std::shared_ptr<Path> &path() const { return m_path; }
    bool isTooth() const { return m_path->isClosed(); }
    QString toothTag() const { return m_toothTag; }
    void setUserTag(const QString &tag);

Q_SIGNALS:
    void userTagChanged();

private:
    std::shared_ptr<Path> m_path;
    QString m_toothTag;
};

} // namespace LibVellum
