#pragma once

// The interface's QML documents under "qrc:/qml/GlimoraDesktop/", their art and the three font
// files under "qrc:/fonts/". The application library links their registration only when
// something calls this, so the program and the tests call it before they load any document.
// Registering again is harmless.
void gmInitUiResources();
