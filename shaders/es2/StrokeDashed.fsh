#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Dash pattern in pixels along the path: a fragment is drawn while its place within the period
// is at most the on length.

varying float dashCoord;

uniform mediump vec4 globalColor;
uniform vec2 dashed; // x: period, y: on length, pixels

void main()
{
    // A zero period would make mod() undefined.
    float period = max(dashed.x, 0.0001);
    gl_FragColor = globalColor * step(mod(dashCoord, period), dashed.y);
}
