#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Laplacian of the selection mask's red channel: non-zero only along the mask's border, where it
// is modulated by the moving stripes.

varying vec2 centreCoord;
varying vec4 horizontalCoords;
varying vec4 verticalCoords;
varying vec2 stripeCoord;

uniform sampler2D tex0; // selection mask
uniform sampler2D tex1; // repeating stripes
uniform mediump vec4 globalColor;

void main()
{
    // -4..4: beyond the range lowp guarantees.
    mediump float e = -4.0 * texture2D(tex0, centreCoord).r
            + texture2D(tex0, horizontalCoords.xy).r
            + texture2D(tex0, horizontalCoords.zw).r
            + texture2D(tex0, verticalCoords.xy).r
            + texture2D(tex0, verticalCoords.zw).r;
    e *= texture2D(tex1, stripeCoord).r;
    gl_FragColor = e * globalColor;
}
