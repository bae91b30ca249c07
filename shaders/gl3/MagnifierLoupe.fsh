#version 330 core

// Loupe: the magnified background shows through the frame image where the frame is
// transparent, and the round mask or the frame decide what is covered at all.

in vec2 texCoord;

uniform sampler2D tex0; // magnified background
uniform sampler2D tex1; // round mask
uniform sampler2D tex2; // frame
uniform vec4 globalColor;

out vec4 fragColor;

void main()
{
    vec4 background = texture(tex0, texCoord);
    vec4 mask = texture(tex1, texCoord);
    vec4 frame = texture(tex2, texCoord);
    fragColor = vec4(mix(background.rgb, frame.rgb, frame.a), max(mask.a, frame.a)) * globalColor;
}
