/*
 * Builds the wizard's steps from literal outlines while static objects are initialised. Each
 * outline has its own origin, with its smallest x and smallest y at 0, so it gives shape and size
 * but not a place in the face: the jaw, for one, spans 2970 by 2515.
 */
#include "CalibrationWizardSteps.h"

#include "documents/FaceFeature.h"

#include <QJsonArray>
#include <QObject>
#include <QPoint>

#include <initializer_list>

namespace {

// The caller passes index by hand, so it must match the row's position in the list. Points keep
// their order, and {160, 0} becomes [160, 0]. The type is stored as its enum number, which ties
// readers to that numbering.
QJsonObject wizardStep(int index, FaceFeature::Type type, bool canSkip, const QString &text,
                       std::initializer_list<QPoint> points)
{
    QJsonArray outline;
    for (const QPoint &point : points)
        outline.append(QJsonArray{point.x(), point.y()});
    return {{QStringLiteral("index"), index},
            {QStringLiteral("type"), int(type)},
            {QStringLiteral("canSkip"), canSkip},
            {QStringLiteral("text"), text},
            {QStringLiteral("points"), outline}};
}

} // namespace

// Step 1 pairs "Define right eye contour" with the left_eye type and step 2 the reverse: stored
// landmarks depend on this pairing, so it stays.
const QList<QJsonObject> calibrationWizardSteps{
    wizardStep(0, FaceFeature::Jawline, true, QObject::tr("Define jaw contour"),
               {{20, 0}, {0, 405}, {20, 805}, {45, 1200}, {175, 1580}, {390, 1915}, {670, 2205},
                {1020, 2440}, {1460, 2515}, {1890, 2465}, {2225, 2245}, {2515, 1965},
                {2740, 1645}, {2870, 1275}, {2925, 880}, {2965, 490}, {2970, 115}}),
    wizardStep(1, FaceFeature::LeftEye, true, QObject::tr("Define right eye contour"),
               {{0, 110}, {160, 0}, {355, 15}, {530, 140}, {340, 180}, {140, 180}}),
    wizardStep(2, FaceFeature::RightEye, true, QObject::tr("Define left eye contour"),
               {{0, 115}, {175, 0}, {370, 10}, {525, 125}, {370, 180}, {180, 165}}),
    wizardStep(3, FaceFeature::MouthOuter, false, QObject::tr("Define outer lip contour"),
               {{0, 170}, {225, 55}, {465, 10}, {660, 40}, {850, 0}, {1055, 40}, {1245, 170},
                {1065, 355}, {860, 455}, {655, 490}, {455, 470}, {210, 375}}),
};
