/*
 * Writes the GLSL 3.30 source of a vertex and a fragment stage as text for the state held in a
 * CGLProgramKey, and has the helpers that reduce, hash and print such keys; nothing here calls GL.
 * generateGLProgram picks a vertex stage, fixed or running a vertex program, then builds a
 * fragment stage that fetches texels into t0, t1 and so on and folds them into a running colour c.
 * Both stages ask usesStage and varyingType which vTex varyings exist and how wide they are, and
 * backColors and secondaryColor which colours are passed. Those answers have to stay the same on
 * both sides, or the program does not link.
 */
#include "driver_opengl_program.h"

#include <algorithm>
#include <cstdint>

#include "driver_opengl_vp.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

namespace
{
// Values of key.Shader. A number without a name here, such as 0, takes the default branches and is
// combined stage by stage, but offsetOf gives bump offsets just to 0 and ShaderWater.
constexpr uint8 ShaderUserColor = 2, ShaderLightMap = 3, ShaderSpecular = 4, ShaderPerPixel = 6,
                ShaderPerPixelNoSpecular = 7, ShaderCloud = 8, ShaderWater = 9;

// Indexed by TGLUniform, so the order must follow the enumerators exactly. A name missing at the
// end would compile and leave a null pointer. Some names, such as uShader and uLightType, occur in
// no source generated here.
const char* const UniformNames[UniformCount] = {"uModel",
                                                "uNormalMatrix",
                                                "uViewProj",
                                                "uView",
                                                "uEye",
                                                "uMatColor",
                                                "uEmissive",
                                                "uAmbient",
                                                "uDiffuse",
                                                "uSpecular",
                                                "uShininess",
                                                "uSceneAmbient",
                                                "uLightPos",
                                                "uLightDir",
                                                "uLightAmbient",
                                                "uLightDiffuse",
                                                "uLightSpecular",
                                                "uLightAtt",
                                                "uLightSpot",
                                                "uTexMat",
                                                "uConstant",
                                                "uAlphaThreshold",
                                                "uFogRange",
                                                "uFogColor",
                                                "uLightMapFactor",
                                                "uLightMapAmbient",
                                                "uLightMapScale",
                                                "uShader",
                                                "uLit",
                                                "uVertexColorLit",
                                                "uHasColor",
                                                "uLightCount",
                                                "uLightType",
                                                "uTexGen",
                                                "uEnv",
                                                "uStageCount",
                                                "uIsCube",
                                                "uLightMapCount",
                                                "uLightMapsDouble",
                                                "uAlphaTest",
                                                "uFog",
                                                "uTex0",
                                                "uTex1",
                                                "uTex2",
                                                "uTex3",
                                                "uCube0",
                                                "uCube1",
                                                "uCube2",
                                                "uCube3",
                                                "uLightMap",
                                                "uBumpMat",
                                                "uOffsetMat",
                                                "uPPDiffuse",
                                                "uPPSpecular",
                                                "uPPShininess",
                                                "c"};

// Reads width bits starting at offset: field(0x241, 4, 4) is 4. The width has to stay below 32 for
// the shift to be defined.
uint32 field(uint32 env, uint32 offset, uint32 width)
{
	return (env >> offset) & ((1u << width) - 1);
}

bool bit(uint8 bits, uint32 stage)
{
	return (bits >> stage) & 1;
}

std::string str(uint32 n)
{
	return std::to_string(n);
}

// Arguments 0..2 of a stage operator.
uint32 argumentsOf(uint32 op)
{
	// combine, stageCode and glStageEnvKey depend on these counts together. An operator that reads
	// more arguments than counted here would paste an empty string into the GLSL, and its bits
	// would be dropped from the key.
	switch (op)
	{
		case 1:
		case 2:
		case 3:
		case 4:
		case 5:
		case 6:
		case 7:
			return 2;
		case 9:
			return 3;
		default:
			return 1;
	}
}

// Source 1 is the running colour, which at stage 0 is still the vertex colour because main starts
// with c = vDiffuse. The field has two bits, so the default stands for 3, the constant of the same
// stage.
std::string sourceOf(uint32 src, uint32 stage)
{
	switch (src)
	{
		case 0:
			return "t" + str(stage);
		case 1:
			return "c";
		case 2:
			return "vDiffuse";
		default:
			return "uConstant[" + str(stage) + "]";
	}
}

// The complements carry their own parentheses because combine pastes operands next to * without
// adding any.
std::string operandRGB(const std::string& v, uint32 op)
{
	switch (op)
	{
		case 0:
			return v + ".rgb";
		case 1:
			return "(1.0 - " + v + ".rgb)";
		case 2:
			return "vec3(" + v + ".a)";
		default:
			return "vec3(1.0 - " + v + ".a)";
	}
}

// In the alpha channel a colour operand and an alpha operand mean the same, so 0 and 2 give the
// alpha, 1 and 3 its complement.
std::string operandAlpha(const std::string& v, uint32 op)
{
	return (op == 0 || op == 2) ? v + ".a" : "(1.0 - " + v + ".a)";
}

// Works on text for both channels: the operands are vec3 for the colour and float for alpha, and
// each formula is valid for either. Operators 4 to 7 differ just in whose alpha blends; at alpha 1
// the result is a[0], at 0 it is a[1].
std::string combine(uint32 op, const std::string a[3], uint32 stage)
{
	switch (op)
	{
		case 1:
			return a[0] + " * " + a[1];
		case 2:
			return a[0] + " + " + a[1];
		case 3:
			return a[0] + " + " + a[1] + " - 0.5";
		case 4:
			return "mix(" + a[1] + ", " + a[0] + ", t" + str(stage) + ".a)";
		case 5:
			return "mix(" + a[1] + ", " + a[0] + ", c.a)";
		case 6:
			return "mix(" + a[1] + ", " + a[0] + ", vDiffuse.a)";
		case 7:
			return "mix(" + a[1] + ", " + a[0] + ", uConstant[" + str(stage) + "].a)";
		case 9:
			return a[0] + " * " + a[1] + " + " + a[2];
		default:
			return a[0];
	}
}

// The combine of one stage of the Normal shader, from the previous colour c.
std::string stageCode(uint32 env, uint32 stage)
{
	// The low 16 bits describe the colour, the high 16 alpha, laid out alike: four bits of
	// operator, then per argument two bits of source and two of operand. With low bits 0x0241 at
	// stage 0 the operator is 1, argument 0 is source 0 with operand 1 and argument 1 is source 2
	// with operand 0, giving (1.0 - t0.rgb) * vDiffuse.rgb.
	uint32 opRGB = field(env, 0, 4), opAlpha = field(env, 16, 4);
	std::string rgb[3], alpha[3];
	for (uint32 i = 0; i < argumentsOf(opRGB); ++i)
		rgb[i] = operandRGB(sourceOf(field(env, 4 + 4 * i, 2), stage), field(env, 6 + 4 * i, 2));
	for (uint32 i = 0; i < argumentsOf(opAlpha); ++i)
		alpha[i] = operandAlpha(sourceOf(field(env, 20 + 4 * i, 2), stage), field(env, 22 + 4 * i, 2));
	return "\tc = clamp(vec4(" + combine(opRGB, rgb, stage) + ", " + combine(opAlpha, alpha, stage) + "), 0.0, 1.0);\n";
}

// The coordinates a stage hands on: three for a cube map, four where w counts, else two.
const char* varyingType(const CGLProgramKey& key, uint32 stage)
{
	// A cube map wins over the projective bit, so a stage with both set hands on a vec3.
	return bit(key.CubeStages, stage) ? "vec3" : bit(key.ProjectiveStages, stage) ? "vec4" : "vec2";
}

std::string uvOf(const CGLProgramKey& key, uint32 stage)
{
	// flat2 divides by w and takes a vec4, which varyingType provides for a projective stage that
	// is not a cube map.
	return bit(key.ProjectiveStages, stage) ? "flat2(vTex" + str(stage) + ")" : "vTex" + str(stage);
}

// Declares the texel as a variable of main named t plus the stage number, the name that sourceOf,
// combine and offsetOf refer to.
std::string texelCode(const CGLProgramKey& key, uint32 stage)
{
	std::string s = str(stage);
	if (bit(key.CubeStages, stage))
		return "\tvec4 t" + s + " = texture(uCube" + s + ", vTex" + s + ");\n";
	return "\tvec4 t" + s + " = texture(uTex" + s + ", " + uvOf(key, stage) + ");\n";
}
} // namespace

