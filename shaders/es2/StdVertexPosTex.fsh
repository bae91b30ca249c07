#version 100

// Coordinates and lengths need highp; colours are narrowed where their arithmetic allows.
precision highp float;

// Texture tinted by the draw colour (also carries the draw's opacity).

varying vec2 texCoord;

uniform sampler2D tex0;
uniform lowp vec4 globalColor;

void main()
{
    gl_FragColor = texture2D(tex0, texCoord) * globalColor;
}
