#version 330 core

// Selection outline: the four neighbours of each mask texel for the Laplacian, and the
// coordinate of the repeating stripes, all computed once per vertex.

in vec2 vertex_pos;
in vec2 vertex_uv0;

uniform mat4 pvwMat;
uniform vec3 param0; // xy: one mask texel in texture coordinates, z: stripe animation offset

out vec2 centreCoord;
out vec4 horizontalCoords; // xy: left, zw: right
out vec4 verticalCoords;   // xy: top, zw: bottom
out vec2 stripeCoord;

void main()
{
    centreCoord = vertex_uv0;
    horizontalCoords = vec4(vertex_uv0 - vec2(param0.x, 0.0), vertex_uv0 + vec2(param0.x, 0.0));
    verticalCoords = vec4(vertex_uv0 - vec2(0.0, param0.y), vertex_uv0 + vec2(0.0, param0.y));
    stripeCoord = vertex_uv0 * 16.0 + param0.z;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
