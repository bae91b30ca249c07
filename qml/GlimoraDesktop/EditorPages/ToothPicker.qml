import QtQuick
import QtQuick.Controls

// Asks which tooth each queued stroke is: shows the stroke in a preview of the design and offers
// the tooth numbers, upper jaw above the lower, the patient's right on the left. A pick numbers
// the stroke and shows the next one; after the last the teeth are restacked by their numbers.
Popup {
    id: picker

    property QtObject controller
    // Strokes waiting for their number, in order: { id, centre, zoom }.
    property var queue: []
    readonly property var current: queue.length > 0 ? queue[0] : null
    readonly property size previewSize: Qt.size(240, 160)
    // Makes every preview address new, so that a stroke asked again is rendered again.
    property int previewStamp: 0

    readonly property var toothRows: [
        [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28],
        [48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38]
    ]

    function enqueue(id, centre, zoom) {
        queue = queue.concat([{ id: id, centre: centre, zoom: zoom }]);
        ++previewStamp;
    }

    // The snapshot of the design around the stroke: width, height, centre x and y, zoom and the
    // scale of the projection.
    function previewSource(task) {
        if (!task)
            return "";
        return "image://preview/" + [previewSize.width, previewSize.height, task.centre.x, task.centre.y,
                                     task.zoom, 1, previewStamp].join("/");
    }

    function pick(number) {
        const task = current;
        if (!task)
            return;
        controller.setToothTagForStroke(task.id, number);
        queue = queue.slice(1);
        if (queue.length === 0) {
            controller.ensureToothOrdering();
            close();
        }
    }

    modal: true
    // The page's dialogs dim the window alike.
    Overlay.modal: Rectangle {
        color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
    }
    closePolicy: Popup.CloseOnEscape
    padding: 12
    onClosed: queue = []

    contentItem: Column {
        spacing: 10

        Label {
            text: qsTr("Which tooth is this?")
            font.pixelSize: 18
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: picker.previewSize.width
            height: picker.previewSize.height
            color: "#262626"

            Image {
                objectName: "toothPreview"
                anchors.fill: parent
                source: picker.previewSource(picker.current)
                asynchronous: true
                cache: false
            }
        }

        Repeater {
            model: picker.toothRows

            Row {
                spacing: 2

                Repeater {
                    model: modelData

                    Button {
                        objectName: "tooth_" + modelData
                        width: 44
                        height: 40
                        padding: 0
                        text: modelData
                        onClicked: picker.pick(modelData)
                    }
                }
            }
        }
    }
}
