// The mesh particle and the constraint mesh: scene instances of a shape per particle, the shapes a
// constraint mesh loads and checks, its batches through the shared display cache (morphing,
// colours, stage modulation, shared rotations, buffers the driver holds), and their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mesh_geom_fixture.h"
#include "ps_draw_fixture.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// What makeMesh builds from. The tests fill it by position, as in CMeshSpec{3, flags, 4.f}, so the
// order of the fields matters and a new field belongs at the end. The defaults give three quads,
// which is 8 vertices and 6 triangles.
struct CMeshSpec
{
	uint32 Quads = 3;
	uint32 Flags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag;
	float Z = 0.f;
	CVector Normal = CVector(0, 0, 1);
	// An opaque mesh writes depth and does not blend; otherwise makeMesh sets both the other way
	// round.
	bool Opaque = true;
	CRGBA VertexColor = CRGBA::White;
};

// A strip of quads (2 quads + 2 vertices), one material.
CMesh* makeMesh(const CMeshSpec& spec)
{
	CMesh::CMeshBuild mb = VXTEST::makeStrip(spec.Quads, spec.Flags);
	for (CVector& v : mb.Vertices)
		v.z = spec.Z;
	// All corners get the same normal and colour, so faces that share a vertex do not split it and
	// the count stays at 2 quads + 2. The colour matters only when Flags asks for a colour in the
	// vertex format.
	for (CMesh::CFace& face : mb.Faces)
		for (CMesh::CCorner& corner : face.Corner)
		{
			corner.Normal = spec.Normal;
			corner.Color = spec.VertexColor;
		}
	CMeshBase::CMeshBaseBuild mbb;
	CMaterial mat;
	mat.initUnlit();
	mat.setZWrite(spec.Opaque);
	mat.setBlend(!spec.Opaque);
	mat.setTexture(0, CTextureMem::getWhitePixelTexture());
	mbb.Materials.push_back(mat);
	// The caller takes the new mesh. addMesh puts it in a smart pointer that holds it for the
	// whole test.
	auto* mesh = new CMesh;
	mesh->build(mbb, mb);
	return mesh;
}

std::vector<CVector> positionsOf(const CVertexBuffer& vb, bool normals = false)
{
	// The values are copied out while the lock is held, so the result stays good after the buffer
	// is unlocked.
	CVertexBufferRead lock;
	vb.lock(lock);
	std::vector<CVector> out;
	for (uint32 v = 0; v < vb.getNumVertices(); ++v)
		out.push_back(
		    *static_cast<const CVector*>(normals ? lock.getNormalCoordPointer(v) : lock.getVertexCoordPointer(v)));
	return out;
}

class PSMeshTest : public CPSDrawFixture
{
protected:
	void SetUp() override
	{
		CPSDrawFixture::SetUp();
		// The registry is shared by the whole process, so it is emptied and filled again. The
		// model classes have to be registered before initDefaultRoots creates the root models.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setShapeBank(&Bank);
		Scene.setDriver(&Drv);
		PS.setScene(&Scene);
		// The display cache is shared by all constraint meshes. Without this, displays left by an
		// earlier test would change the counts and the order in which entries are pushed out.
		CPSConstraintMesh::getDisplayCache().clear();
	}
	void TearDown() override
	{
		// The bound objects let their instances and meshes go while the scene and bank live.
		while (Loc->getNbBoundObjects())
			Loc->remove(Loc->getBoundObject(0));
		// The scene is released before the class registry is rebuilt, and the cache is emptied
		// before the meshes it has displays for go away with the fixture's members.
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CPSConstraintMesh::getDisplayCache().clear();
		CPSDrawFixture::TearDown();
	}
	// The test keeps a reference: the bank would drop a mesh nobody else holds.
	CMesh* addMesh(const std::string& name, const CMeshSpec& spec = CMeshSpec())
	{
		CMesh* mesh = makeMesh(spec);
		Bank.add(name, mesh);
		Kept.push_back(mesh);
		return mesh;
	}
	// The scene's roots are counted too, so tests compare this with an earlier count and do not
	// expect a total.
	size_t models() const { return Scene.getModels().size(); }

	// Members are destroyed in reverse order: the kept meshes, then the scene, and last the bank
	// the scene points to. Keep this order when adding members.
	CShapeBank Bank;
	CScene Scene{true};
	std::vector<CSmartPtr<CMesh>> Kept;
};

// ---------------------------------------------------------------------------------------------
// Mesh particle

