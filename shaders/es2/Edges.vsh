#version 100

precision highp float;

// Selection outline: the four neighbours of each mask texel for the Laplacian, and the
// coordinate of the repeating stripes, all computed once per vertex.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0;

uniform mat4 pvwMat;
uniform vec3 param0; // xy: one mask texel in texture coordinates, z: stripe animation offset

varying vec2 centreCoord;
varying vec4 horizontalCoords; // xy: left, zw: right
varying vec4 verticalCoords;   // xy: top, zw: bottom
varying vec2 stripeCoord;

void main()
{
    centreCoord = vertex_uv0;
    horizontalCoords = vec4(vertex_uv0 - vec2(param0.x, 0.0), vertex_uv0 + vec2(param0.x, 0.0));
    verticalCoords = vec4(vertex_uv0 - vec2(0.0, param0.y), vertex_uv0 + vec2(0.0, param0.y));
    stripeCoord = vertex_uv0 * 16.0 + param0.z;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
