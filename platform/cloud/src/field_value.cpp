/*
 * Implements a value that holds one of ten kinds in a variant behind a shared pointer to const
 * content. Copies share that content, so copying a large map does not copy its entries. The
 * factories build it, type() derives the kind from the variant's index, and an accessor for
 * another kind returns an empty or zero value instead of throwing.
 */
#include "firebase/firestore/field_value.h"

#include <variant>

namespace firebase::firestore {

namespace {
// Carries no time, only the request for one. The comparison makes any two marks equal and lets the
// whole variant be compared.
struct ServerTimestampMark
{
    bool operator==(const ServerTimestampMark &) const = default;
};
} // namespace

// The alternatives follow the order of FieldValue::Type.
struct FieldValue::Content
{
    std::variant<std::monostate, bool, int64_t, double, firebase::Timestamp, std::string, std::vector<FieldValue>,
                 MapFieldValue, ServerTimestampMark, std::vector<uint8_t>>
        value;
};

FieldValue::FieldValue()
    : FieldValue(Null())
{
}

FieldValue::FieldValue(std::shared_ptr<const Content> content)
    : m_content(std::move(content))
{
}

FieldValue FieldValue::Null()
{
    // The first alternative is the default one, so empty content means null, and all null values
    // share this single object.
    static const auto null = std::make_shared<const Content>();
    return FieldValue(null);
}

FieldValue FieldValue::Boolean(bool value)
{
    return FieldValue(std::make_shared<const Content>(Content{value}));
}

FieldValue FieldValue::Integer(int64_t value)
{
    // The parameter's type picks the alternative, so Integer(1) and Double(1) differ in kind and
    // compare unequal.
    return FieldValue(std::make_shared<const Content>(Content{value}));
}

FieldValue FieldValue::Double(double value)
{
    return FieldValue(std::make_shared<const Content>(Content{value}));
}

FieldValue FieldValue::Timestamp(firebase::Timestamp value)
{
    return FieldValue(std::make_shared<const Content>(Content{value}));
}

FieldValue FieldValue::String(std::string value)
{
    return FieldValue(std::make_shared<const Content>(Content{std::move(value)}));
}

FieldValue FieldValue::Array(std::vector<FieldValue> value)
{
    return FieldValue(std::make_shared<const Content>(Content{std::move(value)}));
}

FieldValue FieldValue::Map(MapFieldValue value)
{
    return FieldValue(std::make_shared<const Content>(Content{std::move(value)}));
}

FieldValue FieldValue::ServerTimestamp()
{
    return FieldValue(std::make_shared<const Content>(Content{ServerTimestampMark{}}));
}

FieldValue FieldValue::Blob(const uint8_t *value, size_t size)
{
    // Copies the bytes, so the caller's buffer may go afterwards. A null value is allowed only
    // with size 0.
    return FieldValue(std::make_shared<const Content>(Content{std::vector<uint8_t>(value, value + size)}));
}

FieldValue::Type FieldValue::type() const
{
    // Integer(5) sits at index 2, so the enumerator with value 2 must be the integer one.
    return static_cast<Type>(m_content->value.index());
}

bool FieldValue::boolean_value() const
{
    const auto *value = std::get_if<bool>(&m_content->value);
    // False also stands for another kind; only type() tells them apart.
    return value && *value;
}

int64_t FieldValue::integer_value() const
{
    const auto *value = std::get_if<int64_t>(&m_content->value);
    return value ? *value : 0;
}

double FieldValue::double_value() const
{
    const auto *value = std::get_if<double>(&m_content->value);
    return value ? *value : 0.0;
}

firebase::Timestamp FieldValue::timestamp_value() const
{
    const auto *value = std::get_if<firebase::Timestamp>(&m_content->value);
    return value ? *value : firebase::Timestamp();
}

std::string FieldValue::string_value() const
{
    const auto *value = std::get_if<std::string>(&m_content->value);
    return value ? *value : std::string();
}

std::vector<FieldValue> FieldValue::array_value() const
{
    const auto *value = std::get_if<std::vector<FieldValue>>(&m_content->value);
    return value ? *value : std::vector<FieldValue>();
}

MapFieldValue FieldValue::map_value() const
{
    const auto *value = std::get_if<MapFieldValue>(&m_content->value);
    return value ? *value : MapFieldValue();
}

const uint8_t *FieldValue::blob_value() const
{
    const auto *value = std::get_if<std::vector<uint8_t>>(&m_content->value);
    // Points into the shared content, so it is valid only while some copy of this value lives.
    return value ? value->data() : nullptr;
}

size_t FieldValue::blob_size() const
{
    const auto *value = std::get_if<std::vector<uint8_t>>(&m_content->value);
    return value ? value->size() : 0;
}

bool operator==(const FieldValue &lhs, const FieldValue &rhs)
{
    // Shared content is equal without a deep comparison. A copy of a NaN value therefore equals
    // its source, while two NaN values made separately do not.
    return lhs.m_content == rhs.m_content || lhs.m_content->value == rhs.m_content->value;
}

} // namespace firebase::firestore
