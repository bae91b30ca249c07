import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/EditorPages"

// The size tile against a stand-in controller: what it shows of the reported sizes, what it
// writes back, and where the design page shows it.
TestCase {
    id: testCase
    name: "SizeTile"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: sizesComponent
        StubObjectProperties {}
    }

    Component {
        id: tileComponent
        SizeTile {}
    }

    Component {
        id: pageComponent
        MainEditorPage {
            width: 1280
            height: 800
            controller: StubDesignController {}
            documentController: Documents {}
        }
    }

    // A tile over a stand-in that reports a 1.0 × 0.5 mm object.
    function makeTile() {
        const sizes = createTemporaryObject(sizesComponent, testCase, { singleObjectSelected: true });
        sizes.report(1.0, 0.5, 200);
        const tile = createTemporaryObject(tileComponent, testCase, { sizes: sizes });
        verify(tile);
        return tile;
    }

    function field(tile, name) {
        const found = findChild(tile, name);
        verify(found, name);
        return found;
    }

    function test_showsTheReportedSizes() {
        const tile = makeTile();
        verify(tile.visible);
        compare(field(tile, "widthField").text, "1.0 mm");
        compare(field(tile, "heightField").text, "0.5 mm");
        compare(field(tile, "ratioField").text, "200 %");

        // A later report is shown, and nothing goes back.
        tile.sizes.report(2.25, 0.75, 300);
        compare(field(tile, "widthField").text, "2.3 mm");
        compare(field(tile, "heightField").text, "0.8 mm");
        compare(field(tile, "ratioField").text, "300 %");
        compare(tile.sizes.writes, []);
        // Beyond the field's range the field holds its limit, and the object keeps its size.
        tile.sizes.report(1500, 0.5, 300000);
        compare(tile.sizes.writes, []);

        tile.sizes.singleObjectSelected = false;
        verify(!tile.visible);
    }

    function test_enteredNumberIsWritten_data() {
        return [
            { tag: "width", field: "widthField", typed: "2.5", key: Qt.Key_Return, writes: ["width 2.5"] },
            { tag: "height", field: "heightField", typed: "0.8", key: Qt.Key_Return, writes: ["height 0.8"] },
            { tag: "ratio", field: "ratioField", typed: "100", key: Qt.Key_Return, writes: ["ratio 100"] },
            { tag: "the number shown", field: "widthField", typed: "1.0", key: Qt.Key_Return, writes: [] },
            { tag: "given up", field: "ratioField", typed: "150", key: Qt.Key_Escape, writes: [] }
        ];
    }

    function test_enteredNumberIsWritten(data) {
        const tile = makeTile();
        const input = field(tile, data.field);
        input.forceActiveFocus();
        input.selectAll();
        for (let i = 0; i < data.typed.length; ++i)
            keyClick(data.typed[i]);
        keyClick(data.key);
        compare(tile.sizes.writes, data.writes);
    }

    // The number stands whole inside its box, clear of the 2-pixel focus frame, and centred in
    // the box's height: from its narrowest to its widest, shown and being edited.
    function test_fieldsShowTheWholeNumber_data() {
        return [
            { tag: "width", field: "widthField", sizes: [0.9, 1.4, 66], shown: "0.9 mm" },
            { tag: "ratio", field: "ratioField", sizes: [0.9, 1.4, 66], shown: "66 %" },
            { tag: "widest width", field: "widthField", sizes: [1000, 1.4, 66], shown: "1,000.0 mm" },
            { tag: "widest ratio", field: "ratioField", sizes: [0.9, 1.4, 10000], shown: "10,000 %" },
            { tag: "being edited", field: "heightField", sizes: [0.9, 1.4, 66], edited: true, shown: "1.4" }
        ];
    }

    function test_fieldsShowTheWholeNumber(data) {
        const tile = makeTile();
        tile.sizes.report(data.sizes[0], data.sizes[1], data.sizes[2]);
        const input = field(tile, data.field);
        if (data.edited)
            input.forceActiveFocus();
        compare(input.text, data.shown);
        // The places of the text's first and last positions in the field, scrolling included.
        const at = position => {
            const place = input.positionToRectangle(position);
            return Qt.rect(place.x + input.leftPadding, place.y + input.topPadding, place.width, place.height);
        };
        const frame = 2;
        const first = at(0);
        const last = at(input.length);
        verify(first.x >= frame, "the text starts at " + first.x);
        verify(last.x <= input.width - frame, "the text ends at " + last.x + " of " + input.width);
        verify(first.y >= 0 && first.y + first.height <= input.height,
               "the line spans " + first.y + " to " + (first.y + first.height) + " of " + input.height);
        verify(Math.abs(first.y + first.height / 2 - input.height / 2) <= 1,
               "the line's middle is at " + (first.y + first.height / 2) + " of " + input.height);
    }

    // On the page the tile stands below the attribute editor while one object is selected.
    function test_pageShowsTheTileForOneObject_data() {
        return [
            { tag: "one object", single: true, count: 1, shown: true },
            { tag: "two objects", single: false, count: 2, shown: false },
            { tag: "nothing", single: false, count: 0, shown: false }
        ];
    }

    function test_pageShowsTheTileForOneObject(data) {
        const page = createTemporaryObject(pageComponent, testCase);
        const controller = page.controller;
        const tile = findChild(page, "sizeTile");
        const editor = findChild(page, "attributeEditor");
        verify(tile && editor);
        compare(tile.sizes, controller.objectPropertyController);

        controller.objectPropertyController.singleObjectSelected = data.single;
        controller.selectionChanged(Qt.rect(100, 120, 40, 30), data.count);
        compare(tile.visible, data.shown);
        if (data.shown) {
            compare(tile.x, editor.x);
            verify(tile.y >= editor.y + editor.height);
        }
    }
}
