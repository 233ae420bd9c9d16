#version 400
// Triangle outlines: a line strip 0-1-2-0, each corner coloured by the type of the edge that
// starts at it (trim-loop edge red, patch border blue, crease violet, else its own colour).
// With the first-vertex convention every segment shows the colour of its start corner.

layout(triangles) in;
layout(line_strip, max_vertices = 4) out;

const int EDGE_PATCHRAND = 4;
const int EDGE_PARFACE = 32;
const int EDGE_SEPARATOR = 512;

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

vec4 EdgeColor(int i)
{
    int t = In[i].typside;
    if ((t & EDGE_PARFACE) != 0)
        return vec4(1.0, 0.0, 0.0, 1.0);
    if ((t & EDGE_PATCHRAND) != 0)
        return vec4(0.0, 0.0, 1.0, 1.0);
    if ((t & EDGE_SEPARATOR) != 0)
        return vec4(0.75, 0.5, 1.0, 1.0);
    return In[i].color;
}

void Emit(int i, vec4 color)
{
    Out.position = In[i].position;
    Out.normal = In[i].normal;
    Out.isoCoords = In[i].isoCoords;
    Out.color = color;
    Out.patchNum = In[i].patchNum;
    Out.typside = In[i].typside;
    gl_Position = gl_in[i].gl_Position;
    EmitVertex();
}

void main()
{
    Emit(0, EdgeColor(0));
    Emit(1, EdgeColor(1));
    Emit(2, EdgeColor(2));
    Emit(0, In[0].color);
    EndPrimitive();
}
