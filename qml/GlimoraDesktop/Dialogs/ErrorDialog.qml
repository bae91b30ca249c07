// The dialog that tells the user an operation failed.
UserMessageDialog {
    implicitHeight: 240
}
