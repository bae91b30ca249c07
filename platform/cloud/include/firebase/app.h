#pragma once

#include <string>

namespace firebase {

enum InitResult {
    kInitResultSuccess = 0,
    kInitResultFailedMissingDependency = 1,
};

// The settings an app is created from; only the cloud project's identifier is kept here.
class AppOptions
{
public:
    const char *project_id() const;
    void set_project_id(const char *id);

private:
    std::string m_projectId;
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
