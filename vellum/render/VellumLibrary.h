#pragma once

// Start-up and shutdown of the scene library's process-wide drawing state: the graphics device,
// the shared vertex and index buffers, the quad index buffer and the loading texture. Both run on
// the GUI thread with the window's GL context current.
namespace LibVellum {

// reducedMemoryMode halves the shared vertex buffer; the device keeps it for the process
// lifetime. Without a current context nothing is made (logged).
void initialize(bool reducedMemoryMode);
// Frees what initialize() made; afterwards GraphicsDevice::instance() is null. Harmless when
// the library was never started.
void shutdown();

} // namespace LibVellum
