/*
 * Keeps the state that mesh shapes share whatever their geometry is, and carries it between a
 * build record, a file stream and scene instances. Data enters through buildMeshBase or
 * serialMeshBase, which both derive the opacity flags from the materials. newMeshInstance then
 * creates a model in the scene and instanciateMeshBase fills it with copies of the materials and
 * the default transform. Animated materials are keyed by index into _Materials, so code that
 * replaces or renumbers the materials has to deal with that map as well. The character texture and
 * the visual collision mesh are owned raw pointers, freed wherever they are replaced.
 */
#include "vyx/3d/mesh_base.h"

#include <cmath>

#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/visual_collision_mesh.h"
#include "vyx/3d/typed_streamable.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using VXMISC::EInvalidDataStream;

// These values make the identity texture matrix: no shift, unit scale, no rotation.
void CTexMatDefaultTracks::setDefaultValues()
{
	DefaultUTrans.setDefaultValue(0.f);
	DefaultVTrans.setDefaultValue(0.f);
	DefaultUScale.setDefaultValue(1.f);
	DefaultVScale.setDefaultValue(1.f);
	DefaultWRot.setDefaultValue(0.f);
}

void CTexMatDefaultTracks::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	DefaultUTrans.serial(f);
	DefaultVTrans.serial(f);
	DefaultUScale.serial(f);
	DefaultVScale.serial(f);
}

ITexture* CMeshBase::CMaterialBase::getAnimatedTexture(uint32 id) const
{
	// A find, not operator[], so that asking for an unknown id gives null and adds no empty entry
	// to the map.
	auto it = _AnimatedTextures.find(id);
	return it == _AnimatedTextures.end() ? nullptr : static_cast<ITexture*>(it->second);
}

void CMeshBase::CMaterialBase::serial(VXMISC::IStream& f)
{
	const uint32 version = f.serialVersion(1);
	f.serial(Name);
	DefaultAmbient.serial(f);
	DefaultDiffuse.serial(f);
	DefaultSpecular.serial(f);
	DefaultShininess.serial(f);
	DefaultEmissive.serial(f);
	DefaultOpacity.serial(f);
	DefaultTexture.serial(f);

	uint32 n = uint32(_AnimatedTextures.size());
	f.serial(n);
	if (f.isReading())
	{
		_AnimatedTextures.clear();
		if (n > 0x7fffffff)
			throw EInvalidDataStream(f, "Invalid animated texture count");
		// Each entry takes at least one byte, so a count larger than the rest of the stream is
		// refused before the loop starts.
		f.checkAvailableSize(n);
		for (uint32 i = 0; i < n; ++i)
		{
			uint32 id = 0;
			f.serial(id);
			bool made = false;
			// When an id comes twice in the stream, the later texture takes the place of the
			// earlier one in the map.
			_AnimatedTextures[id] = readTypedStreamable<ITexture>(f, "An animated texture that is not a texture", made);
		}
	}
	else
	{
		for (auto& entry : _AnimatedTextures)
		{
			uint32 id = entry.first;
			f.serial(id);
			VXMISC::IStreamable* object = static_cast<ITexture*>(entry.second);
			f.serialIStreamable(object);
		}
	}
	// Version 0 data has no texture matrix tracks; reading it leaves the tracks with the values
	// they had.
	if (version >= 1)
		for (CTexMatDefaultTracks& tracks : DefaultTexMatTracks)
			tracks.serial(f);
}

} // namespace VX3D

// ---------------------------------------------------------------------------------------------
// The mesh-base part

