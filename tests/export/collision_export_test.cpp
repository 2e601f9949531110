// The collision export from the host scene: collision mesh builds, primitive blocks and the
// collision world of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "export_fixture.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/collision_world.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/primitive_block.h"
#include "vyx/pacs/retriever_bank.h"
#include "win/clipboard.h"

using namespace VXMISC;
using namespace VXPACS;
using namespace VXEXPORTTEST;

namespace
{

// Follows a report in the listener text but not on the clipboard nor in the failures told to a
// batch run, so tests compare each of those against the bare report.
const std::string ClipboardNote = "\n\n(This message was copied in the clipboard)";

// A rectangle of quads, two counter-clockwise triangles a quad, every edge visible.
struct CFloor
{
	// Counts of quads, not of vertices: 2 by 1 gives 3 * 2 = 6 vertices and 2 * 2 * 1 = 4 faces.
	int QuadsX = 1, QuadsY = 1;
	float QuadSize = 1.f;
	// The corner of lowest x and y, where vertex 0 lies, in the node's own space before its
	// transform.
	Point3 Origin;
	unsigned short Material = 0;
};

// Vertices run row by row along x, so corner (x, y) has index y * (QuadsX + 1) + x, and each quad
// gives its lower-right triangle first, then its upper-left one. Several tests count on both
// orders when they name a face or vertex by number.
TriObject* floorMesh(const CFloor& f)
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	const int w = f.QuadsX + 1;
	m.setNumVerts(w * (f.QuadsY + 1));
	for (int y = 0; y <= f.QuadsY; ++y)
		for (int x = 0; x <= f.QuadsX; ++x)
			m.setVert(y * w + x, f.Origin + Point3(float(x) * f.QuadSize, float(y) * f.QuadSize, 0.f));
	m.setNumFaces(2 * f.QuadsX * f.QuadsY);
	int face = 0;
	for (int y = 0; y < f.QuadsY; ++y)
		for (int x = 0; x < f.QuadsX; ++x)
		{
			// Corners counter-clockwise from the lower left. A floor of one quad has w = 2, so
			// they are 0, 1, 3, 2 and the faces (0, 1, 3) and (0, 3, 2).
			const int v0 = y * w + x, v1 = v0 + 1, v2 = v0 + w + 1, v3 = v0 + w;
			m.faces[size_t(face)].setVerts(v0, v1, v2);
			m.faces[size_t(face++)].setMatID(f.Material);
			// The diagonal runs from v2 to v0 in the first triangle and from v0 to v2 here; such
			// opposite directions are what lets two faces link along an edge.
			m.faces[size_t(face)].setVerts(v0, v2, v3);
			m.faces[size_t(face++)].setMatID(f.Material);
		}
	return t;
}

// A mesh of these vertices and faces.
TriObject* triMesh(const std::vector<Point3>& vertices, const std::vector<std::array<int, 3>>& faces)
{
	// Indices go in as given: a face may name a vertex twice or run against its neighbour, which
	// the tests of dropped faces and edge issues make use of.
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(int(vertices.size()));
	m.verts = vertices;
	m.setNumFaces(int(faces.size()));
	for (size_t f = 0; f < faces.size(); ++f)
		m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
	return t;
}

// The host scene and the clipboard are shared by the whole process, so both are emptied before and
// after a test. List, Bank and World are filled by the exporter and owned here, which is why a
// test that exports twice must free them in between.
class CollisionExport : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		Core = GetCOREInterface();
		Core->ResetScene();
		VXWIN::CClipboard::instance().reset();
	}
	void TearDown() override
	{
		// The list holds plain pointers to its builds, so each is deleted by hand. World goes
		// before Bank because it refers to it; in a test that never made them both are null and
		// the deletes do nothing.
		for (auto& entry : List)
			delete entry.second;
		delete World;
		delete Bank;
		Core->ResetScene();
		VXWIN::CClipboard::instance().reset();
		CExportTest::TearDown();
	}

	// A new exporter for each call, so nothing kept inside one can carry over from one export to
	// the next within a test.
	CExportVyx exporter() { return CExportVyx(false, false, false, Core, "Vyx Export", nullptr); }

	// A collision value of 0 writes no mark at all, and a null group writes no name, which is how
	// tests get unmarked nodes and nodes that fall into the default group.
	INode* node(const char* name, Object* object, int collision = 1, const char* group = nullptr, bool exterior = false)
	{
		INode* n = Core->CreateObjectNode(object);
		n->SetName(name);
		if (collision)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION, collision);
		if (exterior)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION_EXTERIOR, 1);
		if (group)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INSTANCE_GROUP_NAME, std::string(group));
		return n;
	}

	// Takes the list by value so a test can write the nodes in braces while the exporter still
	// gets a named vector. The result is null when the build was dropped, so tests check it before
	// use.
	std::unique_ptr<CCollisionMeshBuild> build(std::vector<INode*> nodes)
	{
		return std::unique_ptr<CCollisionMeshBuild>(exporter().createCollisionMeshBuild(nodes, 0));
	}

	static std::string clipboardText()
	{
		// A clipboard that can't be opened gives "<held>", to tell it from one that opens and has
		// no text, which gives an empty string.
		VXWIN::CClipboard& c = VXWIN::CClipboard::instance();
		std::vector<uint8> bytes;
		if (!c.open())
			return "<held>";
		const bool has = c.getData(VXWIN::CfText, bytes);
		c.close();
		// The stored text ends in a terminating byte, which is cut off here; the check for no
		// bytes comes first because end() - 1 on an empty vector is undefined.
		return has && !bytes.empty() ? std::string(bytes.begin(), bytes.end() - 1) : std::string();
	}

	// A face of the build whose three vertices are these, in any order of rotation.
	static const CCollisionFace* faceAt(const CCollisionMeshBuild& b, const CVector& a)
	{
		// Goes by the centre of the face, not its corners: the first face whose centre lies within
		// 0.2 of the point wins, and null means none does. The two halves of a unit quad have
		// centres (2/3, 1/3) and (1/3, 2/3), about 0.47 apart, so 0.2 can't confuse them.
		for (const CCollisionFace& f : b.Faces)
		{
			const CVector c = (b.Vertices[f.V[0]] + b.Vertices[f.V[1]] + b.Vertices[f.V[2]]) * (1.f / 3);
			if ((c - a).norm() < 0.2f)
				return &f;
		}
		return nullptr;
	}

	Interface* Core = nullptr;
	TCollisionMeshBuildList List;
	CRetrieverBank* Bank = nullptr;
	CGlobalRetriever* World = nullptr;
};

} // namespace

