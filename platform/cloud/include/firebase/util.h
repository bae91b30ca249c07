#pragma once

#include "firebase/app.h"
#include "firebase/future.h"

#include <cstddef>

namespace firebase {

// Starts a group of service modules for an app: the initialiser functions run in order on the
// calling thread, each asking for its module and filling the caller's context; the returned
// future completes on a layer thread once all have run, with error 0 when every one succeeded.
// A test makes the start fail, hang or wait by arming a fault for service "app", operation
// "initialize".
class ModuleInitializer
{
public:
    using InitializerFn = InitResult (*)(App *app, void *context);

    ModuleInitializer() = default;
    ModuleInitializer(const ModuleInitializer &) = delete;
    ModuleInitializer &operator=(const ModuleInitializer &) = delete;

    // Runs no further function after one that fails; the future then fails with that result.
    Future<void> Initialize(App *app, void *context, const InitializerFn *init_fns, std::size_t num_init_fns);
    // The future of the last Initialize call; invalid before the first.
    Future<void> InitializeLastResult() const;

private:
    Future<void> m_last;
};

} // namespace firebase
