#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace firebase {

// A value of one of the kinds the callable functions exchange: null, integer, double, boolean,
// text, list or map. Maps are ordered by key.
class Variant
{
public:
    enum Type {
        kTypeNull,
        kTypeInt64,
        kTypeDouble,
        kTypeBool,
        kTypeMutableString,
        kTypeVector,
        kTypeMap,
    };

    Variant() = default;
    template<typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Variant(T value)
        : m_value(int64_t(value))
    {
    }
    template<typename T>
        requires std::is_floating_point_v<T>
    Variant(T value)
        : m_value(double(value))
    {
    }
    Variant(bool value) : m_value(value) {}
    Variant(const char *value) : m_value(std::string(value ? value : "")) {}
    Variant(const std::string &value) : m_value(value) {}
    Variant(const std::vector<Variant> &value) : m_value(value) {}
    Variant(const std::map<Variant, Variant> &value) : m_value(value) {}

    static Variant Null() { return {}; }
    static Variant EmptyVector() { return Variant(std::vector<Variant>()); }
    static Variant EmptyMap() { return Variant(std::map<Variant, Variant>()); }

    Type type() const;
    bool is_null() const { return type() == kTypeNull; }
    bool is_int64() const { return type() == kTypeInt64; }
    bool is_double() const { return type() == kTypeDouble; }
    bool is_bool() const { return type() == kTypeBool; }
    bool is_string() const { return type() == kTypeMutableString; }
    bool is_vector() const { return type() == kTypeVector; }
    bool is_map() const { return type() == kTypeMap; }
    bool is_numeric() const { return is_int64() || is_double(); }
    bool is_container_type() const { return is_vector() || is_map(); }
    bool is_fundamental_type() const { return !is_container_type(); }

    // The stored value; the wrong kind gives the kind's zero value or an empty container.
    int64_t int64_value() const;
    double double_value() const;
    bool bool_value() const;
    const char *string_value() const;
    const std::vector<Variant> &vector() const;
    const std::map<Variant, Variant> &map() const;
    std::vector<Variant> &vector();
    std::map<Variant, Variant> &map();

    // Conversions between the fundamental kinds: numbers and booleans to and from text, zero
    // and non-zero to booleans; a container converts to the null value.
    Variant AsBool() const;
    Variant AsInt64() const;
    Variant AsDouble() const;
    Variant AsString() const;

    bool operator==(const Variant &other) const;
    bool operator!=(const Variant &other) const { return !(*this == other); }
    // Orders by kind, then by value, so variants can be map keys.
    bool operator<(const Variant &other) const;

private:
    std::variant<std::monostate, int64_t, double, bool, std::string, std::vector<Variant>,
                 std::map<Variant, Variant>>
        m_value;
};

} // namespace firebase
