#version 100

precision highp float;

// Shared by every quad and mesh that samples a texture: the texture coordinate is passed on as is.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0;

uniform mat4 pvwMat;

varying vec2 texCoord;

void main()
{
    texCoord = vertex_uv0;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
