#pragma once

#include <QString>
#include <QStringList>

// The few calls into Windows itself that the program makes, in their Linux form.
namespace WindowsLayer {

// A modal message box without owner window with an OK button; here the title and the text go to
// the standard error stream and are recorded.
void showCriticalMessage(const QString &title, const QString &text);
// Every message shown so far as "title: text", oldest first, and forgetting them (for tests).
QStringList shownCriticalMessages();
void clearShownCriticalMessages();

// Lets any process bring its window to the front. Nothing to allow here; the calls are counted.
void allowAnyProcessToSetForeground();
int allowAnyProcessToSetForegroundCount();

// The full path of the running program file; empty when the system cannot tell.
QString executableFilePath();

// The machine's program-files folders (on Windows "Program Files" and "Program Files (x86)"),
// where only an administrator may write. Here "/opt" and "/usr/local" unless a test set others.
QStringList programFilesFolders();
void setProgramFilesFolders(const QStringList &folders);

// Windows sets "USERNAME" for every login; here it is filled from the login name when it is
// unset or empty, so that what derives from it stays per user.
void fillUserNameFromLogin();

} // namespace WindowsLayer
