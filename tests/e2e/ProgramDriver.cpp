/*
 * Works the program from outside through child processes: bash starts it, xdotool finds its window
 * and sends input, and import takes the pictures. start() has to come first, as it finds the
 * window id that input and screenshots name and the place in the log from which logSinceStart()
 * reads. The steps that act or wait return at once when a failure is stored, so a caller may chain
 * them unchecked and look at the last answer. The waits poll against one shared deadline, from
 * which the helper tools get their time limit too.
 */
#include "ProgramDriver.h"

#include "CheckDeadline.h"

#include "../support/IsolatedEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Also the least time between the two matching screenshots waitForScreen() asks for: a much
// shorter pause would let a slow fade pass for a screen at rest.
constexpr int PollIntervalMs = 200;
// A tool started just before the deadline still gets this long: the last screenshot of a
// failed wait shows what it was judged on. It comes out of the share of time the deadline
// keeps back.
constexpr int ToolGraceMs = 10000;
// How long a program killed at the end of a broken path may take to go.
constexpr int KillTimeoutMs = 20000;

QString logPath(const IsolatedEnvironment &environment)
{
    return environment.logFolder() + QStringLiteral("/GlimoraLog.txt");
}

} // namespace

bool colourMatches(const QColor &seen, const QColor &expected, int tolerance)
{
    // The limit is inclusive and alpha is left out: with a tolerance of 24, a red of 57 matches 33
    // to 81. An invalid QColor reads as black here, which is why waitForScreen() tests isValid()
    // first.
    return qAbs(seen.red() - expected.red()) <= tolerance && qAbs(seen.green() - expected.green()) <= tolerance
        && qAbs(seen.blue() - expected.blue()) <= tolerance;
}

// The environment is kept by reference and must outlive the driver. The deadline's time is already
// running when it is passed in; it does not start with the driver.
ProgramDriver::ProgramDriver(const IsolatedEnvironment &environment, QString screenshotFolder,
                             QDeadlineTimer deadline)
    : m_environment(environment)
    , m_screenshotFolder(std::move(screenshotFolder))
    , m_deadline(deadline)
{
}

ProgramDriver::~ProgramDriver()
{
    // A path that failed half-way leaves the program running.
    if (isRunning()) {
        // kill() does not wait for the process to go. The test's cleanup copies the log and drops
        // the environment right after this, so the end is waited for here.
        m_process->kill();
        m_process->waitForFinished(KillTimeoutMs);
    }
}

bool ProgramDriver::ok() const
{
    // The message is also the flag: fail() with an empty text would leave the driver counted as
    // ok.
    return m_failure.isEmpty();
}

QString ProgramDriver::failure() const
{
    return m_failure;
}

// The false answer lets a step end with "return fail(...)" or "runXdotool(...) || fail(...)".
bool ProgramDriver::fail(const QString &message)
{
    if (m_failure.isEmpty())
        m_failure = message;
    return false;
}

QDeadlineTimer ProgramDriver::deadline() const
{
    return m_deadline;
}

int ProgramDriver::toolLimitMs() const
{
    // With 250000 ms left a tool may use all of them; with 3000 ms left, or none, it gets 10000.
    return qMax(millisecondsLeft(m_deadline), ToolGraceMs);
}

