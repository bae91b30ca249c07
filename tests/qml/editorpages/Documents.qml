import QtQuick

// Stands in for the document controller with its open case, as the design page reads them.
QtObject {
    property QtObject activeCase: QtObject {
        signal isReadOnlyChanged
        property bool readOnly: false
        property bool scaleCalibrationSet: true
        property int currentVariationIndex: 0
        property var photosModel: null
    }
}
