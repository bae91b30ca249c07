import QtQuick
import QtQuick.Controls
import "../UIControls"

// The design page's tool buttons, one per tool from select to simulation, checked after the
// tool model's active tool. Pressing one asks the controller; a refused activation moves the
// check back when the model announces the tool still active.
Column {
    id: bar

    property var controller
    property var toolModel
    property bool calibrated: false
    property int checkedIndex: -1

    // Called with the tool index the user chose.
    signal toolChosen(int index)

    spacing: 6

    function syncWithModel() {
        checkedIndex = toolModel ? toolModel.getActiveToolIndex() : -1;
    }

    Connections {
        target: bar.toolModel
        function onActiveToolIndexDidChange() {
            bar.syncWithModel();
        }
    }

    Repeater {
        model: [
            { name: qsTr("Select"), icon: "Select" },
            { name: qsTr("Tooth"), icon: "DrawTooth" },
            { name: qsTr("Shape"), icon: "" },
            { name: bar.calibrated ? qsTr("Measure") : qsTr("Calibrate"), icon: "Measure" },
            { name: qsTr("Simulation"), icon: "Simulation" }
        ]

        Column {
            required property int index
            required property var modelData

            GMToggleButton {
                objectName: "toolButton" + index
                checkable: false
                checked: bar.checkedIndex === index
                iconSource: "qrc:/resources/Tool/%1.png".arg(index === 2 && bar.toolModel ? bar.toolModel.shapeToolIconName
                                                                                          : modelData.icon)
                onPressed: bar.toolChosen(index)
            }

            Label {
                objectName: "toolLabel" + index
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData.name
                font.pixelSize: 11
            }
        }
    }
}
