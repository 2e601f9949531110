/*
 * Shows each particle as a mesh instance that lives in the scene. A table of instance pointers
 * runs parallel to the located's particles, and an empty entry is a normal state: loading,
 * changing the shape or releasing references leaves entries empty, and the next motion pass fills
 * them. That pass also turns size, angle and plane basis into a world matrix for each instance.
 * The scene owns the instances, so whatever drops an entry must first hand its instance back to
 * the scene. When the named shape cannot be instantiated, a textured cube takes its place.
 */
#include "vyx/3d/ps_mesh.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/transform_shape.h"

namespace VX3D
{

const char* const DummyMeshShapeName = "dummy mesh shape";
const char* const DummyConstraintMeshShapeName = "dummy constraint mesh shape";

// Builds a cube of side 1 centred on the origin, with 12 unlit triangles textured on every side.
// Each call allocates a new mesh, which passes to the caller.
CMesh* buildDummyMeshShape()
{
	CMesh::CMeshBuild mb;
	CMeshBase::CMeshBaseBuild mbb;
	mb.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
	static const CVector corners[8] = {CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, -0.5f, -0.5f),
	                                   CVector(0.5f, -0.5f, 0.5f),   CVector(-0.5f, -0.5f, 0.5f),
	                                   CVector(-0.5f, 0.5f, -0.5f),  CVector(0.5f, 0.5f, -0.5f),
	                                   CVector(0.5f, 0.5f, 0.5f),    CVector(-0.5f, 0.5f, 0.5f)};
	mb.Vertices.assign(std::begin(corners), std::end(corners));
	// Each row names two opposite corners of a side, then the other two. Both triangles share the
	// diagonal between the first two, so the order within a row sets the winding as well as the
	// texture direction.
	static const sint32 sides[6][4] = {{4, 1, 0, 5}, {5, 2, 1, 6}, {6, 3, 2, 7},
	                                   {7, 0, 3, 4}, {7, 5, 4, 6}, {2, 0, 1, 3}};
	for (const sint32* side : sides)
	{
		// (a, b, c) with uv (0, 0), (1, 1), (0, 1); then (a, d, b) with (0, 0), (1, 0), (1, 1).
		const sint32 tris[2][3] = {{side[0], side[1], side[2]}, {side[0], side[3], side[1]}};
		const float uvs[2][3][2] = {{{0, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}}};
		for (int t = 0; t < 2; ++t)
		{
			CMesh::CFace face;
			face.MaterialId = 0;
			for (int c = 0; c < 3; ++c)
			{
				face.Corner[c].Vertex = tris[t][c];
				face.Corner[c].TexCoords[0] = {uvs[t][c][0], uvs[t][c][1], 0.f};
			}
			mb.Faces.push_back(face);
		}
	}
	VXMISC::CBitmap picture;
	picture.makeDummy();
	const VXMISC::CObjectVector<uint8, false>& pixels = picture.getPixels();
	// The pixels are copied because picture is a local whose own buffer goes away when the
	// function returns.
	auto* data = new uint8[pixels.size()];
	std::memcpy(data, pixels.getPtr(), pixels.size());
	auto* tex = new CTextureMem(data, pixels.size(), true, false, picture.getWidth(), picture.getHeight());
	CMaterial mat;
	mat.setTexture(0, tex);
	const CRGBA black(0, 0, 0, 255);
	mat.setLighting(false, black, black, black, black, 10.f);
	mat.setColor(CRGBA(255, 255, 255, 255));
	mbb.Materials.push_back(mat);
	auto* mesh = new CMesh;
	mesh->build(mbb, mb);
	return mesh;
}

// ---------------------------------------------------------------------------------------------
// CPSMesh

namespace
{
// The basis scheme's values of one placement batch.
CPlaneBasis MeshBasisBuf[CPSMesh::PlacementBatch];
} // namespace

CPSMesh::CPSMesh(const std::string& shape) : _ShapeName(shape)
{
	registerPlaneBasisTable(*this);
	registerAngle2DTable(*this);
	registerSizeTable(*this);
	if (CParticleSystem::LoadNames)
		_Name = "Mesh";
}