// Clears the bits of arguments that the operators do not read, so environments that differ just
// there give the same key and share a program. With colour operator 1 (two arguments) and alpha
// operator 0 (one) the mask is 0x00FF0FFF.
uint32 glStageEnvKey(uint32 env)
{
	// The fields of the arguments the operators take.
	uint32 kept = 0xF | 0xF << 16;
	for (uint32 i = 0; i < argumentsOf(field(env, 0, 4)); ++i)
		kept |= 0xFu << (4 + 4 * i);
	for (uint32 i = 0; i < argumentsOf(field(env, 16, 4)); ++i)
		kept |= 0xFu << (20 + 4 * i);
	return env & kept;
}

// The unsigned comparison also turns away negative values; anything out of range gets an empty
// name.
const char* glUniformName(TGLUniform uniform)
{
	return uint32(uniform) < UniformCount ? UniformNames[uniform] : "";
}

// Tells whether a stage's coordinates go from the vertex to the fragment stage, which is not the
// same as having a texture: lightmaps and per-pixel lighting use coordinates of stages that need
// no texture of their own.
bool CGLProgramKey::usesStage(uint32 stage) const
{
	if (stage >= MaxStages)
		return false;
	switch (Shader)
	{
		case ShaderUserColor:
			return stage == 0 && Stages > 0;
		// The lightmaps read the second coordinates.
		case ShaderLightMap:
			return (stage == 0 && Stages > 0) || (stage == 1 && LightMaps > 0);
		case ShaderSpecular:
			return stage < 2 && stage < Stages;
		// The light vector, the coordinates of stage 0, the half vector.
		case ShaderPerPixel:
			// Independent of Stages, as these coordinates carry vectors and are needed even when
			// no texture is set.
			return stage < 3;
		case ShaderPerPixelNoSpecular:
			return stage < 2;
		default:
			return stage < Stages && !bit(OffStages, stage);
	}
}

