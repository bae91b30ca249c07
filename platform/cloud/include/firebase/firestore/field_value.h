#pragma once

#include "firebase/firestore/timestamp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace firebase::firestore {

class FieldValue;
using MapFieldValue = std::unordered_map<std::string, FieldValue>;

// One value of a document field. Copies share their immutable content.
class FieldValue
{
public:
    enum class Type {
        kNull,
        kBoolean,
        kInteger,
        kDouble,
        kTimestamp,
        kString,
        kArray,
        kMap,
        kServerTimestamp,
        kBlob,
    };

    // A null value.
    FieldValue();

    static FieldValue Null();
    static FieldValue Boolean(bool value);
    static FieldValue Integer(int64_t value);
    static FieldValue Double(double value);
    static FieldValue Timestamp(firebase::Timestamp value);
    static FieldValue String(std::string value);
    static FieldValue Array(std::vector<FieldValue> value);
    static FieldValue Map(MapFieldValue value);
    // Stands for the backend's time of the write once the write reaches it.
    static FieldValue ServerTimestamp();
    // Raw bytes, copied.
    static FieldValue Blob(const uint8_t *value, size_t size);

    Type type() const;
    bool is_null() const { return type() == Type::kNull; }
    bool is_boolean() const { return type() == Type::kBoolean; }
    bool is_integer() const { return type() == Type::kInteger; }
    bool is_double() const { return type() == Type::kDouble; }
    bool is_timestamp() const { return type() == Type::kTimestamp; }
    bool is_string() const { return type() == Type::kString; }
    bool is_array() const { return type() == Type::kArray; }
    bool is_map() const { return type() == Type::kMap; }
    bool is_server_timestamp() const { return type() == Type::kServerTimestamp; }
    bool is_blob() const { return type() == Type::kBlob; }

    // Each accessor returns its type's empty value when the value holds another type.
    bool boolean_value() const;
    int64_t integer_value() const;
    double double_value() const;
    firebase::Timestamp timestamp_value() const;
    std::string string_value() const;
    std::vector<FieldValue> array_value() const;
    MapFieldValue map_value() const;
    // The bytes of a blob stay valid while a copy of the value exists; another type gives
    // nullptr and size 0.
    const uint8_t *blob_value() const;
    size_t blob_size() const;

    friend bool operator==(const FieldValue &lhs, const FieldValue &rhs);
    friend bool operator!=(const FieldValue &lhs, const FieldValue &rhs) { return !(lhs == rhs); }

private:
    struct Content;
    explicit FieldValue(std::shared_ptr<const Content> content);

    std::shared_ptr<const Content> m_content;
};

} // namespace firebase::firestore
