#pragma once

#include <QStringView>

namespace LibVellum {

// Reads the number lists of SVG attributes (path data, point lists, transforms, view boxes)
// without regard to the locale. Numbers may follow each other without a separator wherever the
// grammar allows it: "10-5" is 10 and -5, ".5.5" is 0.5 and 0.5.
class SvgNumberScanner
{
public:
    explicit SvgNumberScanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_position >= m_text.size(); }
    // The current character, or a null character at the end.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_position); }
    void advance() { ++m_position; }
    qsizetype position() const { return m_position; }

    void skipWhitespace();
    // Whitespace with at most one comma in it.
    void skipSeparator();
    // Whether a number may start here: a sign, a digit or a decimal point.
    bool atNumberStart() const;

    // A number such as "-1.5e3", ".5" or "7."; a value that is not finite counts as no number.
    // On failure nothing is consumed.
    bool readNumber(double &value);
    // A single '0' or '1', which may be followed directly by the next number.
    bool readFlag(bool &flag);

private:
    bool atDigit() const;
    void skipDigits();

    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace LibVellum
