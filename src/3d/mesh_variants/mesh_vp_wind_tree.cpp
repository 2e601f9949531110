/*
 * Sways tree meshes in a vertex program by adding up three levels of wind movement. One program is
 * assembled for each combination of point light count, specular and normalize, and begin or
 * beginMBRInstance picks the one that suits the current lights and driver state. setupPerMesh then
 * moves the wind on if the scene time has changed, and setupPerInstanceConstants turns it into the
 * instance's frame and uploads it. Both work on _ActiveVertexProgram, so a program has to be
 * activated before either of them runs.
 */
#include "vyx/3d/mesh_vp_wind_tree.h"

#include <cmath>
#include <cstdio>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Built empty at load; the variants are made on first use and kept for the process.
CSmartPtr<CVertexProgramWindTree> VertexPrograms[CMeshVPWindTree::NumVp];
bool VertexProgramsMade = false;

constexpr uint32 Kind = CRenderTrav::VertexProgramConstants;

// Levels' weights from the red channel; the green and blue channels pick one of four phases of
// levels 2 and 3.
const char* const WindTreeBody = "!!VP1.0\n"
                                 "\t# Weights of the three levels.\n"
                                 "\tMAD\tR0, v[3].x, c[9].x, c[9].yzww;\n"
                                 "\tMIN\tR0, R0, c[8].yyyy;\n"
                                 "\tMAX\tR0, R0, c[8].xxxx;\n"
                                 "\t# Level 1.\n"
                                 "\tMAD\tR5, c[15], R0.x, v[0];\n"
                                 "\t# Phases of levels 2 and 3.\n"
                                 "\tMUL\tR7, v[3], c[10].x;\n"
                                 "\tARL\tA0.x, R7.y;\n"
                                 "\tMAD\tR5, c[A0.x+16], R0.y, R5;\n"
                                 "\tARL\tA0.x, R7.z;\n"
                                 "\tMAD\tR5, c[A0.x+20], R0.z, R5;\n"
                                 "\t# Normal for the lighting.\n"
                                 "\tMOV\tR6, v[2];\n";

// Goes after the lighting fragment. R5 still has to hold the displaced position from WindTreeBody
// here, so the fragment in between must leave it alone.
const char* const WindTreeEnd = "\tDP4\to[HPOS].x, c[0], R5;\n"
                                "\tDP4\to[HPOS].y, c[1], R5;\n"
                                "\tDP4\to[HPOS].z, c[2], R5;\n"
                                "\tDP4\to[HPOS].w, c[3], R5;\n"
                                "\tMOV\to[TEX0], v[8];\n"
                                "\tDP4\to[FOGC].x, c[6], R5;\n"
                                "END\n";

} // namespace

// ---------------------------------------------------------------------------------------------
// The variants

CVertexProgramWindTree::CVertexProgramWindTree(uint32 numPls, bool specular, bool normalize)
{
	m_FeaturesLighted.NumActivePointLights = numPls;
	m_FeaturesLighted.SupportSpecular = specular;
	m_FeaturesLighted.Normalize = normalize;
	// The wind levels take constants up to c[23], so the lighting starts at 24. The same number is
	// passed to getLightVPFragmentVyxVP below, and the two must change together.
	m_FeaturesLighted.CtStartVyxVP = 24;

	CSmartPtr<CSource> source = new CSource;
	// The longest name, with a ten digit light count, nospec and nonormalize, has 50 characters,
	// so it is not cut.
	char name[64];
	std::snprintf(name, sizeof(name), "vyxvp/MeshVPWindTree/%u/%s/%s", numPls, specular ? "spec" : "nospec",
	              normalize ? "normalize" : "nonormalize");
	source->DisplayName = name;
	source->Profile = vyxvp;
	source->setSource(std::string(WindTreeBody) +
	                  CRenderTrav::getLightVPFragmentVyxVP(numPls, 24, specular, normalize) + WindTreeEnd);
	// WindTreeEnd reads the matrix from c[0] to c[3] and the fog from c[6].
	// setupPerInstanceConstants uploads to these same numbers as literals.
	source->ParamIndices["modelViewProjection"] = 0;
	source->ParamIndices["fog"] = 6;
	addSource(source);
}

