#version 100

precision highp float;

// Post-process pass that softens the coverage of a layer's edges: nine samples on a diagonal
// line through each pixel, spaced in screen pixels whatever the zoom. The render target's rows
// run bottom-up, so v is flipped.

attribute vec2 vertex_pos;
attribute vec2 vertex_uv0;

uniform mat4 pvwMat;
uniform vec3 param0; // x: 1 / viewport width, y: 1 / viewport height, z: zoom

varying vec2 centreCoord;
// Pairs of taps at the same distance on either side: xy at +d, zw at -d.
varying vec4 tapCoords1;
varying vec4 tapCoords2;
varying vec4 tapCoords3;
varying vec4 tapCoords4;

void main()
{
    vec2 uv = vec2(vertex_uv0.x, 1.0 - vertex_uv0.y);
    vec2 s = vec2(param0.x / param0.z, param0.y / param0.z) * 0.5;

    centreCoord = uv;
    tapCoords1 = vec4(uv + 1.458430 * s, uv - 1.458430 * s);
    tapCoords2 = vec4(uv + 3.403985 * s, uv - 3.403985 * s);
    tapCoords3 = vec4(uv + 5.351806 * s, uv - 5.351806 * s);
    tapCoords4 = vec4(uv + 7.302940 * s, uv - 7.302940 * s);
    gl_Position = pvwMat * vec4(vertex_pos, 0.0, 1.0);
}