TEST_F(PSMeshTest, MissingShapeGivesEveryParticleThePlaceholderCube)
{
	auto* mesh = new CPSMesh("missing.shape");
	Loc->bind(mesh);
	// No particle exists yet, so whatever the count gains from here on is instances, one per
	// particle.
	const size_t before = models();
	addParticles(3);
	ASSERT_EQ(mesh->getInstances().getSize(), 3u);
	IShape* dummy = Bank.getShape(DummyMeshShapeName);
	ASSERT_NE(dummy, nullptr);
	auto* cube = dynamic_cast<CMesh*>(dummy);
	ASSERT_NE(cube, nullptr);
	// Eight corners (split where their sides' coordinates differ), twelve triangles.
	std::vector<CVector> corners = positionsOf(cube->getVertexBuffer());
	// Vertices are split where the sides' coordinates differ, so the buffer holds repeated
	// positions. unique removes neighbours only, hence the sort before it.
	std::sort(corners.begin(), corners.end());
	corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
	ASSERT_EQ(corners.size(), 8u);
	for (const CVector& c : corners)
	{
		// Each corner has coordinates of plus or minus 0.5, a unit cube about the origin. Their
		// sum is exact in floats, so the equality is sound.
		EXPECT_EQ(std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z), 1.5f);
	}
	EXPECT_EQ(cube->getRdrPassPrimitiveBlock(0, 0).getNumIndexes(), 36u);
	EXPECT_NE(dynamic_cast<CTextureMem*>(cube->getMaterial(0).getTexture(0)), nullptr);
	for (CTransformShape* instance : mesh->getInstances())
	{
		ASSERT_NE(instance, nullptr);
		EXPECT_EQ(instance->Shape.getPtr(), dummy);
		// A new instance is hidden until a frame shows it, and it takes its matrix as written
		// rather than from a separate position and rotation.
		EXPECT_EQ(instance->getVisibility(), CTransform::Hide);
		EXPECT_EQ(instance->getTransformMode(), ITransformable::DirectMatrix);
	}
	EXPECT_EQ(models(), before + 3);

	// The same name keeps the instances; another drops them until the next step.
	const CTransformShape* first = mesh->getInstances()[0];
	mesh->setShape("missing.shape");
	EXPECT_EQ(mesh->getInstances()[0], first);
	addMesh("box.shape");
	mesh->setShape("box.shape");
	// The old instances leave the scene at once, but the array keeps its three slots as null
	// pointers until the next motion step fills them. Code that walks the instances must allow for
	// null.
	EXPECT_EQ(models(), before);
	for (CTransformShape* instance : mesh->getInstances())
	{
		EXPECT_EQ(instance, nullptr);
	}
	mesh->step(PSMotion);
	for (CTransformShape* instance : mesh->getInstances())
	{
		ASSERT_NE(instance, nullptr);
		EXPECT_EQ(instance->Shape.getPtr(), Bank.getShape("box.shape"));
	}
	EXPECT_EQ(models(), before + 3);
	// Deleting a particle moves the last one's instance into its place.
	CTransformShape* last = mesh->getInstances()[2];
	Loc->deleteElement(0);
	ASSERT_EQ(mesh->getInstances().getSize(), 2u);
	EXPECT_EQ(mesh->getInstances()[0], last);
	EXPECT_EQ(models(), before + 2);
	// The instances are models that the scene draws, so the renderer reports no faces and no
	// triangles of its own.
	EXPECT_FALSE(mesh->hasOpaqueFaces() || mesh->hasTransparentFaces());
	EXPECT_EQ(mesh->getNumWantedTris(), 0u);
}

TEST_F(PSMeshTest, InstancesPlacedByPositionSizeAndTurnedBasis)
{
	addMesh("box.shape");
	auto* mesh = new CPSMesh("box.shape");
	Loc->bind(mesh);
	mesh->setSize(2.f);
	addParticles(1);
	Loc->getPos()[0] = CVector(1, 2, 3);
	struct CRow
	{
		float Angle;
		CVector I, J;
	};
	for (const CRow& row :
	     {CRow{0.f, CVector(2, 0, 0), CVector(0, 2, 0)}, CRow{64.f, CVector(0, 2, 0), CVector(-2, 0, 0)}})
	{
		SCOPED_TRACE(row.Angle);
		mesh->setAngle2D(row.Angle);
		mesh->step(PSMotion);
		const CMatrix& m = mesh->getInstances()[0]->getMatrix();
		expectNear(m.getI(), row.I);
		expectNear(m.getJ(), row.J);
		expectNear(m.getK(), CVector(0, 0, 2));
		expectNear(m.getPos(), CVector(1, 2, 3));
	}

	// A thousand particles in two batches, each instance with its own size.
	std::vector<float> sizes;
	for (uint32 k = 0; k < 1000; ++k)
		sizes.push_back(1.f + 0.01f * float(k));
	auto* scheme = new CTableScheme<float>(sizes);
	mesh->setSizeScheme(scheme);
	mesh->setAngle2D(0.f);
	addParticles(999);
	// Adding the particles may have used the scheme already, so the count starts again just before
	// the step.
	scheme->Makes = 0;
	mesh->step(PSMotion);
	// A batch holds 512 particles: 1000 is 512 + 488, so the scheme is asked twice. Indexes 511
	// and 512 below lie on either side of the border.
	EXPECT_EQ(scheme->Makes, 2u);
	for (uint32 k : {0u, 511u, 512u, 999u})
	{
		EXPECT_NEAR(mesh->getInstances()[k]->getMatrix().getI().x, sizes[k], 1e-4f) << k;
	}
}

TEST_F(PSMeshTest, LoadedMeshGetsItsInstancesAtTheFirstStep)
{
	addMesh("box.shape");
	auto* mesh = new CPSMesh("box.shape");
	mesh->setSize(0.5f);
	mesh->setAngle2DScheme(new CStoredFloat(3.f));
	Loc->bind(mesh);
	addParticles(5);
	const std::string bytes = writeBinary(&PS);
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	// Compared before a scene is set: writing the loaded system must give the same bytes while its
	// instances do not exist yet.
	EXPECT_EQ(writeBinary(back.get()), bytes);
	back->setScene(&Scene);
	auto* loc = static_cast<CPSLocated*>(back->getProcess(0));
	auto* loaded = dynamic_cast<CPSMesh*>(loc->getBoundObject(0));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->getShape(), "box.shape");
	EXPECT_FLOAT_EQ(loaded->getSize(), 0.5f);
	// The loaded renderer already has a slot per particle, but no scene to put instances in. They
	// are made at the first step after setScene.
	ASSERT_EQ(loaded->getInstances().getSize(), 5u);
	// The first system's five instances are in the same scene and are part of this count, so the
	// differences below belong to the loaded system alone.
	const size_t before = models();
	loaded->step(PSMotion);
	EXPECT_EQ(models(), before + 5);
	for (CTransformShape* instance : loaded->getInstances())
	{
		EXPECT_NE(instance, nullptr);
	}
	// After the first step a new particle gets its instance at creation, without waiting for
	// another step.
	loc->newElement(CVector(0, 0, 0));
	EXPECT_EQ(loaded->getInstances().getSize(), 6u);
	EXPECT_EQ(models(), before + 6);
	// Destroying the system takes its six instances out of the scene.
	back.reset();
	EXPECT_EQ(models(), before);
}

