// The constraint mesh: its shapes and their loading, the per-particle bookkeeping, the texture
// animation and the record. Its drawing is in ps_constraint_mesh_display.cpp.
#include <algorithm>
#include <cmath>

#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/file.h"

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Stage animations

void CPSConstraintMesh::CStageTexAnim::serial(VXMISC::IStream& f)
{
	// Version 0 has no translation start, so the member keeps the value it had before the read.
	const uint32 ver = f.serialVersion(1);
	if (ver > 0)
		f.serial(TranslationStart.x, TranslationStart.y);
	f.serial(TranslationSpeed.x, TranslationSpeed.y);
	f.serial(TranslationAccel.x, TranslationAccel.y);
	f.serial(ScaleStart.x, ScaleStart.y);
	f.serial(ScaleSpeed.x, ScaleSpeed.y);
	f.serial(ScaleAccel.x, ScaleAccel.y);
	f.serial(RotationSpeed, RotationAccel);
}

void CPSConstraintMesh::CStageTexAnim::buildMatrix(float t, CMatrix& dest) const
{
	const float h = 0.5f * t * t;
	const float c = t * h;
	const float ou = TranslationStart.x + c * TranslationAccel.x + t * TranslationSpeed.x;
	const float ov = TranslationStart.y + c * TranslationAccel.y + t * TranslationSpeed.y;
	const float su = ScaleStart.x + t * ScaleSpeed.x + c * ScaleAccel.x;
	const float sv = ScaleStart.y + t * ScaleSpeed.y + c * ScaleAccel.y;
	const float angle = t * RotationSpeed + h * RotationAccel;
	float cs = 1.f, sn = 0.f;
	if (angle != 0.f)
	{
		cs = std::cos(-angle);
		sn = std::sin(-angle);
	}
	dest.identity();
	dest.setRot(su * CVector(cs, sn, 0), sv * CVector(-sn, cs, 0), CVector(0, 0, 1));
	// Scale and rotation act around the texture centre (0.5, 0.5) instead of the corner. With
	// scale 2, no rotation and no offset the position is 0.5 - 1 = -0.5, so 0.5 maps to 2 * 0.5 -
	// 0.5 = 0.5 and stays put.
	dest.setPos(CVector(ou + 0.5f, ov + 0.5f, 0) + dest.mulVector(CVector(-0.5f, -0.5f, 0)));
}

// ---------------------------------------------------------------------------------------------
// Construction

CPSConstraintMesh::CPSConstraintMesh()
{
	registerSizeTable(*this);
	registerPlaneBasisTable(*this);
	registerInstanceTable(_ConfigIndexTable);
	registerColorTable(*this);
	registerInstanceTable(_MorphFactorTable);
	if (CParticleSystem::LoadNames)
		_Name = "ConstraintMesh";
}