TEST_F(CollisionExport, NodesMeetingAlongAnEdgeWeldAndLink)
{
	struct Case
	{
		float Gap;
		size_t Vertices;
		bool Linked;
	};
	// The weld distance lies between the two gaps. At 0.004 the two pairs of facing corners merge,
	// 8 - 2 = 6 vertices; at 0.006 all 8 stay and no edge links.
	for (const Case c : {Case{0.004f, 6, true}, Case{0.006f, 8, false}})
	{
		Core->ResetScene();
		CFloor left, right;
		right.Origin = Point3(1.f + c.Gap, 0, 0);
		INode* a = node("left", floorMesh(left));
		INode* b = node("right", floorMesh(right));
		std::unique_ptr<CCollisionMeshBuild> m = build({a, b});
		ASSERT_NE(m, nullptr) << c.Gap;
		EXPECT_EQ(m->Vertices.size(), c.Vertices) << c.Gap;
		ASSERT_EQ(m->Faces.size(), 4u);
		// The left quad's lower-right triangle faces the right quad's upper-left one.
		const CCollisionFace* l = faceAt(*m, CVector(2.f / 3, 1.f / 3, 0));
		const CCollisionFace* r = faceAt(*m, CVector(1 + c.Gap + 1.f / 3, 2.f / 3, 0));
		ASSERT_TRUE(l && r);
		// An edge holds the index of the neighbouring face, so the pointers are turned into
		// positions in Faces.
		const sint32 rIndex = sint32(r - m->Faces.data()), lIndex = sint32(l - m->Faces.data());
		// Edge k lies opposite corner k. The left face (0, 1, 3) has its right side opposite
		// corner 0, hence edge 0; the right face has its left side opposite its second corner,
		// hence edge 1.
		EXPECT_EQ(l->Edge[0] == rIndex, c.Linked) << c.Gap;
		EXPECT_EQ(r->Edge[1] == lIndex, c.Linked) << c.Gap;
	}
}

TEST_F(CollisionExport, AVertexOnAnotherNodesEdgeCutsItSoTheyLink)
{
	// A corridor meeting the middle of a room's side, its corners on the room's edge (one a
	// little off it, within the weld distance), and, mirrored, a room meeting the corridor's end.
	struct Case
	{
		const char* Name;
		CFloor Room, Corridor;
		CVector Start, Delta;
	};
	// The room covers 0 to 4 on both axes. The corridor runs from x = 4.003 to 8.003 and y = 1 to
	// 3, so its end corners fall inside the room's side x = 4 and not on its corners.
	CFloor room, corridor;
	room.QuadSize = 4.f;
	corridor.QuadsX = 2, corridor.QuadSize = 2.f, corridor.Origin = Point3(4.003f, 1, 0);
	CFloor wideRoom = room, wideCorridor = corridor;
	// In the second case the seam is x = 8, with corridor corners at y = 1 and 3 and room corners
	// at 1.5, 2.5 and 3.5. Each side has a corner inside an edge of the other, so both get cut.
	wideRoom.QuadsY = 2, wideRoom.QuadSize = 1.f, wideRoom.Origin = Point3(8, 1.5f, 0);
	wideCorridor.Origin = Point3(4, 1, 0);
	// Room and Corridor only say which node is made first: in the second case the corridor floor
	// goes in as the room and the other way round.
	for (const Case& c : {Case{"room", room, corridor, CVector(2, 2, 0), CVector(5, 0, 0)},
	                      Case{"end", wideCorridor, wideRoom, CVector(6, 2, 0), CVector(2.5f, 0, 0)}})
	{
		SCOPED_TRACE(c.Name);
		Core->ResetScene();
		// Freed and set to null for the next pass, World first as it refers to Bank. With the old
		// pointer left in place the null check below would pass on the last case's world.
		delete World, World = nullptr;
		delete Bank, Bank = nullptr;
		node("room", floorMesh(c.Room));
		node("corridor", floorMesh(c.Corridor));
		std::string ig;
		exporter().computeCollisionRetriever(0, Bank, World, "", "", ig);
		ASSERT_NE(World, nullptr);
		const UGlobalPos start = World->retrievePosition(c.Start);
		// A negative instance means the point lies on no retriever, and the walk would then start
		// from nowhere.
		ASSERT_GE(start.InstanceId, 0);
		// A body of 0.3 walks across the seam; nothing stops it on the way.
		const std::vector<CCollisionContact>* contacts =
		    World->testCylinderMovement(start, c.Delta, 0.3f, World->_Scratch);
		ASSERT_NE(contacts, nullptr);
		// A contact with a surface of 0 or more is a crossing into that surface; a negative one is
		// a border with nothing beyond, which would stop the body.
		for (const CCollisionContact& contact : *contacts)
			EXPECT_GE(contact.Surface.SurfaceIndex, 0) << contact.Time;
		// Moves by the whole step from the same start and with the same scratch as the movement
		// test above. The x reached is 2 + 5 = 7 in the first case and 6 + 2.5 = 8.5 in the
		// second.
		const UGlobalPos end = World->doMove(start, c.Delta, 1.f, World->_Scratch, true);
		EXPECT_NEAR(World->getGlobalPosition(end).x, c.Start.x + c.Delta.x, 1e-3);
	}

	// A corner touching the middle of an edge with no edge along it cuts nothing.
	Core->ResetScene();
	TriObject* t = CreateNewTriObject();
	t->GetMesh().setNumVerts(3);
	// The tip at (4, 2) touches the middle of the room's side, but the other corners lie away from
	// it at x = 6. A cut would make four faces of the three.
	t->GetMesh().verts = {Point3(4, 2, 0), Point3(6, 1, 0), Point3(6, 3, 0)};
	t->GetMesh().setNumFaces(1);
	t->GetMesh().faces[0].setVerts(0, 1, 2);
	std::unique_ptr<CCollisionMeshBuild> touching = build({node("room", floorMesh(room)), node("spike", t)});
	ASSERT_NE(touching, nullptr);
	EXPECT_EQ(touching->Faces.size(), 3u);

	// Nor where a piece would double an edge already there (a fold of one face over another).
	Core->ResetScene();
	t = CreateNewTriObject();
	t->GetMesh().setNumVerts(3);
	t->GetMesh().verts = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, 1, 0)};
	t->GetMesh().setNumFaces(1);
	t->GetMesh().faces[0].setVerts(0, 1, 2);
	TriObject* folded = CreateNewTriObject();
	folded->GetMesh().setNumVerts(5);
	// The second folded face runs from (0, 0) to (1, 0), the same way as the piece that a cut of
	// the lower triangle's edge at (1, 0) would leave. Two faces running the same way along one
	// edge can't link, so the three faces must stay as they are.
	folded->GetMesh().verts = {Point3(1, 0, 0), Point3(0.5f, -1, 0), Point3(1.5f, 0, 0), Point3(0, 0, 0),
	                           Point3(0.5f, 0.5f, 0)};
	folded->GetMesh().setNumFaces(2);
	folded->GetMesh().faces[0].setVerts(0, 1, 2);
	folded->GetMesh().faces[1].setVerts(3, 0, 4);
	std::unique_ptr<CCollisionMeshBuild> kept = build({node("under", t), node("fold", folded)});
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept->Faces.size(), 3u);
}

