#pragma once

// Process-wide factor for long timer intervals: 1 in the program; tests shrink it so that
// timers of many minutes fire within a test.
double gmTimeScale();
void setGmTimeScale(double factor);

// milliseconds multiplied by the factor, at least 1.
int gmScaledInterval(int milliseconds);
