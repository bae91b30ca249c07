#version 330 core

// Solid ribbon: one colour.

uniform vec4 globalColor;

out vec4 fragColor;

void main()
{
    fragColor = globalColor;
}
