#version 100

precision highp float;

// Position only: flat fills and pick passes need no texture coordinate.

attribute vec2 vertex_pos;

uniform mat4 pvwMat;

void main()
{
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
