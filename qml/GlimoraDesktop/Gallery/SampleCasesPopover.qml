import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import com.quorvane.models 1.0
import "../UIControls"

// The sample cases that can be downloaded, listed as the popover opens; a choice hands its
// address and sample id to the gallery.
PopoverWindow {
    id: popover

    readonly property alias samples: samples

    signal sampleRequested(var downloadURL, var sampleId)

    title: qsTr("Download Sample") + ApplicationController.emptyString
    contentMargins: 12
    background: "white"

    GMSampleCasesModel {
        id: samples
        objectName: "sampleCasesModel"
        onErrorLoading: networkError.visible = true
    }

    Item {
        width: 320
        height: 320

        ListView {
            id: list
            objectName: "sampleList"
            anchors.fill: parent
            clip: true
            model: samples

            delegate: ItemDelegate {
                id: cell

                required property int index
                required property var model

                objectName: "sampleRow" + index
                width: ListView.view.width
                height: 64
                icon.source: cell.model.preview ? "image://cloud_storage/" + cell.model.preview : ""
                icon.width: 48
                icon.height: 48
                icon.color: "transparent"
                text: qsTr(cell.model.name || "")
                Material.foreground: "#2f2f2f"
                onClicked: popover.sampleRequested(cell.model.url, cell.model.sampleId)
            }
        }

        NetworkErrorMessage {
            id: networkError
            objectName: "networkError"
            anchors.fill: parent
            visible: false
        }

        Rectangle {
            objectName: "loadingCover"
            anchors.fill: parent
            visible: samples.loading
            color: "white"

            Row {
                anchors.centerIn: parent
                spacing: 12

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    padding: 0
                    running: parent.parent.visible
                }

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Loading..."
                    color: "grey"
                    font.pixelSize: 26
                }
            }
        }
    }
}
