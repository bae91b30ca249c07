import QtQuick
import QtQuick.Controls
import "../UIControls"

// A modal dialog around a stack of pages. It takes the size of the page on top, with a short
// overshoot when that size changes.
GMModalDialog {
    id: dialog

    readonly property alias stack: stackView

    // Both sizes follow the stack, so that a page of another size resizes the dialog.
    width: stackView.implicitWidth + leftPadding + rightPadding
    height: stackView.implicitHeight + topPadding + bottomPadding + implicitHeaderHeight + implicitFooterHeight

    anchors.centerIn: parent

    Behavior on width {
        NumberAnimation {
            objectName: "widthAnimation"
            duration: 200
            easing.type: Easing.OutBack
            easing.overshoot: 1.5
        }
    }

    Behavior on height {
        NumberAnimation {
            objectName: "heightAnimation"
            duration: 200
            easing.type: Easing.OutBack
            easing.overshoot: 1.5
        }
    }

    contentItem: StackView {
        id: stackView
        objectName: "stackView"
        clip: true
        implicitWidth: currentItem ? currentItem.implicitWidth : 748
        implicitHeight: currentItem ? currentItem.implicitHeight : 600
    }
}
