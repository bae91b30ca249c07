#pragma once

#include <QString>

// The folder downloaded data files are kept in: "extension_data" in the application-data location.
QString extensionDataPath();
