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

// Windows sets "USERNAME" for every login; here it is filled from the login name when it is
// unset or empty, so that what derives from it stays per user.
void fillUserNameFromLogin();

} // namespace WindowsLayer
