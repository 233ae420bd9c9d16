#version 400
// Unshaded material colour, tinted by the overlay colour and by the vertex colour, each by its
// alpha. Writes no surface id and no iso value.

const int NUM_LIGHTS = 5;

struct Light {
    vec4 direction;
    vec4 intensity;
};
struct Material {
    vec4 ambientColor;
    vec4 diffuseColor;
    vec4 specularColor;
    float shininess;
};

layout(std140) uniform MaterialInfo {
    Light u_lights[NUM_LIGHTS];
    Material u_material;
};

in VertexData {
    vec3 position;
    vec3 normal;
    vec3 isoCoords;
    flat vec4 color;
    flat int patchNum;
    flat int typside;
} In;

uniform vec4 u_overlaycolor;

layout(location = 0) out vec4 o_fragColor;
layout(location = 1) out uvec4 o_surfIdx;
layout(location = 2) out vec4 o_isoValue;

void main()
{
    vec3 c = u_material.diffuseColor.rgb;
    c = mix(c, u_overlaycolor.rgb, u_overlaycolor.a);
    c = mix(c, In.color.rgb, In.color.a);
    o_fragColor = vec4(c, 1.0);
    o_surfIdx = uvec4(0u);
    o_isoValue = vec4(0.0);
}