// A scene frame whose motion pass creates a thousand instances, then deletes them.
class PSMeshSceneTest : public PSMeshTest
{
protected:
	void SetUp() override
	{
		PSMeshTest::SetUp();
		// The base SetUp must have run by now, as it registers the model classes and creates the
		// roots.
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
	}
	void frame()
	{
		// The date accumulates over the calls, so each frame moves the scene on by 0.04 seconds.
		Time += 0.04;
		Scene.animate(Time);
		Scene.render();
	}
	CCamera* Camera = nullptr;
	double Time = 0;
};

TEST_F(PSMeshSceneTest, AFrameCreatesAndDeletesAThousandInstances)
{
	addMesh("box.shape");
	CParticleSystem source;
	source.setScene(&Scene);
	source.setMaxViewDist(1000.f);
	auto* loc = new CPSLocated;
	source.attach(loc);
	loc->resize(1024);
	// The life is short on purpose. Four more frames after the first add 0.16 seconds, which is
	// longer than 0.1, so every particle has died by the last count.
	loc->setInitialLife(0.1f);
	loc->bind(new CPSMesh("box.shape"));
	// The particles share 100 spots, with x and y from 0 to 9, so all of them stay close together
	// in front of the camera.
	for (uint32 k = 0; k < 1000; ++k)
		loc->newElement(CVector(float(k % 10), float(k / 100), 0));
	CSmartPtr<CParticleSystemShape> shape = new CParticleSystemShape;
	shape->buildFromPS(source);
	auto* model = dynamic_cast<CParticleSystemModel*>(shape->createInstance(Scene));
	ASSERT_NE(model, nullptr);
	model->setPos(CVector(0, 10, 0));
	// The source system has its own instances in this scene. Counting after them and after the
	// model leaves only those of the model's system in the difference.
	const size_t before = models();
	frame();
	// The model's system is looked up only after a frame has run.
	ASSERT_NE(model->getPS(), nullptr);
	const auto* mesh =
	    dynamic_cast<const CPSMesh*>(static_cast<CPSLocated*>(model->getPS()->getProcess(0))->getBoundObject(0));
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(models(), before + 1000);
	uint32 shown = 0;
	// A slot may be null, so the pointer is tested first. Each shown instance adds 1.
	for (CTransformShape* instance : mesh->getInstances())
		shown += instance && instance->getVisibility() == CTransform::Show;
	EXPECT_EQ(shown, 1000u);
	// The particles die in the next frames; their instances go once the render ends.
	for (int k = 0; k < 4; ++k)
		frame();
	EXPECT_EQ(models(), before);
	Scene.deleteModel(model);
}

// ---------------------------------------------------------------------------------------------
// Constraint mesh: shapes

// Shape files by full path, in a folder whose name has capitals: a good one loads, a damaged
// one counts as not loaded.
TEST_F(PSMeshTest, ConstraintMeshReadsShapeFilesByFullPath)
{
	const std::filesystem::path dir = VXTEST::workDir() / "Shapes";
	std::filesystem::create_directories(dir);
	const std::string good = (dir / "Good.shape").string(), bad = (dir / "Bad.shape").string();
	{
		CMesh mesh;
		CMeshBase::CMeshBaseBuild mbb;
		mbb.Materials.resize(1);
		CMesh::CMeshBuild mb = VXTEST::makeStrip(3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag);
		mesh.build(mbb, mb);
		CShapeStream stream(&mesh);
		// The inner scope closes the file, so its bytes are on disk before the constraint mesh
		// reads it.
		COFile f(good);
		stream.serial(f);
	}
	{
		COFile f(bad);
		// Four bytes that are no shape record. The load has to turn the failure into code -1
		// instead of letting an error out of checkShapes.
		uint32 junk = 0x12345678;
		f.serial(junk);
	}
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	const std::string names[2] = {good, bad};
	cm->setShapeList(names, 2);
	std::vector<sint32> codes;
	EXPECT_FALSE(cm->checkShapes(codes));
	EXPECT_EQ(codes, (std::vector<sint32>{8, -1}));
	// The good file alone is valid, and the codes from the previous check are replaced, not added
	// to.
	cm->setShape(good);
	EXPECT_TRUE(cm->checkShapes(codes));
	EXPECT_EQ(codes, (std::vector<sint32>{8}));
	Loc->remove(cm);
}

