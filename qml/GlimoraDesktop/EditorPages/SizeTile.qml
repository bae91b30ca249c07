import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../UIControls"

// The size of the one selected object: its width and height in millimetres and their ratio in
// percent. A number the user enters resizes the object; the sizes the controller reports are
// shown and never written back.
Rectangle {
    id: tile

    // The object property controller.
    property var sizes
    readonly property bool hasObject: sizes ? sizes.singleObjectSelected === true : false
    // Set while the reported sizes go into the fields.
    property bool showingSizes: false

    function showSizes() {
        showingSizes = true;
        widthField.value = sizes ? sizes.width : 0;
        heightField.value = sizes ? sizes.height : 0;
        ratioField.value = sizes ? sizes.ratio : 0;
        showingSizes = false;
    }

    function write(name, value) {
        if (!showingSizes && sizes)
            sizes[name] = value;
    }

    visible: hasObject
    implicitWidth: fields.implicitWidth + 16
    implicitHeight: fields.implicitHeight + 16
    radius: 6
    color: Material.background

    onSizesChanged: showSizes()
    Component.onCompleted: showSizes()

    Connections {
        target: tile.sizes
        function onSizeChanged() {
            tile.showSizes();
        }
    }

    Grid {
        id: fields
        anchors.centerIn: parent
        columns: 2
        columnSpacing: 8
        rowSpacing: 4
        verticalItemAlignment: Grid.AlignVCenter

        Label {
            text: qsTr("Width")
        }

        GMNumericInput {
            id: widthField
            objectName: "widthField"
            width: 104
            decimals: 1
            suffix: " mm"
            to: 1000
            onValueChanged: tile.write("width", value)
        }

        Label {
            text: qsTr("Height")
        }

        GMNumericInput {
            id: heightField
            objectName: "heightField"
            width: 104
            decimals: 1
            suffix: " mm"
            to: 1000
            onValueChanged: tile.write("height", value)
        }

        Label {
            text: qsTr("Ratio")
        }

        GMNumericInput {
            id: ratioField
            objectName: "ratioField"
            width: 104
            decimals: 0
            suffix: " %"
            to: 10000
            onValueChanged: tile.write("ratio", value)
        }
    }
}
