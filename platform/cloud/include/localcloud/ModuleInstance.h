#pragma once

#include <mutex>

namespace firebase {
class App;
}

namespace localcloud {

// The one instance of a service module for the process' app, made by make() on first use and
// never destroyed: layer threads may still call into it while the process ends.
template<typename Module, typename Make>
Module *moduleInstance(firebase::App *app, Make make)
{
    if (!app)
        return nullptr;
    static std::mutex mutex;
    static Module *instance = nullptr;
    std::lock_guard lock(mutex);
    if (!instance)
        instance = make();
    return instance;
}

} // namespace localcloud
