import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of the settings page: a label and, beside it, the value it names.
RowLayout {
    id: row

    property string labelText
    property string valueText
    property color valueTextColor: Material.accent
    property real preferredLabelWidth: 200

    spacing: 12

    Label {
        objectName: "label"
        Layout.preferredWidth: row.preferredLabelWidth
        text: row.labelText
        color: "#cecece"
        font.family: "Helvetica Neue"
        font.pixelSize: 16
        renderType: Text.NativeRendering
        wrapMode: Text.WordWrap
    }

    Label {
        objectName: "value"
        Layout.fillWidth: true
        text: row.valueText
        color: row.valueTextColor
        font.family: "Helvetica Neue"
        font.pixelSize: 16
        renderType: Text.NativeRendering
        elide: Text.ElideRight
    }
}
