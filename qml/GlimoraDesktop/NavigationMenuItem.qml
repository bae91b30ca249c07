import QtQml

// One entry of the navigation drawer: a workflow step to go to, a name line, or a separator.
QtObject {
    enum Kind { Step, Title, Separator }

    property int kind: NavigationMenuItem.Step
    property string text
    property int step: -1
    property bool enabled: true
    property bool external: false
}
