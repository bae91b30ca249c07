#pragma once

#include "firebase/functions/callable_result.h"
#include "firebase/future.h"
#include "firebase/variant.h"

#include <string>

namespace firebase::functions {

class Functions;

// Names one callable function of the backend. A call runs on a layer thread as the device's
// signed-in user; an unknown function gives kErrorNotFound, an offline device
// kErrorUnavailable.
class HttpsCallableReference
{
public:
    HttpsCallableReference() = default;

    bool is_valid() const { return m_functions != nullptr; }
    Functions *functions() const { return m_functions; }

    Future<HttpsCallableResult> Call();
    Future<HttpsCallableResult> Call(const Variant &data);

private:
    friend class Functions;
    HttpsCallableReference(Functions *functions, std::string name);

    Functions *m_functions = nullptr;
    std::string m_name;
};

} // namespace firebase::functions