namespace VX3D
{

using VXMISC::EStream;
using VXMISC::IStream;

namespace
{

// Counts of a record list: checked against what the stream still holds.
uint32 readCount(IStream& f, uint32 n)
{
	if (n > 0x7fffffff)
		throw EInvalidDataStream(f, "Invalid count");
	// Takes one byte as the least size of a record. A count of a million with 100 bytes left is
	// refused here, before the caller resizes anything.
	f.checkAvailableSize(n);
	return n;
}

} // namespace

void CLodCharacterTexture::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(Width, Height);
	uint32 n = uint32(Texture.size());
	f.serial(n);
	if (f.isReading())
	{
		readCount(f, n);
		f.checkAvailableSize(n * 4);
		Texture.resize(n);
	}
	for (CTUVQ& t : Texture)
		f.serial(t.T, t.U, t.V, t.Q);
}

void CMeshBase::CLightmapStage::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(MaterialId, StageId);
}

void CMeshBase::CLightmapInfo::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(LightGroup);
	f.serial(AnimatedLight);
	f.serialCont(Stages);
}

// The defaults are the identity transform, with the quaternion's w last, and a white lightmap
// factor that changes no colour when multiplied in.
CMeshBase::CMeshBase()
{
	_DefaultPos.setDefaultValue(CVector(0, 0, 0));
	_DefaultPivot.setDefaultValue(CVector(0, 0, 0));
	_DefaultRotEuler.setDefaultValue(CVector(0, 0, 0));
	_DefaultRotQuat.setDefaultValue(VXMISC::CQuat(0, 0, 0, 1));
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
	_DefaultLightmapFactor.setDefaultValue(CRGBA(255, 255, 255, 255));
}

CMeshBase::CMeshBase(const CMeshBase& other) : IShape(other)
{
	// copyMeshBase deletes the two owned pointers before it sets them, so they must already hold
	// null when this body runs.
	copyMeshBase(other);
}

CMeshBase& CMeshBase::operator=(const CMeshBase& other)
{
	// On self-assignment copyMeshBase would delete the character texture and then copy from the
	// deleted object, so the test is needed for correctness.
	if (this != &other)
		copyMeshBase(other);
	return *this;
}

CMeshBase::~CMeshBase()
{
	delete _LodCharacterTexture;
	deleteVisualCollisionMesh();
}

// The visual collision mesh is not copied: the target drops its own and has none until
// buildVisualCollisionMesh runs on it. A member added to the class has to be added here too, since
// both the copy constructor and the assignment rely on this list.
void CMeshBase::copyMeshBase(const CMeshBase& other)
{
	_DistMax = other._DistMax;
	_Materials = other._Materials;
	_LightInfos = other._LightInfos;
	_AnimatedMaterials = other._AnimatedMaterials;
	_DefaultPos = other._DefaultPos;
	_DefaultPivot = other._DefaultPivot;
	_DefaultRotEuler = other._DefaultRotEuler;
	_DefaultRotQuat = other._DefaultRotQuat;
	_DefaultScale = other._DefaultScale;
	_DefaultLightmapFactor = other._DefaultLightmapFactor;
	_AnimatedMorph = other._AnimatedMorph;
	_IsLightable = other._IsLightable;
	_UseLightingLocalAttenuation = other._UseLightingLocalAttenuation;
	_AutoAnim = other._AutoAnim;
	_HasOpaqueMaterial = other._HasOpaqueMaterial;
	_HasTransparentMaterial = other._HasTransparentMaterial;
	_CollisionMeshGeneration = other._CollisionMeshGeneration;
	_CpuGeometry = other._CpuGeometry;
	// Each copy owns its own objects.
	deleteVisualCollisionMesh();
	delete _LodCharacterTexture;
	_LodCharacterTexture = other._LodCharacterTexture ? new CLodCharacterTexture(*other._LodCharacterTexture) : nullptr;
}

void CMeshBase::deleteVisualCollisionMesh()
{
	delete _VisualCollisionMesh;
	// Set back to null so that a second call, or the destructor after it, deletes nothing.
	_VisualCollisionMesh = nullptr;
}