// Records the constant numbers that WindTreeBody has written into its text: c[8] to c[10] for the
// fixed factors, c[15] for level 1, c[16] to c[19] for level 2 and c[20] to c[23] for level 3.
// Moving a constant in the text means moving it here too.
void CVertexProgramWindTree::buildInfo()
{
	CVertexProgramLighted::buildInfo();
	if (m_Source && m_Source->Profile == vyxvp)
	{
		m_Idx.ProgramConstants[0] = 8;
		m_Idx.ProgramConstants[1] = 9;
		m_Idx.ProgramConstants[2] = 10;
		m_Idx.WindLevel1 = 15;
		for (uint32 k = 0; k < 4; ++k)
		{
			m_Idx.WindLevel2[k] = 16 + k;
			m_Idx.WindLevel3[k] = 20 + k;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// The mesh program

CMeshVPWindTree::~CMeshVPWindTree()
{
	_ActiveVertexProgram = nullptr;
}

// The programs are shared by all meshes of this kind, so only the first call builds them.
void CMeshVPWindTree::initVertexPrograms()
{
	if (VertexProgramsMade)
		return;
	VertexProgramsMade = true;
	// Bit 0 of the index is specular, bit 1 is normalize and the rest is the point light count: 11
	// gives two point lights with both options on. variantIndex has to use the same layout.
	for (uint32 i = 0; i < NumVp; ++i)
		VertexPrograms[i] = new CVertexProgramWindTree(i / 4, (i & 1) != 0, (i & 2) != 0);
}

CVertexProgramWindTree* CMeshVPWindTree::getVariant(uint32 index)
{
	initVertexPrograms();
	return index < NumVp ? VertexPrograms[index].getPtr() : nullptr;
}

// The fields are stored level by level, not array by array, and that order is the stored format.
// The running phases are not saved.
void CMeshVPWindTree::serial(IStream& f)
{
	f.serialVersion(0);
	vxassert(HrcDepth==3);
	for (uint32 i = 0; i < HrcDepth; ++i)
	{
		f.serial(Frequency[i]);
		f.serial(WindFrequencyFactor[i]);
		f.serial(AmplitudeXY[i]);
		f.serial(AmplitudeZ[i]);
		f.serial(Bias[i]);
	}
	f.serial(SpecularLighting);
}

void CMeshVPWindTree::initInstance(CMeshBaseInstance* instance)
{
	initVertexPrograms();
	// A fraction of a wind cycle, drawn once per instance, so that trees sharing this mesh program
	// do not sway in step.
	instance->_WindTreePhase = float(crtRand()) / float(CrtRandMax);
}

uint32 CMeshVPWindTree::chooseVariant(IDriver* drv, CScene* scene) const
{
	CRenderTrav& renderTrav = scene->getRenderTrav();
	renderTrav.prepareVPLightSetup();
	const uint32 lights = renderTrav.getNumVPLights();
	// The first light is not counted as a point light, so three lights give two. The test keeps
	// the unsigned subtraction from wrapping when there is no light.
	const uint32 numPls = lights > 0 ? lights - 1 : 0;
	return variantIndex(numPls, SpecularLighting, drv->isNormalizeEnabled());
}

bool CMeshVPWindTree::begin(IDriver* drv, CScene* scene, CMeshBaseInstance* instance, const CMatrix& invertedModelMat,
                            const CVector& /* viewerPos */)
{
	if (drv->isVertexProgramEmulated())
		return false;
	vxassert(scene != NULL);
	if (!scene)
		return false;
	CVertexProgramWindTree* program = getVariant(chooseVariant(drv, scene));
	if (!drv->activeVertexProgram(program))
	{
		// After a refused activation no program may stay recorded, as the setup methods would
		// upload constants for it.
		_ActiveVertexProgram = nullptr;
		return false;
	}
	_ActiveVertexProgram = program;
	setupPerMesh(drv, scene);
	setupPerInstanceConstants(drv, scene, instance, invertedModelMat);
	return true;
}

void CMeshVPWindTree::end(IDriver* drv)
{
	drv->activeVertexProgram(nullptr);
	_ActiveVertexProgram = nullptr;
}

void CMeshVPWindTree::setupForMaterial(const CMaterial& mat, IDriver* /* drv */, CScene* scene, CVertexBuffer* /* vb */)
{
	scene->getRenderTrav().changeVPLightSetupMaterial(mat, false);
}

// Every variant has to compile, because beginMBRInstance may switch to any of them in the middle
// of a batch.
bool CMeshVPWindTree::isMBRVertexProgramUsable(IDriver* drv)
{
	initVertexPrograms();
	if (drv->isVertexProgramEmulated())
		return false;
	for (uint32 i = 0; i < NumVp; ++i)
		if (!drv->compileVertexProgram(VertexPrograms[i]))
			return false;
	return true;
}

// Starts the batch on variant 0, the one without point lights, specular or normalize. Recording it
// in _LastMBRVariant lets beginMBRInstance skip the activation for instances that need just that
// one.
void CMeshVPWindTree::beginMBRMesh(IDriver* drv, CScene* scene)
{
	CVertexProgramWindTree* program = getVariant(0);
	drv->activeVertexProgram(program);
	_ActiveVertexProgram = program;
	_LastMBRVariant = 0;
	setupPerMesh(drv, scene);
	program->PerMeshSetup = true;
}

void CMeshVPWindTree::beginMBRInstance(IDriver* drv, CScene* scene, CMeshBaseInstance* instance,
                                       const CMatrix& invertedModelMat)
{
	vxassert(scene != NULL);
	if (!scene)
		return;
	const uint32 variant = chooseVariant(drv, scene);
	// Activating a program is skipped while consecutive instances choose the same variant. The
	// wind constants below still go up for each instance.
	if (variant != _LastMBRVariant)
	{
		_LastMBRVariant = variant;
		CVertexProgramWindTree* program = getVariant(variant);
		drv->activeVertexProgram(program);
		_ActiveVertexProgram = program;
		if (!program->PerMeshSetup)
		{
			setupPerMesh(drv, scene);
			program->PerMeshSetup = true;
		}
	}
	setupPerInstanceConstants(drv, scene, instance, invertedModelMat);
}

void CMeshVPWindTree::endMBRMesh(IDriver* drv)
{
	end(drv);
}

void CMeshVPWindTree::setupPerMesh(IDriver* drv, CScene* scene)
{
	const double time = scene->getCurrentTime();
	// Several calls can come at one scene time, from instances or from variant changes. Only the
	// first may advance the phases, or the wind would speed up with the number of calls.
	if (time != _LastSceneTime)
	{
		const float windPower = scene->getGlobalWindPower();
		const float dt = float(time - _LastSceneTime);
		_LastSceneTime = time;
		_MaxDeformation = 0;
		for (uint32 i = 0; i < HrcDepth; ++i)
		{
			// Phases are counted in cycles and only the fraction is kept, which preserves float
			// precision over long sessions. From 0.9, a frequency of 0.5 without wind over 0.4
			// seconds gives 1.1, stored as 0.1.
			_Phase[i] = std::fmod(_Phase[i] + (Frequency[i] + windPower * WindFrequencyFactor[i]) * dt, 1.f);
			_WindDelta[i] = scene->getGlobalWindDirection() * AmplitudeXY[i] * windPower;
			// The vertical part has its own amplitude and replaces whatever z the wind direction
			// gave, so it must be set after the line above.
			_WindDelta[i].z = AmplitudeZ[i] * windPower;
			_MaxDeformation += _WindDelta[i].norm();
		}
	}

	CVertexProgramWindTree* program = _ActiveVertexProgram;
	vxassert(program);
	if (!program)
		return;
	// WindTreeBody clamps the level weights between x and y of this constant, 0 and 1.
	drv->setProgramConstant4f(Kind, program->m_Idx.ProgramConstants[0], 0, 1, 0.5f, 2);
	// The weights are 3 * red plus 0, -1 and -2, then clamped, so the levels come in one after
	// another. Red 0.5 gives 1.5, 0.5 and -0.5, hence weights 1, 0.5 and 0.
	drv->setProgramConstant4f(Kind, program->m_Idx.ProgramConstants[1], 3, 0, -1, -2);
	// Scales green and blue to a phase index from 0 to 3. With 4 instead of 3.99, a full green of
	// 1 would give index 4 and read c[20], which belongs to level 3.
	drv->setProgramConstant4f(Kind, program->m_Idx.ProgramConstants[2], 3.99f, 0, 0, 0);
}

void CMeshVPWindTree::setupPerInstanceConstants(IDriver* drv, CScene* scene, CMeshBaseInstance* instance,
                                                const CMatrix& invertedModelMat)
{
	CVertexProgramWindTree* program = _ActiveVertexProgram;
	vxassert(program);
	if (!program)
		return;
	const float instancePhase = instance->_WindTreePhase;

	// The deltas in the object's frame, rotation only.
	const CMatrix invWorld = instance->getWorldMatrix().inverted();
	CVector local[HrcDepth];
	for (uint32 i = 0; i < HrcDepth; ++i)
		local[i] = invWorld.mulVector(_WindDelta[i]);

	vxassert(scene != NULL);
	scene->getRenderTrav().beginVPLightSetup(program, invertedModelMat);

	// The position is displaced in the object's frame, so the full model view projection is
	// applied after the wind, in WindTreeEnd.
	drv->setProgramConstantMatrix(Kind, 0, IDriver::ModelViewProjection, IDriver::Identity);
	drv->setProgramConstantFog(Kind, 6);

	const float twoPi = 2 * 3.1415927f;
	// The bias shifts the swing off centre. With a bias of 1 the factor runs from 2 at phase 0 to
	// 0 at phase 0.5, so the branch leans to one side only.
	auto wave = [&](float phase, float bias) { return std::cos(twoPi * phase) + bias; };
	drv->setProgramConstant3f(Kind, program->m_Idx.WindLevel1, local[0] * wave(_Phase[0] + instancePhase, Bias[0]));
	for (uint32 k = 0; k < 4; ++k)
	{
		// The four entries lie a quarter of a cycle apart. The vertex colour picks one of them, so
		// parts of one tree move at different moments.
		const float shift = float(k) / 4;
		drv->setProgramConstant3f(Kind, program->m_Idx.WindLevel2[k],
		                          local[1] * wave(_Phase[1] + instancePhase + shift, Bias[1]));
		drv->setProgramConstant3f(Kind, program->m_Idx.WindLevel3[k],
		                          local[2] * wave(_Phase[2] + instancePhase + shift, Bias[2]));
	}
}

} // namespace VX3D
