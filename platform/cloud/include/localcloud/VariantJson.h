#pragma once

#include "firebase/variant.h"

#include <QJsonValue>

namespace localcloud {

// Variants to JSON and back, as the callable functions carry them: whole numbers that fit a
// 64-bit integer come back as integers, other numbers as doubles.
class VariantJson
{
public:
    static QJsonValue toJson(const firebase::Variant &value);
    static firebase::Variant fromJson(const QJsonValue &value);
};

} // namespace localcloud