// Stage masks print in hex with a bit per stage, so cube 5 means stages 0 and 2.
std::string CGLProgramKey::describe() const
{
	std::string s = VXMISC::toString("shader %u stages %u cube %x texmat %x proj %x texgen %d %d %d %d env %08x %08x "
	                                 "%08x %08x lit %u vcolor %u lights",
	                                 Shader, Stages, CubeStages, UserTexMats, ProjectiveStages, TexGen[0], TexGen[1],
	                                 TexGen[2], TexGen[3], Env[0], Env[1], Env[2], Env[3], Lit, VertexColor);
	for (uint32 i = 0; i < LightCount; ++i)
		s += " " + str(LightTypes[i]);
	return s + VXMISC::toString(" fog %u alphatest %u lightmaps %u bump %x offset %x off %x pass %x vp %u %x", Fog,
	                            AlphaTest, LightMaps, BumpStages, OffsetStages, OffStages, PassStages, VertexProgram,
	                            VPWrites);
}

size_t CGLProgramKeyHash::operator()(const CGLProgramKey& key) const
{
	// FNV-1a over the fields.
	uint64_t h = 1469598103934665603ull;
	// Takes a word byte by byte, lowest first, which lets the calls below pack four small fields
	// into one word.
	auto mix = [&](uint32 v)
	{
		for (int i = 0; i < 4; ++i, v >>= 8)
			h = (h ^ (v & 0xFF)) * 1099511628211ull;
	};
	// Each packed field must fit in eight bits, or it would run into its neighbour. The cast on
	// the last one keeps the shift by 24 out of the sign bit of int.
	mix(key.Shader | key.Stages << 8 | key.CubeStages << 16 | uint32(key.UserTexMats) << 24);
	mix(key.ProjectiveStages | key.Lit << 8 | key.VertexColor << 16 | uint32(key.LightCount) << 24);
	mix(key.Fog | key.AlphaTest << 8 | key.LightMaps << 16 | uint32(key.VPWrites) << 24);
	mix(key.BumpStages | key.OffsetStages << 8 | key.OffStages << 16 | uint32(key.PassStages) << 24);
	mix(key.VertexProgram);
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
	{
		mix(key.Env[s]);
		// Cut to a byte, so the -1 of a stage without generated coordinates goes in as 255.
		mix(uint8(key.TexGen[s]));
	}
	// Entries past LightCount are left out, so leftovers there do not change the hash.
	for (uint32 i = 0; i < key.LightCount && i < CGLProgramKey::MaxLights; ++i)
		mix(key.LightTypes[i]);
	return size_t(h);
}

