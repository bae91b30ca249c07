pragma Singleton
import QtQuick

// The icon font and the code points of the glyphs the interface shows. Documents name an icon
// through this object, so the family and every code point are written down in one place.
QtObject {
    readonly property FontLoader loader: FontLoader {
        source: "qrc:/fonts/fa-solid-900.ttf"
    }
    readonly property string fontFamily: loader.name

    readonly property string arrowDown: "\uf063"
    readonly property string arrowLeft: "\uf060"
    readonly property string arrowRight: "\uf061"
    readonly property string arrowUp: "\uf062"
    readonly property string cloud: "\uf0c2"
    readonly property string expand: "\uf065"
    readonly property string externalLink: "\uf08e"
    readonly property string redo: "\uf01e"
    readonly property string search: "\uf002"
    readonly property string searchMinus: "\uf010"
    readonly property string searchPlus: "\uf00e"
    readonly property string shareSquare: "\uf14d"
    readonly property string timesCircle: "\uf057"
    readonly property string trash: "\uf1f8"
    readonly property string undo: "\uf0e2"
}
