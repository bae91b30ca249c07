#version 330 core

// Soft shadow along the lip line: strongest on the path side of the ribbon, fading out over the
// first and last fifth of each segment and vertically across the shadow's bounding box.

in float across;
in float along;
in vec2 worldPos;

uniform vec4 globalColor;
uniform vec2 fadeParam; // vertical fade = world y * x + y

out vec4 fragColor;

void main()
{
    float endFade = 1.0;
    if (along <= 0.2)
        endFade = along / 0.2;
    else if (along >= 0.8)
        endFade = (1.0 - along) / 0.2;

    float verticalFade = clamp(worldPos.y * fadeParam.x + fadeParam.y, 0.0, 1.0);
    fragColor = globalColor * (1.0 - across) * endFade * verticalFade;
}
