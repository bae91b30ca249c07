#pragma once

namespace LibVellum {

// Makes every type a library signal carries known to the meta-type system under the name its
// signature spells, so that queued connections, signal spies and QML can carry it. Idempotent
// and thread-safe; the classes whose signals need it call it before their first object exists.
void registerMetaTypes();

} // namespace LibVellum
