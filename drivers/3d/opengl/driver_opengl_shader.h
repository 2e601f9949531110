// The GLSL sources of the driver's general program: the fixed-function state of a material (stage
// combiners, lighting, fog, alpha test) read from uniforms.
#ifndef VX3D_DRIVER_OPENGL_SHADER_H
#define VX3D_DRIVER_OPENGL_SHADER_H

namespace VX3D
{

// Two GLSL 3.30 sources that link as a pair: the vertex stage lights each vertex, builds four sets
// of texture coordinates and measures the fog depth, and the fragment stage turns these into the
// final colour. They meet only through vDiffuse, vSpecular, vTex and vEyeDist, so a change to one
// of those outputs must be made in both strings. What varies by material or light comes in through
// uniforms, so a state change needs new uniform values and no recompile. The fragment stage picks
// a fixed formula or a chain of up to four combiner stages by uShader, then adds specular, tests
// alpha and applies fog.
const char* const GLVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aTex0;
layout(location = 3) in vec4 aTex1;
layout(location = 4) in vec4 aTex2;
layout(location = 5) in vec4 aTex3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aSpecular;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform vec3 uEye;
uniform bool uLit;
uniform bool uVertexColorLit;
uniform bool uHasColor;
uniform vec4 uMatColor;
uniform vec4 uEmissive;
uniform vec4 uAmbient;
uniform vec4 uDiffuse;
uniform vec4 uSpecular;
uniform float uShininess;
uniform vec4 uSceneAmbient;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform vec4 uLightAmbient[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec3 uLightAtt[8];
uniform vec2 uLightSpot[8];
uniform int uTexGen[4];
uniform mat4 uTexMat[4];
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex[4];
out float vEyeDist;
void main()
{
	vec4 world = uModel * vec4(aPosition, 1.0);
	gl_Position = uViewProj * world;
	// Fog goes by depth along the view axis.
	vEyeDist = abs((uView * world).y);
	vec4 given[4] = vec4[4](aTex0, aTex1, aTex2, aTex3);
	vec3 worldNormal = normalize(uNormalMatrix * aNormal);
	vec3 reflected = reflect(normalize(world.xyz - uEye), worldNormal);
	for (int s = 0; s < 4; ++s)
	{
		// -1: the vertex's coordinates; 0: the world reflection vector; 1: object position;
		// 2: view-space position; 3: sphere map.
		vec4 c = given[s];
		if (uTexGen[s] == 0)
			c = vec4(reflected, 1.0);
		else if (uTexGen[s] == 1)
			c = vec4(aPosition, 1.0);
		else if (uTexGen[s] == 2)
			c = vec4((uView * world).xyz, 1.0);
		else if (uTexGen[s] == 3)
		{
			// In GL eye space (x right, y up, z towards the viewer).
			vec3 r = (uView * vec4(reflected, 0.0)).xyz;
			r = vec3(r.x, r.z, -r.y);
			float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
			c = vec4(r.x / m + 0.5, 0.5 - r.y / m, 0.0, 1.0);
		}
		vTex[s] = uTexMat[s] * c;
	}
	vSpecular = vec4(0.0);
	if (!uLit)
	{
		vDiffuse = uHasColor ? aColor : uMatColor;
		return;
	}
	vec4 diffuse = (uVertexColorLit && uHasColor) ? aColor : uDiffuse;
	vec3 n = worldNormal;
	vec3 v = normalize(uEye - world.xyz);
	vec3 sum = uEmissive.rgb + uAmbient.rgb * uSceneAmbient.rgb;
	vec3 spec = vec3(0.0);
	for (int i = 0; i < uLightCount; ++i)
	{
		vec3 l;
		float att = 1.0;
		if (uLightType[i] == 0)
			l = normalize(-uLightDir[i]);
		else
		{
			vec3 d = uLightPos[i] - world.xyz;
			float dist = length(d);
			l = d / max(dist, 1e-6);
			att = 1.0 / max(uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist, 1e-6);
			if (uLightType[i] == 2)
			{
				float c = dot(-l, normalize(uLightDir[i]));
				att *= c < cos(uLightSpot[i].y) ? 0.0 : pow(max(c, 0.0), uLightSpot[i].x);
			}
		}
		float nl = max(dot(n, l), 0.0);
		sum += att * (uAmbient.rgb * uLightAmbient[i].rgb + diffuse.rgb * uLightDiffuse[i].rgb * nl);
		if (nl > 0.0)
			spec += att * uSpecular.rgb * uLightSpecular[i].rgb * pow(max(dot(n, normalize(l + v)), 0.0), uShininess);
	}
	vDiffuse = vec4(min(sum, vec3(1.0)), diffuse.a);
	vSpecular = vec4(min(spec, vec3(1.0)), 0.0);
}
)";

// Each uEnv word packs the colour half in bits 0 to 15 and the alpha half in bits 16 to 31: a
// 4-bit operator, then three arguments of a 2-bit source and a 2-bit operand. For 0x01010101 both
// operators are 1, argument 0 is the texel and argument 1 the previous colour, so the stage gives
// their product. The word is a signed int, so the mask in field() also drops the sign bits that
// the shift brings in. Operators 4 to 7 blend by the raw alpha of their source, whatever the
// operands say. Results are clamped, so the next stage starts from 0 to 1.
const char* const GLFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex[4];
in float vEyeDist;
uniform int uShader;
uniform int uStageCount;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform samplerCube uCube0;
uniform samplerCube uCube1;
uniform samplerCube uCube2;
uniform samplerCube uCube3;
uniform bool uIsCube[4];
uniform int uLightMapCount;
uniform sampler2D uLightMap[8];
uniform vec4 uLightMapFactor[8];
uniform vec3 uLightMapAmbient;
uniform bool uLightMapsDouble;
uniform int uEnv[4];
uniform vec4 uConstant[4];
uniform vec4 uBumpMat[4];
uniform bool uAlphaTest;
uniform float uAlphaThreshold;
uniform bool uFog;
uniform vec2 uFogRange;
uniform vec4 uFogColor;
out vec4 fragColor;

int field(int env, int offset, int width) { return (env >> offset) & ((1 << width) - 1); }

vec4 source(int src, vec4 tex, vec4 prev, vec4 cst)
{
	if (src == 0) return tex;
	if (src == 1) return prev;
	if (src == 2) return vDiffuse;
	return cst;
}

vec3 operandRGB(vec4 c, int op)
{
	if (op == 0) return c.rgb;
	if (op == 1) return 1.0 - c.rgb;
	if (op == 2) return vec3(c.a);
	return vec3(1.0 - c.a);
}

float operandAlpha(vec4 c, int op) { return (op == 0 || op == 2) ? c.a : 1.0 - c.a; }

vec4 combine(int op, vec4 a0, vec4 a1, vec4 a2, vec4 tex, vec4 prev, vec4 cst)
{
	if (op == 0) return a0;
	if (op == 1) return a0 * a1;
	if (op == 2) return a0 + a1;
	if (op == 3) return a0 + a1 - 0.5;
	if (op == 4) return mix(a1, a0, tex.a);
	if (op == 5) return mix(a1, a0, prev.a);
	if (op == 6) return mix(a1, a0, vDiffuse.a);
	if (op == 7) return mix(a1, a0, cst.a);
	if (op == 9) return a0 * a1 + a2;
	return a0;
}

vec4 stage(int s, vec4 tex, vec4 prev)
{
	int env = uEnv[s];
	vec4 cst = uConstant[s];
	vec4 r0 = vec4(operandRGB(source(field(env, 4, 2), tex, prev, cst), field(env, 6, 2)), 0.0);
	vec4 r1 = vec4(operandRGB(source(field(env, 8, 2), tex, prev, cst), field(env, 10, 2)), 0.0);
	vec4 r2 = vec4(operandRGB(source(field(env, 12, 2), tex, prev, cst), field(env, 14, 2)), 0.0);
	vec4 q0 = vec4(operandAlpha(source(field(env, 20, 2), tex, prev, cst), field(env, 22, 2)));
	vec4 q1 = vec4(operandAlpha(source(field(env, 24, 2), tex, prev, cst), field(env, 26, 2)));
	vec4 q2 = vec4(operandAlpha(source(field(env, 28, 2), tex, prev, cst), field(env, 30, 2)));
	vec3 rgb = combine(field(env, 0, 4), r0, r1, r2, tex, prev, cst).rgb;
	float a = combine(field(env, 16, 4), q0, q1, q2, tex, prev, cst).a;
	return clamp(vec4(rgb, a), 0.0, 1.0);
}

vec2 flat2(vec4 t) { return t.w != 0.0 ? t.xy / t.w : t.xy; }

// A stage's texel, its 2D lookup moved by the offset.
vec4 texel(int s, vec2 off)
{
	if (s == 0) return uIsCube[0] ? texture(uCube0, vTex[0].xyz) : texture(uTex0, flat2(vTex[0]) + off);
	if (s == 1) return uIsCube[1] ? texture(uCube1, vTex[1].xyz) : texture(uTex1, flat2(vTex[1]) + off);
	if (s == 2) return uIsCube[2] ? texture(uCube2, vTex[2].xyz) : texture(uTex2, flat2(vTex[2]) + off);
	return uIsCube[3] ? texture(uCube3, vTex[3].xyz) : texture(uTex3, flat2(vTex[3]) + off);
}

vec4 texel(int s) { return texel(s, vec2(0.0)); }

// A stage of operator BumpEnvMap passes the colour on and offsets the next stage's lookup by its
// texel times its bump matrix.
vec4 bumpStage(int s, inout vec2 off, vec4 prev)
{
	vec4 t = texel(s, off);
	off = vec2(0.0);
	if (field(uEnv[s], 0, 4) == 8 && s + 1 < uStageCount)
	{
		vec4 m = uBumpMat[s];
		off = mat2(m.x, m.y, m.z, m.w) * t.xy;
		return prev;
	}
	return stage(s, t, prev);
}

// Lightmaps on the second coordinates, each by its factor, plus their ambient colours.
vec3 lightMapSum()
{
	vec3 sum = uLightMapAmbient;
	vec2 uv = flat2(vTex[1]);
	// Sampler arrays take constant indices only.
	if (uLightMapCount > 0) sum += texture(uLightMap[0], uv).rgb * uLightMapFactor[0].rgb;
	if (uLightMapCount > 1) sum += texture(uLightMap[1], uv).rgb * uLightMapFactor[1].rgb;
	if (uLightMapCount > 2) sum += texture(uLightMap[2], uv).rgb * uLightMapFactor[2].rgb;
	if (uLightMapCount > 3) sum += texture(uLightMap[3], uv).rgb * uLightMapFactor[3].rgb;
	if (uLightMapCount > 4) sum += texture(uLightMap[4], uv).rgb * uLightMapFactor[4].rgb;
	if (uLightMapCount > 5) sum += texture(uLightMap[5], uv).rgb * uLightMapFactor[5].rgb;
	if (uLightMapCount > 6) sum += texture(uLightMap[6], uv).rgb * uLightMapFactor[6].rgb;
	if (uLightMapCount > 7) sum += texture(uLightMap[7], uv).rgb * uLightMapFactor[7].rgb;
	return min(sum, vec3(1.0));
}

void main()
{
	vec4 c = vDiffuse;
	if (uShader == 2)
	{
		// UserColor: the texture over the user colour by the texture's alpha, then by the diffuse.
		vec4 t = uStageCount > 0 ? texel(0) : vec4(1.0);
		c = vec4(mix(uConstant[0].rgb, t.rgb, t.a) * vDiffuse.rgb, vDiffuse.a);
	}
	else if (uShader == 3)
	{
		vec4 t = uStageCount > 0 ? texel(0) : vec4(1.0);
		c = vec4(t.rgb * lightMapSum() * (uLightMapsDouble ? 2.0 : 1.0), t.a);
	}
	else if (uShader == 4)
	{
		// Specular: the lit texture plus the reflection map of stage 1 masked by the texture alpha.
		vec4 t = uStageCount > 0 ? texel(0) : vec4(1.0);
		vec3 s = uStageCount > 1 ? texel(1).rgb : vec3(0.0);
		c = vec4(t.rgb * vDiffuse.rgb + s * t.a, vDiffuse.a);
	}
	else
	{
		vec2 off = vec2(0.0);
		if (uStageCount > 0) c = bumpStage(0, off, c);
		if (uStageCount > 1) c = bumpStage(1, off, c);
		if (uStageCount > 2) c = bumpStage(2, off, c);
		if (uStageCount > 3) c = bumpStage(3, off, c);
	}
	c = clamp(c, 0.0, 1.0);
	c.rgb = min(c.rgb + vSpecular.rgb, vec3(1.0));
	// The test goes by the alpha the frame would store: kept when above the threshold.
	if (uAlphaTest && floor(c.a * 255.0 + 0.5) <= uAlphaThreshold * 255.0 + 1e-3)
		discard;
	if (uFog)
	{
		float f = clamp((uFogRange.y - vEyeDist) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);
		c.rgb = mix(uFogColor.rgb, c.rgb, f);
	}
	fragColor = c;
}
)";

} // namespace VX3D

#endif
