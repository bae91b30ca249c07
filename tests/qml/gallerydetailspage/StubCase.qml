import QtQuick

// Stands in for an open case as the page reads and writes it: the patient's fields, the sample
// marks and the photo model a test gives it.
QtObject {
    property string fname
    property string lname
    property string concerns
    property bool isSampleCase: false
    property string sampleId
    property var photosModel: null
}
