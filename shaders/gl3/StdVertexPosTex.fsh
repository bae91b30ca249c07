#version 330 core

// Texture tinted by the draw colour (also carries the draw's opacity).

in vec2 texCoord;

uniform sampler2D tex0;
uniform vec4 globalColor;

out vec4 fragColor;

void main()
{
    fragColor = texture(tex0, texCoord) * globalColor;
}
