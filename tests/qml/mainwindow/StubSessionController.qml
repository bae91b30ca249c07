import QtQuick

// Stands in for the session controller: the user's sign-in as a test sets it, the session
// signals a test emits, and the sign-outs asked of it.
QtObject {
    property bool loggedIn: false
    property string fname: "Grace"
    property string lname: "Hopper"
    property string email: "grace@example.com"
    property int cloudQuota: 300
    property int logoutCalls: 0

    signal sessionCreated
    signal sessionAboutToBeDestroyed
    signal applicationVersionUnsupported(string requiredVersion, string currentVersion)
    signal loginFailed(string errorMessage)
    signal signupSucceeded
    signal signupFailed(string errors)

    function logout() {
        logoutCalls++;
    }
}
