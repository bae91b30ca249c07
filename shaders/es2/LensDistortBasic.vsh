#version 100

precision highp float;

// Full-quad pass for the lens effect; the distortion itself is per fragment.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0;

uniform mat4 pvwMat;

varying vec2 texCoord;

void main()
{
    texCoord = vertex_uv0;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
