#pragma once

namespace firebase {

// Whether a module could be set up for an app; here every module always can.
enum InitResult {
    kInitResultSuccess = 0,
    kInitResultFailedMissingDependency,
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
    // The default app; nullptr before Create() and after it is deleted.
    static App *GetInstance();

private:
    App() = default;
};

} // namespace firebase