TEST_F(CollisionExport, NodesMeetingAroundAHoleLinkAndKeepItsWalls)
{
	// Four rectangles round a 1 x 1 hole, the short ones meeting the long ones' edges; the
	// second time the left side is modelled mirrored, as a copy scaled by -1 is.
	const auto rect = [&](const char* name, float x0, float y0, float x1, float y1, bool mirrored)
	{
		TriObject* t = CreateNewTriObject();
		// A mirrored rectangle has its x negated here and again by the node's transform, so it
		// stands on the same place in the world either way.
		const float s = mirrored ? -1.f : 1.f;
		t->GetMesh().setNumVerts(4);
		t->GetMesh().verts = {Point3(s * x0, y0, 0), Point3(s * x1, y0, 0), Point3(s * x1, y1, 0),
		                      Point3(s * x0, y1, 0)};
		t->GetMesh().setNumFaces(2);
		t->GetMesh().faces[0].setVerts(0, 1, 2);
		t->GetMesh().faces[1].setVerts(0, 2, 3);
		// Negating x turned the triangles clockwise; swapping two corners makes them
		// counter-clockwise again in the node's own space. Only the node's transform then mirrors
		// them, as with a copy scaled in the scene.
		if (mirrored)
			for (int f = 0; f < 2; ++f)
				std::swap(t->GetMesh().faces[f].v[1], t->GetMesh().faces[f].v[2]);
		INode* n = node(name, t);
		if (mirrored)
			n->SetNodeTM(0, ScaleMatrix(Point3(-1, 1, 1)));
	};
	struct Walk
	{
		CVector From, To;
		bool Passes;
	};
	for (const bool mirrored : {false, true})
	{
		SCOPED_TRACE(mirrored ? "mirrored" : "plain");
		Core->ResetScene();
		delete World, World = nullptr;
		delete Bank, Bank = nullptr;
		// The corners of the short rectangles at (1, 1) and (1, 2) cut the left one's side into
		// three. The outer pieces link, and the middle one, beside the hole, has no neighbour and
		// stays a wall. Only the left and lower rectangles are mirrored, so mirrored nodes also
		// meet plain ones.
		rect("left", 0, 0, 1, 3, mirrored);
		rect("right", 2, 0, 3, 3, false);
		rect("below", 1, 0, 2, 1, mirrored);
		rect("above", 1, 2, 2, 3, false);
		std::string ig;
		exporter().computeCollisionRetriever(0, Bank, World, "", "", ig);
		ASSERT_NE(World, nullptr);
		// The way at y = 1.5 leads over the hole and must be stopped. Those at 0.5 and 2.5 cross
		// the short rectangles, one in each direction, and with a radius of 0.2 keep 0.3 clear of
		// their sides.
		for (const Walk& w : {Walk{CVector(0.5f, 1.5f, 0), CVector(2.5f, 1.5f, 0), false},
		                      Walk{CVector(0.5f, 0.5f, 0), CVector(2.5f, 0.5f, 0), true},
		                      Walk{CVector(2.5f, 2.5f, 0), CVector(0.5f, 2.5f, 0), true}})
		{
			const UGlobalPos start = World->retrievePosition(w.From);
			const std::vector<CCollisionContact>* contacts =
			    World->testCylinderMovement(start, w.To - w.From, 0.2f, World->_Scratch);
			ASSERT_NE(contacts, nullptr);
			bool stopped = false;
			for (const CCollisionContact& contact : *contacts)
				stopped |= contact.Surface.SurfaceIndex < 0;
			EXPECT_EQ(stopped, !w.Passes) << w.From.y;
		}
	}
}

TEST_F(CollisionExport, VerticesOfOneNodeNeverWeld)
{
	// Two triangles of one node on coincident, unshared vertices.
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(6);
	// Vertices 3 and 4 repeat 0 and 2, so the triangles meet along the diagonal in space but share
	// no index. Across two nodes these pairs would weld.
	m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
	m.setNumFaces(2);
	m.faces[0].setVerts(0, 1, 2);
	m.faces[1].setVerts(3, 4, 5);
	std::unique_ptr<CCollisionMeshBuild> b = build({node("split", t)});
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->Vertices.size(), 6u);
	// An edge without a neighbour holds -1 and a link holds an index of 0 or more, so the sum is
	// -3 only when all three edges are open.
	for (const CCollisionFace& f : b->Faces)
		EXPECT_EQ(f.Edge[0] + f.Edge[1] + f.Edge[2], -3);
}

TEST_F(CollisionExport, FacesTakeVisibilityMaterialAndSurface)
{
	// An exterior node with materials 0 to 3, then a plain one with materials 0 to 3.
	auto fourMaterials = [](Point3 origin)
	{
		CFloor f;
		f.QuadsX = 2, f.Origin = origin;
		TriObject* t = floorMesh(f);
		for (int i = 0; i < 4; ++i)
			t->GetMesh().faces[size_t(i)].setMatID((unsigned short)i);
		return t;
	};
	TriObject* outside = fourMaterials(Point3(0, 0, 0));
	// Host edge bits 1, 2, 0 give edges 0, 1, 2.
	outside->GetMesh().faces[0].setEdgeVisFlags(0, 1, 0);
	outside->GetMesh().faces[1].setEdgeVisFlags(0, 0, 1);
	outside->GetMesh().faces[2].setEdgeVisFlags(1, 0, 0);
	INode* ext = node("skin", outside, 1, nullptr, true);
	INode* in = node("rooms", fourMaterials(Point3(10, 0, 0)));
	// A node whose value is 2 is still taken when given directly.
	INode* two = node("other", fourMaterials(Point3(20, 0, 0)), 2);
	std::unique_ptr<CCollisionMeshBuild> b = build({ext, in, two});
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(b->Faces.size(), 12u);
	// One row a face, one column an exported edge. Host edge 1 joins corners 1 and 2, the side
	// opposite corner 0, so the flags (0, 1, 0) of face 0 come out as visible edge 0.
	const bool vis[3][3] = {{true, false, false}, {false, true, false}, {false, false, true}};
	for (int i = 0; i < 3; ++i)
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(b->Faces[size_t(i)].Visibility[k], vis[i][k]) << i << " " << k;
	// Exterior faces get surface -1 whatever their material. The second node's materials 0 to 3
	// become surfaces 1 to 4 and the third's 5 to 8, so equal materials on different nodes still
	// give different surfaces.
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(b->Faces[size_t(i)].Surface, -1);
		EXPECT_EQ(b->Faces[size_t(i)].Material, i);
		EXPECT_EQ(b->Faces[size_t(4 + i)].Surface, 1 + i);
		EXPECT_EQ(b->Faces[size_t(8 + i)].Surface, 5 + i);
	}
	// Faces keep the order of the nodes given: face 4 is the first of the second node, and its
	// first corner is that floor's origin.
	EXPECT_EQ(b->Vertices[b->Faces[4].V[0]], CVector(10, 0, 0));
}

