#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Loupe: the magnified background shows through the frame image where the frame is
// transparent, and the round mask or the frame decide what is covered at all.

varying vec2 texCoord;

uniform sampler2D tex0; // magnified background
uniform sampler2D tex1; // round mask
uniform sampler2D tex2; // frame
uniform lowp vec4 globalColor;

void main()
{
    lowp vec4 background = texture2D(tex0, texCoord);
    lowp vec4 mask = texture2D(tex1, texCoord);
    lowp vec4 frame = texture2D(tex2, texCoord);
    gl_FragColor = vec4(mix(background.rgb, frame.rgb, frame.a), max(mask.a, frame.a)) * globalColor;
}
