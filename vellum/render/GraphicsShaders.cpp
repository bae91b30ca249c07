#include "render/GraphicsShaders.h"

namespace LibVellum {

GraphicsShaders::GraphicsShaders() = default;

GraphicsShaders::~GraphicsShaders() = default;

} // namespace LibVellum
