import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Qt.labs.settings
import "../Common"
import "../Dialogs"
import "../Export"
import "../UIControls"

// The patient's names and concerns and the case's photo slots: filling, turning and removing
// photos, and copying them into a folder. Moves on once the frontal photo is in place.
Page {
    id: page
    objectName: "galleryDetailsPage"

    property var sessionController
    property var theCase
    property var docController: DocumentController
    // The open photo-import progress dialog, null when none.
    property var progressDialog: null

    readonly property var photosModel: theCase ? theCase.photosModel : null
    readonly property bool mainPhotoSet: !!photosModel && photosModel.isMainPhotoSet
    readonly property bool isSampleCase: !!theCase && (theCase.isSampleCase || (theCase.sampleId || "") !== "")
    readonly property string homeFolder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
    readonly property alias settings: settings
    readonly property alias fileDialog: fileDialog
    readonly property alias folderDialog: folderDialog

    // The slot the file dialog fills: a photo tag, or -1 for a new user photo.
    property int pendingTag: -1
    // Filling the fields from a case must not write them back into it.
    property bool loadingFields: false

    signal accepted
    signal rejected

    function loadFields() {
        loadingFields = true;
        firstNameField.text = theCase ? (theCase.fname || "") : "";
        lastNameField.text = theCase ? (theCase.lname || "") : "";
        concernsField.text = theCase ? (theCase.concerns || "") : "";
        loadingFields = false;
    }

    function writeFields() {
        if (!theCase)
            return;
        theCase.fname = firstNameField.text;
        theCase.lname = lastNameField.text;
        theCase.concerns = concernsField.text;
    }

    function writeField(property, text) {
        if (theCase && !loadingFields)
            theCase[property] = text;
    }

    function accept() {
        docController.syncActiveCase();
        page.accepted();
    }

    function showError(title, message) {
        const dialog = errorDialogComponent.createObject(page, { userTitle: title, userText: message });
        dialog.openCentered();
        return dialog;
    }

    function showSampleCaseError() {
        return showError(qsTr("Unable to Update Photos") + ApplicationController.emptyString,
                         qsTr("Cannot change sample case photos.  Please start a new case to import your new patient images.")
                         + ApplicationController.emptyString);
    }

    // Where a dialog starts: the stored folder, or home when none is stored. The page stores
    // folder addresses; a plain absolute path written there by hand works as well.
    function startFolder(stored) {
        if (stored === "")
            return homeFolder;
        return stored.startsWith("/") ? "file://" + stored : stored;
    }

    function folderOf(fileUrl) {
        const text = fileUrl.toString();
        return text.substring(0, text.lastIndexOf("/"));
    }

    function isJpegFile(fileUrl) {
        const text = fileUrl.toString();
        const fileName = text.substring(text.lastIndexOf("/") + 1);
        const dot = fileName.lastIndexOf(".");
        if (dot < 0)
            return false;
        const extension = fileName.substring(dot + 1).toLowerCase();
        return extension === "jpg" || extension === "jpeg";
    }

    // The file and folder dialogs lay their path bar on a fixed white ground, under folder names
    // in the theme's white; the bar takes the dialog's dark ground instead. The bar sits beside
    // the dialog's title in its header.
    function darkenPathBar() {
        const findTitle = item => {
            if (item.objectName === "dialogTitleBarLabel" && item.visible)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findTitle(item.children[i]);
                if (found)
                    return found;
            }
            return null;
        };
        const title = page.Overlay.overlay ? findTitle(page.Overlay.overlay) : null;
        if (!title)
            return;
        const header = title.parent.children;
        for (let i = 0; i < header.length; ++i) {
            if (header[i].upButton !== undefined && header[i].background)
                header[i].background.color = page.palette.base;
        }
    }

    // A press on a cell: tag of its slot, -1 for the add cell.
    function choosePhoto(tag) {
        if (isSampleCase) {
            showSampleCaseError();
            return;
        }
        pendingTag = tag;
        fileDialog.currentFolder = startFolder(settings.lastImportFolder);
        fileDialog.open();
    }

    // The file chosen for the pending slot.
    function photoFileChosen(fileUrl) {
        settings.lastImportFolder = folderOf(fileUrl);
        // The format is checked before a user slot is made, so that a refused file leaves no
        // empty slot behind.
        if (!isJpegFile(fileUrl)) {
            showError(qsTr("Unsupported File Format") + ApplicationController.emptyString,
                      qsTr("Invalid format selected.  Please choose a JPG file to import.") + ApplicationController.emptyString);
            return;
        }
        let tag = pendingTag;
        if (tag === -1) {
            if (!photosModel)
                return;
            tag = photosModel.addPhoto();
        }
        docController.importPhotoForActiveCase(tag, fileUrl.toString());
        docController.syncGalleryMetadata();
    }

    function rotatePhoto(tag, direction) {
        docController.rotatePhotoForActiveCase(tag, direction);
        docController.syncGalleryMetadata();
    }

    function requestRemovePhoto(tag) {
        if (isSampleCase) {
            showSampleCaseError();
            return null;
        }
        const row = photosModel ? photosModel.rowOfTag(tag) : -1;
        const preview = row >= 0 ? photosModel.get(row).previewSource : "";
        const dialog = deleteDialogComponent.createObject(page, { tag: tag, preview: preview || "" });
        dialog.openCentered();
        return dialog;
    }

    function removePhoto(tag) {
        if (tag > 0) {
            docController.deletePhotoForActiveCase(tag);
            docController.syncGalleryMetadata();
        }
    }

    function exportFiles() {
        writeFields();
        docController.syncGalleryMetadata();
        docController.syncActiveCase();
        folderDialog.currentFolder = startFolder(settings.lastSaveFolder);
        folderDialog.open();
    }

    function exportToFolder(folderUrl) {
        settings.lastSaveFolder = folderUrl.toString();
        docController.exportActiveCaseFiles(folderUrl.toString());
    }

    onTheCaseChanged: loadFields()
    onPhotosModelChanged: {
        if (photosModel)
            photosModel.skipUnsetPhotos = false;
    }

    Component.onCompleted: {
        loadFields();
        if (photosModel)
            photosModel.skipUnsetPhotos = false;
    }
    Component.onDestruction: writeFields()

    Settings {
        id: settings
        property string lastImportFolder: ""
        property string lastSaveFolder: ""
    }

    Connections {
        target: page.docController

        function onActiveCaseChanged() {
            page.theCase = page.docController.activeCase;
        }

        function onPhotoReadFailed(message) {
            // No completion follows a failed read.
            if (page.progressDialog)
                page.progressDialog.close();
            page.showError(qsTr("Error Reading File") + ApplicationController.emptyString, message);
        }

        function onPhotoImportFailed(message) {
            // Nor a failed save.
            if (page.progressDialog)
                page.progressDialog.close();
            page.showError(qsTr("Photo Not Saved") + ApplicationController.emptyString, message);
        }

        function onPhotoImportStarted(thumbURL) {
            if (page.progressDialog)
                page.progressDialog.close();
            const dialog = progressDialogComponent.createObject(page, { thumbnailSource: thumbURL });
            page.progressDialog = dialog;
            dialog.openCentered();
        }

        function onPhotoImportProgress(step, total) {
            if (!page.progressDialog)
                return;
            page.progressDialog.total = total;
            page.progressDialog.step = step;
        }

        function onPhotoImportComplete() {
            if (!page.progressDialog)
                return;
            page.progressDialog.total = Math.max(page.progressDialog.total, 1);
            page.progressDialog.step = page.progressDialog.total;
            page.progressDialog.finish();
        }
    }

    header: HeaderBar {
        objectName: "headerBar"
        caption: qsTr("Patient Information and Media") + ApplicationController.emptyString
        nextButtonEnabled: page.mainPhotoSet
        onNextClicked: page.accept()
    }

    background: Rectangle {
        color: "#3b3b3b"
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            objectName: "content"
            x: (scroller.width - width) / 2
            y: 12
            width: Math.min(812, scroller.width - 24)
            spacing: 12

            RowLayout {
                Layout.fillWidth: true

                Label {
                    objectName: "patientHeading"
                    Layout.fillWidth: true
                    text: qsTr("Patient Information") + ApplicationController.emptyString
                    font.pixelSize: 24
                    color: "lightgray"
                }

                Button {
                    objectName: "exportFilesButton"
                    visible: !page.isSampleCase
                    text: qsTr("Export Files...") + ApplicationController.emptyString
                    onClicked: page.exportFiles()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                GMTextField {
                    id: firstNameField
                    objectName: "firstNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("First Name") + ApplicationController.emptyString
                    onTextChanged: page.writeField("fname", text)
                }

                GMTextField {
                    id: lastNameField
                    objectName: "lastNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Last Name") + ApplicationController.emptyString
                    onTextChanged: page.writeField("lname", text)
                }
            }

            GMTextField {
                id: concernsField
                objectName: "concernsField"
                Layout.fillWidth: true
                placeholderText: qsTr("Primary Concerns") + ApplicationController.emptyString
                onTextChanged: page.writeField("concerns", text)
            }

            Label {
                objectName: "photosHeading"
                Layout.topMargin: 12
                text: qsTr("Case Photos") + ApplicationController.emptyString
                font.pixelSize: 24
                color: "lightgray"
            }

            Grid {
                id: photoGrid
                objectName: "photoGrid"
                Layout.fillWidth: true
                columns: 5
                rowSpacing: 12

                readonly property real cellWidth: content.width / 5

                Repeater {
                    model: page.photosModel

                    PhotoCellButton {
                        required property var model
                        objectName: "photoCell" + model.tag
                        width: photoGrid.cellWidth
                        name: model.name
                        previewSource: model.previewSource
                        isPhotoSet: model.isPhotoSet
                        tag: model.tag
                        enabled: tag === 0 || page.mainPhotoSet
                        onClicked: page.choosePhoto(tag)
                        onRotateRequested: direction => page.rotatePhoto(tag, direction)
                        onRemoveRequested: page.requestRemovePhoto(tag)
                    }
                }

                PhotoCellButton {
                    objectName: "addImageCell"
                    width: photoGrid.cellWidth
                    name: qsTr("Add Image") + ApplicationController.emptyString
                    previewSource: "qrc:/CaseInfo/Import_add.png"
                    enabled: page.mainPhotoSet
                    onClicked: page.choosePhoto(-1)
                }
            }
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: qsTr("Please choose a file") + ApplicationController.emptyString
        fileMode: FileDialog.OpenFile
        nameFilters: ["Image files (*.jpg *.JPG *.jpeg *.JPEG)"]
        onAccepted: page.photoFileChosen(selectedFile)
        onVisibleChanged: {
            if (visible)
                Qt.callLater(page.darkenPathBar);
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: qsTr("Please choose a folder") + ApplicationController.emptyString
        onAccepted: page.exportToFolder(selectedFolder)
        onVisibleChanged: {
            if (visible)
                Qt.callLater(page.darkenPathBar);
        }
    }

    ModalRequestProgress {
        objectName: "busyOverlay"
        anchors.centerIn: parent
        destroyOnClose: false
        text: qsTr("Initializing...") + ApplicationController.emptyString
        visible: !!page.docController && page.docController.isFeatureDetecting && !downloadDialog.visible
                 && !(page.progressDialog && page.progressDialog.visible)
    }

    DownloadDialog {
        id: downloadDialog
        objectName: "downloadDialog"
        destroyOnClose: false
        onClosed: page.docController.cancelDownload()
    }

    Component {
        id: errorDialogComponent
        ErrorDialog {
            objectName: "errorDialog"
        }
    }

    Component {
        id: deleteDialogComponent
        GMModalDialog {
            id: deleteDialog
            objectName: "deletePhotoDialog"

            property int tag: -1
            property string preview

            width: 360
            height: 380

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 16
                spacing: 16

                Image {
                    objectName: "deletePreview"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 150
                    source: deleteDialog.preview
                    fillMode: Image.PreserveAspectFit
                }

                Label {
                    Layout.fillWidth: true
                    text: qsTr("Are you sure you want to delete this photo from the case?") + ApplicationController.emptyString
                    color: "#5e5e5e"
                    font.pixelSize: 16
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12

                    GMDialogButton {
                        objectName: "cancelDeleteButton"
                        Layout.preferredWidth: 140
                        bgColor: "#8a8a8a"
                        text: qsTr("Cancel") + ApplicationController.emptyString
                        onClicked: deleteDialog.close()
                    }

                    GMDialogButton {
                        objectName: "confirmDeleteButton"
                        Layout.preferredWidth: 140
                        bgColor: "red"
                        text: qsTr("Delete Photo") + ApplicationController.emptyString
                        onClicked: {
                            page.removePhoto(deleteDialog.tag);
                            deleteDialog.close();
                        }
                    }
                }
            }
        }
    }

    Component {
        id: progressDialogComponent
        GMModalDialog {
            id: importDialog
            objectName: "importProgressDialog"

            property int step: 0
            property int total: 0
            property url thumbnailSource
            readonly property real fraction: total > 0 ? step / total : 0

            // The full ring stays in view for a moment before the dialog goes.
            function finish() {
                closeTimer.restart();
            }

            title: qsTr("Import Photo") + ApplicationController.emptyString
            topPadding: 32
            width: 336
            height: 380
            onClosed: {
                if (page.progressDialog === importDialog)
                    page.progressDialog = null;
            }

            ProgressRing {
                objectName: "progressRing"
                anchors.horizontalCenter: parent.horizontalCenter
                progress: importDialog.fraction
                Component.onCompleted: progTextInfoLabel.color = "#5e5e5e"
                thumbnailItem: Image {
                    source: importDialog.thumbnailSource
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 256
                    asynchronous: true
                }
            }

            Timer {
                id: closeTimer
                objectName: "closeTimer"
                interval: 600
                onTriggered: importDialog.close()
            }
        }
    }
}
