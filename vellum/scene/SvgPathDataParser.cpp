/*
 * Interprets path data command by command and feeds the segments to an SvgCubicPathBuilder. For
 * each letter, argument sets are read in full and then applied, so a set that breaks off draws
 * nothing. The reader remembers the last control point and the kind of curve it came from, which
 * the smooth commands need. Reading stops at the first error, and whatever the builder holds by
 * then is returned.
 */
#include "scene/SvgPathDataParser.h"

#include "render/VellumLogging.h"
#include "scene/SvgNumberScanner.h"

#include <array>

namespace LibVellum {

namespace {

bool isCommand(QChar c)
{
    return QStringView(u"MmZzLlHhVvCcSsQqTtAa").contains(c);
}

// The size of one argument set, for upper-case letters only. No command takes more than the seven
// of 'A', which is the size of the argument array.
int argumentCount(char16_t command)
{
    switch (command) {
    case u'M': case u'L': case u'T':
        return 2;
    case u'H': case u'V':
        return 1;
    case u'C':
        return 6;
    case u'S': case u'Q':
        return 4;
    case u'A':
        return 7;
    default:
        return 0;
    }
}

// One reading of a path-data string: where the scanner stands, the subpaths so far and what the
// smooth commands reflect.
class PathDataReader
{
public:
    explicit PathDataReader(QStringView data) : m_scanner(data) {}

    QList<SvgCubicPathBuilder::Subpath> read();

private:
    enum class Previous { Other, Cubic, Quadratic };

    // The command's argument sets after its letter; false at the first that breaks the grammar.
    bool readCommand(QChar letter);
    bool readArguments(char16_t command, std::array<double, 7> &args);
    bool readArgument(bool isFlag, double &value);
    void apply(char16_t command, bool relative, const std::array<double, 7> &args);

    SvgNumberScanner m_scanner;
    SvgCubicPathBuilder m_builder;
    Previous m_previous = Previous::Other;
    // Meaningful only while m_previous is Cubic or Quadratic; it is in absolute coordinates, also
    // after relative commands.
    QPointF m_lastControl;
};

QList<SvgCubicPathBuilder::Subpath> PathDataReader::read()
{
    bool first = true;
    m_scanner.skipWhitespace();
    while (!m_scanner.atEnd()) {
        const QChar letter = m_scanner.peek();
        // Path data has to open with a moveto, so "L 10 10" alone gives no subpaths.
        if (!isCommand(letter) || (first && letter.toUpper() != u'M'))
            break;
        m_scanner.advance();
        first = false;
        if (!readCommand(letter))
            break;
    }
    if (!m_scanner.atEnd())
        qCDebug(lcVellum) << "SVG path data unreadable from position" << m_scanner.position();
    return m_builder.takeSubpaths();
}

bool PathDataReader::readCommand(QChar letter)
{
    const bool relative = letter.isLower();
    // Folding to upper case leaves one case per command; whether it was relative has to be noted
    // before that.
    char16_t command = letter.toUpper().unicode();
    if (command == u'Z') {
        m_builder.closePath();
        m_previous = Previous::Other;
        m_scanner.skipWhitespace();
        return true;
    }
    // At least one set of arguments, then as many repeats as there are numbers.
    do {
        m_scanner.skipWhitespace();
        std::array<double, 7> args{};
        // Sets already applied stay: "L 10 10 20" draws the line to (10, 10) and then fails for
        // want of a second y.
        if (!readArguments(command, args))
            return false;
        apply(command, relative, args);
        // The relative flag is kept, so "m 1 1 2 2" moves to (1, 1) and draws a line to (3, 3).
        if (command == u'M')
            command = u'L';
        m_scanner.skipSeparator();
    } while (m_scanner.atNumberStart());
    return true;
}

bool PathDataReader::readArgument(bool isFlag, double &value)
{
    if (!isFlag)
        return m_scanner.readNumber(value);
    bool flag = false;
    if (!m_scanner.readFlag(flag))
        return false;
    value = flag ? 1.0 : 0.0;
    return true;
}

bool PathDataReader::readArguments(char16_t command, std::array<double, 7> &args)
{
    const int count = argumentCount(command);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            m_scanner.skipSeparator();
        // The arc's two flags are single digits that may touch the next argument.
        const bool isFlag = command == u'A' && (i == 3 || i == 4);
        if (!readArgument(isFlag, args[i]))
            return false;
    }
    return true;
}

void PathDataReader::apply(char16_t command, bool relative, const std::array<double, 7> &args)
{
    // Copied before the builder moves on, since the relative origin and the reflection both refer
    // to the point where the segment starts.
    const QPointF current = m_builder.currentPoint();
    const QPointF origin = relative ? current : QPointF();
    const auto at = [&](int i) { return origin + QPointF(args[i], args[i + 1]); };
    // The control point reflected about the current point, when the previous segment had one.
    const auto reflected = [&](Previous kind) {
        // With the current point at (10, 0) and the last control at (8, 3), the reflection is (12,
        // -3). After a different kind of command the current point itself serves as control.
        return m_previous == kind ? current * 2.0 - m_lastControl : current;
    };

    Previous next = Previous::Other;
    switch (command) {
    case u'M':
        m_builder.moveTo(at(0));
        break;
    case u'L':
        m_builder.lineTo(at(0));
        break;
    case u'H':
        // Only x takes the origin. From (10, 20), "h5" goes to (15, 20) and "H5" to (5, 20).
        m_builder.lineTo(QPointF(origin.x() + args[0], current.y()));
        break;
    case u'V':
        m_builder.lineTo(QPointF(current.x(), origin.y() + args[0]));
        break;
    case u'C':
        m_lastControl = at(2);
        m_builder.cubicTo(at(0), m_lastControl, at(4));
        next = Previous::Cubic;
        break;
    case u'S': {
        // Must be computed before m_lastControl is overwritten with this segment's second control.
        const QPointF control1 = reflected(Previous::Cubic);
        m_lastControl = at(0);
        m_builder.cubicTo(control1, m_lastControl, at(2));
        next = Previous::Cubic;
        break;
    }
    case u'Q':
        m_lastControl = at(0);
        m_builder.quadTo(m_lastControl, at(2));
        next = Previous::Quadratic;
        break;
    case u'T':
        // The reflected point becomes the last control in turn, so a run of T commands keeps
        // reflecting from one segment to the next.
        m_lastControl = reflected(Previous::Quadratic);
        m_builder.quadTo(m_lastControl, at(0));
        next = Previous::Quadratic;
        break;
    case u'A':
        m_builder.arcTo(args[0], args[1], args[2], args[3] != 0.0, args[4] != 0.0, at(5));
        break;
    default:
        break;
    }
    // Commands other than the four curve forms leave Other here, which ends a chain of
    // reflections.
    m_previous = next;
}

} // namespace

QList<SvgCubicPathBuilder::Subpath> SvgPathDataParser::parse(QStringView pathData)
{
    return PathDataReader(pathData).read();
}

} // namespace LibVellum