CPSConstraintMesh::~CPSConstraintMesh()
{
	// The bank counts the references taken in update, so they are handed back here; the morph
	// scheme is owned and deleted directly.
	releaseMeshes();
	delete _MorphFactorScheme;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void CPSConstraintMesh::setShape(const std::string& meshFileName)
{
	// Only the name is stored here; the mesh itself is loaded by a later update.
	_MeshShapeFileName.assign(1, meshFileName);
	touch();
}

void CPSConstraintMesh::updateBeforeGet() const
{
	if (!_Touched)
		return;
	// The getters show the list as the load leaves it. Only the mesh's state changes: a
	// constraint mesh is never made const.
	auto& self = const_cast<CPSConstraintMesh&>(*this);
	// Without a scene nothing can be loaded, so an empty list just gets the dummy name and
	// _Touched stays set for a later try.
	if (_Owner && _Owner->getScene())
		self.update();
	else if (self._MeshShapeFileName.empty())
		self._MeshShapeFileName.assign(1, DummyMeshShapeName);
}

std::string CPSConstraintMesh::getShape() const
{
	updateBeforeGet();
	vxassert(_MeshShapeFileName.size() == 1);
	return _MeshShapeFileName.empty() ? std::string() : _MeshShapeFileName[0];
}

uint32 CPSConstraintMesh::getShapeCount() const
{
	updateBeforeGet();
	return uint32(_MeshShapeFileName.size());
}

void CPSConstraintMesh::setShapeList(const std::string* shapesNames, uint32 numShapes)
{
	_MeshShapeFileName.assign(shapesNames, shapesNames + numShapes);
	touch();
}

void CPSConstraintMesh::copyShapeList(std::string* shapesNames) const
{
	// Run before copying because an empty list gains the dummy name. The caller's array needs room
	// for getShapeCount() names, a count taken after the same refresh.
	updateBeforeGet();
	std::copy(_MeshShapeFileName.begin(), _MeshShapeFileName.end(), shapesNames);
}

void CPSConstraintMesh::setShape(uint32 index, const std::string& shapeName)
{
	vxassert(index < _MeshShapeFileName.size());
	if (index >= _MeshShapeFileName.size())
		return;
	_MeshShapeFileName[index] = shapeName;
	touch();
}

const std::string& CPSConstraintMesh::getShape(uint32 index) const
{
	// The method returns a reference, so the empty answer must outlive the call.
	static const std::string none;
	updateBeforeGet();
	vxassert(index < _MeshShapeFileName.size());
	return index < _MeshShapeFileName.size() ? _MeshShapeFileName[index] : none;
}

bool CPSConstraintMesh::checkShapes(std::vector<sint32>& numVerts)
{
	// Forces a reload. With _Touched clear, update would return at once and leave numVerts
	// unfilled.
	_Touched = true;
	return update(&numVerts);
}

void CPSConstraintMesh::releaseMeshes()
{
	if (!_MeshBank)
		return;
	for (VXMISC::CSmartPtr<CMesh>& mesh : _Meshes)
		if (mesh)
		{
			// The smart pointer is cleared before the bank gets its reference back, so the list no
			// longer points to the shape if the bank destroys it.
			IShape* shape = mesh.getPtr();
			mesh = nullptr;
			_MeshBank->release(shape);
		}
	_Meshes.clear();
	_MeshVertexBuffers.clear();
}

bool CPSConstraintMesh::update(std::vector<sint32>* numVerts)
{
	// True here means there is nothing to do; whether the last load succeeded is kept in
	// _BuildValid.
	if (!_Touched)
		return true;
	releaseMeshes();
	CScene* scene = _Owner ? _Owner->getScene() : nullptr;
	vxassert(_Owner && _Owner->getScene());
	// The list is named before the bank is looked for: without one, the getters see the dummy.
	if (_MeshShapeFileName.empty())
		_MeshShapeFileName.assign(1, DummyMeshShapeName);
	// _Touched stays set on this path, so the load is tried again on the next call.
	if (!scene || !scene->getShapeBank())
		return false;
	CShapeBank& bank = *scene->getShapeBank();
	// Remembered because releaseMeshes must return the references to the same bank that gave them.
	_MeshBank = &bank;
	const size_t n = _MeshShapeFileName.size();
	_Meshes.assign(n, nullptr);
	_MeshVertexBuffers.assign(n, nullptr);
	// Each entry ends as the vertex count, or as -1 for a missing shape, -2 for a shape that is
	// not a mesh and -3 for a mesh with too many vertices.
	if (numVerts)
		numVerts->assign(n, 0);
	bool ok = true;
	bool recorded = false;
	uint16 format = 0;
	uint32 vertices = 0;
	uint8 routing[CVertexBuffer::MaxStage] = {};
	for (size_t k = 0; k < n; ++k)
	{
		// One failure already decides the result, so the loop goes on only when the caller wants a
		// report on each shape.
		if (!ok && !numVerts)
			break;
		const std::string& name = _MeshShapeFileName[k];
		const bool wasPresent = bank.getPresentState(name) == CShapeBank::Present;
		if (!wasPresent)
		{
			// A damaged file counts as a missing shape.
			try
			{
				bank.load(name);
			}
			catch (const VXMISC::Exception& e)
			{
				vxwarning("mesh %s could not be read: %s", name.c_str(), e.what());
			}
			if (bank.getPresentState(name) != CShapeBank::Present)
			{
				vxwarning("mesh not found : %s; used as a constraint mesh particle", name.c_str());
				ok = false;
				if (numVerts)
					(*numVerts)[k] = -1;
				continue;
			}
		}
		// This takes a bank reference. Every rejection below has to release it, while an accepted
		// mesh keeps it until releaseMeshes.
		IShape* shape = bank.addRef(name);
		auto* mesh = dynamic_cast<CMesh*>(shape);
		if (!mesh)
		{
			vxwarning("Tried to bind a shape that is not a mesh to a mesh particle : %s", name.c_str());
			if (shape)
				bank.release(shape);
			ok = false;
			if (numVerts)
				(*numVerts)[k] = shape ? -2 : -1;
			continue;
		}
		const CVertexBuffer& vb = mesh->getVertexBuffer();
		if (vb.getNumVertices() > MaxVerticesPerMesh)
		{
			vxwarning("Tried to bind a mesh that has more than %d vertices to a particle mesh: %s",
			          int(MaxVerticesPerMesh), name.c_str());
			bank.release(mesh);
			ok = false;
			if (numVerts)
				(*numVerts)[k] = -3;
			continue;
		}
		_Meshes[k] = mesh;
		// The first accepted mesh sets the vertex format, vertex count and UV routing that the
		// later ones must match. It need not be entry 0, as earlier shapes may have been rejected.
		if (!recorded)
		{
			recorded = true;
			format = vb.getVertexFormat();
			vertices = vb.getNumVertices();
			std::copy(vb.getUVRouting(), vb.getUVRouting() + CVertexBuffer::MaxStage, routing);
		}
		else
		{
			const bool formatDiffers = vb.getVertexFormat() != format;
			const bool countDiffers = vb.getNumVertices() != vertices;
			const bool routingDiffers = !std::equal(routing, routing + CVertexBuffer::MaxStage, vb.getUVRouting());
			if (formatDiffers || countDiffers || routingDiffers)
				ok = false;
			// A mismatch fails the load either way; only the log lines depend on wasPresent.
			if (wasPresent)
			{
				if (formatDiffers)
					vxwarning("Vertex format differs between meshs");
				if (countDiffers)
					vxwarning("Num vertices differs between meshs");
				if (routingDiffers)
					vxwarning("UV routing differs between meshs");
			}
		}
		// A mesh that differs from the first still reports its vertex count, so a mismatch shows
		// in the return value and not in this list.
		if (numVerts)
			(*numVerts)[k] = sint32(vb.getNumVertices());
	}

	if (!ok)
	{
		// One bad shape discards the whole set, and a single dummy mesh takes its place.
		// _MeshShapeFileName keeps the requested names, so _Meshes can be shorter than the name
		// list.
		releaseMeshes();
		_MeshBank = &bank;
		// The dummy is built only if the bank lacks it; later failures reuse the stored shape.
		if (bank.getPresentState(DummyConstraintMeshShapeName) != CShapeBank::Present)
			bank.add(DummyConstraintMeshShapeName, buildDummyMeshShape());
		_Meshes.assign(1, dynamic_cast<CMesh*>(bank.addRef(DummyConstraintMeshShapeName)));
		_MeshVertexBuffers.assign(1, nullptr);
	}

	_TriCount = 0;
	_TransparentFacesPresent = _OpaqueFacesPresent = _LightableFacesPresent = false;
	if (!_Meshes.empty() && _Meshes[0])
	{
		// Only the first mesh is measured. Triangles are summed over all matrix blocks, 36 indexes
		// making 12, while the face flags look at block 0 alone. A mesh can set both the opaque
		// and the transparent flag.
		const CMesh& m = *_Meshes[0];
		for (uint32 b = 0; b < m.getNbMatrixBlock(); ++b)
			for (uint32 p = 0; p < m.getNbRdrPass(b); ++p)
			{
				_TriCount += m.getRdrPassPrimitiveBlock(b, p).getNumIndexes() / 3;
				if (b != 0)
					continue;
				const uint32 matId = m.getRdrPassMaterial(b, p);
				if (matId >= m.getNbMaterial())
					continue;
				const CMaterial& mat = m.getMaterial(matId);
				if (mat.getZWrite())
					_OpaqueFacesPresent = true;
				else
					_TransparentFacesPresent = true;
				if (mat.isLighted())
					_LightableFacesPresent = true;
			}
	}
	// Each reload restarts the global texture animation at the current system date.
	if (_Owner && _Owner->getOwner())
		_GlobalAnimStartDate = float(_Owner->getOwner()->getSystemDate());
	_Touched = false;
	_BuildValid = ok;
	vxassert(_Meshes.size() > 0);
	return ok;
}

bool CPSConstraintMesh::hasTransparentFaces()
{
	// The flags are found during the load, so a pending one is done first. The first render pass
	// after a change may therefore load meshes.
	if (_Touched)
		update();
	return _TransparentFacesPresent;
}

bool CPSConstraintMesh::hasOpaqueFaces()
{
	if (_Touched)
		update();
	return _OpaqueFacesPresent;
}

bool CPSConstraintMesh::hasLightableFaces()
{
	if (_Touched)
		update();
	return _LightableFacesPresent;
}

uint32 CPSConstraintMesh::getNumWantedTris() const
{
	// An owner size of 10 and a mesh of 12 triangles give 120. The triangle count dates from the
	// last update, as this query does not load anything.
	return _Owner ? _Owner->getSize() * _TriCount : 0;
}

// ---------------------------------------------------------------------------------------------
// Settings

void CPSConstraintMesh::setMorphFactor(float factor)
{
	// The constant takes over from the scheme. The pointer must become null because serial uses it
	// to decide which of the two to write.
	delete _MorphFactorScheme;
	_MorphFactorScheme = nullptr;
	_MorphFactor = factor;
}

void CPSConstraintMesh::setMorphFactorScheme(CPSAttribMaker<float>* scheme)
{
	psReplaceScheme(_MorphFactorScheme, scheme, _Owner);
}

void CPSConstraintMesh::forceStageModulationByColor(uint stage, bool force)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	// One bit per stage: forcing stage 2 turns a mask of 1 into 5, and clearing it gives 1 again.
	// The mask is cut to 8 bits, so a stage number has to stay below 8.
	if (force)
		_ColorModulatedStages |= uint8(1 << stage);
	else
		_ColorModulatedStages &= uint8(~(1 << stage));
}

