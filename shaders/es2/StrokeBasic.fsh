#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Solid ribbon: one colour.

uniform mediump vec4 globalColor;

void main()
{
    gl_FragColor = globalColor;
}