TEST_F(CollisionExport, NodesMoveToTheWorldAndTemporariesGo)
{
	// Geometry of another class converts to a temporary triangle object.
	auto* geom = new GenericGeomObject(Class_ID(0x10, 0), GEOMOBJECT_CLASS_ID);
	// Goes into no node, so the test frees it itself. It lives until the end and is part of both
	// live counts below.
	std::unique_ptr<TriObject> source(floorMesh(CFloor()));
	geom->SetMesh(source->mesh);
	INode* n = node("box", geom);
	n->SetNodeTM(0, TransMatrix(Point3(5, 6, 7)));
	INode* shape = node("curve", new ShapeObject);
	// Taken once all the nodes and objects exist, so an equal count after the build shows that the
	// object made for the conversion is gone.
	const int live = Animatable::LiveCount();
	// The shape comes first to show that a node giving no mesh is passed over: it neither fails
	// the build nor adds a vertex.
	std::unique_ptr<CCollisionMeshBuild> b = build({shape, n});
	EXPECT_EQ(Animatable::LiveCount(), live);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(b->Vertices.size(), 4u);
	// The floor's far corner (1, 1, 0) moved by (5, 6, 7).
	EXPECT_EQ(b->Vertices[3], CVector(6, 7, 7));
}

TEST_F(CollisionExport, MirroredNodesFaceAsTheHostShowsThem)
{
	// The floor's faces look up; mirrored across a vertical plane they still do, across the
	// floor's own plane they look down. The edges stay those of the same corners.
	struct Case
	{
		const char* Name;
		Matrix3 Tm;
		float Up;
	};
	// Points are multiplied from the left, so the turn comes first and the mirroring scale after
	// it. The determinant is negative, as for the plain mirrors, while the half turn flips two
	// axes and keeps it positive.
	Matrix3 turned = RotateZMatrix(0.5f) * ScaleMatrix(Point3(-2, 2, 2));
	turned.SetTrans(Point3(3, 4, 5));
	for (const Case& c : {Case{"plain", Matrix3(), 1.f}, Case{"mirror x", ScaleMatrix(Point3(-1, 1, 1)), 1.f},
	                      Case{"mirror z", ScaleMatrix(Point3(1, 1, -1)), -1.f}, Case{"turned mirror", turned, 1.f},
	                      Case{"half turn", ScaleMatrix(Point3(-1, -1, 1)), 1.f}})
	{
		Core->ResetScene();
		TriObject* t = floorMesh(CFloor());
		// Only the edge from the first corner to the second is visible.
		t->GetMesh().faces[0].setEdgeVisFlags(1, 0, 0);
		INode* n = node("floor", t);
		n->SetNodeTM(0, c.Tm);
		std::unique_ptr<CCollisionMeshBuild> b = build({n});
		ASSERT_NE(b, nullptr) << c.Name;
		ASSERT_EQ(b->Faces.size(), 2u) << c.Name;
		for (const CCollisionFace& f : b->Faces)
		{
			const CVector& v0 = b->Vertices[f.V[0]];
			// The cross product of two sides shows which way the corners run; times Up it must be
			// above zero, so a face of no area would fail as well.
			const CVector normal = (b->Vertices[f.V[1]] - v0) ^ (b->Vertices[f.V[2]] - v0);
			EXPECT_GT(normal.z * c.Up, 0.f) << c.Name;
		}
		// The visible edge joins the world images of host vertices 0 and 1.
		const CCollisionFace& f = b->Faces[0];
		// The edge is found by where its ends lie and not by its number, because turning a
		// mirrored face round changes which corner, and so which edge, has which number.
		for (int k = 0; k < 3; ++k)
		{
			const CVector a = b->Vertices[f.V[(k + 1) % 3]], z = b->Vertices[f.V[(k + 2) % 3]];
			CVector h0, h1;
			CExportVyx::convertVector(h0, Point3(0, 0, 0) * c.Tm);
			CExportVyx::convertVector(h1, Point3(1, 0, 0) * c.Tm);
			// Either direction counts, since a face that was turned round runs along the same edge
			// the other way.
			const bool joins = ((a - h0).norm() < 1e-4f && (z - h1).norm() < 1e-4f) ||
			                   ((a - h1).norm() < 1e-4f && (z - h0).norm() < 1e-4f);
			EXPECT_EQ(f.Visibility[k], joins) << c.Name << " edge " << k;
		}
	}
}

TEST_F(CollisionExport, TheListGroupsNodesByName)
{
	CFloor f;
	INode* b1 = node("b1", floorMesh(f), 1, "b");
	f.Origin = Point3(5, 0, 0);
	INode* a = node("a", floorMesh(f), 1, "a");
	f.Origin = Point3(10, 0, 0);
	INode* b2 = node("b2", floorMesh(f), 1, "b");
	f.Origin = Point3(20, 0, 0);
	INode* none = node("none", floorMesh(f));
	INode* two = node("two", floorMesh(f), 2, "c");
	INode* plain = node("plain", floorMesh(f), 0);
	// Groups come out in the order their names first appear, so "b" stands before "a" and takes
	// both its nodes, 2 + 2 faces. The node marked 2 and the unmarked one are left out.
	std::vector<INode*> nodes = {b1, a, b2, none, two, plain};
	ASSERT_TRUE(exporter().createCollisionMeshBuildList(nodes, 0, List));
	ASSERT_EQ(List.size(), 3u);
	EXPECT_EQ(List[0].first, "b");
	EXPECT_EQ(List[0].second->Faces.size(), 4u);
	EXPECT_EQ(List[1].first, "a");
	EXPECT_EQ(List[2].first, "unknown_ig");

	// A node without an object fails the whole list; no collision node gives none.
	TCollisionMeshBuildList other;
	// The second node has no object but carries the collision mark, so it is taken up and can't be
	// evaluated.
	std::vector<INode*> withEmpty = {a, node("empty", nullptr)};
	EXPECT_FALSE(exporter().createCollisionMeshBuildList(withEmpty, 0, other));
	std::vector<INode*> plainOnly = {plain, two};
	EXPECT_FALSE(exporter().createCollisionMeshBuildList(plainOnly, 0, other));
	EXPECT_TRUE(other.empty());
}

