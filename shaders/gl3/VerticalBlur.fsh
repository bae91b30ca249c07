#version 330 core

// Nine-tap blur along y, steps of 1/512. The weights add up to 0.98, not 1: each pass dims the
// picture by 2 %, which is part of the effect's look, so they are kept as they are.

in vec2 texCoord;

uniform sampler2D tex0;

out vec4 fragColor;

void main()
{
    const float stepSize = 1.0 / 512.0;
    vec4 sum = texture(tex0, texCoord + vec2(0.0, -4.0 * stepSize)) * 0.05;
    sum += texture(tex0, texCoord + vec2(0.0, -3.0 * stepSize)) * 0.09;
    sum += texture(tex0, texCoord + vec2(0.0, -2.0 * stepSize)) * 0.12;
    sum += texture(tex0, texCoord + vec2(0.0, -1.0 * stepSize)) * 0.15;
    sum += texture(tex0, texCoord) * 0.16;
    sum += texture(tex0, texCoord + vec2(0.0, 1.0 * stepSize)) * 0.15;
    sum += texture(tex0, texCoord + vec2(0.0, 2.0 * stepSize)) * 0.12;
    sum += texture(tex0, texCoord + vec2(0.0, 3.0 * stepSize)) * 0.09;
    sum += texture(tex0, texCoord + vec2(0.0, 4.0 * stepSize)) * 0.05;
    fragColor = sum;
}