bool CPSConstraintMesh::isStageModulationForced(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return stage < IDRV_MAT_MAXTEXTURES && (_ColorModulatedStages & (1 << stage)) != 0;
}

void CPSConstraintMesh::setTexAnimType(TTexAnimType type)
{
	vxassert(type < Last);
	// Asking for the current type changes nothing; going on would replace the configured
	// animations with default ones.
	if (type >= Last || type == getTexAnimType())
		return;
	if (type == NoAnim)
	{
		_GlobalTexAnims.reset();
		resetDisplayMaterials();
		_GlobalAnimationEnabled = false;
	}
	else
	{
		_GlobalTexAnims.reset(new CStageTexAnim[IDRV_MAT_MAXTEXTURES]);
		_GlobalAnimationEnabled = true;
	}
}

void CPSConstraintMesh::setGlobalTexAnim(uint stage, const CStageTexAnim& properties)
{
	// setTexAnimType has to enable the animation first, because it allocates the array. Without
	// the array the properties are dropped.
	vxassert(_GlobalAnimationEnabled != 0);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	vxassert(_GlobalTexAnims.get());
	if (!_GlobalTexAnims || stage >= IDRV_MAT_MAXTEXTURES)
		return;
	_GlobalTexAnims[stage] = properties;
}

const CPSConstraintMesh::CStageTexAnim& CPSConstraintMesh::getGlobalTexAnim(uint stage) const
{
	static const CStageTexAnim none;
	vxassert(_GlobalAnimationEnabled != 0);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	vxassert(_GlobalTexAnims.get());
	if (!_GlobalTexAnims || stage >= IDRV_MAT_MAXTEXTURES)
		return none;
	return _GlobalTexAnims[stage];
}

