#version 100

precision highp float;

// Picked instead of the tinted variant when the draw colour is opaque white, where the
// multiply would change nothing.

varying vec2 texCoord;

uniform sampler2D tex0;

void main()
{
    gl_FragColor = texture2D(tex0, texCoord);
}
