#version 400
// The UI overlay image over the whole frame.

in vec2 quadPosition;

uniform sampler2D uiTexture;
uniform int transparent;

layout(location = 0) out vec4 o_fragColor;
layout(location = 1) out uvec4 o_surfIdx;
layout(location = 2) out vec4 o_isoValue;

void main()
{
    vec4 c = texture(uiTexture, 0.5 * (quadPosition + 1.0));
    if (transparent == 0)
        c.a = 1.0;
    else if (c.a < 0.1)
        discard;
    o_fragColor = c;
    o_surfIdx = uvec4(0u);
    o_isoValue = vec4(0.0);
}