TEST_F(CollisionExport, AFaceOfNoAreaIsNotCutAtItsOwnCorner)
{
	// A sliver whose corners lie on one line, alone and beside a floor: the corner in the middle
	// of its long edge is its own, and cuts nothing.
	for (const bool floor : {false, true})
	{
		SCOPED_TRACE(floor);
		// Corner 0 is exactly halfway between the other two, so it lies on the edge joining them,
		// where a corner of another node would cut.
		std::vector<INode*> nodes = {
		    node("sliver", triMesh({Point3(0, 0, 0), Point3(1, -3, 2), Point3(-1, 3, -2)}, {{0, 1, 2}}))};
		if (floor)
			nodes.push_back(node("floor", floorMesh(CFloor{2, 2, 1.f, Point3(5, 5, 0)})));
		std::unique_ptr<CCollisionMeshBuild> b = build(nodes);
		ASSERT_NE(b, nullptr) << clipboardText();
		ASSERT_EQ(b->Faces.size(), floor ? 9u : 1u);
		// The same three indices in the same order: the face was neither cut nor turned round.
		// With the floor there are 8 + 1 = 9 faces.
		EXPECT_EQ(std::vector<uint32>(b->Faces[0].V, b->Faces[0].V + 3), (std::vector<uint32>{0, 1, 2}));
	}
}

TEST_F(CollisionExport, WeldedAwayFacesAreReportedAndRemoved)
{
	CFloor f;
	INode* a = node("floor", floorMesh(f));
	// Two vertices of one triangle both weld to the floor's corner.
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(4);
	// The second and third corners lie 0.002 either side of the floor's corner at the origin and
	// both weld to it. Face 1 uses both and collapses to a line; face 0 uses one of them and
	// stays, so 2 + 1 = 3 faces are left.
	m.verts = {Point3(-1, -1, 0), Point3(0.002f, 0, 0), Point3(-0.002f, 0, 0), Point3(-1, 0, 0)};
	m.setNumFaces(2);
	m.faces[0].setVerts(0, 1, 3);
	m.faces[1].setVerts(0, 1, 2);
	INode* b = node("sliver", t);
	VXTEST::CTextLogCapture log;
	std::unique_ptr<CCollisionMeshBuild> built = build({a, b});
	ASSERT_NE(built, nullptr);
	EXPECT_EQ(built->Faces.size(), 3u);
	const std::string report =
	    "Warning(s) occured during collision export\n(defective links may result) error\nmesh:sliver face:1";
	EXPECT_EQ(theListener().Text(), report + ClipboardNote + "\n");
	EXPECT_EQ(clipboardText(), report);

	// Another program holding the clipboard: the report is shown, the clipboard keeps its text.
	VXWIN::CClipboard::instance().setHeldByOtherProgram(true);
	// Emptied so that the text compared next comes from the second build alone.
	theListener().Clear();
	build({a, b});
	EXPECT_EQ(theListener().Text(), report + ClipboardNote + "\n");
	// Must be let go before reading, or clipboardText could not open it and would give "<held>".
	VXWIN::CClipboard::instance().setHeldByOtherProgram(false);
	EXPECT_EQ(clipboardText(), report);
}

TEST_F(CollisionExport, EdgeIssuesDropTheBuild)
{
	// Two triangles of one node running the same way along one edge.
	TriObject* t =
	    triMesh({Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, -1, 0)}, {{0, 1, 2}, {0, 1, 3}});
	INode* bad = node("bad", t, 1, "broken");
	INode* good = node("good", floorMesh(CFloor()), 1, "fine");
	// Gathers what the exporter tells a batch run, so it has to stand before the build that fails.
	CToldTexts told;
	EXPECT_EQ(build({bad}), nullptr);
	const std::string text = clipboardText();
	// A batch run tells the report as the reason, without the note on the clipboard.
	EXPECT_EQ(told.Failures, std::vector<std::string>{text});
	// Searching backwards from position 0 can match only at the very start, so this tests the
	// beginning of the text and leaves the lines after it free.
	EXPECT_EQ(text.rfind("Error(s) occured during collision export\n(edge issues)\nERROR: Edge issue: "
	                     "(0.00,0.00,0.00)-(1.00,0.00,0.00) [left face already found]",
	                     0),
	          0u)
	    << text;
	EXPECT_EQ(theListener().Text(), text + ClipboardNote + "\n");

	// The list goes on without the group, and names it to the caller.
	std::vector<INode*> nodes = {bad, good};
	std::vector<std::string> refused;
	// One group left standing is enough for success. The dropped group's name comes back through
	// the optional last argument and not in the list.
	ASSERT_TRUE(exporter().createCollisionMeshBuildList(nodes, 0, List, &refused));
	ASSERT_EQ(List.size(), 1u);
	EXPECT_EQ(List[0].first, "fine");
	EXPECT_EQ(refused, std::vector<std::string>{"broken"});
}

