#pragma once

// Registers the interface's controllers and models under their QML modules, version 1.0, in a
// fixed order. Called once before the QML engine exists; a second call does nothing.
void gmRegisterQmlTypes();