namespace
{
// The vertex stage of a state drawn without a vertex program.
std::string fixedVertexStage(const CGLProgramKey& key)
{
	// Zero lights is a valid lit state: the colour is then emissive plus ambient, and no light
	// array is declared, since GLSL allows none of length zero.
	const uint32 lights = key.Lit ? std::min<uint32>(key.LightCount, CGLProgramKey::MaxLights) : 0;
	bool stageUsed[CGLProgramKey::MaxStages];
	bool reflection = false, viewSpace = false, given[CGLProgramKey::MaxStages] = {};
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
	{
		stageUsed[s] = key.usesStage(s);
		if (!stageUsed[s])
			continue;
		// A negative TexGen takes the coordinates from the vertex. Otherwise they are computed,
		// and the attribute is not declared, so the vertex buffer need not have it.
		given[s] = key.TexGen[s] < 0;
		reflection |= key.TexGen[s] == 0 || key.TexGen[s] == 3;
		viewSpace |= key.TexGen[s] == 2 || key.TexGen[s] == 3;
	}
	bool hasPointLight = false;
	for (uint32 i = 0; i < lights; ++i)
		hasPointLight |= key.LightTypes[i] != 0;
	// A reflection needs the normal and the eye position even in an unlit state.
	const bool normal = key.Lit || reflection;
	const bool eye = key.Lit || reflection;

	// The vertex program.
	std::string v = "#version 330 core\nlayout(location = 0) in vec3 aPosition;\n";
	if (normal)
		v += "layout(location = 1) in vec3 aNormal;\n";
	// Attribute locations are fixed for all states: 0 position, 1 normal, 2 and up the texture
	// coordinates by stage, 6 colour. The vertex layout bound for a draw has to use the same
	// numbers.
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		if (stageUsed[s] && given[s])
			v += "layout(location = " + str(2 + s) + ") in vec4 aTex" + str(s) + ";\n";
	if (key.VertexColor)
		v += "layout(location = 6) in vec4 aColor;\n";
	v += "uniform mat4 uModel;\nuniform mat4 uViewProj;\n";
	if (normal)
		v += "uniform mat3 uNormalMatrix;\n";
	if (key.Fog || viewSpace)
		v += "uniform mat4 uView;\n";
	if (eye)
		v += "uniform vec3 uEye;\n";
	if (key.UserTexMats)
		v += "uniform mat4 uTexMat[4];\n";
	if (key.Lit)
	{
		v += "uniform vec4 uEmissive;\nuniform vec4 uAmbient;\nuniform vec4 uSpecular;\nuniform float uShininess;\n"
		     "uniform vec4 uSceneAmbient;\n";
		if (!key.VertexColor)
			v += "uniform vec4 uDiffuse;\n";
		if (lights)
		{
			std::string n = "[" + str(lights) + "]";
			v += "uniform vec3 uLightDir" + n + ";\nuniform vec4 uLightAmbient" + n + ";\nuniform vec4 uLightDiffuse" +
			     n + ";\nuniform vec4 uLightSpecular" + n + ";\n";
			// Sized for all lights, directional ones included, so that index i means the same
			// light in every array.
			if (hasPointLight)
				v += "uniform vec3 uLightPos" + n + ";\nuniform vec3 uLightAtt" + n + ";\nuniform vec2 uLightSpot" + n +
				     ";\n";
		}
	}
	else if (!key.VertexColor)
		v += "uniform vec4 uMatColor;\n";
	v += "out vec4 vDiffuse;\n";
	if (key.Lit)
		v += "out vec4 vSpecular;\n";
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		if (stageUsed[s])
			v += std::string("out ") + varyingType(key, s) + " vTex" + str(s) + ";\n";
	if (key.Fog)
		v += "out float vEyeDist;\n";
	v += "void main()\n{\n\tvec4 world = uModel * vec4(aPosition, 1.0);\n\tgl_Position = uViewProj * world;\n";
	// The y axis of view space points ahead, so this is the depth along the view direction, not
	// the distance to the eye.
	if (key.Fog)
		v += "\tvEyeDist = abs((uView * world).y);\n";
	if (normal)
		v += "\tvec3 worldNormal = normalize(uNormalMatrix * aNormal);\n";
	if (reflection)
		v += "\tvec3 reflected = reflect(normalize(world.xyz - uEye), worldNormal);\n";
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
	{
		if (!stageUsed[s])
			continue;
		std::string c;
		// Every case yields a vec4 expression, so the texture matrix and the narrowing swizzle
		// below apply to all of them alike.
		switch (key.TexGen[s])
		{
			case 0:
				c = "vec4(reflected, 1.0)";
				break;
			case 1:
				c = "vec4(aPosition, 1.0)";
				break;
			case 2:
				c = "vec4((uView * world).xyz, 1.0)";
				break;
			// A sphere map lookup. The variables carry the stage number because several stages may
			// use it in one main. A reflection straight back at the viewer is r = (0, 0, 1), so m
			// = 4 and the coordinates are (0.5, 0.5), the middle of the map; one pointing up gets
			// a smaller second coordinate.
			case 3:
				// In GL eye space (x right, y up, z towards the viewer).
				v += "\tvec3 r" + str(s) + " = (uView * vec4(reflected, 0.0)).xyz;\n\tr" + str(s) + " = vec3(r" +
				     str(s) + ".x, r" + str(s) + ".z, -r" + str(s) + ".y);\n\tfloat m" + str(s) + " = 2.0 * sqrt(r" +
				     str(s) + ".x * r" + str(s) + ".x + r" + str(s) + ".y * r" + str(s) + ".y + (r" + str(s) +
				     ".z + 1.0) * (r" + str(s) + ".z + 1.0));\n";
				c = "vec4(r" + str(s) + ".x / m" + str(s) + " + 0.5, 0.5 - r" + str(s) + ".y / m" + str(s) +
				    ", 0.0, 1.0)";
				break;
			default:
				c = "aTex" + str(s);
				break;
		}
		if (bit(key.UserTexMats, s))
			c = "(uTexMat[" + str(s) + "] * " + c + ")";
		// The character at index 3 is the component count of vec2, vec3 or vec4, and selects the
		// swizzle that narrows the vec4 to the varying's type.
		const char* type = varyingType(key, s);
		v += "\tvTex" + str(s) + " = " + c + (type[3] == '3' ? ".xyz" : type[3] == '2' ? ".xy" : "") + ";\n";
	}
	if (!key.Lit)
		v += std::string("\tvDiffuse = ") + (key.VertexColor ? "aColor" : "uMatColor") + ";\n";
	else
	{
		// With vertex colours the buffer's colour replaces the material's diffuse, alpha included,
		// which is why uDiffuse is not declared in that case.
		v += std::string("\tvec4 diffuse = ") + (key.VertexColor ? "aColor" : "uDiffuse") + ";\n";
		v += "\tvec3 n = worldNormal;\n\tvec3 v = normalize(uEye - world.xyz);\n"
		     "\tvec3 sum = uEmissive.rgb + uAmbient.rgb * uSceneAmbient.rgb;\n\tvec3 spec = vec3(0.0);\n"
		     "\tvec3 l;\n\tfloat att;\n\tfloat nl;\n";
		if (hasPointLight)
			v += "\tvec3 d;\n\tfloat dist;\n";
		// The loop is unrolled into the source, so each light costs just the code of its type: 0
		// is directional, 2 a spot, other values a point light.
		for (uint32 i = 0; i < lights; ++i)
		{
			std::string k = "[" + str(i) + "]";
			if (key.LightTypes[i] == 0)
				v += "\tl = normalize(-uLightDir" + k + ");\n\tatt = 1.0;\n";
			else
			{
				// The 1e-6 bounds keep a vertex at the light's position, or attenuation factors
				// that are all zero, from dividing by zero. With factors (1, 0.5, 0) at distance
				// 2, att is 1 / (1 + 1) = 0.5.
				v += "\td = uLightPos" + k +
				     " - world.xyz;\n\tdist = length(d);\n\tl = d / max(dist, 1e-6);\n"
				     "\tatt = 1.0 / max(uLightAtt" +
				     k + ".x + uLightAtt" + k + ".y * dist + uLightAtt" + k + ".z * dist * dist, 1e-6);\n";
				// uLightSpot holds the exponent in x and the cone's half angle in radians in y.
				// The braces keep the local c of several spots apart.
				if (key.LightTypes[i] == 2)
					v += "\t{\n\t\tfloat c = dot(-l, normalize(uLightDir" + k + "));\n\t\tatt *= c < cos(uLightSpot" +
					     k + ".y) ? 0.0 : pow(max(c, 0.0), uLightSpot" + k + ".x);\n\t}\n";
			}
			// A surface turned away from the light gets no highlight, though the half vector alone
			// could still give one. Ambient is attenuated with the rest.
			v += "\tnl = max(dot(n, l), 0.0);\n\tsum += att * (uAmbient.rgb * uLightAmbient" + k +
			     ".rgb + diffuse.rgb * uLightDiffuse" + k +
			     ".rgb * nl);\n\tif (nl > 0.0)\n\t\tspec += att * uSpecular.rgb * "
			     "uLightSpecular" +
			     k + ".rgb * pow(max(dot(n, normalize(l + v)), 0.0), uShininess);\n";
		}
		// Alpha comes from the diffuse colour alone; lights do not change it. The highlight
		// travels separately so that the fragment stage can add it after texturing.
		v += "\tvDiffuse = vec4(min(sum, vec3(1.0)), diffuse.a);\n\tvSpecular = vec4(min(spec, vec3(1.0)), 0.0);\n";
	}
	v += "}\n";
	return v;
}

// Writing either back colour makes both colours two-sided, which renames the varyings in both
// stages.
bool backColors(const CGLProgramKey& key)
{
	return key.VertexProgram && (key.VPWrites & (CGLProgramKey::VPBackColor | CGLProgramKey::VPBackSecondary));
}

bool secondaryColor(const CGLProgramKey& key)
{
	return key.Lit ||
	       (key.VertexProgram && (key.VPWrites & (CGLProgramKey::VPSecondary | CGLProgramKey::VPBackSecondary)));
}

// The vertex stage running a vertex program: its outputs become what the fragment stage of the
// key reads.
std::string programVertexStage(const CGLProgramKey& key, const CGLVertexProgramCode& vp)
{
	// The translated text has to define vp() and the outputs with the o prefix that main reads
	// below.
	std::string v = "#version 330 core\n" + vp.glsl();
	const bool back = backColors(key), secondary = secondaryColor(key);
	v += back ? "out vec4 vFrontDiffuse;\nout vec4 vBackDiffuse;\n" : "out vec4 vDiffuse;\n";
	if (secondary)
		v += back ? "out vec4 vFrontSpecular;\nout vec4 vBackSpecular;\n" : "out vec4 vSpecular;\n";
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		if (key.usesStage(s))
			v += std::string("out ") + varyingType(key, s) + " vTex" + str(s) + ";\n";
	if (key.Fog)
		v += "out float vEyeDist;\n";
	v += "void main()\n{\n\tvp();\n\tgl_Position = oHPOS;\n";
	if (back)
	{
		v += "\tvFrontDiffuse = oCOL0;\n\tvBackDiffuse = oBFC0;\n";
		if (secondary)
			v += "\tvFrontSpecular = oCOL1;\n\tvBackSpecular = oBFC1;\n";
	}
	else
	{
		v += "\tvDiffuse = oCOL0;\n";
		if (secondary)
			v += "\tvSpecular = oCOL1;\n";
	}
	// The program's outputs replace the whole fixed path, so TexGen and UserTexMats have no effect
	// here.
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		if (key.usesStage(s))
		{
			const char* type = varyingType(key, s);
			v += "\tvTex" + str(s) + " = oTEX" + str(s) +
			     (type[3] == '3'   ? ".xyz"
			      : type[3] == '2' ? ".xy"
			                       : "") +
			     ";\n";
		}
	// The program's fog coordinate stands in for the view depth of the fixed stage and goes
	// through the same fog range.
	if (key.Fog)
		v += "\tvEyeDist = abs(oFOGC.x);\n";
	if (key.VPWrites & CGLProgramKey::VPPointSize)
		v += "\tgl_PointSize = oPSIZ.x;\n";
	return v + "}\n";
}

// GLSL fills matrices by column, so an offset (u, v) becomes (x * u + z * v, y * u + w * v), and
// (1, 0, 0, 1) leaves it as it is.
std::string bumpMatrix(const char* uniform, uint32 stage)
{
	std::string u = std::string(uniform) + "[" + str(stage) + "]";
	return "mat2(" + u + ".x, " + u + ".y, " + u + ".z, " + u + ".w)";
}

// The offset of a stage's 2D lookup by the texels of earlier stages ("" when none).
std::string offsetOf(const CGLProgramKey& key, uint32 stage)
{
	if (bit(key.CubeStages, stage))
		return "";
	// Here the bump chain is fixed: stage 0 shifts stage 1, and both shift stage 2, whatever
	// BumpStages says.
	if (key.Shader == ShaderWater)
	{
		if (stage == 1)
			return bumpMatrix("uBumpMat", 0) + " * t0.xy";
		if (stage == 2)
			return bumpMatrix("uBumpMat", 0) + " * t0.xy + " + bumpMatrix("uBumpMat", 1) + " * t1.xy";
		return "";
	}
	if (key.Shader != 0 || stage == 0)
		return "";
	// A bump matrix belongs to the stage before, an offset matrix to the stage itself, yet both
	// multiply the texel before. With BumpStages 1 and OffsetStages 2, stage 1 is shifted by
	// uBumpMat[0] * t0.xy + uOffsetMat[1] * t0.xy. The earlier stage must not be in OffStages, as
	// its texel variable would not be declared.
	std::string off;
	if (bit(key.BumpStages, stage - 1))
		off = bumpMatrix("uBumpMat", stage - 1) + " * t" + str(stage - 1) + ".xy";
	if (bit(key.OffsetStages, stage))
		off += (off.empty() ? "" : " + ") + bumpMatrix("uOffsetMat", stage) + " * t" + str(stage - 1) + ".xy";
	return off;
}
} // namespace

