#version 330 core

// Simulated teeth: blends the four pre-rendered shades by whitening and highlight strength, then
// applies the brightness as an exposure factor 2^(2b - 0.5), so b = 0.25 keeps the brightness.

in vec2 texCoord;

uniform sampler2D tex0; // normal shade
uniform sampler2D tex1; // whitened shade
uniform sampler2D tex2; // normal shade with highlights
uniform sampler2D tex3; // whitened shade with highlights
uniform vec4 globalColor;
uniform vec3 param0; // x: whitening, y: highlights, z: brightness

out vec4 fragColor;

void main()
{
    vec4 base = mix(texture(tex0, texCoord), texture(tex1, texCoord), param0.x);
    vec4 lit = mix(texture(tex2, texCoord), texture(tex3, texCoord), param0.x);
    vec4 m = mix(base, lit, param0.y);
    m.rgb *= exp2(2.0 * param0.z - 0.5);
    fragColor = m * globalColor;
}
