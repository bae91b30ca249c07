import QtQuick
import QtQuick.Controls
import "../Common"

// Stands in for the patient information page until it is built: the page of step 1 with its
// header, which moves on to the next step.
Page {
    id: page

    property var sessionController
    property var theCase

    signal accepted
    signal rejected

    header: HeaderBar {
        caption: qsTr("Patient Information") + ApplicationController.emptyString
        onNextClicked: page.accepted()
    }
}
