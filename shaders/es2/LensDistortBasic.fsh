#version 100

precision highp float;

// Radial lens: inside the unit circle around the texture's centre the radius r becomes r^k at
// the same angle (k > 1 magnifies the middle, k < 1 shrinks it); outside it nothing moves.

varying vec2 texCoord;

uniform sampler2D tex0;
uniform float param0; // exponent k

void main()
{
    vec2 xy = 2.0 * texCoord - 1.0;
    float r = length(xy);
    vec2 coord = texCoord;
    // At the exact centre the direction is undefined; the centre maps onto itself.
    if (r < 1.0 && r > 0.0)
        coord = 0.5 * (xy * (pow(r, param0) / r) + 1.0);
    gl_FragColor = texture2D(tex0, coord);
}
