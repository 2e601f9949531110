// What the vertex tree paint tests share: the library's module attached once, a scene of mesh
// nodes under the modifier seen from above, and the module state put back after each test.
#ifndef VX_TEST_TREE_PAINT_FIXTURE_H
#define VX_TEST_TREE_PAINT_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "host/sdk.h"
#include "ui/model.h"
#include "vertex_tree_paint.h"

extern "C" BOOL DllMain(HINSTANCE instance, ULONG reason, void*);

namespace VXTREEPAINTTEST
{

// A mesh of points (x, y) in the xy plane and triangles.
inline Mesh flatMesh(const std::vector<std::pair<float, float>>& points, const std::vector<std::array<int, 3>>& faces)
{
	Mesh m;
	m.setNumVerts(int(points.size()));
	for (size_t i = 0; i < points.size(); ++i)
		m.verts[i] = Point3(points[i].first, points[i].second, 0);
	m.setNumFaces(int(faces.size()));
	for (size_t i = 0; i < faces.size(); ++i)
		m.faces[i].setVerts(faces[i][0], faces[i][1], faces[i][2]);
	return m;
}

// Two triangles over the unit square.
inline Mesh square()
{
	return flatMesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}});
}

class CTreePaintTest : public testing::Test
{
protected:
	void SetUp() override
	{
		static const bool attached = DllMain(VXUI::attachModule("vyx_vertex_tree_paint", "vyx_vertex_tree_paint.so"),
		                                     DLL_PROCESS_ATTACH, nullptr);
		static const bool registered = (ClassDirectory::Get().AddClass(GetVertexPaintDesc(), "tree_paint_tests"), true);
		(void)attached;
		(void)registered;
		Ip = GetCOREInterface();
		Ip->ResetScene();
		Ip->SetTime(0);
		// Seen from above: 100 pixels a unit, the origin at the centre of a 640 x 480 view.
		Ip->GetActiveViewport()->SetView(640, 480, Matrix3(), false, 100.f);
		theHold.ClearStack();
	}
	void TearDown() override
	{
		Ip->CloseModifier();
		Ip->SetStdCommandMode(CID_OBJSELECT);
		Ip->DeleteMode(&paintMode());
		Ip->ResetScene();
		theHold.ClearStack();
		vertexPaintState() = CVertexPaintState();
		paintMode().Mod = nullptr;
		paintMode().Proc = PaintMouseProc();
	}

	// A node whose mesh goes through a new modifier; the node is selected.
	INode* paintNode(const Mesh& mesh, VertexPaint** mod, const char* name = "Tree")
	{
		auto* tri = new TriObject;
		tri->GetMesh() = mesh;
		IDerivedObject* stack = CreateDerivedObject(tri);
		auto* m = static_cast<VertexPaint*>(GetVertexPaintDesc()->Create(FALSE));
		stack->AddModifier(m);
		INode* n = Ip->CreateObjectNode(stack);
		n->SetName(name);
		Ip->SelectNode(n, 0);
		*mod = m;
		return n;
	}
	static VertexPaintData* dataOf(INode* n)
	{
		auto* stack = static_cast<IDerivedObject*>(n->GetObjectRef());
		return static_cast<VertexPaintData*>(stack->GetModContext(0)->localData);
	}
	static Mesh& evaluated(INode* n) { return static_cast<TriObject*>(n->EvalWorldState(0).obj)->GetMesh(); }
	// The colour of vertex v's corners in the evaluated mesh (the first corner that uses it).
	static Point3 shown(INode* n, int v)
	{
		Mesh& m = evaluated(n);
		for (int f = 0; f < m.getNumFaces(); ++f)
			for (int k = 0; k < 3; ++k)
				if (int(m.faces[size_t(f)].v[k]) == v)
					return m.mapVerts(0)[m.mapFaces(0)[f].t[k]];
		return Point3(-1, -1, -1);
	}
	// The screen point of a point of the xy plane.
	static IPoint2 screen(float x, float y) { return IPoint2(int(320 + x * 100), int(240 - y * 100)); }
	static int weight(VertexPaintData* d, int v) { return int(d->GetColor(v) & 0xff); }

	Interface* Ip = nullptr;
};

} // namespace VXTREEPAINTTEST

#endif
