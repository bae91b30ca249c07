import QtQuick
import QtQuick.Controls
import "../UIControls"

// A modal dialog around a stack of pages. It takes the size of the page on top, with a short
// overshoot when that size changes.
GMModalDialog {
    id: dialog

    readonly property alias stack: stackView

    width: implicitWidth
    height: implicitHeight
    implicitWidth: stackView.implicitWidth + leftPadding + rightPadding
    implicitHeight: stackView.implicitHeight + topPadding + bottomPadding + implicitHeaderHeight + implicitFooterHeight

    Behavior on width {
        NumberAnimation {
            duration: 200
            easing.type: Easing.OutBack
            easing.overshoot: 1.5
        }
    }

    Behavior on height {
        NumberAnimation {
            duration: 200
            easing.type: Easing.OutBack
            easing.overshoot: 1.5
        }
    }

    contentItem: StackView {
        id: stackView
        clip: true
        focus: true
        implicitWidth: currentItem ? currentItem.implicitWidth : 748
        implicitHeight: currentItem ? currentItem.implicitHeight : 600
    }
}
