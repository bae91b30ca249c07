import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The base of the application's modal dialogs: a dimmed, focused popup with a centred title,
// closed by Escape or a press outside it.
Dialog {
    id: dialog

    property color bgColor: "white"
    property string text
    property bool destroyOnClose: true

    // Centres the dialog in its parent, also after later size changes, and opens it.
    function openCentered() {
        x = Qt.binding(function () {
            return dialog.parent ? (dialog.parent.width - dialog.width) / 2 : 0;
        });
        y = Qt.binding(function () {
            return dialog.parent ? (dialog.parent.height - dialog.height) / 2 : 0;
        });
        open();
    }

    // Presses every button of the footer that marks itself as the primary one.
    function defaultAction() {
        if (!footer)
            return;
        const buttons = footer.contentChildren !== undefined ? footer.contentChildren : footer.children;
        for (let i = 0; i < buttons.length; ++i) {
            const button = buttons[i];
            if (button.primary === true)
                button.clicked();
        }
    }

    // The window's theme is dark with a white foreground; on a light dialog its fields, labels
    // and placeholders would vanish, so a light dialog takes the light theme and a dark text.
    readonly property bool light: bgColor.hslLightness > 0.5
    Material.theme: light ? Material.Light : Material.Dark
    Material.foreground: light ? "#2f2f2f" : "white"

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 16
    topPadding: 0
    implicitWidth: 400
    implicitHeight: 400

    Overlay.modal: Rectangle {
        color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
    }

    header: Item {
        implicitHeight: 32

        Label {
            anchors.fill: parent
            text: dialog.title
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // The primary colour is the window's dark grey: on a dark dialog the title takes the
            // foreground instead, or it would not show.
            color: dialog.light ? dialog.Material.primary : dialog.Material.foreground
            font.pixelSize: 17
        }
    }

    background: Rectangle {
        radius: 16
        color: dialog.bgColor
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 200
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 200
        }
    }

    onClosed: {
        if (Qt.inputMethod.visible)
            Qt.inputMethod.hide();
        if (destroyOnClose)
            destroy();
    }
}
