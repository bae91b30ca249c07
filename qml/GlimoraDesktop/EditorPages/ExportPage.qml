import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Qt.labs.settings
import Qt5Compat.GraphicalEffects
import VellumItem 1.0
import com.quorvane.viewcontrollers 1.0
import "../Common"
import "../Dialogs"
import "../UIControls"
import "../js/localFiles.js" as LocalFiles
import "../js/wheelZoom.js" as WheelZoom

// The export page: the case's variations in one panel or two, in the aspect ratio of the
// chosen export size, with the layout, ratio, size, format, black-and-white and variation
// choices below and "Save..." to write the image.
Item {
    id: page

    property QtObject controller: GMExportViewController {
        appController: page.applicationController
    }
    readonly property alias renderItem: canvas
    property var menuBar
    // The shell's objects; absent where the page runs on its own.
    property var documentController: typeof DocumentController !== "undefined" ? DocumentController : null
    property var applicationController: typeof ApplicationController !== "undefined" ? ApplicationController : null
    property var vellumEngine: typeof VellumEngine !== "undefined" ? VellumEngine : null

    // 0 one panel, 1 side by side, 2 stacked.
    property int layoutIndex: 0
    readonly property bool splitLayout: layoutIndex !== 0
    readonly property var ratios: layoutIndex === 2
                                  ? [{ name: qsTr("Square"), value: 1 }, { name: "2:3", value: 2 / 3 },
                                     { name: "3:4", value: 3 / 4 }, { name: "9:16", value: 9 / 16 }]
                                  : [{ name: qsTr("Square"), value: 1 }, { name: "3:2", value: 3 / 2 },
                                     { name: "4:3", value: 4 / 3 }, { name: "16:9", value: 16 / 9 }]
    property int ratioIndex: 1
    readonly property real aspectRatio: ratios[ratioIndex].value
    readonly property var exportSizes: sizesFor(aspectRatio, layoutIndex)
    property int sizeIndex: 0
    readonly property size exportSize: exportSizes[Math.min(sizeIndex, exportSizes.length - 1)]
    readonly property var formats: ["JPG", "PNG"]
    property int formatIndex: 0
    property bool blackAndWhite: false
    readonly property int variationCount: {
        const variations = controller.snapshotListModel;
        if (!variations)
            return 0;
        return variations.length;
    }
    // The variations by number, as the design page shows them: every new design bears the same
    // name, so names would not tell them apart.
    readonly property var variationNumbers: Array.from({ length: variationCount }, (_, row) => String(row + 1))
    readonly property int layoutSettleDelay: 300
    readonly property int previewLatency: 1000
    // Bumped whenever the panels may look different, so that the preview is drawn again.
    property int previewStamp: 0

    signal accepted
    signal rejected
    // The header's Back: the shell goes to the step before this one.
    signal backRequested

    // Four sizes of the ratio: a square from 2000 pixels wide, the others from 1920 (1080 for
    // stacked panels), each down to a fraction, the height following the ratio.
    function sizesFor(ratio, layout) {
        const square = Math.abs(ratio - 1) < 1e-6;
        const base = square ? 2000 : (layout === 2 ? 1080 : 1920);
        const scales = square ? [1.0, 0.5, 0.25, 0.15] : [1.0, 0.8, 0.5, 0.3];
        return scales.map(scale => Qt.size(Math.round(base * scale), Math.round(base * scale / ratio)));
    }

    function sizeText(size) {
        return size.width + "x" + size.height;
    }

    function zoomIn() {
        canvas.zoomRelative(0.993, true);
    }

    function zoomOut() {
        canvas.zoomRelative(1.007, true);
    }

    function zoomFitToView() {
        controller.zoomFitToView();
    }

    function chooseLayout(index) {
        layoutIndex = index;
        if (index === 1)
            controller.setLayoutHSplit();
        else if (index === 2)
            controller.setLayoutVSplit();
        else
            controller.setLayoutSingle();
    }

    function chooseVariation(panel, row) {
        controller.setCurrentVariation(panel, row);
        previewStamp++;
    }

    function effects() {
        return blackAndWhite ? ["B&W"] : [];
    }

    function folderOf(url) {
        const text = url.toString();
        return text.substring(0, text.lastIndexOf("/"));
    }

    function save() {
        controller.format = formats[formatIndex];
        controller.exportSize = exportSize;
        // A first export starts in the home folder rather than an empty folder field.
        saveDialog.folder = LocalFiles.localPath(settings.lastExportFolder !== ""
                                                 ? settings.lastExportFolder
                                                 : Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation));
        saveDialog.fileName = typeof controller.defaultFilename === "function" ? controller.defaultFilename() : "";
        saveDialog.openCentered();
    }

    // The chosen file, as a file URL: remembered folder, destination and the export itself.
    function exportTo(fileUrl) {
        settings.lastExportFolder = folderOf(fileUrl);
        controller.destPath = fileUrl;
        controller.performExport(controller.format, controller.exportSize, controller.destPath, effects());
    }

    function previewSource() {
        const size = controller.getPreviewImageSize();
        const position = controller.getSceneViewPos();
        return "image://preview/%1/%2/%3/%4/%5/%6/%7".arg(size.width).arg(size.height).arg(position.x)
            .arg(position.y).arg(controller.getSceneViewZoom()).arg(controller.getProjectionScale()).arg(previewStamp);
    }

    Settings {
        id: settings
        objectName: "exportSettings"
        property string lastExportFolder
    }

    Timer {
        id: layoutSettleTimer
        objectName: "layoutSettleTimer"
        interval: page.layoutSettleDelay
        onTriggered: {
            page.ratioIndex = page.splitLayout ? page.ratios.length - 1 : 1;
            page.controller.updatePanelGeometry();
            page.previewStamp++;
        }
    }

    // The preview shows the panels as the export will: it is taken again once their view has
    // come to rest after the first scene's fit, a zoom or a pan, and every second while the view
    // still eases towards where it is going.
    function refreshPreview() {
        previewSettleTimer.stop();
        previewLatencyTimer.stop();
        previewStamp++;
    }

    function viewMoved() {
        previewSettleTimer.restart();
        if (!previewLatencyTimer.running)
            previewLatencyTimer.start();
    }

    Timer {
        id: previewSettleTimer
        interval: page.layoutSettleDelay
        onTriggered: page.refreshPreview()
    }

    Timer {
        id: previewLatencyTimer
        interval: page.previewLatency
        onTriggered: page.refreshPreview()
    }

    Connections {
        target: page.controller
        ignoreUnknownSignals: true
        function onLayoutChanged() {
            layoutSettleTimer.restart();
        }
        function onExportErrorLessThan50MBAvailable() {
            spaceErrorDialog.openCentered();
        }
        function onExportErrorFileNotWritable() {
            writeErrorDialog.openCentered();
        }
    }

    Connections {
        target: page.applicationController
        ignoreUnknownSignals: true
        function onWindowSizeChanged(size) {
            page.controller.windowSizeUpdated(size);
        }
    }

    onExportSizeChanged: controller.updatePanelGeometry()

    HeaderBar {
        id: header
        objectName: "headerBar"
        anchors.left: parent.left
        anchors.right: parent.right
        caption: qsTr("Export Image")
        onNextClicked: page.accepted()

        extraContent: Button {
            objectName: "backButton"
            flat: true
            text: qsTr("Back")
            onClicked: page.backRequested()
        }
    }

    Rectangle {
        id: canvasArea
        objectName: "canvasArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: bottomPanel.top
        anchors.bottomMargin: 12
        color: "#1e1e1e"

        VellumItem {
            id: canvas
            objectName: "canvas"
            anchors.centerIn: parent
            width: Math.floor(Math.min(parent.width - 24, (parent.height - 24) * page.aspectRatio))
            height: Math.floor(width / page.aspectRatio)
            vellumEngine: page.vellumEngine

            onRendererInitialized: {
                page.controller.renderItem = canvas;
                page.controller.initSceneContent();
                page.controller.viewDidAppear();
                if (canvas.bufferScalingFactor !== 1)
                    canvas.bufferScalingFactor = 1;
                page.controller.setLayoutSingle();
            }
            onWidthChanged: page.controller.updatePanelGeometry()
            onHeightChanged: page.controller.updatePanelGeometry()
            onZoomChanged: page.viewMoved()

            MouseArea {
                objectName: "canvasInput"
                anchors.fill: parent
                onPressed: mouse => canvas.onPressed(mouse.x, mouse.y, mouse.button)
                onPositionChanged: mouse => canvas.onPositionChanged(mouse.x, mouse.y, mouse.buttons)
                onReleased: mouse => canvas.onReleased(mouse.x, mouse.y, mouse.button)
                onWheel: wheel => canvas.zoomRelative(WheelZoom.factor(wheel.angleDelta), true)
            }
        }

        ZoomButtons {
            objectName: "zoomButtons"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            flow: Grid.TopToBottom
            renderItem: canvas
            controller: page.controller
        }
    }

    BottomPanelBase {
        id: bottomPanel
        objectName: "bottomPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        height: Math.max(200, implicitHeight)

        // One row while everything fits; in a narrower window the ratio, size and format choices
        // take two rows, and the preview with the save button moves below the variations.
        GridLayout {
            id: panelContent

            readonly property real ratioRowWidth: ratioLabel.implicitWidth + ratioSelector.Layout.preferredWidth
                                                  + sizeLabel.implicitWidth + sizeSelector.Layout.preferredWidth
                                                  + formatLabel.implicitWidth + formatSelector.Layout.preferredWidth
                                                  + 5 * choices.columnSpacing
            readonly property real oneRowWidth: Math.max(layoutColumnTitle.implicitWidth, layoutSelector.implicitWidth,
                                                         ratioRowWidth)
                                                + (variationsColumn.visible ? variationsColumn.implicitWidth + columnSpacing : 0)
                                                + 2 * columnSpacing + previewColumn.implicitWidth
            readonly property bool oneRow: bottomPanel.availableWidth >= oneRowWidth

            anchors.fill: parent
            columns: oneRow ? 4 : 2
            columnSpacing: 24
            rowSpacing: 12

            ColumnLayout {
                Layout.alignment: panelContent.oneRow ? Qt.AlignVCenter : Qt.AlignTop
                spacing: 8

                Label {
                    id: layoutColumnTitle
                    text: qsTr("Layout")
                    color: "#606060"
                }

                RowLayout {
                    id: layoutSelector
                    objectName: "layoutSelector"
                    spacing: 0

                    Repeater {
                        model: [qsTr("Single"), qsTr("Horizontal"), qsTr("Vertical")]
                        GMSegmentButton {
                            required property string modelData
                            required property int index
                            objectName: "layoutButton" + index
                            text: modelData
                            checked: page.layoutIndex === index
                            onClicked: page.chooseLayout(index)
                        }
                    }
                }

                GridLayout {
                    id: choices
                    columns: panelContent.oneRow ? 6 : 4
                    columnSpacing: 12
                    rowSpacing: 8

                    Label {
                        id: ratioLabel
                        text: qsTr("Ratio")
                        color: "#606060"
                    }
                    GMComboBox {
                        id: ratioSelector
                        objectName: "ratioSelector"
                        Layout.preferredWidth: 120
                        model: page.ratios.map(ratio => ratio.name)
                        currentIndex: page.ratioIndex
                        // A new list of ratios puts the box back on its first row by itself;
                        // it names the ratio in use whatever row it stands on.
                        displayText: page.ratios[page.ratioIndex].name
                        onActivated: index => page.ratioIndex = index
                    }

                    Label {
                        id: sizeLabel
                        text: qsTr("Size")
                        color: "#606060"
                    }
                    GMComboBox {
                        id: sizeSelector
                        objectName: "sizeSelector"
                        Layout.preferredWidth: 150
                        model: page.exportSizes.map(size => page.sizeText(size))
                        currentIndex: page.sizeIndex
                        displayText: page.sizeText(page.exportSize)
                        onActivated: index => page.sizeIndex = index
                    }

                    Label {
                        id: formatLabel
                        text: qsTr("Format")
                        color: "#606060"
                    }
                    GMComboBox {
                        id: formatSelector
                        objectName: "formatSelector"
                        Layout.preferredWidth: 100
                        model: page.formats
                        currentIndex: page.formatIndex
                        onActivated: index => page.formatIndex = index
                    }
                }
            }

            ColumnLayout {
                id: variationsColumn
                Layout.alignment: panelContent.oneRow ? Qt.AlignVCenter : Qt.AlignTop
                spacing: 8
                visible: page.variationCount > 1

                Label {
                    text: qsTr("Variations")
                    color: "#606060"
                }

                Repeater {
                    model: 2
                    GMComboBox {
                        required property int index
                        // The row of the variation the panel shows; -1 while it shows none.
                        readonly property int shownRow: {
                            const rows = page.controller.panelVariations;
                            return rows && index < rows.length ? rows[index] : -1;
                        }
                        objectName: "variationPicker" + index
                        Layout.preferredWidth: 180
                        visible: index === 0 || page.splitLayout
                        model: page.variationNumbers
                        currentIndex: shownRow < count ? shownRow : -1
                        // Numbered after what the panel shows, also while the list is read again.
                        displayText: shownRow >= 0 && shownRow < count ? String(shownRow + 1) : qsTr("No design")
                        onActivated: row => page.chooseVariation(index, row)
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                visible: panelContent.oneRow
            }

            ColumnLayout {
                id: previewColumn
                Layout.columnSpan: !panelContent.oneRow && variationsColumn.visible ? 2 : 1
                Layout.alignment: panelContent.oneRow ? Qt.AlignVCenter : Qt.AlignRight | Qt.AlignTop
                spacing: 8

                // Two pictures take turns: a new preview loads behind the one shown and takes
                // its place once it is ready, so the preview never blanks while it is taken
                // again. One asked for while another loads waits for it, so that a slow
                // snapshot is shown rather than replaced before it arrives.
                Item {
                    id: preview
                    objectName: "preview"

                    readonly property string source: page.controller.renderItem ? page.previewSource() : ""
                    property int shown: 0
                    readonly property list<Image> pictures: [firstPicture, secondPicture]

                    function loadLatest() {
                        const back = pictures[1 - shown];
                        if (back.status === Image.Loading || pictures[shown].source.toString() === source)
                            return;
                        if (back.source.toString() !== source)
                            back.source = source;
                    }

                    function pictureLoaded(index) {
                        if (index !== shown && pictures[index].status === Image.Ready)
                            shown = index;
                        loadLatest();
                    }

                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 100
                    visible: !page.blackAndWhite
                    onSourceChanged: loadLatest()

                    Image {
                        id: firstPicture
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        cache: false
                        visible: preview.shown === 0
                        onStatusChanged: preview.pictureLoaded(0)
                    }

                    Image {
                        id: secondPicture
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        cache: false
                        visible: preview.shown === 1
                        onStatusChanged: preview.pictureLoaded(1)
                    }
                }

                Desaturate {
                    objectName: "greyPreview"
                    Layout.preferredWidth: preview.Layout.preferredWidth
                    Layout.preferredHeight: preview.Layout.preferredHeight
                    source: preview.pictures[preview.shown]
                    desaturation: 1.0
                    visible: page.blackAndWhite
                }

                RowLayout {
                    Label {
                        text: qsTr("B&W")
                        color: "#606060"
                    }
                    GMSwitch {
                        objectName: "bwSwitch"
                        checked: page.blackAndWhite
                        onToggled: page.blackAndWhite = checked
                    }
                    GMDialogButton {
                        objectName: "saveButton"
                        Layout.preferredWidth: 120
                        text: qsTr("Save...")
                        onClicked: page.save()
                    }
                }
            }
        }
    }

    // Where the image goes: a folder, shown as its path and starting in the last one used, and a
    // file name. Dark as the page and its other dialogs.
    GMModalDialog {
        id: saveDialog
        objectName: "saveDialog"

        property alias folder: folderField.text
        property alias fileName: nameField.text
        readonly property string filter: page.formats[page.formatIndex] === "PNG" ? qsTr("PNG files (*.png)")
                                                                                  : qsTr("JPEG files (*.jpg)")

        parent: Overlay.overlay
        destroyOnClose: false
        bgColor: Material.background
        implicitWidth: 520
        implicitHeight: implicitHeaderHeight + saveContent.implicitHeight + topPadding + bottomPadding
        title: qsTr("Save...")

        ColumnLayout {
            id: saveContent
            anchors.fill: parent
            spacing: 8

            GMTextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                placeholderText: qsTr("Folder")
            }
            GMTextField {
                id: nameField
                objectName: "fileNameField"
                Layout.fillWidth: true
                placeholderText: qsTr("File name")
            }
            Label {
                objectName: "filterLabel"
                text: saveDialog.filter
                color: saveDialog.Material.hintTextColor
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 12

                GMDialogButton {
                    objectName: "cancelSaveButton"
                    width: 120
                    text: qsTr("Cancel")
                    onClicked: saveDialog.close()
                }
                GMDialogButton {
                    objectName: "confirmSaveButton"
                    width: 120
                    text: qsTr("Save")
                    enabled: nameField.text.length > 0 && folderField.text.length > 0
                    onClicked: {
                        saveDialog.close();
                        const folder = LocalFiles.localPath(folderField.text).replace(/\/$/, "");
                        page.exportTo(LocalFiles.fileUrl(folder + "/" + nameField.text));
                    }
                }
            }
        }
    }

    ErrorDialog {
        id: spaceErrorDialog
        objectName: "spaceErrorDialog"
        parent: Overlay.overlay
        destroyOnClose: false
        userTitle: qsTr("Insufficient Space")
        userText: qsTr("The selected destination doesn't have enough free space.  Please remove some files from the target drive and try again.")
    }

    ErrorDialog {
        id: writeErrorDialog
        objectName: "writeErrorDialog"
        parent: Overlay.overlay
        destroyOnClose: false
        userTitle: qsTr("Error Writing File")
        userText: qsTr("There was an error writing to the selected file/folder.  Please select a different destination and try again.")
    }
}
