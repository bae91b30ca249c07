#pragma once

#include <QVersionNumber>

// The program's version. main makes it the application version; crash reports name it in their
// release.
inline constexpr char appVersionText[] = "3.5.0";

// The application version as set by main, parsed.
QVersionNumber appVersionNumber();