TEST_F(PSMeshTest, ConstraintMeshChecksItsShapes)
{
	// Vertex counts are 2 per quad plus 2: 3 quads give 8, 5 give 12, and 299 give 600, which is
	// over the limit of 512.
	addMesh("m8", CMeshSpec{3});
	addMesh("m8b", CMeshSpec{3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag, 4.f});
	addMesh("m12", CMeshSpec{5});
	addMesh("m8plain", CMeshSpec{3, CVertexBuffer::PositionFlag});
	addMesh("m600", CMeshSpec{299});
	Bank.add("notamesh", new CParticleSystemShape);
	// A code is the vertex count of a shape that can be used, -1 for one not found, -2 for one
	// that is not a mesh and -3 for one with too many vertices. Valid covers the whole list: 8 and
	// 12 are good codes, but the two meshes cannot be morphed together.
	struct CRow
	{
		std::vector<std::string> Names;
		std::vector<sint32> Codes;
		bool Valid;
		std::vector<std::string> Warnings;
	};
	const CRow rows[] = {
	    {{"m8", "m8b"}, {8, 8}, true, {}},
	    {{"m8", "m12"}, {8, 12}, false, {"Num vertices differs between meshs"}},
	    {{"m8", "m8plain"}, {8, 8}, false, {"Vertex format differs between meshs"}},
	    {{"m600"}, {-3}, false, {"Tried to bind a mesh that has more than 512 vertices to a particle mesh: m600"}},
	    {{"notamesh", "m8"},
	     {-2, 8},
	     false,
	     {"Tried to bind a shape that is not a mesh to a mesh particle : notamesh"}},
	    {{"nowhere"}, {-1}, false, {"mesh not found : nowhere; used as a constraint mesh particle"}},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Names[0] + " " + row.Names.back());
		auto* cm = new CPSConstraintMesh;
		Loc->bind(cm);
		cm->setShapeList(row.Names.data(), uint32(row.Names.size()));
		// Setting the list loads nothing. The shapes are looked up at the check, so the build is
		// not valid before it.
		EXPECT_FALSE(cm->isBuildValid());
		// Cleared for each row, or a warning from an earlier row could satisfy the search below.
		Warnings.clear();
		std::vector<sint32> codes;
		EXPECT_EQ(cm->checkShapes(codes), row.Valid);
		EXPECT_EQ(codes, row.Codes);
		EXPECT_EQ(cm->isBuildValid(), row.Valid);
		for (const std::string& w : row.Warnings)
		{
			EXPECT_NE(std::find(warnings().begin(), warnings().end(), w), warnings().end()) << w;
		}
		// One bad shape drops the whole list, and a single placeholder mesh takes its place.
		ASSERT_EQ(cm->getMeshes().size(), row.Valid ? row.Names.size() : 1u);
		if (!row.Valid)
		{
			EXPECT_EQ(cm->getMeshes()[0].getPtr(), Bank.getShape(DummyConstraintMeshShapeName));
		}
		Loc->remove(cm);
	}
	// An empty list is the mesh particle's cube when the bank holds it; the getters load first.
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setShapeList(nullptr, 0);
	{
		// The getters read entry 0 of a list given as empty. No assert shows that the default name
		// is in place before they index it.
		VXTEST::CAssertCounter asserts;
		EXPECT_EQ(cm->getShapeCount(), 1u);
		EXPECT_EQ(cm->getShape(), DummyMeshShapeName);
		EXPECT_EQ(cm->getShape(0), DummyMeshShapeName);
		std::string copied;
		cm->copyShapeList(&copied);
		EXPECT_EQ(copied, DummyMeshShapeName);
		EXPECT_EQ(asserts.count(), 0u);
	}
	// The name is set, but the bank does not hold the cube yet, so the build stays invalid.
	EXPECT_FALSE(cm->isBuildValid());
	// A scene without a shape bank names the list the same, though nothing loads.
	Scene.setShapeBank(nullptr);
	cm->setShapeList(nullptr, 0);
	{
		VXTEST::CAssertCounter asserts;
		EXPECT_EQ(cm->getShape(), DummyMeshShapeName);
		EXPECT_EQ(cm->getShapeCount(), 1u);
		EXPECT_EQ(asserts.count(), 0u);
		EXPECT_FALSE(cm->update());
	}
	Scene.setShapeBank(&Bank);
	Bank.add(DummyMeshShapeName, buildDummyMeshShape());
	// The list is given again so that it is looked up anew, now that the bank is back and holds
	// the cube.
	cm->setShapeList(nullptr, 0);
	EXPECT_TRUE(cm->update());
	EXPECT_EQ(cm->getMeshes()[0].getPtr(), Bank.getShape(DummyMeshShapeName));
	// Ten particles of a twelve-triangle mesh.
	addMesh("m14", CMeshSpec{6});
	cm->setShape("m14");
	EXPECT_TRUE(cm->hasOpaqueFaces());
	EXPECT_FALSE(cm->hasTransparentFaces());
	addParticles(10);
	EXPECT_EQ(cm->getNumWantedTris(), 120u);
}

