#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class IsolatedEnvironment;

// What a user sees at one point of the window: the colour there, give or take the tolerance in
// each channel.
struct Landmark
{
    QString name;
    QPoint at;
    QColor colour;
    int tolerance = 24;
};

// Runs the built program as a user does and works it from outside: X input events through
// xdotool, screenshots of its window through ImageMagick's import, and its log file. Nothing
// reaches into the process. Every wait polls what the user would see, or the log, until it
// holds or the check's deadline has passed: a limit of its own would be one that a slow or
// loaded machine exceeds while the program still works. The first failure is kept with the
// screenshot it was judged on; later calls do nothing once something failed, so that a path of
// steps stops at its first broken one.
class ProgramDriver
{
public:
    ProgramDriver(const IsolatedEnvironment &environment, QString screenshotFolder, QDeadlineTimer deadline);
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver &) = delete;
    ProgramDriver &operator=(const ProgramDriver &) = delete;

    bool ok() const;
    // What failed first, or "".
    QString failure() const;
    // Keeps a failure the caller judged on a screenshot: later calls do nothing, as after their
    // own failures. Answers false.
    bool fail(const QString &message);
    // When the check's time runs out, for the caller's own waits.
    QDeadlineTimer deadline() const;

    // Starts the program through the shared start step of the scripts and waits for its window,
    // which must have the expected size.
    bool start(const QSize &expectedSize);
    // Ends with the program's own end: true when it ended normally with status 0.
    bool waitForExit();
    bool isRunning() const;

    // Coordinates are relative to the window's top left corner.
    bool click(const QPoint &at);
    bool typeText(const QString &text);
    // Presses the left button at one point, moves to the other and lets go there.
    bool drag(const QPoint &from, const QPoint &to);
    // Turns the mouse wheel towards the user, which zooms out where the wheel zooms.
    bool scrollDown(const QPoint &at, int steps);
    // Turns the mouse wheel away from the user, which zooms in where the wheel zooms.
    bool scrollUp(const QPoint &at, int steps);
    // An xdotool key name, such as "Return", "Tab", "Escape" or "ctrl+q".
    bool pressKey(const QString &key);

    // Waits until every landmark matches, in two screenshots in a row.
    bool waitForScreen(const QString &what, const QList<Landmark> &landmarks);
    // Waits until the log written since the latest start holds the text, that many times.
    bool waitForLog(const QString &text, int occurrences = 1);
    // The log written since the latest start.
    QString logSinceStart() const;
    // Keeps a screenshot under the name, as a later step's reference.
    QImage screenshot(const QString &name);

private:
    // One wheel button, clicked steps times.
    bool scroll(const QPoint &at, int steps, int button);
    bool runXdotool(const QStringList &arguments, QByteArray *output = nullptr);
    // Brings the window to the top and gives it the keyboard: other programs may have covered it
    // or taken the focus since the last step.
    QStringList raiseAndFocus() const;
    QImage grab(const QString &fileName);
    QString logText() const;
    // How long a helper tool may take.
    int toolLimitMs() const;

    const IsolatedEnvironment &m_environment;
    const QString m_screenshotFolder;
    const QDeadlineTimer m_deadline;
    std::unique_ptr<QProcess> m_process;
    QString m_windowId;
    qsizetype m_logStart = 0;
    int m_screenshotCount = 0;
    QString m_failure;
};

// Whether the colour lies within the tolerance of the expected one in every channel.
bool colourMatches(const QColor &seen, const QColor &expected, int tolerance);