// Depends on _CollisionMeshGeneration and _LightInfos, so it has to run after a build or a read
// has set them. In the automatic mode a mesh is made only when there are lightmap records;
// CollisionMeshAlways asks for it in either case, and other values leave none.
void CMeshBase::buildVisualCollisionMesh(const std::vector<CVector>& vertices, const std::vector<uint32>& triangles,
                                         CVertexBuffer& vb, bool haveGeometry)
{
	// The old mesh goes first, so an early return cannot leave one that belongs to former
	// geometry.
	deleteVisualCollisionMesh();
	const bool wanted = (_CollisionMeshGeneration == CollisionMeshAuto && !_LightInfos.empty()) ||
	                    _CollisionMeshGeneration == CollisionMeshAlways;
	if (!wanted || !haveGeometry)
		return;
	_VisualCollisionMesh = new CVisualCollisionMesh;
	// A failed build ends with a null pointer, not with a half-built mesh.
	if (!_VisualCollisionMesh->build(vertices, triangles, vb))
		deleteVisualCollisionMesh();
}

void CMeshBase::computeIsLightable()
{
	// One material whose shader is not LightMap is enough to make the whole mesh lightable. With
	// no materials the result is false.
	_IsLightable = false;
	for (const CMaterial& m : _Materials)
		if (m.getShader() != CMaterial::LightMap)
			_IsLightable = true;
}

void CMeshBase::computeOpacity()
{
	// The flags do not exclude each other: two materials without blending and one with it set
	// both. With no materials both stay false.
	_HasOpaqueMaterial = false;
	_HasTransparentMaterial = false;
	for (const CMaterial& m : _Materials)
	{
		if (m.getBlend())
			_HasTransparentMaterial = true;
		else
			_HasOpaqueMaterial = true;
	}
}

void CMeshBase::buildMeshBase(CMeshBaseBuild& m)
{
	_LightInfos = m.LightInfos;
	_Materials = m.Materials;
	// The keys of the old entries index the former material list, so they are dropped;
	// setAnimatedMaterial has to be called again after a build.
	_AnimatedMaterials.clear();
	_DefaultPos.setDefaultValue(m.DefaultPos);
	_DefaultPivot.setDefaultValue(m.DefaultPivot);
	_DefaultRotEuler.setDefaultValue(m.DefaultRotEuler);
	_DefaultRotQuat.setDefaultValue(m.DefaultRotQuat);
	_DefaultScale.setDefaultValue(m.DefaultScale);
	_AnimatedMorph.resize(m.DefaultMorphFactors.size());
	for (size_t i = 0; i < _AnimatedMorph.size(); ++i)
	{
		_AnimatedMorph[i].DefaultFactor.setDefaultValue(m.DefaultMorphFactors[i]);
		// The factors decide the count. With three factors and two names the third morph gets an
		// empty name, and surplus names are ignored.
		_AnimatedMorph[i].Name = i < m.MorphNames.size() ? m.MorphNames[i] : std::string();
	}
	computeIsLightable();
	_UseLightingLocalAttenuation = m.UseLightingLocalAttenuation;
	_CollisionMeshGeneration = TCollisionMeshGeneration(m.CollisionMeshGeneration);
	// Reads _Materials, as computeIsLightable does, so both must come after the assignment above.
	computeOpacity();
}

