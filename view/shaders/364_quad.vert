#version 400
// A full-screen quad from the vertex index alone (no vertex buffers): two triangles over
// -1..1 at depth -1.

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

out vec2 quadPosition;

void main()
{
    quadPosition = kCorners[gl_VertexID];
    gl_Position = vec4(quadPosition, -1.0, 1.0);
}
