#version 330 core

// Shared by every quad and mesh that samples a texture: the texture coordinate is passed on as is.

in vec2 vertex_pos;
in vec2 vertex_uv0;

uniform mat4 pvwMat;

out vec2 texCoord;

void main()
{
    texCoord = vertex_uv0;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
