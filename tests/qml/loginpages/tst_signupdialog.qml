import QtQuick
import QtQuick.Controls.Material
import QtTest
import GlimoraTest
import "qrc:/qml/GlimoraDesktop/SignupForm"

// The sign-up dialog against a stand-in session controller: the form's checks, what it sends,
// how it shows the backend's refusals, and the page that follows success.
TestCase {
    id: testCase
    name: "SignupDialog"
    when: windowShown
    visible: true
    width: 800
    height: 800

    readonly property var allErrors: ["First Name can't be empty", "Last Name can't be empty", "Country required",
                                      "Phone Number can't be empty", "Email can't be empty",
                                      "Password can't be empty"]

    Component {
        id: sessionComponent
        StubSessionController {}
    }

    Component {
        id: dialogComponent
        SignupDialog {
            destroyOnClose: false
        }
    }

    property var session
    property var dialog
    property var form

    function init() {
        Network.setOnline(true);
        session = createTemporaryObject(sessionComponent, testCase);
        dialog = createTemporaryObject(dialogComponent, testCase, { sessionController: session });
        dialog.openCentered();
        tryCompare(dialog, "opened", true);
        form = dialog.stack.currentItem;
        verify(form);
    }

    function field(name) {
        return findChild(form, name);
    }

    function fill(entries) {
        field("firstName").text = entries.first;
        field("lastName").text = entries.last;
        field("country").currentIndex = entries.country;
        field("phoneNumber").text = entries.phone;
        field("email").text = entries.email;
        field("password").text = entries.password;
    }

    readonly property var complete: ({ first: "Ann", last: "Lee", country: 2, phone: "5550100", email: "ann@example.com",
                                       password: "12345678" })

    function test_checksBeforeSending_data() {
        const row = (tag, changes, errors, marked) => ({ tag: tag, entries: Object.assign({}, complete, changes),
                                                         errors: errors, marked: marked });
        return [
            row("nothing filled in", { first: "", last: "", country: 0, phone: "", email: "", password: "" }, allErrors,
                ["firstName", "lastName", "country", "phoneNumber", "email", "password"]),
            row("names of white space", { first: "  ", last: "\t" }, allErrors.slice(0, 2), ["firstName", "lastName"]),
            row("no country", { country: 0 }, ["Country required"], ["country"]),
            row("phone number of 6", { phone: "555010" }, ["Phone Number can't be empty"], ["phoneNumber"]),
            row("address of white space", { email: "   " }, ["Email can't be empty"], ["email"]),
            row("password of 7", { password: "1234567" }, ["Password must be at least 8 characters long"], ["password"]),
            row("everything right", {}, [], []),
        ];
    }

    // On a slow machine the first click may come while the dialog still settles and miss: a
    // click that arrived either shows what is wrong or sends the form.
    function clickSignUp() {
        tryVerify(() => {
            mouseClick(field("signUpButton"));
            return form.errorText.length > 0 || session.signups.length > 0;
        });
    }

    function test_checksBeforeSending(data) {
        fill(data.entries);
        clickSignUp();

        compare(form.errorText, data.errors.join("\n"));
        for (const name of ["firstName", "lastName", "country", "phoneNumber", "email", "password"])
            compare(field(name).errorState, data.marked.includes(name), name);
        compare(session.signups.length, data.errors.length === 0 ? 1 : 0);
        compare(form.busy, data.errors.length === 0);
        if (data.errors.length > 0)
            tryCompare(field("errorArea"), "opacity", 1);
    }

    // Names are trimmed and the address tidied in the fields and the request; the country goes
    // as shown and the phone number as typed.
    function test_sendsTheTidiedEntries() {
        fill({ first: " Ann ", last: " Lee ", country: 9, phone: "+1 555-0100", email: " Ann.Lee @Example.com ",
               password: " pass word " });
        clickSignUp();

        compare(session.signups, [["ann.lee@example.com", " pass word ", "Ann", "Lee", "Argentina", "+1 555-0100"]]);
        compare(field("firstName").text, "Ann");
        compare(field("lastName").text, "Lee");
        compare(field("email").text, "ann.lee@example.com");
        verify(findChild(form, "busyIndicator").running);
        tryCompare(findChild(form, "puck"), "opacity", 0.1);
        verify(!field("signUpButton").enabled);
    }

    function test_offlineSendsNothing() {
        Network.setOnline(false);
        fill(complete);
        form.signup();
        compare(session.signups, []);
        compare(form.errorText, "Connection Error: Please check your network settings and try again.");
        verify(!form.busy);
    }

    function test_showsTheBackendsRefusal_data() {
        return [
            { tag: "about the address", message: "Email address already in use", shown: "address already in use",
              email: true, password: false },
            { tag: "about the password", message: "Password too weak", shown: "Password too weak", email: false,
              password: true },
            { tag: "anything else", message: "Unable to create account. Please try again.",
              shown: "Unable to create account. Please try again.", email: false, password: false },
            { tag: "the word without its space", message: "Emails are closed", shown: "Emails are closed",
              email: false, password: false },
        ];
    }

    function test_showsTheBackendsRefusal(data) {
        fill(complete);
        form.signup();
        verify(form.busy);
        session.signupFailed(data.message);

        compare(form.errorText, data.shown);
        compare(field("email").errorState, data.email);
        compare(field("password").errorState, data.password);
        verify(!form.busy);
        verify(field("signUpButton").enabled);
        compare(dialog.stack.currentItem, form);
    }

    function test_errorLinesClearTheScrollBars_data() {
        return [
            { tag: "every entry wrong", refusal: "" },
            { tag: "a long refusal", refusal: "Unable to create account. Please check the details you entered and try again later." },
        ];
    }

    // The errors wrap inside their frame, which scrolls only up and down, and no line runs under
    // its scroll bar.
    function test_errorLinesClearTheScrollBars(data) {
        if (data.refusal === "") {
            clickSignUp();
        } else {
            fill(complete);
            form.signup();
            session.signupFailed(data.refusal);
        }
        const area = field("errorArea");
        const text = field("errorText");
        tryCompare(area, "opacity", 1);
        compare(area.ScrollBar.horizontal.size, 1);
        verify(text.contentWidth <= text.width - text.leftPadding - text.rightPadding);
        const bar = area.ScrollBar.vertical;
        verify(text.mapToItem(area, text.width - text.rightPadding, 0).x <= bar.x);
    }

    // Success replaces the form with the page that names the address and closes with its button;
    // nobody is signed in.
    function test_successPage() {
        compare(dialog.title, "Create an Account");
        fill(Object.assign({}, complete, { email: " Ann@Example.com" }));
        form.signup();
        session.signupSucceeded();

        tryCompare(dialog, "title", "Signup Successful");
        const page = dialog.stack.currentItem;
        compare(findChild(page, "successText").text, "You can now log in with your email: ann@example.com");
        compare(dialog.stack.depth, 1);
        compare(session.logins, []);
        verify(dialog.opened);
        tryVerify(() => !dialog.stack.busy && !findChild(dialog, "heightAnimation").running);
        mouseClick(findChild(page, "closeButton"));
        compare(session.logins, []);
        tryVerify(() => !dialog || !dialog.visible);
    }

    function test_countries() {
        const country = field("country");
        compare(country.count, 175);
        compare(country.currentIndex, 0);
        compare(country.displayText, "select country");
        const names = country.model;
        compare(names.slice(0, 4), ["select country", "United States", "Canada", "Afghanistan"]);
        compare(names[174], "Zimbabwe");
        compare(names.filter(name => name === "United States").length, 2);
        compare(names.filter(name => name === "Canada").length, 2);
        // Past the two at the top, the list is in alphabetical order.
        const rest = names.slice(3);
        compare(rest.slice().sort(), rest);
    }

    function test_placeholderInTheHintColour() {
        const country = field("country");
        const label = country.contentItem;
        compare(label.color, country.Material.hintTextColor);
        country.currentIndex = 1;
        compare(label.color, country.Material.foreground);
    }

    function test_openingTheListUnmarksTheCountry() {
        form.signup();
        const country = field("country");
        verify(country.errorState);
        country.popup.open();
        verify(!country.errorState);
        country.popup.close();
    }

    // The phone number takes only what a dial pad has, and counts as complete from 6 characters.
    function test_phoneNumberFilter() {
        const phone = field("phoneNumber");
        phone.forceActiveFocus();
        for (const character of "+1 (55a5) 0#*-")
            keyClick(character);
        compare(phone.text, "+1 555 0#*-");

        phone.text = "";
        for (const character of "12345")
            keyClick(character);
        verify(!phone.acceptableInput);
        keyClick("6");
        verify(phone.acceptableInput);
    }

    // The first name has the focus; Return walks through the text fields to the password, and
    // Return there sends the form.
    function test_returnKey() {
        tryVerify(() => field("firstName").activeFocus);
        for (const next of ["lastName", "phoneNumber", "email", "password"]) {
            keyClick(Qt.Key_Return);
            tryVerify(() => field(next).activeFocus, 5000, next);
            compare(form.errorText, "");
        }
        keyClick(Qt.Key_Return);
        compare(form.errorText, allErrors.join("\n"));
    }

    function test_enteringAMarkedFieldUnmarksIt() {
        form.signup();
        const email = field("email");
        verify(email.errorState);
        email.forceActiveFocus();
        verify(!email.errorState);
    }
}
