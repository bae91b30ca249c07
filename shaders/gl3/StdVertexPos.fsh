#version 330 core

// One colour for the whole primitive (fills, pick ids).

uniform vec4 globalColor;

out vec4 fragColor;

void main()
{
    fragColor = globalColor;
}
