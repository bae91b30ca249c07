import QtQuick
import "qrc:/qml/GlimoraDesktop/LoginScreen"

// The login screen as the main window shows it, with stand-ins for the controllers; the test
// opens its dialogs one at a time.
LoginScreen {
    width: 1280
    height: 800

    sessionController: QtObject {
        signal loginFailed(string errorMessage)
        signal sessionCreated
        signal applicationVersionUnsupported(string requiredVersion, string currentVersion)
        signal signupSucceeded
        signal signupFailed(string errors)
    }

    updatesController: QtObject {
        function checkForUpdates() {
        }
    }
}
