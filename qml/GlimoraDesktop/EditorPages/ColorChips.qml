import QtQuick
import QtQuick.Controls.Material
import com.quorvane.models 1.0

// The stroke colours as a grid of chips. A click chooses a chip's colour; the chip of the
// active colour shows as selected, also when the colour was set elsewhere. A colour that is
// not one of the chips selects none.
GridView {
    id: chips

    // The active colour as a "#rrggbb" name.
    property string activeColor
    property var swatches: SwatchModel {}

    signal colorChosen(string colour)

    readonly property int selectedIndex: swatches.indexOfColor(activeColor)

    implicitWidth: 7 * cellWidth
    implicitHeight: Math.ceil(count / 7) * cellHeight
    cellWidth: 40
    cellHeight: 40
    interactive: false
    model: swatches

    delegate: Item {
        required property int index

        readonly property string colour: chips.swatches.get(index)
        readonly property bool selected: index === chips.selectedIndex

        objectName: "colorChip_" + index
        width: chips.cellWidth
        height: chips.cellHeight

        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 4
            color: parent.colour
            border.width: parent.selected ? 3 : 1
            border.color: parent.selected ? Material.accent : "#808080"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: chips.colorChosen(parent.colour)
        }
    }
}
