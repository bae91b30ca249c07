#pragma once

// The interface's QML documents under "qrc:/qml/GlimoraDesktop/", their art and the font files
// under "qrc:/fonts/". The application library links their registration only when something
// calls this, so the program and the tests call it before they load any document. Registering
// again is harmless.
void gmInitUiResources();

// Makes the compiled-in text font the one that every text of the interface and every label of
// the scene gets: the family "Helvetica Neue" they ask for, the older "Helvetica", and the
// application's default font, which the controls use where a document names no family. Needs
// the application object and the resources; call it before the first document loads.
void gmInstallInterfaceFonts();
