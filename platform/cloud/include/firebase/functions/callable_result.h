#pragma once

#include "firebase/variant.h"

namespace firebase::functions {

// What a callable function returned.
class HttpsCallableResult
{
public:
    HttpsCallableResult() = default;
    explicit HttpsCallableResult(Variant data) : m_data(std::move(data)) {}

    const Variant &data() const { return m_data; }

private:
    Variant m_data;
};

} // namespace firebase::functions
