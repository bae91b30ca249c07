#pragma once

namespace firebase::storage {

class Controller;

// Hears of a transfer's progress on a layer thread; the controller tells the byte counts.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void OnProgress(Controller *controller) = 0;
    virtual void OnPaused(Controller *controller) = 0;
};

} // namespace firebase::storage
