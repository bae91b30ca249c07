#pragma once

#include <string>

namespace firebase {

enum InitResult {
    kInitResultSuccess = 0,
    kInitResultFailedMissingDependency = 1,
};

// The settings an app is created from. The local backend uses only the project identifier; the
// others are kept as the configuration gives them.
class AppOptions
{
public:
    const char *project_id() const;
    void set_project_id(const char *id);
    const char *app_id() const;
    void set_app_id(const char *id);
    const char *api_key() const;
    void set_api_key(const char *key);
    const char *storage_bucket() const;
    void set_storage_bucket(const char *bucket);
    const char *messaging_sender_id() const;
    void set_messaging_sender_id(const char *id);

    // Fills options from a project configuration file's JSON text ("project_info" with the
    // project's number, identifier and storage bucket; the first "client" with its application
    // identifier and API key). Fields the text lacks are left as they were. Returns options, or
    // nullptr when the text is no JSON object; with options null, a new object the caller owns.
    static AppOptions *LoadFromJsonConfig(const char *config, AppOptions *options = nullptr);

private:
    std::string m_projectId;
    std::string m_appId;
    std::string m_apiKey;
    std::string m_storageBucket;
    std::string m_messagingSenderId;
};

// The default app. Creating it opens the default local backend when none is open.
class App
{
public:
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // Creates the default app, or returns it when it exists.
    static App *Create();
    // Creates the default app with these settings, or returns it unchanged when it exists.
    static App *Create(const AppOptions &options);
    // The default app; nullptr before Create() and after it is deleted.
    static App *GetInstance();

    const AppOptions &options() const;

private:
    explicit App(const AppOptions &options);

    AppOptions m_options;
};

} // namespace firebase