// Instances go back to the scene only while the located still belongs to a system, since the scene
// is reached through the located.
CPSMesh::~CPSMesh()
{
	if (_Owner && _Owner->getOwner())
		deleteAllInstances();
}

// Entries are emptied but the table keeps its length, so particles stay matched with their slots
// and updatePos recreates the instances under the new name. Setting the same name again costs
// nothing.
void CPSMesh::setShape(const std::string& shape)
{
	if (shape == _ShapeName)
		return;
	_ShapeName = shape;
	deleteAllInstances();
}

// Returns a hidden instance, or null without a scene or shape bank. The replacement cube is added
// to the bank the first time it is needed and found there later.
CTransformShape* CPSMesh::createInstance()
{
	CScene* scene = _Owner ? _Owner->getScene() : nullptr;
	vxassert(scene);
	if (!scene || !scene->getShapeBank())
		return nullptr;
	CTransformShape* instance = scene->createInstance(_ShapeName);
	if (!instance)
	{
		CShapeBank& bank = *scene->getShapeBank();
		if (bank.getPresentState(DummyMeshShapeName) != CShapeBank::Present)
			bank.add(DummyMeshShapeName, buildDummyMeshShape());
		instance = scene->createInstance(DummyMeshShapeName);
	}
	vxassert(instance);
	if (!instance)
		return nullptr;
	// updatePos supplies a complete matrix, so the instance must take it directly. It stays hidden
	// until that pass has placed it.
	instance->setTransformMode(ITransformable::DirectMatrix);
	instance->hide();
	return instance;
}

// Empties the entries without shortening the table. Without a scene the pointers are merely
// forgotten.
void CPSMesh::deleteAllInstances()
{
	CScene* scene = _Owner ? _Owner->getScene() : nullptr;
	for (CTransformShape*& instance : _Instances)
		if (instance)
		{
			if (scene)
				scene->deleteInstance(instance);
			instance = nullptr;
		}
}

void CPSMesh::releaseAllRef()
{
	CPSLocatedBindable::releaseAllRef();
	vxassert(_Owner && _Owner->getScene());
	deleteAllInstances();
}

void CPSMesh::onShow(bool shown)
{
	for (CTransformShape* instance : _Instances)
		if (instance)
			shown ? instance->show() : instance->hide();
}

// The motion pass only places the instances; no render pass draws particles here, as the meshes
// belong to the scene.
void CPSMesh::step(TPSProcessPass pass)
{
	if (pass == PSMotion)
		updatePos();
	else if (pass == PSToolRender)
		showTool();
}

// Even a null instance is inserted, because entry k must stand for particle k.
void CPSMesh::newElement(const CPSEmitterState& info)
{
	CPSParticle::newElement(info);
	vxassert(_Owner);
	vxassert(_Owner && _Owner->getOwner());
	CTransformShape* instance = createInstance();
	vxassert(instance);
	// A table left full keeps its size; the particle then has no instance until the next step.
	if (_Instances.insert(instance) < 0 && instance && _Owner && _Owner->getScene())
		_Owner->getScene()->deleteInstance(instance);
}

// The instance is handed back before its entry is removed, since the table holds the pointer
// needed to do so.
void CPSMesh::deleteElement(uint32 index)
{
	CPSParticle::deleteElement(index);
	vxassert(_Owner);
	vxassert(_Owner && _Owner->getOwner());
	CScene* scene = _Owner ? _Owner->getScene() : nullptr;
	vxassert(scene);
	if (index >= _Instances.getSize())
		return;
	if (_Instances[index] && scene)
		scene->deleteInstance(_Instances[index]);
	_Instances.remove(index);
}

void CPSMesh::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	resizeInstanceTables(size);
	CScene* scene = _Owner ? _Owner->getScene() : nullptr;
	// Surplus instances are released from the end before the capacity shrinks. Going from 10
	// entries to 6 deletes entries 9 down to 6.
	while (_Instances.getSize() > size)
	{
		const uint32 last = _Instances.getSize() - 1;
		if (_Instances[last] && scene)
			scene->deleteInstance(_Instances[last]);
		_Instances.remove(last);
	}
	_Instances.resize(size);
}

