#version 330 core

// Post-process pass over a render target: its rows run bottom-up, so v is flipped.

in vec2 vertex_pos;
in vec2 vertex_uv0;

uniform mat4 pvwMat;

out vec2 texCoord;

void main()
{
    texCoord = vec2(vertex_uv0.x, 1.0 - vertex_uv0.y);
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
