#pragma once

#include <QString>

namespace firebase::firestore {
class Firestore;
}

// The modules of the cloud SDK's default app that the case classes reach. Each answers nothing
// when there is no default app.
namespace FbDefaultApp {

// The collection of the case documents.
inline constexpr char casesCollection[] = "gmr_cases";

firebase::firestore::Firestore *firestore();
// Empty when nobody is signed in.
QString signedInUserId();

} // namespace FbDefaultApp
