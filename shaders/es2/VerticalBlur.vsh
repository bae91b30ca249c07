#version 100

precision highp float;

// Post-process pass over a render target: its rows run bottom-up, so v is flipped.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0;

uniform mat4 pvwMat;

varying vec2 texCoord;

void main()
{
    texCoord = vec2(vertex_uv0.x, 1.0 - vertex_uv0.y);
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
