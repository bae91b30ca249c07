// The dialog that tells the user an operation succeeded.
UserMessageDialog {
    implicitHeight: 220
}