void CPSMesh::serial(VXMISC::IStream& f)
{
	f.serialVersion(3);
	CPSParticle::serial(f);
	serialSizeScheme(f);
	serialPlaneBasisScheme(f);
	serialAngle2DScheme(f);
	f.serial(_ShapeName);
	// A load restores no instances. The table is sized to the located's capacity and padded with
	// empty entries up to its particle count; updatePos then creates the meshes once a scene can
	// be reached.
	if (f.isReading() && _Owner)
	{
		resize(_Owner->getMaxSize());
		const uint32 n = std::min(_Owner->getSize(), _Owner->getMaxSize());
		for (uint32 k = _Instances.getSize(); k < n; ++k)
			_Instances.insert(nullptr);
	}
}

// Creates missing instances, then sets their matrices batch by batch, so that the scheme buffers
// keep a fixed size whatever the particle count.
void CPSMesh::updatePos()
{
	vxassert(_Owner);
	if (!_Owner)
		return;
	// The two counts can differ when the table was full at a birth; only particles that have an
	// entry are handled.
	const uint32 n = std::min(_Owner->getSize(), _Instances.getSize());
	if (n == 0)
		return;
	// After a load, a new shape or a release every entry is empty; a particle born without a
	// scene has none either.
	for (uint32 k = 0; k < n; ++k)
		if (!_Instances[k])
			_Instances[k] = createInstance();

	const CMatrix& L = getLocalToWorldMatrix();
	const CVector* pos = &_Owner->getPos()[0];
	CParticleSystemModel* model = CParticleSystem::CurrentModel;
	float sizeBuf[PlacementBatch];
	float angleBuf[PlacementBatch];
	for (uint32 first = 0; first < n; first += PlacementBatch)
	{
		const uint32 count = std::min(n - first, PlacementBatch);
		// A constant and a scheme share one loop: the pointer advances by 1 over scheme values, or
		// by 0 to reread the constant. The pointer returned by make is the one to read, not the
		// buffer passed in.
		const float* sizes = &_ParticleSize;
		uint32 sizeInc = 0;
		if (_SizeScheme)
		{
			sizes = static_cast<const float*>(
			    _SizeScheme->make(_Owner, first, sizeBuf, sizeof(float), count, true, 1 << 16, false));
			sizeInc = 1;
		}
		const float* angles = &_Angle2D;
		uint32 angleInc = 0;
		if (_Angle2DScheme)
		{
			angles = static_cast<const float*>(
			    _Angle2DScheme->make(_Owner, first, angleBuf, sizeof(float), count, true, 1 << 16, false));
			angleInc = 1;
		}
		// MeshBasisBuf is shared by all CPSMesh objects, so its values are good only until the
		// next batch is made.
		const CPlaneBasis* bases = &_PlaneBasis;
		uint32 basisInc = 0;
		if (_PlaneBasisScheme)
		{
			bases = static_cast<const CPlaneBasis*>(
			    _PlaneBasisScheme->make(_Owner, first, MeshBasisBuf, sizeof(CPlaneBasis), count, true, 1 << 16, false));
			basisInc = 1;
		}
		for (uint32 k = 0; k < count; ++k, sizes += sizeInc, angles += angleInc, bases += basisInc)
		{
			CTransformShape* instance = _Instances[first + k];
			if (!instance)
				continue;
			const sint32 a = sint32(*angles);
			const CVector I = CPSUtil::getCos(a) * bases->X + CPSUtil::getSin(a) * bases->Y;
			const CVector J = CPSUtil::getCos(a + 64) * bases->X + CPSUtil::getSin(a + 64) * bases->Y;
			const CVector K = bases->X ^ bases->Y;
			CMatrix R;
			R.setRot(I, J, K);
			R.scale(*sizes);
			// Multiplication order matters: the mesh is scaled and turned about its own origin,
			// then moved to the particle's position, then taken to the world. At size 2 without
			// rotation, a point 0.5 along X ends up 1 from the particle.
			CMatrix M = L;
			M.translate(pos[first + k]);
			M *= R;
			instance->setMatrix(M);
			// Visibility is set again on each pass so that the instances follow the model's state;
			// without a current model it stays as it was.
			if (model)
			{
				if (model->isHrcVisible())
					instance->show();
				else
					instance->hide();
				instance->setClusterSystem(model->getClusterSystem());
			}
		}
	}
}

} // namespace VX3D
