import QtQuick

// Stands in for the session controller: records the sign-ins and sign-ups asked of it, and
// lets a test announce the outcomes.
QtObject {
    property var logins: []
    property var signups: []

    signal loginFailed(string errorMessage)
    signal sessionCreated
    signal applicationVersionUnsupported(string requiredVersion, string currentVersion)
    signal signupSucceeded
    signal signupFailed(string errors)

    function login(userid, password) {
        logins = logins.concat([[userid, password]]);
    }

    function signup(username, password, firstName, lastName, country, phoneNumber) {
        signups = signups.concat([[username, password, firstName, lastName, country, phoneNumber]]);
    }
}
