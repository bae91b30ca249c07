#pragma once

namespace firebase {

enum InitResult {
    kInitResultSuccess = 0,
    kInitResultFailedMissingDependency = 1,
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
