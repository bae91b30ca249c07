#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// One colour for the whole primitive (fills, pick ids).

// mediump: pick passes encode ids in this colour, which must reach the 8-bit target exactly.
uniform mediump vec4 globalColor;

void main()
{
    gl_FragColor = globalColor;
}
