#version 330 core

// Full-quad pass for the lens effect; the distortion itself is per fragment.

in vec2 vertex_pos;
in vec2 vertex_uv0;

uniform mat4 pvwMat;

out vec2 texCoord;

void main()
{
    texCoord = vertex_uv0;
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
