import QtQuick
import QtQuick.Controls

// A busy modal that only the program closes.
GMModalDialog {
    id: dialog

    closePolicy: Popup.NoAutoClose

    Column {
        width: 400
        height: 270
        spacing: 24

        Label {
            width: parent.width
            text: dialog.text
            color: "#2f2f2f"
            font.bold: true
            font.pixelSize: 24
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            running: true
        }
    }
}
