#include "firebase/app.h"

#include "localcloud/Backend.h"

#include <atomic>

namespace firebase {

namespace {
std::atomic<App *> defaultApp = nullptr;
}

const char *AppOptions::project_id() const
{
    return m_projectId.c_str();
}

void AppOptions::set_project_id(const char *id)
{
    m_projectId = id ? id : "";
}

App::App(const AppOptions &options)
    : m_options(options)
{
}

App::~App()
{
    App *self = this;
    defaultApp.compare_exchange_strong(self, nullptr);
}

App *App::Create()
{
    return Create(AppOptions());
}

App *App::Create(const AppOptions &options)
{
    if (App *existing = defaultApp.load())
        return existing;
    localcloud::Backend::openDefault();
    auto *created = new App(options);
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

const AppOptions &App::options() const
{
    return m_options;
}

} // namespace firebase
