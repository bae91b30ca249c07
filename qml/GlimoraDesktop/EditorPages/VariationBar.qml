import QtQuick
import QtQuick.Controls
import "../UIControls"

// The design variations: one numbered button per variation, the shown one checked, and the
// add, delete and rename buttons of an editable page. The page asks what the buttons mean.
Row {
    id: bar

    property var variations
    property int currentIndex: -1
    property bool readOnly: false
    readonly property int count: variations ? variations.length : 0

    signal variationChosen(int index)
    signal addRequested
    signal deleteRequested
    signal renameRequested

    // The name of a variation, whether the list is the program's model or a plain list of names.
    function nameOf(index) {
        const button = buttons.itemAt(index);
        return button ? button.name : "";
    }

    spacing: 6

    Repeater {
        id: buttons
        model: bar.variations

        GMSegmentButton {
            required property int index
            required property var model
            readonly property string name: model.name !== undefined ? model.name : model.modelData

            objectName: "variation" + index
            text: index + 1
            checkable: false
            checked: index === bar.currentIndex
            onClicked: bar.variationChosen(index)
        }
    }

    GMSegmentButton {
        objectName: "addVariation"
        visible: bar.count < 3 && !bar.readOnly
        checkable: false
        text: "+"
        onClicked: bar.addRequested()
    }

    GMSegmentButton {
        objectName: "deleteVariation"
        visible: bar.count > 0 && !bar.readOnly
        checkable: false
        text: "\u2212"
        onClicked: bar.deleteRequested()
    }

    GMSegmentButton {
        objectName: "renameVariation"
        visible: bar.count > 0 && !bar.readOnly
        checkable: false
        text: qsTr("Rename")
        onClicked: bar.renameRequested()
    }
}
