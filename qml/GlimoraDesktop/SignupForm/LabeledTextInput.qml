import QtQuick
import "../UIControls"

// A form field whose label shows inside it while it is empty. A field marked as wrong is
// unmarked as soon as the user edits it or enters it.
GMTextField {
    property string fieldLabelText

    placeholderText: fieldLabelText

    onTextChanged: errorState = false
    onActiveFocusChanged: {
        if (activeFocus)
            errorState = false;
    }
}
