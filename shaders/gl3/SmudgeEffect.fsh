#version 330 core

// Smeared picture along the stroke. The brush picture runs along its x axis, so it is read with
// the ribbon coordinates swapped; its coverage comes from the round brush mask, whose left and
// right halves cap the start and the end of the stroke.

in vec2 texCoord; // x: along the segment, y: across the ribbon
in float pathLength;

uniform sampler2D tex0; // smeared picture
uniform sampler2D tex1; // round brush mask
uniform vec4 globalColor;
uniform vec2 param0; // x: smudge radius in world units
uniform vec2 param2; // y: total length of the stroke in world units

out vec4 fragColor;

void main()
{
    vec4 c = texture(tex0, texCoord.yx);

    // Middle column of the mask along the stroke; its halves over one radius at either end.
    float maskX = 0.5;
    if (pathLength <= param0.x)
        maskX = pathLength * 0.5 / param0.x;
    else if (pathLength >= param2.y - param0.x)
        maskX = ((param2.y - pathLength) / param0.x) * 0.5;
    float coverage = texture(tex1, vec2(maskX, texCoord.x)).a;

    // Transparent picture stays transparent; the mask only shapes what is there.
    if (c.a != 0.0)
        c.a = coverage;
    fragColor = vec4(c.rgb, c.a * globalColor.a);
}