TEST_F(PSMeshTest, ConstraintMeshSettings)
{
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setMorphFactorScheme(new CStoredFloat(0.5f));
	// The constant and the scheme exclude each other: setting the constant drops the scheme.
	cm->setMorphFactor(0.25f);
	EXPECT_EQ(cm->getMorphFactorScheme(), nullptr);
	EXPECT_FLOAT_EQ(cm->getMorphFactor(), 0.25f);

	cm->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	const CPSConstraintMesh::CStageTexAnim* first = cm->getGlobalTexAnims();
	CPSConstraintMesh::CStageTexAnim anim;
	anim.RotationSpeed = 2.f;
	cm->setGlobalTexAnim(1, anim);
	// Asking for the type already in use keeps the array and its values. Only going through NoAnim
	// drops them, and the next GlobalAnim starts from defaults with a scale of 1 and no rotation.
	cm->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	EXPECT_EQ(cm->getGlobalTexAnims(), first);
	EXPECT_FLOAT_EQ(cm->getGlobalTexAnim(1).RotationSpeed, 2.f);
	cm->setTexAnimType(CPSConstraintMesh::NoAnim);
	EXPECT_EQ(cm->getGlobalTexAnims(), nullptr);
	cm->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	const CPSConstraintMesh::CStageTexAnim& fresh = cm->getGlobalTexAnim(1);
	EXPECT_FLOAT_EQ(fresh.RotationSpeed, 0.f);
	EXPECT_FLOAT_EQ(fresh.ScaleStart.x, 1.f);
	EXPECT_FLOAT_EQ(fresh.ScaleStart.y, 1.f);
	{
		// Each of the three calls asserts once and changes nothing: stages run from 0 to 3, Last
		// is not a type that can be set, and 33 shared rotations are too many.
		VXTEST::CAssertCounter asserts;
		cm->forceStageModulationByColor(4, true);
		cm->setTexAnimType(CPSConstraintMesh::Last);
		cm->hintRotateTheSame(33);
		EXPECT_EQ(asserts.count(), 3u);
	}
	EXPECT_EQ(cm->getTexAnimType(), CPSConstraintMesh::GlobalAnim);

	// The texture matrix turns and scales about the centre; accelerations in t^3 / 2 and t^2 / 2.
	CPSConstraintMesh::CStageTexAnim a;
	a.TranslationSpeed = CVector2f(1.f, 0.f);
	a.TranslationAccel = CVector2f(0.f, 2.f);
	a.ScaleStart = CVector2f(2.f, 2.f);
	CMatrix m;
	a.buildMatrix(1.f, m);
	// Offset (1, 1); the centre (0.5, 0.5) moves by the offset only.
	expectNear(m.mulPoint(CVector(0.5f, 0.5f, 0)), CVector(1.5f, 1.5f, 0));
	// The point lies 0.5 to the right of the centre. The scale of 2 makes that 1, and the offset
	// adds 1: 0.5 + 1 + 1 = 2.5.
	expectNear(m.mulPoint(CVector(1.f, 0.5f, 0)), CVector(2.5f, 1.5f, 0));
	CPSConstraintMesh::CStageTexAnim turn;
	// At t = 1 the angle is pi / 2. The point's offset from the centre, (0.5, 0), turns to (0,
	// -0.5), which puts it at (0.5, 0).
	turn.RotationAccel = 3.1415927f;
	turn.buildMatrix(1.f, m);
	// Half a turn backwards after a half of pi.
	expectNear(m.mulPoint(CVector(1.f, 0.5f, 0)), CVector(0.5f, 0.f, 0));

	// Shared rotations: every index below the configuration count, also for new particles.
	cm->hintRotateTheSame(5, 1.f, 2.f);
	addParticles(20);
	float mn, mx;
	EXPECT_EQ(cm->getSharedRotations(mn, mx), 5u);
	EXPECT_FLOAT_EQ(mn, 1.f);
	EXPECT_FLOAT_EQ(mx, 2.f);
	// The index array may be longer than the number of particles, so only a lower bound is
	// required before the loop reads 20 entries.
	ASSERT_GE(cm->getConfigIndexes().size(), 20u);
	for (uint32 k = 0; k < 20; ++k)
	{
		EXPECT_LT(cm->getConfigIndexes()[k], 5u);
	}
	for (const CRotationConfig& config : cm->getRotationConfigs())
	{
		EXPECT_GE(config.AngularSpeed, 1.f);
		EXPECT_LE(config.AngularSpeed, 2.f);
	}
	cm->disableSharedRotations();
	EXPECT_EQ(cm->getSharedRotations(mn, mx), 0u);
}

// ---------------------------------------------------------------------------------------------
// Constraint mesh: drawing

TEST_F(PSMeshTest, ConstraintMeshBatchesAndTheDisplayCache)
{
	CMesh* m8 = addMesh("m8");
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setShape("m8");
	cm->setSize(1.f);
	addParticles(100);
	cm->step(PSSolidRender);
	// A batch holds at most 512 vertices, so 64 copies of an 8-vertex mesh fit: 100 particles are
	// drawn as 64 + 36. Count is in triangles, 6 per copy.
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_EQ(draws()[0].Count, 64u * 6);
	EXPECT_EQ(draws()[1].Count, 36u * 6);
	EXPECT_EQ(draws()[1].IndexBuffer->getNumIndexes(), 36u * 6 * 3);
	EXPECT_EQ(draws()[1].Vertices.size(), size_t(36 * 8) * draws()[1].VertexSize);
	// Copy k of the mesh is particle k's.
	const std::vector<CVector> src = positionsOf(m8->getVertexBuffer());
	// The second draw begins with particle 64, so its copy 5 is particle 69, which stands at x =
	// 69.
	for (uint32 v = 0; v < 8; ++v)
		expectNear(position(draws()[1], 5 * 8 + v), src[v] + CVector(69, 0, 0));
	EXPECT_TRUE(cm->getDisplayCache().holds(m8, m8->getVertexBuffer().getVertexFormat()));
	// With a colour scheme the same mesh has a second display.
	cm->setColorScheme(new CTableScheme<CRGBA>({CRGBA(10, 20, 30, 255)}));
	cm->step(PSSolidRender);
	EXPECT_EQ(cm->getDisplayCache().getNumDisplays(), 2u);
	EXPECT_TRUE(
	    cm->getDisplayCache().holds(m8, m8->getVertexBuffer().getVertexFormat() | CVertexBuffer::PrimaryColorFlag));
	// The constant colour drops the scheme, so the draws below use the plain format and make one
	// display per mesh.
	cm->setColor(CRGBA::White);

	// The 17th pair pushes out the least recently used; drawing it again builds it again.
	std::vector<CMesh*> meshes;
	// The cache holds 16 displays. Sixteen new meshes push out both displays of m8, and drawing m8
	// again pushes out cache0, by then the oldest in use.
	for (uint32 k = 0; k < 16; ++k)
	{
		meshes.push_back(addMesh("cache" + std::to_string(k)));
		cm->setShape("cache" + std::to_string(k));
		cm->step(PSSolidRender);
	}
	EXPECT_EQ(cm->getDisplayCache().getNumDisplays(), 16u);
	const uint32 format = m8->getVertexBuffer().getVertexFormat();
	EXPECT_FALSE(cm->getDisplayCache().holds(m8, format));
	EXPECT_TRUE(cm->getDisplayCache().holds(meshes[0], format));
	cm->setShape("m8");
	Drv.clearLogs();
	cm->step(PSSolidRender);
	EXPECT_EQ(draws().size(), 2u);
	EXPECT_TRUE(cm->getDisplayCache().holds(m8, format));
	EXPECT_FALSE(cm->getDisplayCache().holds(meshes[0], format));
	EXPECT_EQ(cm->getDisplayCache().getNumDisplays(), 16u);
}

