#version 330 core

// Picked instead of the tinted variant when the draw colour is opaque white, where the
// multiply would change nothing.

in vec2 texCoord;

uniform sampler2D tex0;

out vec4 fragColor;

void main()
{
    fragColor = texture(tex0, texCoord);
}