TEST_F(CollisionExport, EdgeIssuesNameTheNodeAndFaceOfEachFace)
{
	// A floor whose edge another node's corner cuts in two, then a node whose first face welds
	// away and whose next two run the same way along one edge: the build's face numbers are not
	// the node's.
	TriObject* top =
	    triMesh({Point3(0, 1, 0), Point3(0.5f, 1, 0), Point3(1, 1, 0), Point3(0.5f, 2, 0)}, {{0, 1, 3}, {1, 2, 3}});
	TriObject* ledge = triMesh({Point3(10, 0, 0), Point3(11, 0, 0), Point3(10, 1, 0), Point3(10, -1, 0)},
	                           {{0, 0, 1}, {0, 1, 2}, {0, 1, 3}});
	EXPECT_EQ(build({node("floor", floorMesh(CFloor())), node("top", top), node("ledge 2", ledge)}), nullptr);
	const std::string text = clipboardText();
	// Three floor faces after the cut, two of the top and the two left of the ledge make the
	// clashing pair 5 and 6 in the build, yet 1 and 2 in their own node, which are the numbers a
	// user can find in the scene.
	EXPECT_NE(text.find("[left face already found]\nleft.0:5: v0:(10.00,0.00) v1:(11.00,0.00), v2:(10.00,1.00) "
	                    "surf=2 material=0 mesh:ledge 2 face:1\nleft.1:6: v0:(10.00,0.00) v1:(11.00,0.00), "
	                    "v2:(10.00,-1.00) surf=2 material=0 mesh:ledge 2 face:2"),
	          std::string::npos)
	    << text;
	// Two heading lines, the issue and one line for each of the two faces: five lines with four
	// breaks, so nothing else was added to the report.
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

TEST_F(CollisionExport, AWideSelectionIsReportedAndStillBuilt)
{
	CFloor f;
	// Two quads of 300 are 600 wide, over the limit of 512; the second floor is 2 * 255 = 510 and
	// stays just under it. The first node remains in the scene, but only the nodes given are
	// measured.
	f.QuadSize = 300.f, f.QuadsX = 2;
	std::unique_ptr<CCollisionMeshBuild> b = build({node("plain", floorMesh(f))});
	EXPECT_NE(b, nullptr);
	EXPECT_EQ(theListener().Text(), "The bounding box of the selection exceeds 512 meters large!\n");
	theListener().Clear();
	f.QuadSize = 255.f;
	b = build({node("plain", floorMesh(f))});
	EXPECT_EQ(theListener().Text(), "");
}

TEST_F(CollisionExport, TheSceneBecomesACollisionWorld)
{
	// No collision node: nothing made.
	node("plain", floorMesh(CFloor()), 0);
	// Filled beforehand to show that the name is emptied even when no world is made.
	std::string ig = "before";
	exporter().computeCollisionRetriever(0, Bank, World, "", "", ig);
	EXPECT_EQ(Bank, nullptr);
	EXPECT_EQ(World, nullptr);
	EXPECT_EQ(ig, "");

	// Two rooms of two groups, one of two nodes, and a group whose edges do not link.
	CFloor f;
	// The first floor ends at x = 14, where the second begins; both cover y from 20 to 24, so the
	// two nodes of this group share a whole side.
	f.QuadsX = 2, f.QuadsY = 2, f.QuadSize = 2.f, f.Origin = Point3(10, 20, 0);
	node("house_a", floorMesh(f), 1, "ig_house_col");
	f.QuadsX = 1, f.Origin = Point3(14, 20, 0);
	node("house_b", floorMesh(f), 1, "ig_house_col");
	f.QuadsX = 2, f.Origin = Point3(-30, 5, 2);
	INode* barn = node("barn", floorMesh(f), 1, "ig_barn");
	barn->SetNodeTM(0, TransMatrix(Point3(0, 0, 1)));
	TriObject* t = CreateNewTriObject();
	t->GetMesh().setNumVerts(4);
	// Both faces run from (50, 0) to (51, 0), an edge issue that drops this group while the other
	// two go into the world.
	t->GetMesh().verts = {Point3(50, 0, 0), Point3(51, 0, 0), Point3(50, 1, 0), Point3(50, -1, 0)};
	t->GetMesh().setNumFaces(2);
	t->GetMesh().faces[0].setVerts(0, 1, 2);
	t->GetMesh().faces[1].setVerts(0, 1, 3);
	node("shed", t, 1, "ig_shed_col");

	exporter().computeCollisionRetriever(0, Bank, World, "ig_", "_col", ig);
	ASSERT_NE(Bank, nullptr);
	ASSERT_NE(World, nullptr);
	// The group name "ig_house_col" without its prefix and suffix. The bank below keeps the full
	// names as identifiers.
	EXPECT_EQ(ig, "house"); // the barn's name has no suffix and leaves it
	ASSERT_EQ(Bank->size(), 2u);
	EXPECT_EQ(Bank->_Retrievers[0]._Identifier, "ig_house_col");
	EXPECT_EQ(Bank->_Retrievers[1]._Identifier, "ig_barn");
	ASSERT_EQ(World->getInstances().size(), 2u);
	EXPECT_EQ(World->getRetrieverBank(), Bank);

	// Each group is found where it stood in the scene.
	const UGlobalPos house = World->retrievePosition(CVector(15.5f, 21, 0));
	EXPECT_EQ(house.InstanceId, 0);
	EXPECT_NEAR(World->getGlobalPosition(house).x, 15.5f, 1e-3);
	// The barn's floor has z = 2 in its mesh and its node adds 1, so it is looked for at height 3.
	const UGlobalPos barnPos = World->retrievePosition(CVector(-27, 8, 3));
	EXPECT_EQ(barnPos.InstanceId, 1);
	EXPECT_NEAR(World->getGlobalPosition(barnPos).z, 3.f, 1e-3);
	// The point is inside the dropped group's first triangle, so finding no instance shows that
	// nothing of that group got in.
	EXPECT_EQ(World->retrievePosition(CVector(50.2f, 0.2f, 0)).InstanceId, -1);
}

// Primitive blocks -------------------------------------------------------------------------------

namespace
{

// Adds nodes with PACS primitive objects to the collision scene. Parameter block 0 of such an
// object holds its settings and block 1 its sizes, and the tests change them through params, size
// and set before the nodes are exported into Block.
class PrimitiveExport : public CollisionExport
{
protected:
	INode* primitive(const char* name, Class_ID cid, const Matrix3& tm = Matrix3(1))
	{
		// Made without a collision mark: buildPrimitiveBlock works on the list it is given.
		INode* n = node(name, new PacsPrimitiveObject(cid), 0);
		n->SetNodeTM(0, tm);
		return n;
	}
	// This and size follow the pointers unchecked, so they fit nodes made by primitive() and not
	// the bare or empty ones of later tests.
	static IParamBlock2& params(INode* n) { return *n->GetObjectRef()->GetParamBlockByID(0); }
	static IParamBlock2& size(INode* n) { return *n->GetObjectRef()->GetParamBlockByID(1); }
	static void set(INode* n, const char* name, int value)
	{
		// Finds the parameter by its internal name and writes it by its id, since index and id
		// need not agree. A name that matches none changes nothing and gives no sign, so a typing
		// slip shows only in a later check.
		IParamBlock2& p = params(n);
		for (int i = 0; i < p.NumParams(); ++i)
			if (std::string(p.GetParamDef(p.IndextoID(i)).int_name) == name)
				p.SetValue(p.IndextoID(i), 0, value);
	}
	CPrimitiveBlock Block;
};

} // namespace

TEST_F(PrimitiveExport, BoxesAndCylindersBecomePrimitives)
{
	const float pi = std::numbers::pi_v<float>;
	INode* turned = primitive("turned", PACS_BOX_CLASS_ID, RotateZMatrix(pi / 2) * TransMatrix(Point3(1, 2, 3)));
	// For a box, size ids 1, 2 and 3 come out as Height, Length[0] and Length[1], so three
	// different values show any mix-up.
	size(turned).SetValue(1, 0, 2.f);
	size(turned).SetValue(2, 0, 3.f);
	size(turned).SetValue(3, 0, 4.f);
	set(turned, "Reaction", 3);
	for (const char* t : {"EnterTrigger", "ExitTrigger", "OverlapTrigger"})
		set(turned, t, 1);
	set(turned, "Obstacle", 0);
	set(turned, "CollisionMask", 6);
	// Values 1 to 4 take 16 bits each with UserData0 lowest, which packs to 0x0004000300020001.
	for (int u = 0; u < 4; ++u)
		set(turned, ("UserData" + std::to_string(u)).c_str(), u + 1);
	params(turned).SetValue(12, 0, 0.5f);
	INode* straight = primitive("straight", PACS_BOX_CLASS_ID);
	INode* cylinder = primitive("cylinder", PACS_CYLINDER_CLASS_ID, RotateZMatrix(1.f));
	size(cylinder).SetValue(2, 0, 0.75f);
	// Read after the scene is set up; the whole block must cost one redraw, not one for each
	// primitive.
	const int redraws = Core->RedrawCount();

	std::vector<INode*> nodes = {turned, straight, cylinder};
	ASSERT_TRUE(exporter().buildPrimitiveBlock(0, nodes, Block));
	EXPECT_EQ(Core->RedrawCount(), redraws + 1);
	ASSERT_EQ(Block.Primitives.size(), 3u);
	const CPrimitiveDesc& box = Block.Primitives[0];
	EXPECT_EQ(box.Type, CPrimitiveDesc::OrientedBox);
	EXPECT_FLOAT_EQ(box.Orientation, pi / 2);
	EXPECT_EQ(box.Height, 2.f);
	EXPECT_EQ(box.Length[0], 3.f);
	EXPECT_EQ(box.Length[1], 4.f);
	// The reaction setting is translated and not copied: 3 comes out as 0x20, while the untouched
	// box below gives 0.
	EXPECT_EQ(box.Reaction, 0x20);
	EXPECT_EQ(box.Trigger, 0x700);
	EXPECT_FALSE(box.Obstacle);
	EXPECT_EQ(box.CollisionMask, 6u);
	EXPECT_EQ(box.OcclusionMask, 0xFFFFFFFFu);
	EXPECT_EQ(box.UserData, 0x0004000300020001ull);
	EXPECT_EQ(box.Attenuation, 0.5f);
	EXPECT_EQ(box.Position, CVector(1, 2, 3));
	// A box that isn't turned gets a full turn, 2 * pi, and not 0. The cylinder below gets 0
	// although its node is turned by 1.
	EXPECT_FLOAT_EQ(Block.Primitives[1].Orientation, 2 * pi);
	EXPECT_EQ(Block.Primitives[1].Reaction, 0);
	EXPECT_EQ(Block.Primitives[1].Trigger, 0);
	const CPrimitiveDesc& c = Block.Primitives[2];
	EXPECT_EQ(c.Type, CPrimitiveDesc::Cylinder);
	EXPECT_EQ(c.Length[0], 0.75f);
	EXPECT_EQ(c.Length[1], 0.f);
	EXPECT_EQ(c.Orientation, 0.f);

	// An empty list is a success.
	std::vector<INode*> none;
	// Block still holds the three primitives of the call before, so finding it empty shows that a
	// call starts it afresh.
	EXPECT_TRUE(exporter().buildPrimitiveBlock(0, none, Block));
	EXPECT_TRUE(Block.Primitives.empty());
}

TEST_F(PrimitiveExport, PrimitivesTakeTheirNodesScale)
{
	// Boxes 1 x 2 x 3 (width, length, height) and cylinders of radius 0.5 and height 1, scaled
	// along their own axes, turned, mirrored, or under a scaled parent; the sizes as drawn.
	struct Case
	{
		const char* Name;
		Class_ID Cid;
		Matrix3 Tm;
		float Length0, Length1, Height;
		bool Warns;
	};
	// The scale comes before the turn, so it acts along the primitive's own axes: the box gives 1
	// * 2, 2 * 3 and 3 * 4. The cylinder takes the larger scale across, 0.5 * 3 = 1.5, and a
	// height of 1 * 4.
	const Matrix3 turned = ScaleMatrix(Point3(2, 3, 4)) * RotateZMatrix(0.5f) * TransMatrix(Point3(7, 8, 9));
	const std::vector<Case> cases = {
	    {"plain", PACS_BOX_CLASS_ID, RotateZMatrix(0.5f), 1, 2, 3, false},
	    {"scaled", PACS_BOX_CLASS_ID, ScaleMatrix(Point3(2, 2, 2)), 2, 4, 6, false},
	    {"turned", PACS_BOX_CLASS_ID, turned, 2, 6, 12, false},
	    {"mirrored", PACS_BOX_CLASS_ID, ScaleMatrix(Point3(-2, 1, 1)), 2, 2, 3, false},
	    {"round", PACS_CYLINDER_CLASS_ID, RotateZMatrix(1.f) * ScaleMatrix(Point3(2, 2, 3)), 1, 0, 3, false},
	    {"oval", PACS_CYLINDER_CLASS_ID, turned, 1.5f, 0, 4, true},
	    // Tilted ones stand upright, with a warning; a turn of a hundredth of a degree is none.
	    {"lying", PACS_CYLINDER_CLASS_ID, RotateXMatrix(std::numbers::pi_v<float> / 2), 0.5f, 0, 1, true},
	    {"upsideDown", PACS_BOX_CLASS_ID, RotateYMatrix(std::numbers::pi_v<float>), 1, 2, 3, true},
	    {"hangs", PACS_BOX_CLASS_ID, ScaleMatrix(Point3(1, 1, -1)), 1, 2, 3, true},
	    {"nearlyUp", PACS_BOX_CLASS_ID, RotateXMatrix(0.0002f), 1, 2, 3, false},
	};
	std::vector<INode*> nodes;
	for (const Case& c : cases)
	{
		INode* n = primitive(c.Name, c.Cid, c.Tm);
		// Only boxes get sizes here; the cylinders keep the radius 0.5 and height 1 their object
		// starts with.
		if (c.Cid == PACS_BOX_CLASS_ID)
		{
			size(n).SetValue(1, 0, 3.f);
			size(n).SetValue(2, 0, 1.f);
			size(n).SetValue(3, 0, 2.f);
		}
		nodes.push_back(n);
	}
	// A child of a scaled dummy grows with it.
	INode* parent = node("parent", new GenericObject(dummyClassID, HELPER_CLASS_ID), 0);
	parent->SetNodeTM(0, ScaleMatrix(Point3(3, 3, 3)));
	INode* child = primitive("child", PACS_CYLINDER_CLASS_ID);
	// With 0 the child does not hold its place in the world and takes on the parent's scale:
	// radius 0.5 * 3 = 1.5 and height 1 * 3 = 3. The parent itself is not in the list to export.
	parent->AttachChild(child, 0);
	nodes.push_back(child);

	CToldTexts told;
	ASSERT_TRUE(exporter().buildPrimitiveBlock(0, nodes, Block));
	ASSERT_EQ(Block.Primitives.size(), cases.size() + 1);
	for (size_t i = 0; i < cases.size(); ++i)
	{
		const CPrimitiveDesc& d = Block.Primitives[i];
		EXPECT_FLOAT_EQ(d.Length[0], cases[i].Length0) << cases[i].Name;
		EXPECT_FLOAT_EQ(d.Length[1], cases[i].Length1) << cases[i].Name;
		EXPECT_FLOAT_EQ(d.Height, cases[i].Height) << cases[i].Name;
	}
	// An unscaled node keeps its sizes to the bit, turned or not.
	EXPECT_EQ(Block.Primitives[0].Length[0], 1.f);
	EXPECT_EQ(Block.Primitives[0].Height, 3.f);
	EXPECT_FLOAT_EQ(Block.Primitives.back().Length[0], 1.5f);
	EXPECT_FLOAT_EQ(Block.Primitives.back().Height, 3.f);
	// The whole list is compared, in the order of the nodes, so a warning for an evenly scaled
	// cylinder or the barely tilted box would fail here too.
	const std::vector<std::string> warnings = {
	    "the cylinder $oval is scaled unevenly across (2 along x, 3 along y): its radius is exported at the larger "
	    "scale",
	    "the cylinder $lying is tilted 90 degrees from the vertical: it is exported standing upright on its place",
	    "the box $upsideDown is tilted 180 degrees from the vertical: it is exported standing upright on its place",
	    "the box $hangs is tilted 180 degrees from the vertical: it is exported standing upright on its place"};
	EXPECT_EQ(told.Warnings, warnings);
}

TEST_F(PrimitiveExport, PlacesAndSizesThatAreNotFiniteEmptyTheBlock)
{
	// A place, a box size and a cylinder size (grown past a float by its scale) that are not numbers.
	Matrix3 nowhere(1);
	nowhere.SetTrans(Point3(std::nanf(""), 0, 0));
	INode* lost = primitive("lost", PACS_BOX_CLASS_ID, nowhere);
	INode* wide = primitive("wide", PACS_BOX_CLASS_ID);
	size(wide).SetValue(2, 0, HUGE_VALF);
	// Scale and size are each finite, but 1e30 * 1e30 is far past the largest float of about
	// 3.4e38, so the check must be made on the product.
	INode* huge = primitive("huge", PACS_CYLINDER_CLASS_ID, ScaleMatrix(Point3(1e30f, 1e30f, 1e30f)));
	size(huge).SetValue(1, 0, 1e30f);
	const struct
	{
		INode* Node;
		const char* Why;
	} cases[] = {
	    {lost, "\"lost\" is not exported: its transform is not finite"},
	    {wide, "\"wide\" is not exported: its size is not finite"},
	    {huge, "\"huge\" is not exported: its size is not finite"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Why);
		// A new capture for each case, so a message from an earlier one can't satisfy the check.
		VXTEST::CTextLogCapture log;
		// A good box comes first, so the block has to be emptied after a primitive was already
		// accepted.
		std::vector<INode*> nodes = {primitive("fine", PACS_BOX_CLASS_ID), c.Node};
		EXPECT_FALSE(exporter().buildPrimitiveBlock(0, nodes, Block));
		EXPECT_TRUE(Block.Primitives.empty());
		EXPECT_TRUE(log.contains(c.Why));
	}
}

TEST_F(PrimitiveExport, NodesThatAreNotPrimitivesEmptyTheBlock)
{
	INode* box = primitive("box", PACS_BOX_CLASS_ID);
	INode* cylinder = primitive("cylinder", PACS_CYLINDER_CLASS_ID);
	INode* mesh = node("mesh", floorMesh(CFloor()), 0);
	INode* empty = node("empty", nullptr, 0);
	// A primitive of the right class without its parameters or its size.
	INode* bare = node("bare", new GenericObject(PACS_BOX_CLASS_ID, GEOMOBJECT_CLASS_ID), 0);
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	// The good nodes come first and the three bad ones after them. Each bad node has its own
	// message, so the export goes through the whole list and does not stop at the first failure.
	std::vector<INode*> nodes = {box, cylinder, mesh, empty, bare};
	EXPECT_FALSE(exporter().buildPrimitiveBlock(0, nodes, Block));
	EXPECT_TRUE(Block.Primitives.empty());
	EXPECT_TRUE(log.contains("\"mesh\" is not a PACS primitive"));
	EXPECT_TRUE(log.contains("Can't evaluate object \"empty\""));
	EXPECT_TRUE(log.contains("Some properties are missing in objects \"bare\""));
	// As many as the single box without a size gives in the next test; the last one comes from
	// evaluating its length.
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "scriptEvaluate (\"$.box.length\", &length1, scriptFloat)");
}

