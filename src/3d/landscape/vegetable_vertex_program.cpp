/*
 * Assembles the text of a vertex program that bends vegetation in the wind, then resolves the
 * constants it needs by name. The constructor joins a bend part, a colour part, a projection part
 * and optional fog into one source, chosen by render pass. The parts communicate through fixed
 * registers, so their order matters: the bend writes the position that the later parts read. The
 * constructor also maps names to constant registers, and buildInfo looks up the same names to fill
 * m_Idx, asserting on each one it looks up.
 */
#include "vyx/3d/vegetable_vertex_program.h"

#include <string>

#include "vyx/misc/string_common.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Every part leaves the bent position, relative to the camera and with w = 1, in R5.

// Exact bend: a rotation about the horizontal axis c[16] by a quaternion of half angle theta.
const char* const BendPart = "!!VP1.0\n"
                             "MAD R0.x, c[17].x, v[9].z, v[9].y;\n"
                             "EXP R0.y, R0.x;\n"
                             "MAD R0.x, R0.y, c[22].z, -c[22].y;\n"
                             "MUL R1.x, R0.x, R0.x;\n"
                             "MUL R1.y, R1.x, R1.x;\n"
                             "MUL R1.z, R1.y, R1.x;\n"
                             "MUL R1.w, R1.y, R1.y;\n"
                             "DP4 R0.x, R1, c[18];\n"
                             "MAD R0.x, R0.x, c[17].z, c[17].y;\n"
                             "MUL R0.x, R0.x, v[9].x;\n"
                             "MUL R1.x, R0.x, R0.x;\n"
                             "MUL R1.y, R1.x, R1.x;\n"
                             "MUL R1.z, R1.y, R1.x;\n"
                             "MOV R2.x, c[21].y;\n"
                             "MOV R2.y, R1.x;\n"
                             "MOV R2.z, R1.y;\n"
                             "MOV R2.w, R1.z;\n"
                             "DP4 R3.w, R2, c[19];\n"
                             "MUL R2, R2, R0.x;\n"
                             "DP4 R3.x, R2, c[20];\n"
                             "MUL R4, c[16], R3.xxxw;\n"
                             "ADD R5, R4, R4;\n"
                             "MUL R6.x, R5.x, R4.x;\n"
                             "MUL R6.y, R5.y, R4.y;\n"
                             "MUL R6.z, R5.x, R4.y;\n"
                             "MUL R6.w, R5.w, R4.x;\n"
                             "MUL R10.x, R5.w, R4.y;\n"
                             "ADD R7.x, c[21].y, -R6.y;\n"
                             "MOV R7.y, R6.z;\n"
                             "MOV R7.z, R10.x;\n"
                             "MOV R7.w, c[21].x;\n"
                             "MOV R8.x, R6.z;\n"
                             "ADD R8.y, c[21].y, -R6.x;\n"
                             "MOV R8.z, -R6.w;\n"
                             "MOV R8.w, c[21].x;\n"
                             "MOV R9.x, -R10.x;\n"
                             "MOV R9.y, R6.w;\n"
                             "ADD R9.z, c[21].y, -R6.x;\n"
                             "ADD R9.z, R9.z, -R6.y;\n"
                             "MOV R9.w, c[21].x;\n"
                             "DP3 R5.x, R7, v[0];\n"
                             "DP3 R5.y, R8, v[0];\n"
                             "DP3 R5.z, R9, v[0];\n"
                             "MOV R5.w, c[21].x;\n"
                             "ADD R5, R5, v[10];\n"
                             "ADD R5, R5, -c[10];\n";

// Table bend: the offset moves along the interpolated wind vector, then keeps its unbent length.
const char* const FastBendPart = "!!VP1.0\n"
                                 "MAD R0.x, c[17].x, v[9].z, v[9].y;\n"
                                 "EXP R0.y, R0.x;\n"
                                 "MUL R0.x, R0.y, c[23].x;\n"
                                 "EXP R0.y, R0.x;\n"
                                 "ADD R0.z, R0.x, -R0.y;\n"
                                 "ARL A0.x, R0.z;\n"
                                 "MOV R1, c[A0.x + 32];\n"
                                 "MAD R2.xy, R0.y, R1.zwzw, R1.xyxy;\n"
                                 "MOV R2.zw, c[8].x;\n"
                                 "MAD R5, R2, v[0].w, v[0];\n"
                                 "DP3 R3.x, R5, R5;\n"
                                 "RSQ R3.x, R3.x;\n"
                                 "MUL R3.x, R3.x, v[9].x;\n"
                                 "MAD R5.xyz, R5, R3.x, v[10];\n"
                                 "MOV R5.w, c[8].y;\n"
                                 "ADD R5, R5, -c[10];\n";

