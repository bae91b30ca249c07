#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Blurs only the coverage: colours keep their value, and a fully transparent pixel stays
// transparent so the fade never grows the layer outwards.

varying vec2 centreCoord;
varying vec4 tapCoords1;
varying vec4 tapCoords2;
varying vec4 tapCoords3;
varying vec4 tapCoords4;

uniform sampler2D tex0;

mediump float pairAlpha(vec4 coords)
{
    return texture2D(tex0, coords.xy).a + texture2D(tex0, coords.zw).a;
}

void main()
{
    mediump vec4 c = texture2D(tex0, centreCoord);
    if (c.a == 0.0) {
        gl_FragColor = c;
        return;
    }
    // Gaussian weights merged pairwise onto linearly filtered taps; they add up to 1.
    mediump float alpha = c.a * 0.133571
            + pairAlpha(tapCoords1) * 0.233308
            + pairAlpha(tapCoords2) * 0.135928
            + pairAlpha(tapCoords3) * 0.051383
            + pairAlpha(tapCoords4) * 0.012595;
    gl_FragColor = vec4(c.rgb, alpha);
}
