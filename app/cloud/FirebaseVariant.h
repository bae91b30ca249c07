#pragma once

#include "firebase/variant.h"

#include <QVariantMap>

// The map in the form the cloud SDK's functions module takes: booleans, integers of every
// width as 64-bit integers, floating-point numbers as doubles, and every other value as its
// text (so a nested map or list becomes empty text).
firebase::Variant toFirebaseVariant(const QVariantMap &map);
