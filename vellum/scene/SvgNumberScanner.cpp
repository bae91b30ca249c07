/*
 * Steps through an attribute's text one character at a time, with a single position as its state.
 * Reads that fail leave the position where it was, so a caller can try something else or report
 * the spot.
 */
#include "scene/SvgNumberScanner.h"

#include <QtNumeric>

namespace LibVellum {

namespace {

bool isSvgWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

} // namespace

void SvgNumberScanner::skipWhitespace()
{
    while (!atEnd() && isSvgWhitespace(peek()))
        advance();
}

void SvgNumberScanner::skipSeparator()
{
    // No check for the end is needed here: peek() gives a null character there, which matches no
    // comparison.
    skipWhitespace();
    if (peek() == u',') {
        advance();
        skipWhitespace();
    }
}

bool SvgNumberScanner::atNumberStart() const
{
    const QChar c = peek();
    return atDigit() || c == u'+' || c == u'-' || c == u'.';
}

bool SvgNumberScanner::atDigit() const
{
    const QChar c = peek();
    return c >= u'0' && c <= u'9';
}

void SvgNumberScanner::skipDigits()
{
    while (atDigit())
        advance();
}

// Finds the longest stretch that forms a number, then converts it in one go. Digits are needed on
// at least one side of the point, so "7." and ".5" pass while "-" and "." do not.
bool SvgNumberScanner::readNumber(double &value)
{
    const qsizetype start = m_position;
    if (peek() == u'+' || peek() == u'-')
        advance();
    const qsizetype integerStart = m_position;
    skipDigits();
    bool hasDigits = m_position > integerStart;
    if (peek() == u'.') {
        advance();
        const qsizetype fractionStart = m_position;
        skipDigits();
        hasDigits = hasDigits || m_position > fractionStart;
    }
    if (!hasDigits) {
        m_position = start;
        return false;
    }
    // An exponent needs its digits; otherwise the 'e' belongs to whatever follows.
    if (peek() == u'e' || peek() == u'E') {
        // In "2em" no digits follow the 'e', so the position returns to it and the number is 2,
        // with "em" left for the caller.
        const qsizetype exponentStart = m_position;
        advance();
        if (peek() == u'+' || peek() == u'-')
            advance();
        const qsizetype exponentDigits = m_position;
        skipDigits();
        if (m_position == exponentDigits)
            m_position = exponentStart;
    }
    bool ok = false;
    const double parsed = m_text.sliced(start, m_position - start).toDouble(&ok);
    // A well-formed number can still be too large for a double, such as "1e999".
    if (!ok || !qIsFinite(parsed)) {
        m_position = start;
        return false;
    }
    value = parsed;
    return true;
}

bool SvgNumberScanner::readFlag(bool &flag)
{
    const QChar c = peek();
    if (c != u'0' && c != u'1')
        return false;
    flag = c == u'1';
    advance();
    return true;
}

} // namespace LibVellum
