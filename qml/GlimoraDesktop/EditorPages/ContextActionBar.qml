import QtQuick
import QtQuick.Controls
import "../UIControls"

// The active tool's context actions, one button per row of the action model; a toggleable
// action shows its state, a disabled one takes no click. The page runs the chosen action.
Column {
    id: bar

    property var actionModel

    signal actionInvoked(int index)

    spacing: 6

    Repeater {
        model: bar.actionModel

        GMToggleButton {
            required property int index
            required property var model

            objectName: "action" + index
            checkable: false
            checked: model.isToggleable && model.checked
            enabled: model.isEnabled
            opacity: enabled ? 1 : 0.4
            iconSource: "qrc:/resources/Tool/ContextActions/%1.png".arg(model.actionIconFilename)
            ToolTip.text: model.actionName
            ToolTip.visible: hovered
            onClicked: bar.actionInvoked(index)
        }
    }
}