bool ProgramDriver::start(const QSize &expectedSize)
{
    if (!ok())
        return false;
    // A new start is allowed once the earlier program has ended, as the test does to reopen its
    // case; m_process is then replaced.
    if (isRunning())
        return fail(QStringLiteral("started while the program still runs"));

    // Taken before the program starts, so that its first lines count as new while those of an
    // earlier run do not. The position is in characters of the decoded text, not bytes, to fit the
    // mid() in logSinceStart(). It is 0 while there is no log yet.
    m_logStart = logText().size();
    // An id left from an earlier start would skip the search loop below, and input would go to a
    // window that is gone.
    m_windowId.clear();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = m_environment.processEnvironment();
    environment.insert(QStringLiteral("GLIMORA_BUILD_DIR"), QStringLiteral(GLIMORA_E2E_BUILD_DIR));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The shell gives way to the program (exec), so the process here is the program itself.
    m_process->start(QStringLiteral("bash"),
                     {QStringLiteral("-c"), QStringLiteral("source \"$0/scripts/common.sh\" && glimora_start_program"),
                      QStringLiteral(GLIMORA_E2E_SOURCE_DIR)});
    // This shows no more than that bash runs. If common.sh cannot be sourced, the && ends the
    // shell, and the loop below reports its exit status.
    if (!m_process->waitForStarted(toolLimitMs()))
        return fail(QStringLiteral("the program did not start: ") + m_process->errorString());

    // exec keeps the process id, so the id of the shell is also the one to search the program's
    // window by.
    const QString pid = QString::number(m_process->processId());
    QElapsedTimer waited;
    waited.start();
    while (m_windowId.isEmpty()) {
        // Asked before the deadline, so that a program that ended is reported with its status and
        // not as a missing window.
        if (!isRunning())
            return fail(QStringLiteral("the program ended before its window showed, status %1")
                            .arg(m_process->exitCode()));
        if (m_deadline.hasExpired())
            return fail(QStringLiteral("no window of the program within %1 ms, when the check's time ran out")
                            .arg(waited.elapsed()));
        // xdotool prints one window id a line. The first is taken; value(0) gives an empty string
        // when there is none, which keeps the loop going.
        QByteArray found;
        // A failed search only means that nothing is mapped yet. All conditions: by default any
        // window of that name would do, and other tests show windows of the program's name.
        if (runXdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), pid,
                        QStringLiteral("--name"), QStringLiteral("^Glimora$")},
                       &found))
            m_windowId = QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts).value(0);
        // qWait() runs the event loop, through which QProcess learns that the program has ended. A
        // plain sleep would leave isRunning() true.
        if (m_windowId.isEmpty())
            QTest::qWait(PollIntervalMs);
    }

    QByteArray geometry;
    if (!runXdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_windowId}, &geometry))
        return fail(QStringLiteral("no geometry of window ") + m_windowId);
    // The tool prints one NAME=value a line, such as WIDTH=1100 and then HEIGHT=800; the \s+ spans
    // the line break between them.
    const QRegularExpression sizePattern(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
    const QRegularExpressionMatch size = sizePattern.match(QString::fromLatin1(geometry));
    if (!size.hasMatch())
        return fail(QStringLiteral("unreadable geometry: ") + QString::fromLatin1(geometry));
    const QSize windowSize(size.captured(1).toInt(), size.captured(2).toInt());
    // Clicks and landmarks are fixed points in the window. Another size stops the path here
    // instead of showing later as a colour that does not match.
    if (windowSize != expectedSize)
        return fail(QStringLiteral("a window of %1 x %2 instead of %3 x %4")
                        .arg(windowSize.width())
                        .arg(windowSize.height())
                        .arg(expectedSize.width())
                        .arg(expectedSize.height()));
    return true;
}

bool ProgramDriver::waitForExit()
{
    if (!ok())
        return false;
    if (!m_process)
        return fail(QStringLiteral("waited for the end of a program never started"));
    QElapsedTimer waited;
    waited.start();
    // millisecondsLeft() does not go below 0, which matters because waitForFinished() takes -1 as
    // no limit at all.
    if (!m_process->waitForFinished(millisecondsLeft(m_deadline)))
        return fail(QStringLiteral("the program still ran %1 ms after it was asked to quit, when the check's time "
                                   "ran out")
                        .arg(waited.elapsed()));
    // Asked before the exit code, which means nothing after a crash.
    if (m_process->exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("the program crashed"));
    if (m_process->exitCode() != 0)
        return fail(QStringLiteral("the program ended with status %1").arg(m_process->exitCode()));
    return true;
}

bool ProgramDriver::isRunning() const
{
    // Null before the first start. A process that is still starting counts as running.
    return m_process && m_process->state() != QProcess::NotRunning;
}

// The start of an xdotool command chain, not a call of its own: the input follows in the same
// xdotool run, which leaves other windows little time to come between.
QStringList ProgramDriver::raiseAndFocus() const
{
    return {QStringLiteral("windowraise"), m_windowId, QStringLiteral("windowfocus"), m_windowId};
}

