import QtQuick
import QtQuick.Controls
import "../FontAwesome"
import "../UIControls"

// Fit, zoom out, a zoom shuttle and zoom in for a page's render item. Laid out left to right
// the row reads out-then-in; in any other flow the two zoom buttons swap, so that zoom in
// comes first (on top).
Grid {
    id: control

    property Item renderItem
    property var controller

    readonly property bool leftToRight: flow === Grid.LeftToRight
    readonly property real zoomOutFactor: 1.007
    readonly property real zoomInFactor: 0.993

    columns: leftToRight ? 4 : 1
    rowSpacing: leftToRight ? 20 : 4
    columnSpacing: 4

    GMGlyphButton {
        objectName: "fitButton"
        text: FontAwesome.expand
        onClicked: control.controller.zoomFitToView()
    }

    GMGlyphButton {
        objectName: "firstZoomButton"
        readonly property real factor: control.leftToRight ? control.zoomOutFactor : control.zoomInFactor
        text: control.leftToRight ? FontAwesome.searchMinus : FontAwesome.searchPlus
        onClicked: control.renderItem.zoomRelative(factor, true)
    }

    ShuttleSlider {
        objectName: "zoomShuttle"
        orientation: control.leftToRight ? Qt.Horizontal : Qt.Vertical
        onDeltaValueUpdated: step => control.renderItem.zoomRelative(1 - step, true)
    }

    GMGlyphButton {
        objectName: "lastZoomButton"
        readonly property real factor: control.leftToRight ? control.zoomInFactor : control.zoomOutFactor
        text: control.leftToRight ? FontAwesome.searchPlus : FontAwesome.searchMinus
        onClicked: control.renderItem.zoomRelative(factor, true)
    }
}
