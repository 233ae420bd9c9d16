#version 400
// Each point becomes a small white cross of two strokes at clip depth 1.

layout(points) in;
layout(line_strip, max_vertices = 4) out;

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

void Emit(vec2 p)
{
    Out.position = In[0].position;
    Out.normal = In[0].normal;
    Out.isoCoords = In[0].isoCoords;
    Out.color = vec4(1.0);
    Out.patchNum = In[0].patchNum;
    Out.typside = In[0].typside;
    gl_Position = vec4(p, 1.0, 1.0);
    EmitVertex();
}

void main()
{
    vec2 c = gl_in[0].gl_Position.xy;
    Emit(c + vec2(-0.005, -0.0065));
    Emit(c + vec2(0.005, 0.0065));
    EndPrimitive();
    Emit(c + vec2(0.005, -0.0065));
    Emit(c + vec2(-0.005, 0.0065));
    EndPrimitive();
}
