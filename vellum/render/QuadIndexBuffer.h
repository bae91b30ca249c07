#pragma once

// The one element buffer behind every quad draw (sprites, tiles, text): quad q holds the
// indices 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3, two triangles over four vertices in strip order.
// 16-bit indices address 65,536 vertices: 16,384 quads.
namespace LibVellum {

class BufferObject;

constexpr int QuadIndexBufferQuads = 16384;
constexpr int QuadIndexBufferIndices = QuadIndexBufferQuads * 6;

// Null until fillQuadIndexBuffer().
BufferObject *quadIndexBuffer();
// Start-up, with the graphics device and its context current. A second call replaces the buffer.
void fillQuadIndexBuffer();
// Shutdown, before the device goes.
void releaseQuadIndexBuffer();

} // namespace LibVellum
