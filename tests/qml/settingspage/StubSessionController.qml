import QtQuick

// Stands in for the session of a signed-in user as the settings page reads it.
QtObject {
    property string email: "dentist@example.com"
    property int cloudQuota: 300
    property int logoutCalls: 0

    function logout() {
        logoutCalls++;
    }
}