TEST_F(PSMeshTest, ConstraintMeshMorphsBetweenMeshes)
{
	CMesh* a =
	    addMesh("a", CMeshSpec{3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag, 0.f, CVector(0, 0, 1)});
	CMesh* b =
	    addMesh("b", CMeshSpec{3, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag, 4.f, CVector(0, 1, 0)});
	const std::vector<CVector> pa = positionsOf(a->getVertexBuffer()), pb = positionsOf(b->getVertexBuffer());
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	const std::string names[2] = {"a", "b"};
	cm->setShapeList(names, 2);
	cm->setSize(1.f);
	addParticles(1);
	// With the particle at the origin and a size of 1, the drawn vertices are the blended mesh
	// vertices themselves.
	Loc->getPos()[0] = CVector(0, 0, 0);
	struct CRow
	{
		float Factor, Lambda;
	};
	// With two meshes the factor is held between 0 and 1, so 7 draws all of b and -2 all of a. At
	// 0.25 the height is 0.75 * 0 + 0.25 * 4 = 1.
	for (const CRow& row : {CRow{0.25f, 0.25f}, CRow{1.f, 1.f}, CRow{7.f, 1.f}, CRow{-2.f, 0.f}})
	{
		SCOPED_TRACE(row.Factor);
		cm->setMorphFactor(row.Factor);
		Drv.clearLogs();
		cm->step(PSSolidRender);
		ASSERT_EQ(draws().size(), 1u);
		const CDriverNull::CDrawRecord& d = draws()[0];
		const uint32 normalOff = d.VertexBuffer->getNormalOff();
		// Normals are blended linearly like positions, which shortens them, so they are brought
		// back to unit length.
		CVector n = (1.f - row.Lambda) * CVector(0, 0, 1) + row.Lambda * CVector(0, 1, 0);
		n.normalize();
		for (uint32 v = 0; v < 8; ++v)
		{
			expectNear(position(d, v), (1.f - row.Lambda) * pa[v] + row.Lambda * pb[v]);
			expectNear(position(d, v, normalOff), n);
		}
	}
	// A per-particle scheme wins over the constant.
	cm->setMorphFactorScheme(new CTableScheme<float>({0.5f}));
	Drv.clearLogs();
	cm->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	expectNear(position(draws()[0], 0), 0.5f * pa[0] + 0.5f * pb[0]);
}

TEST_F(PSMeshTest, ConstraintMeshColoursAndStages)
{
	CMeshSpec spec;
	spec.Flags |= CVertexBuffer::PrimaryColorFlag;
	spec.VertexColor = CRGBA(128, 255, 64, 255);
	addMesh("coloured", spec);
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setShape("coloured");
	addParticles(2);
	cm->setColorScheme(new CTableScheme<CRGBA>({CRGBA(255, 128, 255, 255), CRGBA(0, 255, 255, 128)}));
	cm->forceStageModulationByColor(1, true);
	cm->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	const CDriverNull::CDrawRecord& d = draws()[0];
	const uint32 colorOff = d.VertexBuffer->getColorOff();
	// The draw log keeps raw vertex bytes. A colour is found by the vertex stride and the colour
	// offset, and copied out because the bytes need not be aligned.
	auto colorAt = [&](uint32 v)
	{
		CRGBA c;
		std::memcpy(&c, d.Vertices.data() + size_t(v) * d.VertexSize + colorOff, 4);
		return c;
	};
	// The expected colours go through the same modulate as the colours of the mesh, so rounding
	// cannot make them differ. Index 8 + 3 is vertex 3 of the second particle's copy.
	CRGBA expected0, expected1;
	expected0.modulate(CRGBA(255, 128, 255, 255), spec.VertexColor);
	expected1.modulate(CRGBA(0, 255, 255, 128), spec.VertexColor);
	EXPECT_EQ(colorAt(0), expected0);
	EXPECT_EQ(colorAt(8 + 3), expected1);
	// Stage 1 alone modulates its texture by the diffuse colour; turning it off restores it.
	const CMaterial& source =
	    Bank.getShape("coloured") ? static_cast<CMesh*>(Bank.getShape("coloured"))->getMaterial(0) : CMaterial();
	CMaterial modulated = source;
	modulated.texEnvOpRGB(1, CMaterial::Modulate);
	modulated.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
	modulated.texEnvArg1RGB(1, CMaterial::Diffuse, CMaterial::SrcColor);
	modulated.texEnvOpAlpha(1, CMaterial::Modulate);
	modulated.texEnvArg0Alpha(1, CMaterial::Texture, CMaterial::SrcAlpha);
	modulated.texEnvArg1Alpha(1, CMaterial::Diffuse, CMaterial::SrcAlpha);
	EXPECT_EQ(d.Material.TexEnvModes[0], source.getTexEnvMode(0));
	EXPECT_EQ(d.Material.TexEnvModes[1], modulated.getTexEnvMode(1));
	// Makes sure the forced mode really differs from the mesh's own, or the check on stage 1 would
	// pass without any modulation.
	EXPECT_NE(modulated.getTexEnvMode(1), source.getTexEnvMode(1));
	cm->forceStageModulationByColor(1, false);
	// d refers into the log that is emptied here, so it must not be used below.
	Drv.clearLogs();
	cm->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	EXPECT_EQ(draws()[0].Material.TexEnvModes[1], source.getTexEnvMode(1));
	// Without a scheme the constant colour is the material's.
	cm->setColor(CRGBA(9, 8, 7, 255));
	Drv.clearLogs();
	cm->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	EXPECT_EQ(draws()[0].Material.Color, CRGBA(9, 8, 7, 255));
}

