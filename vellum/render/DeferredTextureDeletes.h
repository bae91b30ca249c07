#pragma once

#include <qopengl.h>

// Textures die on any thread, and often in the middle of a frame, while GL names may only be
// deleted on the GUI thread with the context current. Their names wait in one list instead,
// which the render node empties at the start of every frame.
namespace LibVellum {

// Any thread. A name already waiting is not added again.
void deferTextureDelete(GLuint textureId);
// GUI thread with the context current: one glDeleteTextures over every waiting name. Without
// a current context the names keep waiting; with none waiting nothing happens.
void flushDeferredTextureDeletes();
int deferredTextureDeleteCount();

} // namespace LibVellum
