#pragma once

#include <functional>

// What the process start-up asks of the system that a test may answer differently: whether TLS
// can be used. Unset members ask the system.
struct GMProcessOptions
{
    std::function<bool()> tlsSupported;
};

// The whole life of the program's process: prepares Qt for the basic OpenGL render loop, installs
// the log file and crash reporting, keeps one instance per user, refuses to start without TLS,
// registers the QML types, creates the engine, the application controller and the root window,
// runs the event loop and tears everything down in a fixed order. Returns only when the start-up
// fails (0 for a second instance or missing TLS, -1 when the root document does not load, -2
// when it makes no window); after the event loop the process ends at once with its status,
// without static destructors.
int gmProcessMain(int &argc, char **argv, const GMProcessOptions &options = {});
