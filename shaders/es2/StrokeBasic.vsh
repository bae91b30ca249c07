#version 100

precision highp float;

// Ribbon along a polyline with a constant width in pixels at any zoom. Each vertex sits on the
// path and carries an offset vector towards its side of the ribbon (length 1 along an edge, more
// at a mitre); the offset is measured on screen and rescaled to the wanted half width.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0; // offset vector, world units

uniform mat4 pvwMat;
uniform float depth;
uniform vec2 param0; // x: half width in pixels
uniform vec2 param2; // viewport size in pixels

void main()
{
    vec4 clip = pvwMat * vec4(vertex_pos, 0.0, 1.0);
    vec4 clipOffset = pvwMat * vec4(vertex_pos + vertex_uv0, 0.0, 1.0);

    // The projection is orthographic (w = 1), so clip xy converts to pixels directly.
    vec2 n = (clipOffset - clip).xy * param2 * 0.5;
    float pixelLength = length(n);
    float worldLength = length(vertex_uv0);

    // A zero offset collapses the vertex onto the path; max() keeps the unused quotient finite
    // so no NaN can leak through on drivers that evaluate both sides of the choice.
    float scale = (pixelLength > 0.00001 && worldLength > 0.00001)
            ? param0.x * worldLength / max(pixelLength, 0.00001)
            : 0.0;
    n *= scale;

    gl_Position = vec4(clip.xy + n * (2.0 / param2), depth, 1.0);
}