// True means that xdotool sent the click, not that the program has acted on it; the caller waits
// for the effect on the screen or in the log.
bool ProgramDriver::click(const QPoint &at)
{
    if (!ok())
        return false;
    return runXdotool(raiseAndFocus()
                      + QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), m_windowId,
                                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                    QStringLiteral("1")})
        || fail(QStringLiteral("could not click at %1, %2").arg(at.x()).arg(at.y()));
}

bool ProgramDriver::drag(const QPoint &from, const QPoint &to)
{
    if (!ok())
        return false;
    // Pressed, moved in a few steps as a hand moves, released: a single jump would reach the
    // canvas as one move event, which some handles take for a tap.
    constexpr int Steps = 8;
    // The pauses let the program take the press before the first move. With the ones below, the
    // drag lasts about 0.2 + 8 x 0.05 + 0.2 = 0.8 seconds.
    QStringList arguments = raiseAndFocus()
        + QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), m_windowId,
                      QString::number(from.x()), QString::number(from.y()), QStringLiteral("mousedown"),
                      QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2")};
    for (int step = 1; step <= Steps; ++step) {
        // Each point is worked out from the start, so rounding does not add up: from x = 100 to
        // 150, step 1 gives 106, step 3 gives 119 and step 8 exactly 150.
        const QPoint at = from + (to - from) * step / Steps;
        arguments += QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), m_windowId,
                                 QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                                 QStringLiteral("0.05")};
    }
    // The pointer rests at the end point before the release, so that the last move can be taken
    // first.
    arguments += QStringList{QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")};
    return runXdotool(arguments)
        || fail(QStringLiteral("could not drag from %1, %2 to %3, %4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y()));
}

bool ProgramDriver::scrollDown(const QPoint &at, int steps)
{
    // Wheel down is button 5 under X.
    return scroll(at, steps, 5);
}

bool ProgramDriver::scrollUp(const QPoint &at, int steps)
{
    // Button 4 is wheel up under X.
    return scroll(at, steps, 4);
}

// One wheel step is one click of the button, 20 ms apart: 18 steps take about a third of a second.
bool ProgramDriver::scroll(const QPoint &at, int steps, int button)
{
    if (!ok())
        return false;
    return runXdotool(raiseAndFocus()
                      + QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), m_windowId,
                                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                    QStringLiteral("--repeat"), QString::number(steps), QStringLiteral("--delay"),
                                    QStringLiteral("20"), QString::number(button)})
        || fail(QStringLiteral("could not scroll at %1, %2").arg(at.x()).arg(at.y()));
}

