/*
 * Lights a mesh per pixel through a family of vertex programs, which are assembled from text
 * pieces and shared by all users in the process. Three bits of a variant's index choose its
 * pieces, and the same bits are computed again when a program is switched on. For a mesh, begin
 * activates a variant and loads the light, viewer and matrix constants, setupForMaterial switches
 * the program on or off as materials change, and end switches it off. The _Enabled flag filters
 * repeated switches, so all of them must go through enable.
 */
#include "vyx/3d/mesh_vp_per_pixel_light.h"

#include <string>

#include "vyx/3d/driver.h"
#include "vyx/3d/light.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/material.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Built empty at load; the variants are made on first use and kept for the process.
CSmartPtr<CVertexProgramPerPixelLight> VertexPrograms[CMeshVPPerPixelLight::NumVp];
bool VertexProgramsMade = false;

constexpr uint32 Kind = CRenderTrav::VertexProgramConstants;

// N in R6, T in R1, B = N x T in R2.
const char* const BasisPlain = "\t# Tangent space basis.\n"
                               "\tMOV\tR6, v[2];\n"
                               "\tMOV\tR1, v[9];\n"
                               "\tMUL\tR2, R6.zxyw, R1.yzxw;\n"
                               "\tMAD\tR2, R6.yzxw, R1.zxyw, -R2;\n";

// RSQ yields one over the length, so a normal of (0,0,2) is scaled by 0.5. The tangent then loses
// its part along N before being normalised: with N = (0,0,1) and T = (0.6,0,0.8), the dot product
// 0.8 leaves (0.6,0,0), which becomes (1,0,0). The cross product comes last because it needs both
// finished vectors.
const char* const BasisNormalized = "\t# Tangent space basis, normalised.\n"
                                    "\tDP3\tR6.w, v[2], v[2];\n"
                                    "\tRSQ\tR6.w, R6.w;\n"
                                    "\tMUL\tR6, v[2], R6.w;\n"
                                    "\tDP3\tR1.w, R6, v[9];\n"
                                    "\tMAD\tR1, -R6, R1.w, v[9];\n"
                                    "\tDP3\tR1.w, R1, R1;\n"
                                    "\tRSQ\tR1.w, R1.w;\n"
                                    "\tMUL\tR1, R1, R1.w;\n"
                                    "\tMUL\tR2, R6.zxyw, R1.yzxw;\n"
                                    "\tMAD\tR2, R6.yzxw, R1.zxyw, -R2;\n";

// L in R0.
const char* const LightDirectional = "\t# Light vector of a directional light.\n"
                                     "\tMOV\tR0, -c[4];\n";

// The vector runs from the vertex to the light, so c[4] must be in the same object space as v[0].
// A difference of (0,-3,4) has squared length 25, and scaling by 0.2 gives (0,-0.6,0.8).
const char* const LightPoint = "\t# Light vector of a point light.\n"
                               "\tADD\tR0, c[4], -v[0];\n"
                               "\tDP3\tR0.w, R0, R0;\n"
                               "\tRSQ\tR0.w, R0.w;\n"
                               "\tMUL\tR0, R0, R0.w;\n";

// Dot products with T, B and N, in that order, take L into tangent space. The basis and light
// pieces must therefore come earlier in the text.
const char* const LightToTangent = "\tDP3\to[TEX0].x, R1, R0;\n"
                                   "\tDP3\to[TEX0].y, R2, R0;\n"
                                   "\tDP3\to[TEX0].z, R6, R0;\n";

// Adds the unit vector to the viewer to L and normalises the sum. R0 must still hold L here, and
// c[5] must hold the viewer in object space.
const char* const HalfVector = "\t# Half vector.\n"
                               "\tADD\tR3, c[5], -v[0];\n"
                               "\tDP3\tR3.w, R3, R3;\n"
                               "\tRSQ\tR3.w, R3.w;\n"
                               "\tMUL\tR3, R3, R3.w;\n"
                               "\tADD\tR3, R3, R0;\n"
                               "\tDP3\tR3.w, R3, R3;\n"
                               "\tRSQ\tR3.w, R3.w;\n"
                               "\tMUL\tR3, R3, R3.w;\n"
                               "\tDP3\to[TEX2].x, R1, R3;\n"
                               "\tDP3\to[TEX2].y, R2, R3;\n"
                               "\tDP3\to[TEX2].z, R6, R3;\n";

