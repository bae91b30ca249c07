#pragma once

#include <QJsonObject>
#include <QList>

// The steps of the face-landmark wizard of the photo rotation calibration, in the order the
// wizard walks them. Each step is an object with
//   "index"   (int)  its position, 0 to 3;
//   "type"    (int)  the FaceFeature::Type the step defines;
//   "canSkip" (bool) whether the user may skip it;
//   "text"    (string) the instruction;
//   "points"  (array of [x, y] integer pairs) a starting outline of the feature in a reference
//             frame 6000 wide and 4000 high, which the wizard scales onto the photo.
// Built before the application object exists, so the texts are never translated.
extern const QList<QJsonObject> calibrationWizardSteps;
