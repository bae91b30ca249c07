import QtQuick

// Stands in for the sample list: rows a test appends, its loading state and its failure.
ListModel {
    property bool loading: false

    signal errorLoading
}