// Reads and writes in one fixed field order, where each version test guards fields added by that
// version. A new field needs a higher version, its own test, and a value for older files.
void CMeshBase::serialMeshBase(IStream& f)
{
	const uint32 ver = f.serialVersion(9);
	if (ver >= 2)
	{
		uint32 n = uint32(_AnimatedMorph.size());
		f.serial(n);
		if (f.isReading())
		{
			readCount(f, n);
			_AnimatedMorph.clear();
			_AnimatedMorph.resize(n);
		}
		for (CMorphBase& mb : _AnimatedMorph)
			mb.serial(f);
	}
	// Version 0 skips the morph block above, so the refusal comes before any member has changed.
	if (ver < 1)
		throw EStream(f, "Mesh in Stream is too old (MeshBase version < 1)");

	_DefaultPos.serial(f);
	_DefaultPivot.serial(f);
	_DefaultRotEuler.serial(f);
	_DefaultRotQuat.serial(f);
	_DefaultScale.serial(f);
	if (f.isReading())
	{
		// A transform that is not finite puts every vertex nowhere: the shape would draw nothing,
		// or a part of it, with no word of why.
		const auto finite = [](const CVector& v)
		{ return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
		const CQuat& q = _DefaultRotQuat.getDefaultValue();
		if (!finite(_DefaultPos.getDefaultValue()) || !finite(_DefaultPivot.getDefaultValue()) ||
		    !finite(_DefaultRotEuler.getDefaultValue()) || !finite(_DefaultScale.getDefaultValue()) ||
		    !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
			throw EStream(f, "Mesh in Stream has a default transform that is not finite");
	}
	// The materials must come before the animated ones, whose keys are checked against the size of
	// this list.
	f.serialCont(_Materials);

	uint32 n = uint32(_AnimatedMaterials.size());
	f.serial(n);
	if (f.isReading())
	{
		readCount(f, n);
		_AnimatedMaterials.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			uint32 key = 0;
			f.serial(key);
			// An instance binds each animated material to the material of its key.
			if (key >= _Materials.size())
				throw EStream(f, "Mesh in Stream has an animated material beyond its materials");
			// A key that comes twice reads into the same entry, so the map can end up with fewer
			// than n entries.
			_AnimatedMaterials[key].serial(f);
		}
	}
	else
		for (auto& entry : _AnimatedMaterials)
		{
			uint32 key = entry.first;
			f.serial(key);
			entry.second.serial(f);
		}

	// Files older than version 8 hold, for each name, a list of byte pairs. They still have to be
	// consumed byte for byte, or each later field would be read from the wrong place.
	if (ver >= 8)
		f.serialCont(_LightInfos);
	else if (f.isReading())
	{
		// The former lightmap table: read and dropped.
		uint32 count = 0;
		f.serial(count);
		readCount(f, count);
		for (uint32 i = 0; i < count; ++i)
		{
			std::string name;
			f.serial(name);
			uint32 pairs = 0;
			f.serial(pairs);
			readCount(f, pairs);
			// Each pair is two bytes, so the second check asks for twice the count.
			f.checkAvailableSize(pairs * 2);
			for (uint32 k = 0; k < pairs; ++k)
			{
				uint8 matId = 0, stageId = 0;
				f.serial(matId, stageId);
			}
		}
	}

	// Older files lack this flag; it is worked out from the materials, which have been read by
	// now.
	if (ver >= 3)
		f.serial(_IsLightable);
	else if (f.isReading())
		computeIsLightable();
	if (ver >= 4)
		f.serial(_UseLightingLocalAttenuation);
	else if (f.isReading())
		_UseLightingLocalAttenuation = false;
	// No fallback for older files here or for _DistMax: the members keep the values they had
	// before the read.
	if (ver >= 5)
		f.serial(_AutoAnim);
	if (ver >= 6)
		f.serial(_DistMax);
	if (ver >= 7)
	{
		if (f.isReading())
		{
			delete _LodCharacterTexture;
			// The member is null while the new object is read into a local pointer. If the read
			// throws, the partly read object is deleted and the destructor finds nothing stale to
			// delete again.
			_LodCharacterTexture = nullptr;
			CLodCharacterTexture* read = nullptr;
			try
			{
				f.serialPtr(read);
			}
			catch (...)
			{
				delete read;
				throw;
			}
			_LodCharacterTexture = read;
		}
		else
			f.serialPtr(_LodCharacterTexture);
	}
	if (ver >= 9)
		f.serialEnum(_CollisionMeshGeneration);
	else if (f.isReading())
		_CollisionMeshGeneration = CollisionMeshAuto;

	// The opacity flags are not part of the file, so they are derived again from the materials
	// just read.
	if (f.isReading())
		computeOpacity();
}

// Can run again on the same instance, since each list is cleared or assigned before it is filled.
void CMeshBase::instanciateMeshBase(CMeshBaseInstance* mi, CScene* /* ownerScene */)
{
	vxassert(mi);
	if (!mi)
		return;
	mi->_AnimatedMorphFactors.clear();
	// Each factor is built from the address of a morph record held by this shape, not from a copy
	// of it.
	mi->_AnimatedMorphFactors.reserve(_AnimatedMorph.size());
	for (CMorphBase& mb : _AnimatedMorph)
		mi->_AnimatedMorphFactors.emplace_back(&mb);

	// The instance gets its own materials. They must be in place before setMaterial takes
	// addresses of elements below; a later resize of the list would leave those pointers dangling.
	mi->Materials = _Materials;
	mi->selectTextureSet(0);
	mi->AsyncTextures.assign(_Materials.size(), CAsyncTextureBlock());

	mi->_AnimatedMaterials.clear();
	mi->_AnimatedMaterials.reserve(_AnimatedMaterials.size());
	for (auto& entry : _AnimatedMaterials)
	{
		// An entry without a material is skipped even where the assertion lets the run continue.
		vxassert(entry.first < mi->Materials.size());
		if (entry.first >= mi->Materials.size())
			continue;
		mi->_AnimatedMaterials.emplace_back(&entry.second);
		CAnimatedMaterial& am = mi->_AnimatedMaterials.back();
		am.setMaterial(&mi->Materials[entry.first]);
	}
	// The fathers are set once the list no longer moves.
	for (CAnimatedMaterial& am : mi->_AnimatedMaterials)
		am.setFather(mi, CMeshBaseInstance::AnimatedMaterialOwnerBit);

	// Position, quaternion, scale and pivot are handed over; the default Euler rotation is not.
	mi->setPos(_DefaultPos.getDefaultValue());
	mi->setRotQuat(_DefaultRotQuat.getDefaultValue());
	mi->setScale(_DefaultScale.getDefaultValue());
	mi->setPivot(_DefaultPivot.getDefaultValue());

	mi->setOpacity(_HasOpaqueMaterial);
	mi->setTransparency(_HasTransparentMaterial);
	mi->setIsLightable(_IsLightable);
	mi->setIsBigLightable(useLightingLocalAttenuation());
	// Fast intersection needs triangles kept on the CPU side, so it is enabled only when this
	// shape holds some.
	mi->enableFastIntersect(!_CpuGeometry.empty());
}

CMeshBaseInstance* CMeshBase::newMeshInstance(CScene& scene, const VXMISC::CClassId& classId)
{
	CTransform* model = scene.createModel(classId);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(model);
	if (!mi)
	{
		// The class id named a model that is not a mesh instance. It is deleted again so that the
		// scene does not keep a model nobody uses.
		if (model)
			scene.deleteModel(model);
		return nullptr;
	}
	mi->Shape = this;
	instanciateMeshBase(mi, &scene);
	return mi;
}

CMeshBaseInstance* CMeshBase::createMeshInstance(CScene& scene, const VXMISC::CClassId& classId, IMeshGeom& geom,
                                                 uint32 renderFilter, uint32 renderFilterWithProgram)
{
	CMeshBaseInstance* mi = newMeshInstance(scene, classId);
	if (!mi)
		return nullptr;
	// The geometry's own setup follows the shared one, so it finds the materials and the transform
	// already set.
	geom.initInstance(mi);
	mi->setRenderFilterType(geom.hasMeshVertexProgram() ? renderFilterWithProgram : renderFilter);
	return mi;
}

void CMeshBase::setLodCharacterTexture(const CLodCharacterTexture& texture)
{
	// A copy first: texture may be the one held.
	CLodCharacterTexture* copy = new CLodCharacterTexture(texture);
	delete _LodCharacterTexture;
	_LodCharacterTexture = copy;
}

void CMeshBase::resetLodCharacterTexture()
{
	delete _LodCharacterTexture;
	_LodCharacterTexture = nullptr;
}

// Drops unused materials and renumbers the rest. With usage true, false, true, remap becomes 0,
// -1, 1, and the caller uses it to renumber its own material ids. If the sizes differ, nothing
// changes, remap included.
void CMeshBase::applyMaterialUsageOptim(const std::vector<bool>& materialUsed, std::vector<VXMISC::sint>& remap)
{
	vxassert(_Materials.size() == materialUsed.size());
	if (_Materials.size() != materialUsed.size())
		return;
	resetLodCharacterTexture();
	// The keys follow the old numbering, so the entries are discarded; animated materials have to
	// be set after this call, with the new ids.
	_AnimatedMaterials.clear();
	remap.assign(_Materials.size(), -1);
	std::vector<CMaterial> kept;
	VXMISC::sint next = 0;
	for (size_t i = 0; i < _Materials.size(); ++i)
		if (materialUsed[i])
		{
			kept.push_back(_Materials[i]);
			remap[i] = next++;
		}
	_Materials.swap(kept);
	// In the example above a stage on material 2 moves to material 1 and a stage on material 1
	// disappears. A record stays in the list even if it loses all its stages.
	for (CLightmapInfo& info : _LightInfos)
	{
		std::vector<CLightmapStage> stages;
		for (CLightmapStage st : info.Stages)
			if (st.MaterialId < remap.size() && remap[st.MaterialId] >= 0)
			{
				st.MaterialId = uint8(remap[st.MaterialId]);
				stages.push_back(st);
			}
		info.Stages.swap(stages);
	}
	computeOpacity();
}

void CMeshBase::setAnimatedMaterial(uint32 id, const std::string& matName)
{
	vxassert(!matName.empty());
	if (id >= _Materials.size())
		return;
	// Creates the entry, or reuses it when the id was already animated; an id outside the list
	// returned above without touching the map.
	CMaterialBase& mb = _AnimatedMaterials[id];
	mb.Name = matName;
	const CMaterial& m = _Materials[id];
	mb.DefaultAmbient.setDefaultValue(m.getAmbient());
	mb.DefaultDiffuse.setDefaultValue(m.getDiffuse());
	mb.DefaultSpecular.setDefaultValue(m.getSpecular());
	mb.DefaultShininess.setDefaultValue(m.getShininess());
	mb.DefaultEmissive.setDefaultValue(m.getEmissive());
	// Opacity is the diffuse alpha brought to the range 0 to 1: alpha 51 gives 0.2.
	mb.DefaultOpacity.setDefaultValue(m.getDiffuse().A / 255.f);
	for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
	{
		if (!m.isUserTexMatEnabled(stage))
			continue;
		float uTrans, vTrans, wRot, uScale, vScale;
		// m is const, so the matrix is taken apart on a copy and the shape's material stays as it
		// is.
		CMaterial copy = m;
		copy.decompUserTexMat(stage, uTrans, vTrans, wRot, uScale, vScale);
		CTexMatDefaultTracks& tracks = mb.DefaultTexMatTracks[stage];
		tracks.DefaultUTrans.setDefaultValue(uTrans);
		tracks.DefaultVTrans.setDefaultValue(vTrans);
		tracks.DefaultUScale.setDefaultValue(uScale);
		tracks.DefaultVScale.setDefaultValue(vScale);
		tracks.DefaultWRot.setDefaultValue(wRot);
	}
}

// The pointer refers into the map, so it is no longer valid once a build, a read or
// applyMaterialUsageOptim clears the entries.
CMeshBase::CMaterialBase* CMeshBase::getAnimatedMaterial(uint32 id)
{
	auto it = _AnimatedMaterials.find(id);
	return it == _AnimatedMaterials.end() ? nullptr : &it->second;
}

void CMeshBase::flushTextures(IDriver& driver, uint selectedTexture)
{
	for (CMaterial& m : _Materials)
		m.flushTextures(driver, selectedTexture);
}

} // namespace VX3D
