#version 330 core

// Ribbon along one Catmull-Rom segment, evaluated here so the mesh only carries the four control
// points and a parameter per vertex. The width is constant in pixels at any zoom.

in vec2 vertex_pos;  // P0
in vec4 vertex_uv0;  // x: along the segment 0..1, y: across 0..1, z: curve parameter, w: distance in world units
in vec2 vertex_pos2; // P1, start of the segment
in vec2 vertex_pos3; // P2, end of the segment
in vec2 vertex_pos4; // P3

uniform mat4 pvwMat;
uniform float depth;
uniform vec2 param0; // x: half width in pixels, y: parameter step for the tangent
uniform vec2 param1; // side = across * param1.x + param1.y
uniform vec2 param2; // viewport size in pixels

out float across;
out float along;
out vec2 worldPos;
out float dashCoord;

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

    // A segment without length has no direction: a zero normal then falls into the
    // unmeasurable case below instead of spreading NaN from normalize().
    vec2 chord = ahead - point;
    float chordLength = length(chord);
    vec2 tangent = chordLength > 0.0 ? chord / chordLength : vec2(0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);

    float side = vertex_uv0.y * param1.x + param1.y;

    vec4 clip = pvwMat * vec4(point, 0.0, 1.0);
    vec4 clipNormal = pvwMat * vec4(point + normal, 0.0, 1.0);
    vec2 n = (clipNormal - clip).xy * param2 * 0.5;
    float pixelsPerUnit = length(n);
    bool measurable = pixelsPerUnit > 0.00001;
    n = measurable ? n / max(pixelsPerUnit, 0.00001) : vec2(0.0, 1.0);

    gl_Position = vec4(clip.xy + n * param0.x * (2.0 / param2) * side, depth, 1.0);

    across = vertex_uv0.y;
    along = vertex_uv0.x;
    worldPos = measurable ? point + normal * (param0.x / max(pixelsPerUnit, 0.00001)) * side : point;
    dashCoord = vertex_uv0.w * pixelsPerUnit;
}
