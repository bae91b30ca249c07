/*
 * Implements a value that holds null, a number, a bool, a string, a vector or a map. The plain
 * getters do not convert and give a neutral value when the type differs, while the As... methods
 * convert between the scalar types and return null for containers. Equality and order come
 * straight from the underlying std::variant, which lets a Variant serve as a map key.
 */
#include "firebase/variant.h"

#include <charconv>
#include <cmath>

namespace firebase {

namespace {

// The const getters return references, so a type mismatch needs an empty object that outlives the
// call.
const std::vector<Variant> &emptyVector()
{
    static const std::vector<Variant> empty;
    return empty;
}

const std::map<Variant, Variant> &emptyMap()
{
    static const std::map<Variant, Variant> empty;
    return empty;
}

// The number at the start of text; zero when there is none.
template<typename T>
T parsed(const std::string &text)
{
    // from_chars leaves value untouched when nothing matches or the number is out of range, so
    // both give zero. "12abc" gives 12, while "abc" and " 7" give 0, as leading spaces are not
    // skipped.
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.5 gives "0.5" and 1.0 gives "1".
std::string doubleText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

Variant::Type Variant::type() const
{
    // The case numbers are positions in the type list of m_value, so reordering that list means
    // changing them too.
    switch (m_value.index()) {
    case 1:
        return kTypeInt64;
    case 2:
        return kTypeDouble;
    case 3:
        return kTypeBool;
    case 4:
        return kTypeMutableString;
    case 5:
        return kTypeVector;
    case 6:
        return kTypeMap;
    default:
        return kTypeNull;
    }
}

// A double of 3.0 gives 0 here, and AsInt64 is the one that gives 3.
int64_t Variant::int64_value() const
{
    const auto *value = std::get_if<int64_t>(&m_value);
    return value ? *value : 0;
}

double Variant::double_value() const
{
    const auto *value = std::get_if<double>(&m_value);
    return value ? *value : 0.0;
}

bool Variant::bool_value() const
{
    const auto *value = std::get_if<bool>(&m_value);
    return value && *value;
}

// The pointer belongs to the held string and is good only until this Variant changes or is
// destroyed.
const char *Variant::string_value() const
{
    const auto *value = std::get_if<std::string>(&m_value);
    return value ? value->c_str() : "";
}

const std::vector<Variant> &Variant::vector() const
{
    const auto *value = std::get_if<std::vector<Variant>>(&m_value);
    return value ? *value : emptyVector();
}

const std::map<Variant, Variant> &Variant::map() const
{
    const auto *value = std::get_if<std::map<Variant, Variant>>(&m_value);
    return value ? *value : emptyMap();
}

// Calling this on another type discards the old value: an int64 of 5 becomes an empty vector. The
// const overload leaves the value alone.
std::vector<Variant> &Variant::vector()
{
    if (!is_vector())
        m_value = std::vector<Variant>();
    return std::get<std::vector<Variant>>(m_value);
}

std::map<Variant, Variant> &Variant::map()
{
    if (!is_map())
        m_value = std::map<Variant, Variant>();
    return std::get<std::map<Variant, Variant>>(m_value);
}

Variant Variant::AsBool() const
{
    switch (type()) {
    case kTypeNull:
        return false;
    case kTypeInt64:
        return int64_value() != 0;
    case kTypeDouble:
        return double_value() != 0.0;
    case kTypeBool:
        return bool_value();
    case kTypeMutableString: {
        const std::string text = string_value();
        // Only these exact texts are false, so "False" and "0.0" are true.
        return !text.empty() && text != "0" && text != "false";
    }
    case kTypeVector:
    case kTypeMap:
        break;
    }
    return Null();
}

Variant Variant::AsInt64() const
{
    switch (type()) {
    case kTypeNull:
        return 0;
    case kTypeInt64:
        return *this;
    case kTypeDouble:
        return std::isfinite(double_value()) ? int64_t(double_value()) : int64_t(0);
    case kTypeBool:
        return bool_value() ? 1 : 0;
    case kTypeMutableString:
        // Parsing stops at the first character that cannot belong to an integer: "2.9" gives 2 and
        // "1e3" gives 1, while AsDouble reads 1000 from the latter.
        return parsed<int64_t>(string_value());
    case kTypeVector:
    case kTypeMap:
        break;
    }
    return Null();
}

Variant Variant::AsDouble() const
{
    switch (type()) {
    case kTypeNull:
        return 0.0;
    case kTypeInt64:
        // Integers beyond 2^53 may be rounded, as 9007199254740993 becomes 9007199254740992.
        return double(int64_value());
    case kTypeDouble:
        return *this;
    case kTypeBool:
        return bool_value() ? 1.0 : 0.0;
    case kTypeMutableString:
        return parsed<double>(string_value());
    case kTypeVector:
    case kTypeMap:
        break;
    }
    return Null();
}

Variant Variant::AsString() const
{
    switch (type()) {
    case kTypeNull:
        return std::string();
    case kTypeInt64:
        return std::to_string(int64_value());
    case kTypeDouble:
        return doubleText(double_value());
    case kTypeBool:
        return std::string(bool_value() ? "true" : "false");
    case kTypeMutableString:
        return *this;
    case kTypeVector:
    case kTypeMap:
        break;
    }
    return Null();
}

bool Variant::operator==(const Variant &other) const
{
    return m_value == other.m_value;
}

// The held type is compared before the value, so an int64 of 5 sorts before a double of 0.5, and
// an int64 of 1 does not equal a double of 1.0.
bool Variant::operator<(const Variant &other) const
{
    return m_value < other.m_value;
}

} // namespace firebase