TEST_F(PSMeshTest, ConstraintMeshTextureAnimationTime)
{
	CMesh* m8 = addMesh("m8");
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setShape("m8");
	addParticles(1);
	cm->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	CPSConstraintMesh::CStageTexAnim anim;
	anim.TranslationSpeed = CVector2f(1.f, 0.f);
	cm->setGlobalTexAnim(0, anim);
	// Asking for the faces loads the shape now, before the date is moved. The animation time
	// starts here, so date 3 at a speed of 1 gives an offset of 3.
	EXPECT_TRUE(cm->hasOpaqueFaces());
	// The material is looked up in the cache on each call, so every check sees its present state.
	auto stage0 = [&]() -> const CMaterial&
	{
		const CVertexBuffer& vb = m8->getVertexBuffer();
		return cm->getDisplayCache().getMeshDisplay(m8, vb, vb.getVertexFormat()).Passes[0]->Material;
	};
	// Time runs from the load.
	PS.setSystemDate(3.f);
	cm->step(PSSolidRender);
	ASSERT_TRUE(stage0().isUserTexMatEnabled(0));
	EXPECT_NEAR(stage0().getUserTexMat(0).getPos().x, 3.f, 1e-5f);
	// A new particle restarts it when asked to.
	addParticles(1);
	cm->step(PSSolidRender);
	EXPECT_NEAR(stage0().getUserTexMat(0).getPos().x, 3.f, 1e-5f);
	// The flag acts on creations from now on: the next particle makes the present date the new
	// start, and the offset falls to 0.
	cm->setResetAnimTimeOnNewElement(true);
	addParticles(1);
	cm->step(PSSolidRender);
	EXPECT_NEAR(stage0().getUserTexMat(0).getPos().x, 0.f, 1e-5f);
	// Switched off, the cached materials are the mesh's again.
	cm->setTexAnimType(CPSConstraintMesh::NoAnim);
	EXPECT_FALSE(stage0().isUserTexMatEnabled(0));
}