void CPSConstraintMesh::hintRotateTheSame(uint32 nbConfiguration, float minAngularSpeed, float maxAngularSpeed)
{
	vxassert(nbConfiguration <= ConstraintMeshMaxNumPrerotatedModels);
	if (nbConfiguration > ConstraintMeshMaxNumPrerotatedModels)
		return;
	_MinAngularSpeed = minAngularSpeed;
	_MaxAngularSpeed = maxAngularSpeed;
	drawRotationConfigs(_RotationConfigs, nbConfiguration, minAngularSpeed, maxAngularSpeed);
	// With no configuration there is no rotation for a particle's index to point to, so the fill
	// is skipped.
	if (nbConfiguration)
		fillConfigIndexes();
}

uint32 CPSConstraintMesh::getSharedRotations(float& minAngularSpeed, float& maxAngularSpeed) const
{
	minAngularSpeed = _MinAngularSpeed;
	maxAngularSpeed = _MaxAngularSpeed;
	return uint32(_RotationConfigs.size());
}

// ---------------------------------------------------------------------------------------------
// Particles

void CPSConstraintMesh::step(TPSProcessPass pass)
{
	switch (pass)
	{
		case PSBlendRender:
			// A mesh with both kinds of faces is drawn in both passes, since each pass tests its
			// own flag.
			if (hasTransparentFaces())
				draw(false);
			break;
		case PSSolidRender:
			if (hasOpaqueFaces())
				draw(true);
			break;
		case PSToolRender:
			showTool();
			break;
		default:
			break;
	}
}

