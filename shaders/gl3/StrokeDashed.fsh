#version 330 core

// Dash pattern in pixels along the path: a fragment is drawn while its place within the period
// is at most the on length.

in float dashCoord;

uniform vec4 globalColor;
uniform vec2 dashed; // x: period, y: on length, pixels

out vec4 fragColor;

void main()
{
    // A zero period would make mod() undefined.
    float period = max(dashed.x, 0.0001);
    fragColor = globalColor * step(mod(dashCoord, period), dashed.y);
}