TEST_F(PSMeshTest, ConstraintMeshSharedRotationsAndResidentBuffers)
{
	CMesh* m8 = addMesh("m8");
	auto* cm = new CPSConstraintMesh;
	Loc->bind(cm);
	cm->setShape("m8");
	// Equal bounds make both configurations turn at a speed of 1. With six particles on two
	// configurations, at least two particles must share one.
	cm->hintRotateTheSame(2, 1.f, 1.f);
	addParticles(6);
	// All particles sit at one point, so their vertices can differ by rotation only.
	for (uint32 k = 0; k < 6; ++k)
		Loc->getPos()[k] = CVector(0, 0, 0);
	cm->setPlaneBasisScheme(new CTableScheme<CPlaneBasis>({CPlaneBasis(CVector(1, 0, 0))}));
	// The mesh's buffer goes to the driver: it is read through a copy from then on.
	Drv.activeVertexBuffer(const_cast<CVertexBuffer&>(m8->getVertexBuffer()));
	ASSERT_NE(m8->getVertexBuffer().getLocation(), CVertexBuffer::NotResident);
	// The rotations advance by the elapsed time, so it must not be zero for the second draw to
	// differ from the first.
	CParticleSystem::StepEllapsedTime = 0.1f;
	VXTEST::CAssertCounter asserts;
	cm->step(PSSolidRender);
	EXPECT_EQ(asserts.count(), 0u);
	ASSERT_EQ(draws().size(), 1u);
	// Particles of one configuration have the same vertices.
	const std::vector<uint32>& configs = cm->getConfigIndexes();
	for (uint32 i = 0; i < 6; ++i)
		for (uint32 j = 0; j < 6; ++j)
			if (configs[i] == configs[j])
				for (uint32 v = 0; v < 8; ++v)
					expectNear(position(draws()[0], 8 * i + v), position(draws()[0], 8 * j + v));
	// The configurations turn at every draw.
	const CVector before = position(draws()[0], 1);
	const uint32 config1 = configs[0];
	Drv.clearLogs();
	cm->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	// The particle keeps its configuration, so the change below comes from the configuration
	// turning and not from a new assignment.
	EXPECT_EQ(cm->getConfigIndexes()[0], config1);
	EXPECT_GT((position(draws()[0], 1) - before).norm(), 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Records

// A constraint mesh record of version 3 (one shape name).
std::vector<uint8> constraintRecordV3(const std::string& name)
{
	// A default constraint mesh supplies the parts written by its own serial methods; the rest is
	// written by hand. The order of the writes is the record's layout and must stay as the loader
	// reads version 3.
	CPSConstraintMesh source;
	CMemStream s;
	s.serialVersion(3);
	source.CPSParticle::serial(s);
	source.serialSizeScheme(s);
	source.serialPlaneBasisScheme(s);
	uint32 configs = 2;
	float mn = 0.5f, mx = 1.5f;
	s.serial(configs, mn, mx);
	std::string shape = name;
	s.serial(shape);
	source.serialColorScheme(s);
	// A bit mask with one bit per stage: 5 is binary 101, so stages 0 and 2 are forced and stage 1
	// is not.
	uint8 stages = 5;
	bool forceLighting = true, anim = true, reset = true;
	s.serial(stages, forceLighting, anim);
	s.serialVersion(0);
	// The speed is the stage number, so a stage read out of place would show.
	for (uint32 k = 0; k < 4; ++k)
	{
		CPSConstraintMesh::CStageTexAnim a;
		a.RotationSpeed = float(k);
		a.serial(s);
	}
	s.serial(reset);
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

TEST_F(PSMeshTest, MeshRecords)
{
	CPSMesh mesh("dir/box.shape");
	mesh.setSize(3.f);
	mesh.setAngle2D(12.f);
	const std::vector<uint8> meshBytes = record(mesh);
	CPSMesh meshBack;
	readInto(meshBack, meshBytes);
	EXPECT_EQ(meshBack.getShape(), "dir/box.shape");
	EXPECT_FLOAT_EQ(meshBack.getSize(), 3.f);
	EXPECT_FLOAT_EQ(meshBack.getAngle2D(), 12.f);
	EXPECT_EQ(record(meshBack), meshBytes);

	CPSConstraintMesh cm;
	// One name uses slashes and the other backslashes with a drive. The constraint mesh record
	// drops both kinds of directory, while the mesh particle above keeps its whole path.
	const std::string names[2] = {"dir/a.shape", "c:\\dir\\b.shape"};
	cm.setShapeList(names, 2);
	cm.setMorphFactorScheme(new CStoredFloat(0.75f));
	cm.forceStageModulationByColor(2, true);
	cm.forceVertexColorLighting(true);
	cm.setTexAnimType(CPSConstraintMesh::GlobalAnim);
	CPSConstraintMesh::CStageTexAnim anim;
	anim.TranslationStart = CVector2f(0.25f, 0.5f);
	anim.ScaleAccel = CVector2f(3.f, 4.f);
	cm.setGlobalTexAnim(3, anim);
	cm.setResetAnimTimeOnNewElement(true);
	cm.hintRotateTheSame(3, 0.5f, 2.f);
	const std::vector<uint8> bytes = record(cm);
	CPSConstraintMesh back;
	readInto(back, bytes);
	ASSERT_EQ(back.getShapeCount(), 2u);
	EXPECT_EQ(back.getShape(0), "a.shape");
	EXPECT_EQ(back.getShape(1), "b.shape");
	ASSERT_NE(back.getMorphFactorScheme(), nullptr);
	// get is not const, hence the cast. The stored constant needs no located, so null is enough.
	EXPECT_FLOAT_EQ(const_cast<CPSAttribMaker<float>*>(back.getMorphFactorScheme())->get(nullptr, 0), 0.75f);
	EXPECT_TRUE(back.isStageModulationForced(2));
	EXPECT_FALSE(back.isStageModulationForced(1));
	EXPECT_TRUE(back.isVertexColorLightingForced());
	EXPECT_TRUE(back.getResetAnimTimeOnNewElement());
	ASSERT_EQ(back.getTexAnimType(), CPSConstraintMesh::GlobalAnim);
	EXPECT_FLOAT_EQ(back.getGlobalTexAnim(3).TranslationStart.y, 0.5f);
	EXPECT_FLOAT_EQ(back.getGlobalTexAnim(3).ScaleAccel.x, 3.f);
	float mn, mx;
	EXPECT_EQ(back.getSharedRotations(mn, mx), 3u);
	EXPECT_FLOAT_EQ(mx, 2.f);
	// Written again, the names are already without directories.
	EXPECT_EQ(record(back), bytes);

	// Version 3: one shape.
	CPSConstraintMesh old;
	readInto(old, constraintRecordV3("old.shape"));
	ASSERT_EQ(old.getShapeCount(), 1u);
	EXPECT_EQ(old.getShape(), "old.shape");
	EXPECT_EQ(old.getSharedRotations(mn, mx), 2u);
	EXPECT_TRUE(old.isStageModulationForced(0) && old.isStageModulationForced(2));
	EXPECT_FLOAT_EQ(old.getGlobalTexAnim(3).RotationSpeed, 3.f);
	// A load brings in the names only; the meshes are still to be looked up.
	EXPECT_FALSE(old.isBuildValid());
	// More shared rotations than the pre-rotated buffers hold are refused.
	std::vector<uint8> tooMany = bytes;
	CPSConstraintMesh probe;
	// Writing the same leading parts with a fresh object gives the offset of the rotation count.
	// This works because cm left its size and plane basis at their defaults; setting either above
	// could shift the count.
	CMemStream head;
	head.serialVersion(4);
	probe.CPSParticle::serial(head);
	probe.serialSizeScheme(head);
	probe.serialPlaneBasisScheme(head);
	const size_t countAt = head.length();
	const uint32 bad = 33;
	std::memcpy(tooMany.data() + countAt, &bad, 4);
	CPSConstraintMesh target;
	EXPECT_THROW(readInto(target, tooMany), EInvalidDataStream);
}

TEST_F(PSMeshTest, DamagedSystemsOfMeshRenderers)
{
	// This system has no scene, so neither renderer can load shapes or make instances. The record
	// holds both kinds in one located, with schemes, animation and shared rotations present so
	// that damage can hit those parts too.
	CParticleSystem ps;
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(3);
	loc->bind(new CPSMesh("box.shape"));
	auto* cm = new CPSConstraintMesh;
	const std::string names[2] = {"a", "b"};
	cm->setShapeList(names, 2);
	cm->setTexAnimType(CPSConstraintMesh::GlobalAnim);
	cm->hintRotateTheSame(2);
	loc->bind(cm);
	loc->newElement(CVector(1, 2, 3));
	const std::string bytes = writeBinary(&ps);
	expectDamagedSystemsHandled(bytes, 1);
}

} // namespace
} // namespace VX3DTEST