void generateGLProgram(const CGLProgramKey& key, std::string& vertex, std::string& fragment,
                       const CGLVertexProgramCode* vp)
{
	bool stageUsed[CGLProgramKey::MaxStages];
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		stageUsed[s] = key.usesStage(s);
	// A key with VertexProgram set needs its code in vp. With null the fixed stage is written,
	// while backColors and secondaryColor still go by the key and may make the fragment stage
	// expect other varyings.
	vertex = vp && key.VertexProgram ? programVertexStage(key, *vp) : fixedVertexStage(key);

	// The fragment program.
	const bool back = backColors(key), secondary = secondaryColor(key);
	std::string f = "#version 330 core\n";
	// The two sides arrive under their own names, and vDiffuse and vSpecular become plain globals
	// that main fills, so the code after it reads the same names in either case.
	if (back)
	{
		f += "in vec4 vFrontDiffuse;\nin vec4 vBackDiffuse;\nvec4 vDiffuse;\n";
		if (secondary)
			f += "in vec4 vFrontSpecular;\nin vec4 vBackSpecular;\nvec4 vSpecular;\n";
	}
	else
	{
		f += "in vec4 vDiffuse;\n";
		if (secondary)
			f += "in vec4 vSpecular;\n";
	}
	bool projective = false;
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
		if (stageUsed[s])
		{
			f += std::string("in ") + varyingType(key, s) + " vTex" + str(s) + ";\n";
			projective |= bit(key.ProjectiveStages, s) && !bit(key.CubeStages, s);
		}
	if (key.Fog)
		f += "in float vEyeDist;\nuniform vec2 uFogRange;\nuniform vec4 uFogColor;\n";
	const bool lightMapShader = key.Shader == ShaderLightMap;
	const bool perPixel = key.Shader == ShaderPerPixel || key.Shader == ShaderPerPixelNoSpecular;
	const uint32 lightMaps = lightMapShader ? std::min<uint32>(key.LightMaps, CGLProgramKey::MaxLightMaps) : 0;
	// The stages whose texel the shader reads.
	uint32 texels = 0;
	// Counts texture fetches, not coordinates: per-pixel lighting passes up to three varyings but
	// samples one texture at most.
	switch (key.Shader)
	{
		case ShaderUserColor:
		case ShaderLightMap:
		case ShaderPerPixel:
		case ShaderPerPixelNoSpecular:
			texels = key.Stages > 0 ? 1 : 0;
			break;
		case ShaderSpecular:
		case ShaderCloud:
			texels = key.Stages < 2 ? key.Stages : 2;
			break;
		default:
			texels = key.Stages;
			break;
	}
	bool bumped = false;
	for (uint32 s = 0; s < texels; ++s)
	{
		if (bit(key.OffStages, s))
			continue;
		// The sampler's name tells its kind, and texelCode picks between uTex and uCube by the
		// same bit.
		f += std::string("uniform ") + (bit(key.CubeStages, s) ? "samplerCube uCube" : "sampler2D uTex") + str(s) +
		     ";\n";
		bumped |= !offsetOf(key, s).empty();
	}
	if (bumped)
		f += "uniform vec4 uBumpMat[4];\nuniform vec4 uOffsetMat[4];\n";
	if (texels && key.Shader != ShaderLightMap && key.Shader != ShaderSpecular && !perPixel &&
	    key.Shader != ShaderCloud && key.Shader != ShaderWater)
		f += "uniform vec4 uConstant[4];\n";
	if (key.Shader == ShaderCloud)
		f += "uniform vec4 uMatColor;\n";
	if (perPixel)
		f += "uniform vec4 uPPDiffuse;\nuniform vec4 uPPSpecular;\nuniform float uPPShininess;\n";
	if (lightMapShader)
	{
		f += "uniform vec3 uLightMapAmbient;\nuniform float uLightMapScale;\n";
		if (lightMaps)
			f += "uniform sampler2D uLightMap[" + str(lightMaps) + "];\nuniform vec4 uLightMapFactor[" +
			     str(lightMaps) + "];\n";
	}
	if (key.AlphaTest)
		f += "uniform float uAlphaThreshold;\n";
	f += "out vec4 fragColor;\n";
	// Declared when some line below calls it: a projective 2D stage, projective lightmap
	// coordinates, or the per-pixel texture. A w of zero leaves the coordinates undivided.
	if (projective || (lightMaps && bit(key.ProjectiveStages, 1)) || perPixel)
		f += "vec2 flat2(vec4 t) { return t.w != 0.0 ? t.xy / t.w : t.xy; }\n";
	f += "void main()\n{\n";
	if (back)
	{
		f += "\tvDiffuse = gl_FrontFacing ? vFrontDiffuse : vBackDiffuse;\n";
		if (secondary)
			f += "\tvSpecular = gl_FrontFacing ? vFrontSpecular : vBackSpecular;\n";
	}
	f += "\tvec4 c = vDiffuse;\n";
	// flat2 takes a vec4 and the vectors below are read with .xyz, so a per-pixel key has to mark
	// its stages projective; a vec2 varying would not compile.
	if (perPixel)
	{
		// Stage 0 reads the second coordinates.
		if (texels)
			f += "\tvec4 t0 = texture(uTex0, flat2(vTex1));\n";
	}
	else
		for (uint32 s = 0; s < texels; ++s)
		{
			// An off stage has neither a sampler nor a varying. The stages go in rising order
			// because an offset reads the texels fetched before it.
			if (bit(key.OffStages, s))
				continue;
			std::string off = offsetOf(key, s);
			if (off.empty())
				f += texelCode(key, s);
			else
				f += "\tvec4 t" + str(s) + " = texture(uTex" + str(s) + ", " + uvOf(key, s) + " + " + off + ");\n";
		}
	switch (key.Shader)
	{
		case ShaderUserColor:
			// The texture over the user colour by the texture's alpha, then by the diffuse.
			if (texels)
				f += "\tc = vec4(mix(uConstant[0].rgb, t0.rgb, t0.a) * vDiffuse.rgb, vDiffuse.a);\n";
			break;
		case ShaderLightMap:
		{
			f += "\tvec3 light = uLightMapAmbient;\n";
			// vTex1 exists just when there are lightmaps, and all of them share its coordinates.
			if (lightMaps)
				f += "\tvec2 uv = " + uvOf(key, 1) + ";\n";
			// Unrolled because GLSL 3.30 requires a constant index into an array of samplers.
			for (uint32 i = 0; i < lightMaps; ++i)
				f += "\tlight += texture(uLightMap[" + str(i) + "], uv).rgb * uLightMapFactor[" + str(i) + "].rgb;\n";
			// The sum is capped before the scale. A sum of 1.3 counts as 1.0, and with a scale of
			// 2 a texel of 0.4 ends at 0.8. The vertex colour plays no part.
			f += std::string("\tc = vec4(") + (texels ? "t0.rgb" : "vec3(1.0)") +
			     " * min(light, vec3(1.0)) * uLightMapScale, " + (texels ? "t0.a" : "1.0") + ");\n";
			break;
		}
		case ShaderSpecular:
			// The lit texture plus the reflection map of stage 1 masked by the texture alpha.
			if (texels == 1)
				f += "\tc = vec4(t0.rgb * vDiffuse.rgb, vDiffuse.a);\n";
			else if (texels == 2)
				f += "\tc = vec4(t0.rgb * vDiffuse.rgb + t1.rgb * t0.a, vDiffuse.a);\n";
			break;
		case ShaderPerPixel:
		case ShaderPerPixelNoSpecular:
			// The strongest light by the light vector against a flat normal, the others in the
			// vertex colour, times the texture; specular by the half vector.
			f += "\tvec3 l = normalize(vTex0.xyz);\n"
			     "\tvec3 lit = min(uPPDiffuse.rgb * max(l.z, 0.0) + vDiffuse.rgb, vec3(1.0));\n";
			f += std::string("\tc = ") + (texels ? "vec4(t0.rgb * lit, t0.a * vDiffuse.a)" : "vec4(lit, vDiffuse.a)") +
			     ";\n";
			if (key.Shader == ShaderPerPixel)
				f += "\tvec3 h = normalize(vTex2.xyz);\n"
				     "\tif (l.z > 0.0)\n\t\tc.rgb += uPPSpecular.rgb * pow(max(h.z, 0.0), uPPShininess);\n";
			break;
		// With densities 0.8 and 0.2 and a vertex alpha of 0.25 the mix is 0.8 * 0.25 + 0.2 * 0.75
		// = 0.35. A single texture stands for both and so keeps its own alpha.
		case ShaderCloud:
			// The two density stages mixed by the vertex alpha, in the material's colour.
			if (texels)
				f += std::string("\tc = vec4(uMatColor.rgb, (t0.a * vDiffuse.a + ") + (texels > 1 ? "t1" : "t0") +
				     ".a * (1.0 - vDiffuse.a)) * uMatColor.a);\n";
			else
				f += "\tc = uMatColor;\n";
			break;
		case ShaderWater:
			// The offset environment map, by the colour map when there is one.
			if (texels >= 3)
				f += std::string("\tc = t2") + (texels > 3 ? " * t3" : "") + ";\n";
			else if (texels)
				f += "\tc = t" + str(texels - 1) + ";\n";
			break;
		default:
			// A pass stage is fetched but leaves c alone, so its texel can serve as the offset of
			// a later stage; an off stage is not fetched at all.
			for (uint32 s = 0; s < texels; ++s)
				if (!bit(key.PassStages, s) && !bit(key.OffStages, s))
					f += stageCode(key.Env[s], s);
			break;
	}
	f += "\tc = clamp(c, 0.0, 1.0);\n";
	// Added after the textures, so they do not darken or tint the highlight.
	if (secondary)
		f += "\tc.rgb = min(c.rgb + vSpecular.rgb, vec3(1.0));\n";
	// With a threshold of 0.5 the limit is 127.501: a stored alpha of 127 is dropped and 128 kept.
	// The 1e-3 makes an alpha equal to the threshold fail in spite of rounding.
	if (key.AlphaTest)
		// The test goes by the alpha the frame would store: kept when above the threshold.
		f += "\tif (floor(c.a * 255.0 + 0.5) <= uAlphaThreshold * 255.0 + 1e-3)\n\t\tdiscard;\n";
	// Comes last so that highlights fade too; alpha is untouched. With a range of 10 to 50 and a
	// depth of 20 the factor is 30 / 40 = 0.75, the share of the surface colour. The 1e-6 covers a
	// range whose ends are equal.
	if (key.Fog)
		f += "\tfloat fog = clamp((uFogRange.y - vEyeDist) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0);\n"
		     "\tc.rgb = mix(uFogColor.rgb, c.rgb, fog);\n";
	f += "\tfragColor = c;\n}\n";
	fragment = std::move(f);
}

} // namespace VX3D
