import QtQuick
import QtTest
import "qrc:/qml/GlimoraDesktop/Common"

// The header bar of the workflow pages, and the stand-in gallery pages that use it.
TestCase {
    id: testCase
    name: "HeaderBar"
    when: windowShown
    visible: true
    width: 1280
    height: 200

    Component {
        id: barComponent
        HeaderBar {
            caption: "Face Setup"
        }
    }

    function test_documentsLoadWithoutWarnings_data() {
        return ["Common/HeaderBar", "Gallery/CaseGallery", "Gallery/GalleryDetailsPage", "Dialogs/RequiredFilesDialog",
                "NavigationMenu", "NavigationMenuDelegate", "NavigationMenuItem"]
            .map(path => ({ tag: path, url: "qrc:/qml/GlimoraDesktop/" + path + ".qml" }));
    }

    function test_documentsLoadWithoutWarnings(data) {
        failOnWarning(/.*/);
        const component = Qt.createComponent(data.url);
        compare(component.status, Component.Ready, component.errorString());
    }

    function test_nextEmitsNextClicked_data() {
        return [
            { tag: "text button", asIcon: false, button: "nextButton" },
            { tag: "share icon", asIcon: true, button: "shareButton" }
        ];
    }

    function test_nextEmitsNextClicked(data) {
        const bar = createTemporaryObject(barComponent, testCase, { width: testCase.width, nextButtonAsIcon: data.asIcon });
        const spy = createTemporaryObject(spyComponent, testCase, { target: bar, signalName: "nextClicked" });
        const button = findChild(bar, data.button);
        verify(button.visible);
        mouseClick(button);
        compare(spy.count, 1);
        bar.nextButtonEnabled = false;
        mouseClick(button);
        compare(spy.count, 1);
    }

    // A page that ends no step hides the button in whichever form it would take.
    function test_nextButtonCanBeHidden(data) {
        const bar = createTemporaryObject(barComponent, testCase, { width: testCase.width, nextButtonAsIcon: data.asIcon });
        const button = findChild(bar, data.button);
        verify(button.visible);
        bar.nextButtonVisible = false;
        verify(!button.visible);
    }

    function test_nextButtonCanBeHidden_data() {
        return test_nextEmitsNextClicked_data();
    }

    function test_captionColumnFollowsTheBarWidth_data() {
        return [
            { tag: "wide", width: 1200, column: 240 },
            { tag: "narrow", width: 900, column: 160 }
        ];
    }

    function test_captionColumnFollowsTheBarWidth(data) {
        const bar = createTemporaryObject(barComponent, testCase, { width: data.width });
        const caption = findChild(bar, "captionLabel");
        compare(caption.text, "Face Setup");
        tryCompare(caption, "width", data.column);
        compare(findChild(bar, "nextButton").width, 160);
        compare(findChild(bar, "shareButton").Accessible.name, "Share");
    }

    function test_captionStaysWhole_data() {
        return [
            { tag: "long caption, narrow bar", width: 768, caption: "Patient Information and Media", lines: 2 },
            { tag: "long caption, wide bar", width: 1920, caption: "Patient Information and Media", lines: 1 },
            { tag: "shorter caption, narrow bar", width: 768, caption: "Face Setup & Rotation", lines: 1 },
            { tag: "short caption", width: 768, caption: "Settings", lines: 1 }
        ];
    }

    // A caption shrinks to fit its column and, too long even at the smallest size, takes a
    // second line; it is never cut, and with the online indicator under it stays inside the bar.
    function test_captionStaysWhole(data) {
        const bar = createTemporaryObject(barComponent, testCase, { width: data.width, caption: data.caption });
        const caption = findChild(bar, "captionLabel");
        verify(findChild(bar, "syncStatus").visible);
        tryCompare(caption, "lineCount", data.lines);
        verify(!caption.truncated);
        verify(caption.fontInfo.pixelSize >= 14);
        verify(caption.parent.height <= bar.height - 2 * 8);
    }

    // The gallery's bar puts "New Case" where other pages move on.
    function test_galleryAsksForANewCase() {
        const component = Qt.createComponent("qrc:/qml/GlimoraDesktop/Gallery/CaseGallery.qml");
        const page = createTemporaryObject(component, testCase, { width: testCase.width, height: testCase.height });
        const spy = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "requestNewCase" });
        const button = findChild(page.header, "nextButton");
        compare(button.text, "New Case");
        mouseClick(button);
        compare(spy.count, 1);
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
