#version 100

precision highp float;

// The pixel-width ribbon of StrokeBasic.vsh, plus the distance along the path in pixels so the
// dash pattern keeps its on-screen size at any zoom.

attribute vec2 vertex_pos;
attribute vec3 vertex_uv0; // xy: offset vector, z: distance along the path, both in world units

uniform mat4 pvwMat;
uniform float depth;
uniform vec2 param0; // x: half width in pixels
uniform vec2 param2; // viewport size in pixels

varying float dashCoord;

void main()
{
    vec4 clip = pvwMat * vec4(vertex_pos, 0.0, 1.0);
    vec4 clipOffset = pvwMat * vec4(vertex_pos + vertex_uv0.xy, 0.0, 1.0);

    vec2 n = (clipOffset - clip).xy * param2 * 0.5;
    float pixelLength = length(n);
    float worldLength = length(vertex_uv0.xy);
    bool measurable = pixelLength > 0.00001 && worldLength > 0.00001;

    // Both quotients divide by a clamped length so the branch not taken cannot produce NaN.
    float scale = measurable ? param0.x * worldLength / max(pixelLength, 0.00001) : 0.0;
    float pixelsPerUnit = measurable ? pixelLength / max(worldLength, 0.00001) : 0.0;
    n *= scale;

    dashCoord = vertex_uv0.z * pixelsPerUnit;
    gl_Position = vec4(clip.xy + n * (2.0 / param2), depth, 1.0);
}
