import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../Common"

// The gallery's header: its caption, the sample download beside it and "New Case" in place of
// the button that moves on.
HeaderBar {
    id: bar

    signal newCaseClicked
    signal downloadSampleClicked

    caption: qsTr("Case Gallery") + ApplicationController.emptyString
    nextButtonText: qsTr("New Case") + ApplicationController.emptyString
    onNextClicked: bar.newCaseClicked()

    extraContent: Button {
        objectName: "downloadSampleButton"
        flat: true
        focusPolicy: Qt.NoFocus
        text: qsTr("Download\nSample") + ApplicationController.emptyString
        Material.foreground: bar.Material.accent
        font.pixelSize: 12
        onClicked: bar.downloadSampleClicked()
    }
}