const char* const ToLighting = "\tMOV\tR5, v[0];\n";

const char* const Separator = "# ***************\n";

// Holds the END statement, so it has to be the last piece appended. The four dot products read the
// matrix that begin loads at constant 0.
const char* const PerPixelEnd = "\tDP4\to[HPOS].x, c[0], v[0];\n"
                                "\tDP4\to[HPOS].y, c[1], v[0];\n"
                                "\tDP4\to[HPOS].z, c[2], v[0];\n"
                                "\tDP4\to[HPOS].w, c[3], v[0];\n"
                                "\tMOV\to[TEX1], v[8];\n"
                                "END\n";

} // namespace

// ---------------------------------------------------------------------------------------------
// The variants

CVertexProgramPerPixelLight::CVertexProgramPerPixelLight(uint32 vp)
{
	// Light type, specular and normalisation: the texts make this many variants.
	const uint32 numvp = 2 * 2 * 2;
	vxassert(CMeshVPPerPixelLight::NumVp == numvp);
	// The bits must match the index built in enable: variant 5 is binary 101, a point light with
	// normalisation and no specular.
	const bool point = (vp & 1) != 0;
	const bool specular = (vp & 2) != 0;
	const bool normalize = (vp & 4) != 0;
	m_FeaturesLighted.NumActivePointLights = 3;
	m_FeaturesLighted.SupportSpecular = specular;
	// This stays false even for normalising variants, because their basis text has already
	// normalised R6.
	m_FeaturesLighted.Normalize = false;
	m_FeaturesLighted.CtStartVyxVP = 24;

	std::string text = "!!VP1.0\n";
	text += normalize ? BasisNormalized : BasisPlain;
	text += point ? LightPoint : LightDirectional;
	text += LightToTangent;
	if (specular)
		text += HalfVector;
	text += ToLighting;
	text += Separator;
	// The light count, first constant and specular choice repeat the values put in
	// m_FeaturesLighted above; change them together.
	text += CRenderTrav::getLightVPFragmentVyxVP(3, 24, specular, false);
	text += Separator;
	text += PerPixelEnd;

	CSmartPtr<CSource> source = new CSource;
	source->DisplayName = "vyxvp/MeshVPPerPixel/" + std::to_string(vp);
	source->Profile = vyxvp;
	source->setSource(text);
	source->ParamIndices["modelViewProjection"] = 0;
	addSource(source);
}

// The slots are the literal c[4] and c[5] of the program text, so the two must change together.
// Without specular the half vector piece is left out, and ViewerPos is ~0u to mark that no
// constant exists for it.
void CVertexProgramPerPixelLight::buildInfo()
{
	CVertexProgramLighted::buildInfo();
	if (m_Source && m_Source->Profile == vyxvp)
	{
		m_Idx.StrongestLight = 4;
		m_Idx.ViewerPos = m_FeaturesLighted.SupportSpecular ? 5 : ~0u;
	}
	vxassert(m_Idx.StrongestLight != ~0u);
	if (m_FeaturesLighted.SupportSpecular)
		vxassert(m_Idx.ViewerPos != ~0u);
}

// ---------------------------------------------------------------------------------------------
// The mesh program

CMeshVPPerPixelLight::~CMeshVPPerPixelLight()
{
	_ActiveVertexProgram = nullptr;
}

void CMeshVPPerPixelLight::initVertexPrograms()
{
	if (VertexProgramsMade)
		return;
	VertexProgramsMade = true;
	for (uint32 i = 0; i < NumVp; ++i)
		VertexPrograms[i] = new CVertexProgramPerPixelLight(i);
}

// Builds the variants itself if needed, so it does not depend on initInstance having run. An index
// of NumVp or more gives null.
CVertexProgramPerPixelLight* CMeshVPPerPixelLight::getVariant(uint32 index)
{
	initVertexPrograms();
	return index < NumVp ? VertexPrograms[index].getPtr() : nullptr;
}

void CMeshVPPerPixelLight::serial(IStream& f)
{
	f.serialVersion(0);
	// Only the specular choice is stored; the light type and the active program are found again
	// while rendering.
	f.serial(SpecularLighting);
}

void CMeshVPPerPixelLight::initInstance(CMeshBaseInstance* /* instance */)
{
	initVertexPrograms();
}

