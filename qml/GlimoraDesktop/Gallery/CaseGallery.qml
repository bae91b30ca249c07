import QtQuick
import QtQuick.Controls
import "../Common"

// Stands in for the case gallery until it is built: the page of step 0 with its header and
// the two requests the main window connects.
Page {
    id: page

    property var sessionController

    signal requestOpenCase(var caseId)
    signal requestNewCase

    header: HeaderBar {
        caption: qsTr("Case Gallery") + ApplicationController.emptyString
        nextButtonEnabled: false
    }

    Button {
        objectName: "newCaseButton"
        anchors.centerIn: parent
        text: qsTr("New Case") + ApplicationController.emptyString
        onClicked: page.requestNewCase()
    }
}