// Diffuse from the normal rotated twice, plus ambient (one attribute register per instruction).
const char* const LightedPart = "DP3 R0.x, R7, v[2];\n"
                                "DP3 R0.y, R8, v[2];\n"
                                "DP3 R0.z, R9, v[2];\n"
                                "DP3 R1.x, R7, R0;\n"
                                "DP3 R1.y, R8, R0;\n"
                                "DP3 R1.z, R9, R0;\n"
                                "DP3 R1.w, R1, R1;\n"
                                "RSQ R1.w, R1.w;\n"
                                "MUL R1, R1, R1.w;\n"
                                "DP3 R0.x, R1, -c[9];\n"
                                "MAX R0.x, R0.x, c[8].x;\n"
                                "MOV R2, v[4];\n"
                                "MAD o[COL0].xyz, R0.x, v[3], R2;\n"
                                "MOV o[COL0].w, c[8].y;\n";

// Alpha comes from c[8].y, not v[3].w, because that component carries a lightmap coordinate read
// by ProjectionPart.
const char* const UnlitPart = "MOV o[COL0].xyz, v[3];\n"
                              "MOV o[COL0].w, c[8].y;\n";

// Alpha (blendDistMax - distance) / 10.
const char* const UnlitAlphaBlendPart = "MOV o[COL0].xyz, v[3];\n"
                                        "DP3 R2.x, R5, R5;\n"
                                        "RSQ R2.y, R2.x;\n"
                                        "MUL R2.x, R2.x, R2.y;\n"
                                        "MAD o[COL0].w, R2.x, c[11].x, v[9].w;\n";

// The dynamic lightmap coordinates ride in the colours' alpha.
const char* const ProjectionPart = "DP4 o[HPOS].x, c[0], R5;\n"
                                   "DP4 o[HPOS].y, c[1], R5;\n"
                                   "DP4 o[HPOS].z, c[2], R5;\n"
                                   "DP4 o[HPOS].w, c[3], R5;\n"
                                   "MOV o[TEX0].x, v[3].w;\n"
                                   "MOV o[TEX0].y, v[4].w;\n"
                                   "MOV o[TEX0].zw, c[8].xyxy;\n"
                                   "MOV o[TEX1], v[8];\n";

// Since R5.w is 1, c[6].w acts as a constant offset added to the weighted camera-relative
// position.
const char* const FogPart = "DP4 o[FOGC].x, c[6], R5;\n";

} // namespace

