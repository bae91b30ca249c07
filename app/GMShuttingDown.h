#pragma once

#include <atomic>

// Set once, from false to true, when the application's shutdown begins (and by tests). Work that
// outlives a user action reads it, on any thread, to stand down instead of delivering results.
std::atomic<bool> &gmShuttingDown();
