#version 400
// Lit shading with five directional lights, the picking outputs (surface id, iso value) and
// the iso colouring through the palette.
// Compiled a second time with LIT_MATERIAL_ONLY defined: the material colour alone, no iso
// colours (iso value 0). That program reads no vertex colour and no iso coordinates, so they are
// neither fetched nor interpolated, and it has no iso branch, which a software rasteriser runs
// for every fragment whatever the uniform says.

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

uniform uvec4 u_surfIdx;

#ifdef LIT_MATERIAL_ONLY
vec4 SurfaceColor()
{
    return u_material.diffuseColor;
}
#else
uniform sampler2DArray isoMap;
uniform sampler1D isoColors;
uniform sampler1D patchHighlight;
uniform bool u_isoColors;
uniform vec2 u_isoColorLimits;

subroutine vec4 getColor();
subroutine uniform getColor u_getColor;

subroutine(getColor) vec4 s_getMaterialColor()
{
    return u_material.diffuseColor;
}

subroutine(getColor) vec4 s_getPatchColor()
{
    return mix(u_material.diffuseColor, In.color, In.color.a);
}

vec4 SurfaceColor()
{
    return u_getColor();
}
#endif

layout(location = 0) out vec4 o_fragColor;
layout(location = 1) out uvec4 o_surfIdx;
layout(location = 2) out vec4 o_isoValue;

void main()
{
    vec4 d = SurfaceColor();
    vec3 n = normalize(In.normal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 e = -normalize(In.position);
    vec3 color = vec3(0.0);
    for (int i = 0; i < NUM_LIGHTS; ++i) {
        vec3 l = normalize(u_lights[i].direction.xyz);
        float k = dot(-l, n);
        color += u_lights[i].intensity.rgb * u_material.ambientColor.rgb;
        if (k > 0.0) {
            color += u_lights[i].intensity.rgb * d.rgb * k;
            float r = max(0.0, dot(reflect(-l, n), e));
            color += u_lights[i].intensity.rgb * u_material.specularColor.rgb * pow(r, u_material.shininess);
        }
    }
    // Stripes on back faces show the inside of open bodies.
    if (!gl_FrontFacing && int(abs(In.position.x + In.position.y + In.position.z)) % 20 < 3)
        color = vec3(1.0, 0.5, 1.0);

    o_isoValue = vec4(0.0);
#ifndef LIT_MATERIAL_ONLY
    if (u_isoColors) {
        float v = texture(isoMap, In.isoCoords).r;
        o_isoValue = vec4(v, 0.0, 0.0, 1.0);
        if (!isnan(v)) {
            float lower = u_isoColorLimits.x;
            float upper = u_isoColorLimits.y;
            float t;
            if (v < lower) {
                t = 0.0;
            } else if (v > upper) {
                t = 1.0;
            } else {
                // The first and last entries are reached only from outside the limits.
                float m = 1.5 / float(textureSize(isoColors, 0));
                t = m + (1.0 - 2.0 * m) * (v - lower) / (upper - lower);
            }
            vec4 p = texture(isoColors, t);
            color = mix(color, p.rgb, step(0.5, p.a));
        }
    }
#endif
    o_fragColor = vec4(color, d.a);
    o_surfIdx = u_surfIdx;
}