// The pass and the fog flag fix the text once, at construction. Pass 1 with fog gives the name
// "vyxvp/Veget/Bend/Lighted/Fog"; pass 4 without fog gives "vyxvp/Veget/FastBend/UnlitAlphaBlend".
CVertexProgramVeget::CVertexProgramVeget(uint32 rdrPass, bool fogEnabled)
{
	CSmartPtr<CSource> source = new CSource;
	source->Profile = vyxvp;
	std::string name = "vyxvp/Veget";
	std::string text;
	// Passes 0 and 1 need the exact bend because LightedPart turns the normal with the matrix rows
	// BendPart leaves in R7, R8 and R9.
	const bool lighted = rdrPass <= 1;
	if (lighted)
	{
		name += "/Bend";
		// The bend part is assigned, not appended, because it holds the "!!VP1.0" header that must
		// open the program.
		text = BendPart;
	}
	else
	{
		name += "/FastBend";
		// Vertex data is not interchangeable between the two bends: v[9].x scales the angle in
		// BendPart but is the length restored after normalising here, and v[0].w, unused by
		// BendPart, sets how far the wind vector moves the vertex.
		text = FastBendPart;
	}
	if (rdrPass == 2 || rdrPass == 3)
	{
		name += "/Unlit";
		text += UnlitPart;
	}
	else if (rdrPass == 4)
	{
		name += "/UnlitAlphaBlend";
		// R5 is relative to the camera, so its length is the distance. With c[11].x at -0.1 and
		// v[9].w at 6, a vertex 55 away gets 55 * -0.1 + 6 = 0.5, and one at 60 gets 0.
		text += UnlitAlphaBlendPart;
	}
	else
	{
		name += "/Lighted";
		text += LightedPart;
	}
	text += ProjectionPart;
	if (fogEnabled)
	{
		name += "/Fog";
		text += FogPart;
	}
	// END closes the program, so any further part has to be appended before this point.
	text += "\nEND\n";
	source->DisplayName = name;
	source->setSource(text);
	// These numbers repeat the c[] registers written literally in the program texts, so a register
	// must be changed in both places. The matrix takes four registers, c[0] to c[3], one row each.
	source->ParamIndices["modelViewProjection"] = 0;
	source->ParamIndices["fog"] = 6;
	// The texts rely on x being 0 and y being 1: x is the floor for the diffuse term and y serves
	// as opaque alpha and as position w.
	source->ParamIndices["programConstants0"] = 8;
	// LightedPart negates this vector, so it points the way the light travels. It must have unit
	// length, as the shader normalises just the normal.
	source->ParamIndices["directionalLight"] = 9;
	// All four components are subtracted from the position, so w must be 0 for R5.w to stay 1.
	source->ParamIndices["viewCenter"] = 10;
	source->ParamIndices["negInvTransDist"] = 11;
	// The rotation matrix leaves out every term in the axis z, so z must be 0. The w component
	// multiplies the cosine of the half angle and must be 1 for a unit quaternion.
	source->ParamIndices["angleAxis"] = 16;
	// In both bends x advances the phase, scaled by v[9].z and offset by v[9].y. BendPart also
	// uses z as amplitude and y as bias: with z 0.1, y 0.2, a wave value of 1 and v[9].x at 0.5,
	// the half angle is (0.1 + 0.2) * 0.5 = 0.15.
	source->ParamIndices["wind"] = 17;
	source->ParamIndices["cosCoeff0"] = 18;
	source->ParamIndices["cosCoeff1"] = 19;
	// Despite the name, these weight the odd powers of the half angle, giving the sine that scales
	// the axis.
	source->ParamIndices["cosCoeff2"] = 20;
	source->ParamIndices["quatConstants"] = 21;
	source->ParamIndices["piConstants"] = 22;
	// Multiplies a phase fraction below 1, so a value up to 64 keeps the index inside the table.
	// With 64, a fraction of 0.51 gives 32.64: entry 32, read from c[64], with weight 0.64.
	source->ParamIndices["lutSize"] = 23;
	// Entries fill c[32] to c[95], the last constant register of a VP1.0 program. In each one xy
	// is the wind vector and zw the step added in proportion to the weight.
	for (uint32 i = 0; i < 64; ++i)
		source->ParamIndices[toString("lut[%i]", int(i))] = 32 + i;
	addSource(source);
}

CVertexProgramVeget::~CVertexProgramVeget() = default;

void CVertexProgramVeget::buildInfo()
{
	const IProgramDrvInfos* info = m_DrvInfo.get();
	// Without driver info every lookup yields ~0u, the same value the asserts below treat as not
	// found.
	auto idx = [info](const char* n) { return info ? info->getUniformIndex(n) : ~0u; };
	m_Idx.ProgramConstants0 = idx("programConstants0");
	m_Idx.DirectionalLight = idx("directionalLight");
	m_Idx.ViewCenter = idx("viewCenter");
	m_Idx.NegInvTransDist = idx("negInvTransDist");
	m_Idx.AngleAxis = idx("angleAxis");
	m_Idx.Wind = idx("wind");
	m_Idx.CosCoeff0 = idx("cosCoeff0");
	m_Idx.CosCoeff1 = idx("cosCoeff1");
	m_Idx.CosCoeff2 = idx("cosCoeff2");
	m_Idx.QuatConstants = idx("quatConstants");
	m_Idx.PiConstants = idx("piConstants");
	m_Idx.LUTSize = idx("lutSize");
	// The checks do not depend on the pass, which is why the constructor registers the full set of
	// names even for variants whose text leaves some unused.
	vxassert(m_Idx.ProgramConstants0 != ~0u);
	vxassert(m_Idx.DirectionalLight != ~0u);
	vxassert(m_Idx.ViewCenter != ~0u);
	vxassert(m_Idx.NegInvTransDist != ~0u);
	vxassert(m_Idx.AngleAxis != ~0u);
	vxassert(m_Idx.Wind != ~0u);
	vxassert(m_Idx.CosCoeff0 != ~0u);
	vxassert(m_Idx.CosCoeff1 != ~0u);
	vxassert(m_Idx.CosCoeff2 != ~0u);
	vxassert(m_Idx.QuatConstants != ~0u);
	vxassert(m_Idx.PiConstants != ~0u);
	vxassert(m_Idx.LUTSize != ~0u);
	for (uint32 i = 0; i < 64; ++i)
	{
		// The name format must match the one used in the constructor. Each entry keeps its own
		// index, so nothing here assumes that the indices are consecutive.
		m_Idx.LUT[i] = idx(toString("lut[%i]", int(i)).c_str());
		vxassert(m_Idx.LUT[i] != ~0u);
	}
}

} // namespace VX3D
