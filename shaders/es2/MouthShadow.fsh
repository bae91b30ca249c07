#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Soft shadow along the lip line: strongest on the path side of the ribbon, fading out over the
// first and last fifth of each segment and vertically across the shadow's bounding box.

varying float across;
varying float along;
varying vec2 worldPos;

uniform mediump vec4 globalColor;
uniform vec2 fadeParam; // vertical fade = world y * x + y

void main()
{
    mediump float endFade = 1.0;
    if (along <= 0.2)
        endFade = along / 0.2;
    else if (along >= 0.8)
        endFade = (1.0 - along) / 0.2;

    mediump float verticalFade = clamp(worldPos.y * fadeParam.x + fadeParam.y, 0.0, 1.0);
    gl_FragColor = globalColor * (1.0 - across) * endFade * verticalFade;
}
