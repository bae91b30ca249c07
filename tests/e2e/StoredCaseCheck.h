#pragma once

#include <QString>

// What a case made through the program must hold once it is saved.
struct ExpectedCase
{
    QString firstName;
    QString lastName;
};

// Reads the case bundle at bundlePath (ending with a separator) through the case classes, as
// the program opens it, and answers the first thing it lacks: the names, the frontal and
// retracted photos (marked as set and decodable), the main photo's rotation, the facial
// midline, both match lines, and a variation whose scene loads. "" when it holds all of them.
// Once the cloud has taken a scene, the program keeps it only there: with backendFolder, a
// scene without its file in the bundle is read from the scene document of the local backend in
// that folder, which no program may have open.
QString storedCaseProblem(const QString &bundlePath, const ExpectedCase &expected,
                          const QString &backendFolder = QString());
