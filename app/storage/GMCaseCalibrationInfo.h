#pragma once

#include "firebase/firestore/field_value.h"

#include <QJsonObject>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantMap>

// The calibration record of a case: the rotation of the main photo, the placement of the
// secondary photo over it, the scale measures that relate scene units to millimetres, the match
// lines, the rotation lines, a quarter-turn orientation per photo file, the facial midline and
// further guide values. Shared by pointer between the case, its providers and the controllers;
// no QObject parent owns it.
class GMCaseCalibrationInfo : public QObject
{
    Q_OBJECT

public:
    struct ScaleMeasure
    {
        QLineF line;
        float distMM = 0;

        bool operator==(const ScaleMeasure &other) const = default;
    };

    explicit GMCaseCalibrationInfo(QObject *parent = nullptr);
    // A parentless record holding a copy of every field.
    GMCaseCalibrationInfo(const GMCaseCalibrationInfo &other);

    // The measure a new record starts with, and the one an empty list answers.
    static ScaleMeasure defaultScaleMeasure();

    // The stored rotation while it lies within [-360, 360], else 0.
    float mainPhotoRotation() const;
    bool isMainPhotoRotationSet() const;
    void setMainPhotoRotation(float degrees);

    float secondaryRotation() const;
    void setSecondaryRotation(float degrees);
    float secondaryScale() const;
    void setSecondaryScale(float scale);
    QPointF secondaryPos() const;
    void setSecondaryPos(const QPointF &pos);
    QPointF secondaryAnchorPos() const;
    void setSecondaryAnchorPos(const QPointF &pos);

    const QList<ScaleMeasure> &scaleCalibrationMeasures() const;
    // The measure at index; an index past the end gives the first measure, an empty list the
    // default measure.
    ScaleMeasure scaleCalibrationMeasure(unsigned index) const;
    // Replaces the measure at index, or appends it for an index past the end; either way the
    // scale counts as calibrated.
    void setScaleCalibrationMeasure(const ScaleMeasure &measure, unsigned index);
    bool isCalibrationSet() const;
    void setIsCalibrationSet(bool set);

    // Callers set the match lines through the references.
    QLineF &primaryMatchLine();
    const QLineF &primaryMatchLine() const;
    QLineF &secondaryMatchLine();
    const QLineF &secondaryMatchLine() const;
    // False while either end point is exactly (0, 0).
    static bool isLineSet(const QLineF &line);

    const QList<QLineF> &rotationCalibrationLines() const;

    float midlineX() const;
    // Also marks the midline as placed.
    void setMidlineX(float x);
    Q_INVOKABLE bool isMidlineSet() const;

    // Quarter turns of a photo, keyed by the file name of its path.
    int baseOrientation(const QString &photoPath) const;
    void setBaseOrientation(int quarterTurns, const QString &photoPath);

    QVariant extraGuide(const QString &key) const;
    void setExtraGuide(const QString &key, const QVariant &value);

    void toJson(QJsonObject &json) const;
    void fromJson(const QJsonObject &json);

    firebase::firestore::MapFieldValue writeToFirestore() const;
    // Clears the lists and maps, then reads the keys that are present. A key whose value is of
    // another kind than the writer gives leaves its field as it was; inside an entry a missing
    // or mistyped member reads as 0. Nothing is derived: a flag that is absent or no boolean
    // keeps its value.
    void readFromFirestore(const firebase::firestore::MapFieldValue &fields);

private:
    float m_mainPhotoRotation;
    float m_secondaryRotation = 0;
    float m_secondaryScale = 1;
    QPointF m_secondaryPos;
    QPointF m_secondaryAnchorPos;
    bool m_isCalibrationSet = false;
    QList<ScaleMeasure> m_scaleCalibrationMeasures;
    QLineF m_primaryMatchLine;
    QLineF m_secondaryMatchLine;
    QList<QLineF> m_rotationCalibrationLines;
    QMap<QString, int> m_baseOrientations;
    float m_midlineX = 0;
    bool m_isMidlineSet = false;
    QVariantMap m_extraGuides;
};