// Does nothing when the state already matches, so the variant is chosen only on a change from off
// to on.
void CMeshVPPerPixelLight::enable(bool enabled, IDriver* drv)
{
	if (enabled == _Enabled)
		return;
	vxassert(drv);
	if (!drv)
		return;
	if (enabled)
	{
		// Normalisation on, specular off and a point light give 4 + 0 + 1 = 5.
		const uint32 index =
		    4 * (drv->isNormalizeEnabled() ? 1 : 0) + 2 * (SpecularLighting ? 1 : 0) + (_IsPointLight ? 1 : 0);
		CVertexProgramPerPixelLight* program = getVariant(index);
		if (drv->activeVertexProgram(program))
			_ActiveVertexProgram = program;
		else
			_ActiveVertexProgram = nullptr;
	}
	else
	{
		drv->activeVertexProgram(nullptr);
		_ActiveVertexProgram = nullptr;
	}
	// The flag is set even if the driver refused the program, so success must be read from
	// _ActiveVertexProgram.
	_Enabled = enabled;
}

bool CMeshVPPerPixelLight::begin(IDriver* drv, CScene* scene, CMeshBaseInstance* /* instance */,
                                 const CMatrix& invertedModelMat, const CVector& viewerPos)
{
	if (drv->isVertexProgramEmulated() || !drv->supportPerPixelLighting(SpecularLighting))
		return false;
	// The program has to be chosen first, since the light setup and the constant indices below
	// depend on it.
	enable(true, drv);
	CVertexProgramPerPixelLight* program = _ActiveVertexProgram;
	if (!program)
		return false;

	CRenderTrav& renderTrav = scene->getRenderTrav();
	renderTrav.prepareVPLightSetup();
	renderTrav.beginVPLightSetup(program, invertedModelMat);

	const sint strongest = renderTrav.getStrongestLightIndex();
	if (strongest == -1)
		return false;
	vxassert(strongest >= 0 && strongest < VX3D_MAX_LIGHT_CONTRIBUTION+1);
	const CLight& light = renderTrav.getDriverLight(uint(strongest));

	// The variant came from the type seen last; this one counts from the next choice on.
	switch (light.Type)
	{
		case CLight::DirectionalLight:
			// The program works on untransformed vertices, so the light is brought into object
			// space. A direction goes through mulVector, which leaves out translation, while a
			// position needs mulPoint.
			drv->setProgramConstant3f(Kind, program->m_Idx.StrongestLight, invertedModelMat.mulVector(light.Direction));
			_IsPointLight = false;
			break;
		case CLight::PointLight:
			drv->setProgramConstant3f(Kind, program->m_Idx.StrongestLight, invertedModelMat.mulPoint(light.Position));
			_IsPointLight = true;
			break;
		default:
			return false;
	}
	// The guard is needed because ViewerPos is ~0u in variants without specular.
	if (SpecularLighting)
		drv->setProgramConstant3f(Kind, program->m_Idx.ViewerPos, invertedModelMat.mulPoint(viewerPos));
	drv->setProgramConstantMatrix(Kind, 0, IDriver::ModelViewProjection, IDriver::Identity);
	return true;
}

void CMeshVPPerPixelLight::end(IDriver* drv)
{
	enable(false, drv);
}

// The result tells whether the program was switched on or off, not whether the material is lit per
// pixel. Going from one per-pixel material to another returns false but still refreshes the
// material and light colours.
bool CMeshVPPerPixelLight::setupForMaterial(const CMaterial& mat, IDriver* drv, CScene* scene)
{
	const bool on =
	    mat.getShader() == CMaterial::PerPixelLighting || mat.getShader() == CMaterial::PerPixelLightingNoSpecular;
	const bool was = _Enabled;
	enable(on, drv);
	if (on)
	{
		CRenderTrav& renderTrav = scene->getRenderTrav();
		renderTrav.changeVPLightSetupMaterial(mat, true);
		CRGBA diffuse, specular;
		renderTrav.getStrongestLightColors(diffuse, specular);
		drv->preparePerPixelLighting(diffuse, specular, mat.getShininess());
	}
	return was != _Enabled;
}

void CMeshVPPerPixelLight::setupForMaterial(const CMaterial& mat, IDriver* drv, CScene* scene, CVertexBuffer* vb)
{
	// The vertex buffer is activated again only after a switch, once the new program state is in
	// place. A null buffer skips this step, but the material is still set up.
	if (setupForMaterial(mat, drv, scene) && vb)
		drv->activeVertexBuffer(*vb);
}

} // namespace VX3D
