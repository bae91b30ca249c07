#version 100

precision highp float;

// Smudge ribbon along one Catmull-Rom segment. Unlike the line ribbons its width is the smudge
// radius in world units, so it scales with the picture it smears.

attribute vec2 vertex_pos;  // P0
attribute vec4 vertex_uv0;  // x: along the segment 0..1, y: across 0..1, z: curve parameter, w: distance in world units
attribute vec2 vertex_pos2; // P1, start of the segment
attribute vec2 vertex_pos3; // P2, end of the segment
attribute vec2 vertex_pos4; // P3

uniform mat4 pvwMat;
uniform float depth;
uniform vec2 param0; // x: smudge radius in world units, y: parameter step for the tangent
uniform vec2 param1; // side = across * param1.x + param1.y

varying vec2 texCoord;
varying float pathLength;

vec2 catmullRom(float t)
{
    vec2 p0 = vertex_pos;
    vec2 p1 = vertex_pos2;
    vec2 p2 = vertex_pos3;
    vec2 p3 = vertex_pos4;
    return 0.5 * ((p2 - p0) * t
                  + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * (t * t)
                  + (3.0 * (p1 - p2) + (p3 - p0)) * (t * t * t))
            + p1;
}

void main()
{
    vec2 point = catmullRom(vertex_uv0.z);
    vec2 ahead = catmullRom(vertex_uv0.z + param0.y);

    // A segment without length has no direction: its vertices stay on the path instead of
    // taking NaN from normalize().
    vec2 chord = ahead - point;
    float chordLength = length(chord);
    vec2 tangent = chordLength > 0.0 ? chord / chordLength : vec2(0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);

    vec2 p = point + normal * (vertex_uv0.y * param1.x + param1.y) * param0.x;

    texCoord = vertex_uv0.xy;
    pathLength = vertex_uv0.w;
    gl_Position = vec4((pvwMat * vec4(p, 0.0, 1.0)).xy, depth, 1.0);
}
