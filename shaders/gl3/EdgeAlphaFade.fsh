#version 330 core

// Blurs only the coverage: colours keep their value, and a fully transparent pixel stays
// transparent so the fade never grows the layer outwards.

in vec2 centreCoord;
in vec4 tapCoords1;
in vec4 tapCoords2;
in vec4 tapCoords3;
in vec4 tapCoords4;

uniform sampler2D tex0;

out vec4 fragColor;

float pairAlpha(vec4 coords)
{
    return texture(tex0, coords.xy).a + texture(tex0, coords.zw).a;
}

void main()
{
    vec4 c = texture(tex0, centreCoord);
    if (c.a == 0.0) {
        fragColor = c;
        return;
    }
    // Gaussian weights merged pairwise onto linearly filtered taps; they add up to 1.
    float alpha = c.a * 0.133571
            + pairAlpha(tapCoords1) * 0.233308
            + pairAlpha(tapCoords2) * 0.135928
            + pairAlpha(tapCoords3) * 0.051383
            + pairAlpha(tapCoords4) * 0.012595;
    fragColor = vec4(c.rgb, alpha);
}
