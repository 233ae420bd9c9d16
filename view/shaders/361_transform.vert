#version 400
// Standard vertex transform: view-space position, model-space normal turned by the model
// matrix; colour, patch number, edge type and iso coordinates pass through unchanged.

layout(std140, row_major) uniform Matrices {
    mat4 u_viewMatrix;
    mat4 u_modelMatrix;
    mat4 u_projectionMatrix;
    mat4 u_mvpInvMatrix;
};

layout(location = 1) in vec4 i_position;
layout(location = 2) in vec3 i_normal;
layout(location = 3) in int i_patchNum;
layout(location = 4) in vec4 i_color;
layout(location = 5) in int i_typside;
layout(location = 6) in vec3 i_isoCoords;

out VertexData {
    vec3 position;
    vec3 normal;
    vec3 isoCoords;
    flat vec4 color;
    flat int patchNum;
    flat int typside;
} Out;

void main()
{
    vec4 p = u_viewMatrix * u_modelMatrix * i_position;
    Out.position = p.xyz;
    Out.normal = normalize(mat3(u_modelMatrix) * i_normal);
    Out.isoCoords = i_isoCoords;
    Out.color = i_color;
    Out.patchNum = i_patchNum;
    Out.typside = i_typside;
    gl_Position = u_projectionMatrix * p;
}
