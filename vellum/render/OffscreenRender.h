#pragma once

namespace LibVellum {

// Set while the render node draws an export or a snapshot. Offscreen renders must show every
// tile at once, so tiled textures skip their fade and their one-tile-per-frame limit. Scene
// loads read it from worker threads.
bool isOffscreenRender();
void setOffscreenRender(bool offscreen);

} // namespace LibVellum
