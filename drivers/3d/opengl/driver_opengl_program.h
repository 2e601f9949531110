// GLSL programs made for one material state: the key that tells states apart, the sources made
// for a key, and the uniforms the driver sets (by slot, each a value; a program lacks those its
// state does not use).
#ifndef VX3D_DRIVER_OPENGL_PROGRAM_H
#define VX3D_DRIVER_OPENGL_PROGRAM_H

#include <cstddef>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint8;
using VXMISC::uint32;
using VXMISC::uint8;

// What a draw's program depends on, apart from values: fields a state does not use are zero, so
// that states drawing alike share one program.
struct CGLProgramKey
{
	static constexpr uint32 MaxStages = 4;
	static constexpr uint32 MaxLights = 8;
	static constexpr uint32 MaxLightMaps = 8;

	// Normal (0), UserColor (2), LightMap (3), Specular (4), the per-pixel lighting ones (6, 7:
	// under a vertex program only), Cloud (8) or Water (9); other shaders draw as Normal.
	uint8 Shader = 0;
	// The stages with a texture bound, from stage 0 on.
	uint8 Stages = 0;
	// Per stage bit: a cube map (whose texel is read); coordinates through a user matrix; given
	// coordinates of four components (so their w counts).
	uint8 CubeStages = 0;
	uint8 UserTexMats = 0;
	uint8 ProjectiveStages = 0;
	// Per stage: -1 the vertex's coordinates, else the generated mode (0 reflection, 1 object
	// space, 2 view space, 3 sphere map).
	sint8 TexGen[MaxStages] = {-1, -1, -1, -1};
	// The stages' packed operators, sources and operands (Normal shader).
	uint32 Env[MaxStages] = {};
	uint8 Lit = 0;
	// The vertex colour stands for the diffuse colour (lit) or the colour (unlit).
	uint8 VertexColor = 0;
	uint8 LightCount = 0;
	// CLight::TLightMode of each light in order.
	uint8 LightTypes[MaxLights] = {};
	uint8 Fog = 0;
	uint8 AlphaTest = 0;
	uint8 LightMaps = 0;
	// Bump mapping, per stage bit: the stage's texel (times its bump matrix) offsets the next
	// stage's coordinates; the stage is offset by the previous stage's texel (times its offset
	// matrix); the stage is off; the stage holds offsets only and passes the colour on.
	uint8 BumpStages = 0;
	uint8 OffsetStages = 0;
	uint8 OffStages = 0;
	uint8 PassStages = 0;
	// The vertex program of the draw (its record's serial; 0: none), and what it writes: bits of
	// VPSecondary, VPBackColor, VPBackSecondary, VPPointSize.
	uint32 VertexProgram = 0;
	uint8 VPWrites = 0;
	static constexpr uint8 VPSecondary = 1, VPBackColor = 2, VPBackSecondary = 4, VPPointSize = 8;

	bool operator==(const CGLProgramKey&) const = default;
	// Whether a stage's coordinates reach the fragment shader.
	bool usesStage(uint32 stage) const;
	// A readable form for messages.
	std::string describe() const;
};

struct CGLProgramKeyHash
{
	size_t operator()(const CGLProgramKey& key) const;
};

// The uniforms a program may have: the generated ones and the general program's.
enum TGLUniform
{
	UModel,
	UNormalMatrix,
	UViewProj,
	UView,
	UEye,
	UMatColor,
	UEmissive,
	UAmbient,
	UDiffuse,
	USpecular,
	UShininess,
	USceneAmbient,
	ULightPos,
	ULightDir,
	ULightAmbient,
	ULightDiffuse,
	ULightSpecular,
	ULightAtt,
	ULightSpot,
	UTexMat,
	UConstant,
	UAlphaThreshold,
	UFogRange,
	UFogColor,
	ULightMapFactor,
	ULightMapAmbient,
	ULightMapScale,
	// The general program's state.
	UShader,
	ULit,
	UVertexColorLit,
	UHasColor,
	ULightCount,
	ULightType,
	UTexGen,
	UEnv,
	UStageCount,
	UIsCube,
	ULightMapCount,
	ULightMapsDouble,
	UAlphaTest,
	UFog,
	// Samplers, set once when the program is linked.
	UTex0,
	UTex1,
	UTex2,
	UTex3,
	UCube0,
	UCube1,
	UCube2,
	UCube3,
	ULightMap,
	// Bump matrices by stage, the per-pixel light, the vertex programs' constants.
	UBumpMat,
	UOffsetMat,
	UPPDiffuse,
	UPPSpecular,
	UPPShininess,
	UVPConstants,
	UniformCount
};

// A stage's packed environment with the fields of arguments its operators do not take cleared.
uint32 glStageEnvKey(uint32 env);

// The GLSL name of a uniform (arrays without their index).
const char* glUniformName(TGLUniform uniform);

struct CGLVertexProgramCode;

// The vertex and fragment sources of the program of a key; with a vertex program, its code (the
// program the key names) makes the vertex stage.
void generateGLProgram(const CGLProgramKey& key, std::string& vertex, std::string& fragment,
                       const CGLVertexProgramCode* vp = nullptr);

} // namespace VX3D

#endif
