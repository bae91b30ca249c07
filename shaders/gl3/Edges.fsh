#version 330 core

// Laplacian of the selection mask's red channel: non-zero only along the mask's border, where it
// is modulated by the moving stripes.

in vec2 centreCoord;
in vec4 horizontalCoords;
in vec4 verticalCoords;
in vec2 stripeCoord;

uniform sampler2D tex0; // selection mask
uniform sampler2D tex1; // repeating stripes
uniform vec4 globalColor;

out vec4 fragColor;

void main()
{
    float e = -4.0 * texture(tex0, centreCoord).r
            + texture(tex0, horizontalCoords.xy).r
            + texture(tex0, horizontalCoords.zw).r
            + texture(tex0, verticalCoords.xy).r
            + texture(tex0, verticalCoords.zw).r;
    e *= texture(tex1, stripeCoord).r;
    fragColor = e * globalColor;
}
