#version 400
// White grid dots where the model-space x and y, in thousandths, are both multiples of 10.

layout(std140, row_major) uniform Matrices {
    mat4 u_viewMatrix;
    mat4 u_modelMatrix;
    mat4 u_projectionMatrix;
    mat4 u_mvpInvMatrix;
};

in vec4 gridPosition;

layout(location = 0) out vec4 o_fragColor;
layout(location = 1) out uvec4 o_surfIdx;
layout(location = 2) out vec4 o_isoValue;

void main()
{
    vec4 p = u_mvpInvMatrix * vec4(gridPosition.xy, 0.0, 1.0);
    if (int(floor(p.x * 1000.0)) % 10 != 0 || int(floor(p.y * 1000.0)) % 10 != 0)
        discard;
    o_fragColor = vec4(1.0);
    o_surfIdx = uvec4(0u);
    o_isoValue = vec4(0.0);
}