TEST_F(PrimitiveExport, ASizeThatDoesNotEvaluateCountsAsMissing)
{
	// Parameters complete, but no size to reach through "$.box".
	auto* object = new GenericObject(PACS_BOX_CLASS_ID, GEOMOBJECT_CLASS_ID);
	// Serves only as a pattern: its ids, names and types are copied onto the generic object, which
	// then has all its settings but no block 1 for the sizes.
	PacsPrimitiveObject model(PACS_BOX_CLASS_ID);
	IParamBlock2* from = model.GetParamBlockByID(0);
	IParamBlock2* to = object->AddParamBlock(0, "pacs");
	for (int i = 0; i < from->NumParams(); ++i)
	{
		const ParamID id = from->IndextoID(i);
		to->AddParam(id, from->GetParamDef(id).int_name, from->GetParameterType(id));
	}
	INode* n = node("sizeless", object, 0);
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	std::vector<INode*> nodes = {n};
	EXPECT_FALSE(exporter().buildPrimitiveBlock(0, nodes, Block));
	EXPECT_EQ(asserts.count(), 3u);
	EXPECT_TRUE(log.contains("Some properties are missing in objects \"sizeless\""));
}

TEST_F(PrimitiveExport, UserValuesKeepTheirSixteenBits)
{
	INode* box = primitive("wide", PACS_BOX_CLASS_ID);
	set(box, "UserData0", 0x12345);
	set(box, "UserData1", -1);
	set(box, "UserData2", 7);
	VXTEST::CTextLogCapture log;
	std::vector<INode*> nodes = {box};
	ASSERT_TRUE(exporter().buildPrimitiveBlock(0, nodes, Block));
	// 0x12345 keeps its low 16 bits, 0x2345; -1 becomes 0xFFFF without spilling into its
	// neighbour; 7 stays 0x0007. A value too wide does not fail the export, but the log names the
	// node.
	EXPECT_EQ(Block.Primitives[0].UserData, 0x00000007FFFF2345ull);
	EXPECT_TRUE(log.contains("\"wide\""));
}
