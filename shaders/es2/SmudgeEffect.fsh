#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Smeared picture along the stroke. The brush picture runs along its x axis, so it is read with
// the ribbon coordinates swapped; its coverage comes from the round brush mask, whose left and
// right halves cap the start and the end of the stroke.

varying vec2 texCoord; // x: along the segment, y: across the ribbon
varying float pathLength;

uniform sampler2D tex0; // smeared picture
uniform sampler2D tex1; // round brush mask
uniform mediump vec4 globalColor;
uniform vec2 param0; // x: smudge radius in world units
uniform vec2 param2; // y: total length of the stroke in world units

void main()
{
    mediump vec4 c = texture2D(tex0, texCoord.yx);

    // Middle column of the mask along the stroke; its halves over one radius at either end.
    float maskX = 0.5;
    if (pathLength <= param0.x)
        maskX = pathLength * 0.5 / param0.x;
    else if (pathLength >= param2.y - param0.x)
        maskX = ((param2.y - pathLength) / param0.x) * 0.5;
    mediump float coverage = texture2D(tex1, vec2(maskX, texCoord.x)).a;

    // Transparent picture stays transparent; the mask only shapes what is there.
    if (c.a != 0.0)
        c.a = coverage;
    gl_FragColor = vec4(c.rgb, c.a * globalColor.a);
}