void CPSConstraintMesh::newElement(const CPSEmitterState& info)
{
	CPSParticle::newElement(info);
	// There is one start date for the whole constraint mesh, so a new particle restarts the
	// animation for the existing ones too.
	if (_GlobalAnimationEnabled && _ResetAnimTimeOnNewElement && _Owner && _Owner->getOwner())
		_GlobalAnimStartDate = float(_Owner->getOwner()->getSystemDate());
}

// ---------------------------------------------------------------------------------------------
// Record

void CPSConstraintMesh::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(4);
	// The references go back to the bank before the names change; touch() at the end asks for the
	// new meshes.
	if (f.isReading())
		releaseMeshes();
	CPSParticle::serial(f);
	serialSizeScheme(f);
	serialPlaneBasisScheme(f);
	uint32 nbConfigs = uint32(_RotationConfigs.size());
	f.serial(nbConfigs);
	// Checked here because hintRotateTheSame would return on such a count and keep the earlier
	// configurations, hiding the bad record.
	if (f.isReading() && nbConfigs > ConstraintMeshMaxNumPrerotatedModels)
		throw VXMISC::EInvalidDataStream(f, "constraint mesh with more than 32 shared rotations");
	if (nbConfigs)
		f.serial(_MinAngularSpeed, _MaxAngularSpeed);
	// Only the count and the speed limits are stored, so the rotations themselves are drawn again
	// after each read.
	if (f.isReading())
		hintRotateTheSame(nbConfigs, _MinAngularSpeed, _MaxAngularSpeed);
	// Before version 4 there was a single name at this place in the record; version 4 stores a
	// list further down.
	if (ver < 4 && f.isReading())
	{
		std::string name;
		f.serial(name);
		_MeshShapeFileName.assign(1, name);
	}
	if (ver > 1)
	{
		serialColorScheme(f);
		f.serial(_ColorModulatedStages);
		f.serial(_ForceVertexColorLighting);
	}
	if (ver > 2)
	{
		f.serial(_GlobalAnimationEnabled);
		if (_GlobalAnimationEnabled)
		{
			if (f.isReading())
				_GlobalTexAnims.reset(new CStageTexAnim[IDRV_MAT_MAXTEXTURES]);
			// This inner version number is part of the layout and lies between the flag and the
			// stages. The array above must exist before the loop reads into it.
			f.serialVersion(0);
			for (uint32 k = 0; k < IDRV_MAT_MAXTEXTURES; ++k)
				_GlobalTexAnims[k].serial(f);
		}
		else if (f.isReading())
			_GlobalTexAnims.reset();
		f.serial(_ResetAnimTimeOnNewElement);
	}
	if (ver >= 4)
	{
		if (f.isReading())
			f.serialCont(_MeshShapeFileName);
		else
		{
			// The shortened names go into a copy, so saving leaves the list in memory as it was
			// set.
			std::vector<std::string> names;
			for (const std::string& name : _MeshShapeFileName)
				names.push_back(VXMISC::CFile::getFilename(name));
			f.serialCont(names);
		}
		if (f.isReading())
		{
			// The old scheme goes first, so a record holding a constant does not leave it in
			// force.
			delete _MorphFactorScheme;
			_MorphFactorScheme = nullptr;
		}
		bool useScheme = _MorphFactorScheme != nullptr;
		f.serial(useScheme);
		if (useScheme)
			serialScheme(f, _MorphFactorScheme);
		else
			f.serial(_MorphFactor);
	}
	if (f.isReading())
		touch();
}

} // namespace VX3D
