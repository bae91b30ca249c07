#version 330 core

// Tooth whitening: takes saturation (the yellow) out rather than adding white, then applies the
// brightness as an exposure factor 2^(2b - 0.5), so b = 0.25 keeps the brightness.

in vec2 texCoord;

uniform sampler2D tex0;
uniform vec2 param0; // x: whitening 0..1, y: brightness

out vec4 fragColor;

// Branch-free hexcone conversion; the small terms keep black and grey pixels finite.
vec3 rgbToHsv(vec3 c)
{
    vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, k.wz), vec4(c.gb, k.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsvToRgb(vec3 c)
{
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

void main()
{
    vec4 c = texture(tex0, texCoord);
    vec3 hsv = rgbToHsv(c.rgb);
    hsv.y *= 1.0 - param0.x;
    c.rgb = hsvToRgb(hsv) * exp2(2.0 * param0.y - 0.5);
    fragColor = c;
}
