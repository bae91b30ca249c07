#pragma once

#include <optional>

// Process-wide factor for long timer intervals: 1 in the program; tests shrink it so that
// timers of many minutes fire within a test, or stretch it so that one never comes.
double gmTimeScale();
void setGmTimeScale(double factor);

// milliseconds multiplied by the factor, at least 1.
int gmScaledInterval(int milliseconds);

// The limits the program sets on work it waits for before it gives up on it (a cloud call, an
// upload, a snapshot, the save at quit) follow the time scale unless a factor of their own is
// set. A test sets one so that the scans and back-offs it hurries still leave a loaded machine
// the time that work takes, and shrinks it to see a limit run out; no factor follows the time
// scale again.
void setGmLimitScale(std::optional<double> factor);

// milliseconds multiplied by the limits' factor, or by the time scale while none is set; at
// least 1.
int gmScaledLimit(int milliseconds);
