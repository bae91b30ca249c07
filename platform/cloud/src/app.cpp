/*
 * Holds the app options and the one default App of the process. Create() opens the default backend
 * and then publishes the new App in defaultApp by compare and exchange, so threads that race end
 * up with the same instance. While that App exists, further calls return it and ignore their
 * options; destroying it clears the pointer, and Create() can make another.
 */
#include "firebase/app.h"

#include "localcloud/Backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

namespace firebase {

namespace {
std::atomic<App *> defaultApp = nullptr;
}

const char *AppOptions::project_id() const
{
    // Points into the member string, so it is valid only until the next set or the end of the
    // options.
    return m_projectId.c_str();
}

void AppOptions::set_project_id(const char *id)
{
    // A std::string must not be assigned a null pointer, so null is stored as empty text.
    m_projectId = id ? id : "";
}

const char *AppOptions::app_id() const
{
    return m_appId.c_str();
}

void AppOptions::set_app_id(const char *id)
{
    m_appId = id ? id : "";
}

const char *AppOptions::api_key() const
{
    return m_apiKey.c_str();
}

void AppOptions::set_api_key(const char *key)
{
    m_apiKey = key ? key : "";
}

const char *AppOptions::storage_bucket() const
{
    return m_storageBucket.c_str();
}

void AppOptions::set_storage_bucket(const char *bucket)
{
    m_storageBucket = bucket ? bucket : "";
}

const char *AppOptions::messaging_sender_id() const
{
    return m_messagingSenderId.c_str();
}

void AppOptions::set_messaging_sender_id(const char *id)
{
    m_messagingSenderId = id ? id : "";
}

AppOptions *AppOptions::LoadFromJsonConfig(const char *config, AppOptions *options)
{
    // Text that is not a JSON object returns null before options is touched. Otherwise the given
    // options are filled and returned, or, if options is null, a new object that the caller owns.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(config ? config : ""));
    if (!document.isObject())
        return nullptr;
    std::unique_ptr<AppOptions> created;
    if (!options) {
        created = std::make_unique<AppOptions>();
        options = created.get();
    }

    // Only text values are taken; anything else leaves the field as it was.
    const auto take = [options](const QJsonValue &value, void (AppOptions::*set)(const char *)) {
        if (value.isString())
            (options->*set)(value.toString().toStdString().c_str());
    };
    const QJsonObject project = document.object().value(QLatin1String("project_info")).toObject();
    take(project.value(QLatin1String("project_id")), &AppOptions::set_project_id);
    take(project.value(QLatin1String("project_number")), &AppOptions::set_messaging_sender_id);
    take(project.value(QLatin1String("storage_bucket")), &AppOptions::set_storage_bucket);
    // Only the first client and its first key are used. Missing entries need no checks, as Qt
    // turns them into empty objects and arrays, and take() skips the undefined value at the end.
    const QJsonObject client = document.object().value(QLatin1String("client")).toArray().at(0).toObject();
    take(client.value(QLatin1String("client_info")).toObject().value(QLatin1String("mobilesdk_app_id")),
         &AppOptions::set_app_id);
    take(client.value(QLatin1String("api_key")).toArray().at(0).toObject().value(QLatin1String("current_key")),
         &AppOptions::set_api_key);
    return created ? created.release() : options;
}

App::App(const AppOptions &options)
    : m_options(options)
{
}

App::~App()
{
    App *self = this;
    // Clears the pointer only if it refers to this App, so deleting the loser of a race in
    // Create() leaves the winner in place.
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
        // The failed exchange has put the winning App into expected.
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
