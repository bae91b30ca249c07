#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Simulated teeth: blends the four pre-rendered shades by whitening and highlight strength, then
// applies the brightness as an exposure factor 2^(2b - 0.5), so b = 0.25 keeps the brightness.

varying vec2 texCoord;

uniform sampler2D tex0; // normal shade
uniform sampler2D tex1; // whitened shade
uniform sampler2D tex2; // normal shade with highlights
uniform sampler2D tex3; // whitened shade with highlights
uniform mediump vec4 globalColor;
uniform vec3 param0; // x: whitening, y: highlights, z: brightness

void main()
{
    // mediump: the brightness factor reaches 2^1.5, beyond lowp's range.
    mediump vec4 base = mix(texture2D(tex0, texCoord), texture2D(tex1, texCoord), param0.x);
    mediump vec4 lit = mix(texture2D(tex2, texCoord), texture2D(tex3, texCoord), param0.x);
    mediump vec4 m = mix(base, lit, param0.y);
    m.rgb *= exp2(2.0 * param0.z - 0.5);
    gl_FragColor = m * globalColor;
}
