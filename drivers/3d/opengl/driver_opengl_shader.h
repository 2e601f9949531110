// The GLSL sources of the driver's one program: the fixed-function state of a material (stage
// combiners, lighting, fog, alpha test) read from uniforms.
#ifndef VX3D_DRIVER_OPENGL_SHADER_H
#define VX3D_DRIVER_OPENGL_SHADER_H

namespace VX3D
{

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
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex[4];
out float vEyeDist;
void main()
{
	vec4 world = uModel * vec4(aPosition, 1.0);
	gl_Position = uViewProj * world;
	vEyeDist = length((uView * world).xyz);
	vTex[0] = aTex0; vTex[1] = aTex1; vTex[2] = aTex2; vTex[3] = aTex3;
	vSpecular = vec4(0.0);
	if (!uLit)
	{
		vDiffuse = uHasColor ? aColor : uMatColor;
		return;
	}
	vec4 diffuse = (uVertexColorLit && uHasColor) ? aColor : uDiffuse;
	vec3 n = normalize(mat3(uModel) * aNormal);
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

const char* const GLFragmentShader = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex[4];
in float vEyeDist;
uniform int uStageCount;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform int uEnv[4];
uniform vec4 uConstant[4];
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

void main()
{
	vec4 c = vDiffuse;
	if (uStageCount > 0) c = stage(0, texture(uTex0, vTex[0].xy), c);
	if (uStageCount > 1) c = stage(1, texture(uTex1, vTex[1].xy), c);
	if (uStageCount > 2) c = stage(2, texture(uTex2, vTex[2].xy), c);
	if (uStageCount > 3) c = stage(3, texture(uTex3, vTex[3].xy), c);
	c.rgb = min(c.rgb + vSpecular.rgb, vec3(1.0));
	if (uAlphaTest && c.a <= uAlphaThreshold)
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