bool ProgramDriver::typeText(const QString &text)
{
    if (!ok())
        return false;
    // "type" has to be the last command of the chain, as xdotool takes all arguments after it as
    // text. The text goes to whichever field of the window has the keyboard.
    return runXdotool(raiseAndFocus()
                      + QStringList{QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        || fail(QStringLiteral("could not type ") + text);
}

bool ProgramDriver::pressKey(const QString &key)
{
    if (!ok())
        return false;
    return runXdotool(raiseAndFocus() + QStringList{QStringLiteral("key"), key})
        || fail(QStringLiteral("could not press ") + key);
}

bool ProgramDriver::waitForScreen(const QString &what, const QList<Landmark> &landmarks)
{
    if (!ok())
        return false;
    // Each wait takes a new number and its polls overwrite one file, so the folder keeps the last
    // picture of each wait, in order: a third wait, for "gallery", writes 03-gallery.png. start()
    // does not reset the count.
    const QString fileName = QStringLiteral("%1-%2.png").arg(++m_screenshotCount, 2, 10, QLatin1Char('0')).arg(what);
    QElapsedTimer waited;
    waited.start();
    QString mismatch;
    int matches = 0;
    while (true) {
        if (!isRunning())
            return fail(QStringLiteral("the program ended while waiting for ") + what);
        // Raised first: a window of another program may lie over this one.
        runXdotool({QStringLiteral("windowraise"), m_windowId});
        const QImage shot = grab(fileName);
        mismatch.clear();
        for (const Landmark &landmark : landmarks) {
            // A failed grab gives a null image. It counts as a mismatch and is tried again, unlike
            // in screenshot(), where it is a failure.
            const QColor seen = shot.isNull() || !shot.rect().contains(landmark.at) ? QColor()
                                                                                    : shot.pixelColor(landmark.at);
            if (!seen.isValid() || !colourMatches(seen, landmark.colour, landmark.tolerance)) {
                mismatch = QStringLiteral("%1 at %2, %3 is %4, not %5")
                               .arg(landmark.name)
                               .arg(landmark.at.x())
                               .arg(landmark.at.y())
                               .arg(seen.isValid() ? seen.name() : QStringLiteral("outside the screenshot"),
                                    landmark.colour.name());
                // One wrong landmark settles it, and the first one is what the failure message
                // names.
                break;
            }
        }
        // Twice in a row, a poll apart: a screen that still fades or slides can match once on
        // its way, and would take a click meant for the screen it leaves.
        if (mismatch.isEmpty() && ++matches == 2)
            return true;
        if (!mismatch.isEmpty())
            matches = 0;
        // A first match just as the time runs out is not failed: one more poll confirms it or
        // brings the mismatch to report.
        if (m_deadline.hasExpired() && !mismatch.isEmpty())
            return fail(QStringLiteral("%1 did not show within %2 ms, when the check's time ran out: %3 (%4)")
                            .arg(what)
                            .arg(waited.elapsed())
                            .arg(mismatch, QDir(m_screenshotFolder).filePath(fileName)));
        QTest::qWait(PollIntervalMs);
    }
}

bool ProgramDriver::waitForLog(const QString &text, int occurrences)
{
    if (!ok())
        return false;
    QElapsedTimer waited;
    waited.start();
    // The count covers the whole run, not just what is new. To wait for a new line, the caller
    // counts before its step and asks for one more, as dragATooth() does: 2 saves before, so 3 are
    // waited for.
    while (logSinceStart().count(text) < occurrences) {
        if (m_deadline.hasExpired())
            return fail(QStringLiteral("the log did not say \"%1\" %2 times within %3 ms, when the check's time "
                                       "ran out")
                            .arg(text)
                            .arg(occurrences)
                            .arg(waited.elapsed()));
        QTest::qWait(PollIntervalMs);
    }
    return true;
}

QString ProgramDriver::logSinceStart() const
{
    return logText().mid(m_logStart);
}

QImage ProgramDriver::screenshot(const QString &name)
{
    if (!ok())
        return {};
    // Raised first, as for every wait: a window shown since may lie over this one.
    runXdotool({QStringLiteral("windowraise"), m_windowId});
    // No number is put before the name, so taking a picture under the same name again replaces the
    // earlier one.
    const QImage shot = grab(name + QStringLiteral(".png"));
    if (shot.isNull())
        fail(QStringLiteral("no screenshot of the window for ") + name);
    return shot;
}

QImage ProgramDriver::grab(const QString &fileName)
{
    const QString path = QDir(m_screenshotFolder).filePath(fileName);
    // Without this, an import that wrote nothing could leave an older picture to be judged as the
    // present one.
    QFile::remove(path);
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), m_windowId, QStringLiteral("png:") + path});
    // This also covers a tool that could not be started. One that takes too long is killed as its
    // QProcess goes out of scope.
    if (!import.waitForFinished(toolLimitMs()) || import.exitStatus() != QProcess::NormalExit
        || import.exitCode() != 0)
        return {};
    // One pixel format without alpha, whatever the PNG holds. A file that cannot be read stays a
    // null image.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Stores no failure itself, because a search without a match is normal while start() waits;
// callers for which it is an error add fail().
bool ProgramDriver::runXdotool(const QStringList &arguments, QByteArray *output)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(toolLimitMs())) {
        // Left running, it could still send its input in the middle of a later step.
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    // Filled even when the tool ends with an error, but left untouched when it ran out of time.
    if (output)
        *output = xdotool.readAllStandardOutput();
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

QString ProgramDriver::logText() const
{
    QFile log(logPath(m_environment));
    // A log that does not exist yet reads as empty, so a wait simply goes on polling.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
