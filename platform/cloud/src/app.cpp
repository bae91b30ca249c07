#include "firebase/app.h"

#include "localcloud/Backend.h"

#include <atomic>

namespace firebase {

namespace {
std::atomic<App *> defaultApp = nullptr;
}

App::~App()
{
    App *self = this;
    defaultApp.compare_exchange_strong(self, nullptr);
}

App *App::Create()
{
    if (App *existing = defaultApp.load())
        return existing;
    localcloud::Backend::openDefault();
    auto *created = new App;
    App *expected = nullptr;
    if (!defaultApp.compare_exchange_strong(expected, created)) {
        delete created;
        return expected;
    }
    return created;
}

App *App::GetInstance()
{
    return defaultApp.load();
}

} // namespace firebase
