#pragma once

#include <QDeadlineTimer>

// When the end-to-end check's time runs out: the limit its test was registered with, counted
// from the first call (made as the test program starts), less a share kept back to report a
// failure with its screenshots before the test is ended from outside. Every wait of the check
// lasts until what it waits for holds, or until then: on a loaded or slow machine the program
// takes as long as it takes, and a wait whose condition holds returns at once anyway.
QDeadlineTimer checkDeadline();

// The milliseconds left until the deadline, for the waits that take a count of them; 0 once it
// has passed.
int millisecondsLeft(const QDeadlineTimer &deadline);
