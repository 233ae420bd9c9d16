#version 400
// The full-screen quad of the dot grid; each corner also carried back into model space.

layout(std140, row_major) uniform Matrices {
    mat4 u_viewMatrix;
    mat4 u_modelMatrix;
    mat4 u_projectionMatrix;
    mat4 u_mvpInvMatrix;
};

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

out vec4 gridPosition;

void main()
{
    vec4 corner = vec4(kCorners[gl_VertexID], -1.0, 1.0);
    gridPosition = u_mvpInvMatrix * corner;
    gl_Position = corner;
}
