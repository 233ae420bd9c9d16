#version 400
// Normals: a red line from each corner along its normal, and a blue one from the centroid along
// the face normal of the clip-space triangle.

layout(triangles) in;
layout(line_strip, max_vertices = 8) out;

in VertexData {
    vec3 position;
    vec3 normal;
    vec3 isoCoords;
    flat vec4 color;
    flat int patchNum;
    flat int typside;
} In[];

out VertexData {
    vec3 position;
    vec3 normal;
    vec3 isoCoords;
    flat vec4 color;
    flat int patchNum;
    flat int typside;
} Out;

void Emit(int i, vec4 clip, vec4 color)
{
    Out.position = In[i].position;
    Out.normal = In[i].normal;
    Out.isoCoords = In[i].isoCoords;
    Out.color = color;
    Out.patchNum = In[i].patchNum;
    Out.typside = In[i].typside;
    gl_Position = clip;
    EmitVertex();
}

void main()
{
    const vec4 red = vec4(1.0, 0.0, 0.0, 1.0);
    const vec4 blue = vec4(0.0, 0.0, 1.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        Emit(i, gl_in[i].gl_Position, red);
        Emit(i, gl_in[i].gl_Position + vec4(In[i].normal, 0.0) * 0.1, red);
        EndPrimitive();
    }
    vec4 p0 = gl_in[0].gl_Position;
    vec4 p1 = gl_in[1].gl_Position;
    vec4 p2 = gl_in[2].gl_Position;
    vec4 centre = (p0 + p1 + p2) / 3.0;
    vec3 n = cross(p1.xyz - p0.xyz, p2.xyz - p0.xyz);
    Emit(0, centre, blue);
    Emit(0, centre + vec4(n, 0.0) * 0.1, blue);
    EndPrimitive();
}
