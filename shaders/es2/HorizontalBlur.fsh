#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Nine-tap blur along x, steps of 1/512. The weights add up to 0.98, not 1: each pass dims the
// picture by 2 %, which is part of the effect's look, so they are kept as they are.

varying vec2 texCoord;

uniform sampler2D tex0;

void main()
{
    const float stepSize = 1.0 / 512.0;
    mediump vec4 sum = texture2D(tex0, texCoord + vec2(-4.0 * stepSize, 0.0)) * 0.05;
    sum += texture2D(tex0, texCoord + vec2(-3.0 * stepSize, 0.0)) * 0.09;
    sum += texture2D(tex0, texCoord + vec2(-2.0 * stepSize, 0.0)) * 0.12;
    sum += texture2D(tex0, texCoord + vec2(-1.0 * stepSize, 0.0)) * 0.15;
    sum += texture2D(tex0, texCoord) * 0.16;
    sum += texture2D(tex0, texCoord + vec2(1.0 * stepSize, 0.0)) * 0.15;
    sum += texture2D(tex0, texCoord + vec2(2.0 * stepSize, 0.0)) * 0.12;
    sum += texture2D(tex0, texCoord + vec2(3.0 * stepSize, 0.0)) * 0.09;
    sum += texture2D(tex0, texCoord + vec2(4.0 * stepSize, 0.0)) * 0.05;
    gl_FragColor = sum;
}
