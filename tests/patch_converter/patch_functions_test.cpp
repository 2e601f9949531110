// The converter's script functions over patch objects: registration, argument errors, queries
// and edits.
#include <limits>

#include "converter_fixture.h"

using namespace VXCONVERTERTEST;

namespace
{

// Calls the converter's script functions by name on nodes built in memory, then compares the
// returned value, the patch object's fields, the warnings and the change notifications. A test
// makes a patch object, wraps it with addNode and passes node(n) with script values to call(). It
// keeps the pointer to the patch object, so queries and edits are checked against the same mesh
// the function worked on. Warnings gather over the calls of a test, so the list is cleared before
// a call whose exact warnings are compared.
class PatchFunctionsTest : public CConverterTest
{
protected:
	// A 2 x 2 grid of quads: nine vertices.
	static PatchMesh grid()
	{
		// The four quads name 16 corners, but shared points become one vertex each, which leaves
		// the nine that SelectionsAsNumbersFromOne asserts before it selects any.
		return VXPATCHTEST::quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
		                              {{{1, 0}, {1, 1}, {2, 1}, {2, 0}}},
		                              {{{0, 1}, {0, 2}, {1, 2}, {1, 1}}},
		                              {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}}});
	}
	// A node whose object is generic geometry with an empty mesh. The converter finds no landscape
	// patch object on it, so it drives the failure values.
	INode* teapot()
	{
		auto* o = new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID);
		Mesh m;
		o->SetMesh(m);
		return addNode("Teapot", o);
	}
	// Turns a script array into plain ints. A value of another kind gives {-999}, which no
	// expected list here contains, so an undefined result fails the comparison.
	static std::vector<int> ints(Value* v)
	{
		std::vector<int> r;
		// Has to come before the static_cast below, which is valid for an array value only.
		if (!is_array(v))
			return {-999};
		for (Value* i : static_cast<Array*>(v)->Items)
			r.push_back(i->to_int());
		return r;
	}
	// The log keeps what earlier calls added, so a test that has already made calls takes this
	// count first and compares the difference.
	static int notifications(INode* n)
	{
		return int(std::count(n->NotifyLog().begin(), n->NotifyLog().end(), REFMSG_CHANGE));
	}
};

// One expected registration. Name is what a script calls, while CountName and Usage are the texts
// its errors carry: SetFenwaPatchSteps with three arguments reports "set_steps wanted 2, got 3".
struct CFunction
{
	const char* Name;
	// The exact number of arguments. The test passes one more to get the count error and exactly
	// this many to get the type error.
	int Args;
	const char* CountName;
	const char* Usage; // null: no type check of a first argument
	bool NodeFirst = true;
};

// Every function in the order it registers, with the texts its errors report.
const CFunction Functions[] = {
    {"SetFenwaPatchSteps", 2, "set_steps", "SetFenwaPatchSteps [Object]"},
    {"SetFenwaTileSteps", 2, "set_tile_steps", "SetFenwatileSteps [Object]"},
    {"GetFenwaTileCount", 2, "get_tile_count", "GetFenwaTileCount [Zone] [PatchNumber]"},
    {"GetFenwaPatchCount", 1, "get_patch_count", "GetFenwaPatchCount [Object]"},
    {"GetFenwaSelEdges", 1, "set_tile_steps", "SetFenwaSelEdges [Object]"},
    {"GetFenwaEdgesVert1", 2, "get_edge_vert1", "GetFenwaEdgesVert1 [Object]"},
    {"GetFenwaEdgesVert2", 2, "get_edge_vert2", "GetFenwaEdgesVert2 [Object]"},
    {"GetFenwaEdgesVect1", 2, "get_edge_vect1", "GetFenwaEdgesVect1 [Object]"},
    {"GetFenwaEdgesVect2", 2, "get_edge_vect2", "GetFenwaEdgesVect2 [Object]"},
    {"GetFenwaVertexPos", 2, "get_vertex_pos", "GetFenwaVertexPos [Object]"},
    {"SetFenwaVertexPos", 3, "set_vertex_pos", "SetFenwaVertexPos [Object]"},
    {"GetFenwaVectorPos", 2, "get_vector_pos", "GetFenwaVectorPos [Object]"},
    {"SetFenwaVectorPos", 3, "set_vector_pos", "SetFenwaVectorPos [Object]"},
    {"GetFenwaVectorCount", 1, "set_vector_count", "GetFenwaVectorCount [Object]"},
    {"GetFenwaVertexCount", 1, "set_vertex_count", "GetFenwaVertexCount [Object]"},
    {"SetFenwaInteriorMode", 3, "set_interior_mode", "SetFenwaInteriorMode [Object]"},
    {"FenwaComputeInterior", 1, "set_compute_interior", "FenwaComputeInterior [Object]"},
    {"SetFenwaTileMode", 2, "set_interior_mode", "SetFenwaTileMode [Object]"},
    {"GetFenwaSelVertex", 1, "get_selected_vertex", "GetFenwaSelVertex [Object]"},
    {"GetFenwaSelPatch", 1, "get_selected_patch", "GetFenwaSelPatch [Object]"},
    {"GetFenwaSelTile", 1, "get_selected_tile", "GetFenwaSeltile [Object]"},
    {"VyxGetPatchVertex", 3, "get_tile_count", "VyxGetPatchVertex [VyxPatchMesh] [PatchId] [VertexId]"},
    {"VyxAttachPatchMesh", 2, "attach", "VyxAttachPatchMesh [FenwaPatchMeshSrc] [FenwaPatchMeshDest]"},
    {"VyxWeldPatchMesh", 2, "attach", "VyxWeldPatchMesh [FenwaPatchMeshSrc] [threshold]"},
    {"VyxGetTileTileNumber", 4, "get_tile_count", "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber] [Layer]"},
    {"VyxGetTileNoiseNumber", 3, "get_tile_count", "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber]"},
    {"VyxSetTileNoiseNumber", 4, "get_tile_count", "VyxGetTileNoiseNumber [Zone] [PatchNumber] [TileNumber] [noise]"},
    {"VyxLoadBank", 0, "get_tile_count", nullptr},
    {"VyxGetTileSet", 1, "get_tile_count", "VyxGetTileSet [tileId]", false},
    {"VyxSetTileBank", 1, "get_tile_count", "VyxSetTileBank [tile bank pathname]", false},
    {"ExportFenwaZone", 3, "export_zone", "ExportFenwaZone [Object] [Filename.zone] [ZoneId]"},
    {"VyxImportZone", 2, "export_zone", "VyxImportZone filename dialogError", false},
};

} // namespace

TEST_F(PatchFunctionsTest, RegistersTheFunctionsInOrderWithTheirErrorTexts)
{
	// The registry may hold primitives other than the converter's, so the names are filtered by
	// the table and keep their registration order. A table entry that is not registered leaves the
	// filtered list short; a registered function that the table lacks is dropped and goes
	// unnoticed, so a new function needs a row.
	std::vector<std::string> expected, names;
	for (const CFunction& f : Functions)
		expected.push_back(f.Name);
	for (const std::string& n : Primitive::Names())
		if (std::find(expected.begin(), expected.end(), n) != expected.end())
			names.push_back(n);
	EXPECT_EQ(names, expected);

	for (const CFunction& f : Functions)
	{
		SCOPED_TRACE(f.Name);
		// Integers stand even where a node or string is wanted. The count error must still be the
		// one raised, which shows that the count is checked before the types.
		std::vector<Value*> tooMany(size_t(f.Args + 1), integer(1));
		try
		{
			call(f.Name, tooMany);
			ADD_FAILURE() << "no count error";
		}
		catch (const ArgCountError& e)
		{
			EXPECT_EQ(std::string(e.what()), std::string("Argument count error: ") + f.CountName + " wanted " +
			                                     std::to_string(f.Args) + ", got " + std::to_string(f.Args + 1));
		}
		// The row with a null Usage also takes no arguments, so this skip keeps args[0] below from
		// indexing an empty vector.
		if (!f.Usage)
			continue;
		// A wrong first argument: a real where a node, integer or string is asked.
		std::vector<Value*> args(size_t(f.Args), integer(1));
		// Only the first argument is made wrong on purpose; the rest stay integers whatever the
		// function wants, so the error reported has to be the first argument's.
		args[0] = new Float(1.5f);
		try
		{
			call(f.Name, args);
			ADD_FAILURE() << "no type error";
		}
		catch (const TypeError& e)
		{
			// Only the text up to "got " is compared; the offending value and the expected kind
			// follow it.
			EXPECT_NE(std::string(e.what()).find(std::string("Type error: ") + f.Usage + " got "), std::string::npos)
			    << e.what();
		}
	}
}

TEST_F(PatchFunctionsTest, SelectionsAsNumbersFromOne)
{
	FPO* fpo = patchObject(grid());
	INode* n = addNode("Land", fpo);
	// The bits set below go up to 8, so the test stops here if the corners were not merged into
	// nine vertices.
	ASSERT_EQ(fpo->patch.numVerts, 9);
	// With nothing selected the result is an empty array, which a script can tell from the
	// undefined of a node without a patch object.
	EXPECT_EQ(ints(call("GetFenwaSelVertex", {node(n)})), std::vector<int>{});
	// The bit array gets its size before bits are set in it. Bits count from 0 and script numbers
	// from 1, so bits 1, 2, 6 and 8 come back as 2, 3, 7 and 9.
	fpo->patch.vertSel.SetSize(9);
	for (int v : {1, 2, 6, 8})
		fpo->patch.vertSel.Set(v);
	EXPECT_EQ(ints(call("GetFenwaSelVertex", {node(n)})), (std::vector<int>{2, 3, 7, 9}));
	fpo->patch.patchSel.SetSize(4);
	fpo->patch.patchSel.Set(3);
	EXPECT_EQ(ints(call("GetFenwaSelPatch", {node(n)})), std::vector<int>{4});
	fpo->patch.edgeSel.SetSize(fpo->patch.numEdges);
	fpo->patch.edgeSel.Set(0);
	EXPECT_EQ(ints(call("GetFenwaSelEdges", {node(n)})), std::vector<int>{1});
	// One bit array covers the tiles of all four patches, NUM_TILE_SEL bits to a patch. The bit
	// set is the sixth of the second patch, and its number runs on from the first patch instead of
	// starting again at 1.
	fpo->PatchData->TileSel.SetSize(4 * NUM_TILE_SEL);
	fpo->PatchData->TileSel.Set(NUM_TILE_SEL + 5);
	EXPECT_EQ(ints(call("GetFenwaSelTile", {node(n)})), std::vector<int>{NUM_TILE_SEL + 6});

	INode* pot = teapot();
	for (const char* f : {"GetFenwaSelVertex", "GetFenwaSelEdges", "GetFenwaSelPatch", "GetFenwaSelTile"})
		EXPECT_EQ(call(f, {node(pot)}), undefined) << f;
}

// The failure value depends on what a function returns: -1 for counts and indices, undefined for
// positions, false for edits.
TEST_F(PatchFunctionsTest, NodesWithoutPatchObjectGiveTheFailureValues)
{
	INode* pot = teapot();
	Value* a = node(pot);
	EXPECT_EQ(call("GetFenwaVertexCount", {a})->to_int(), -1);
	EXPECT_EQ(call("GetFenwaVectorCount", {a})->to_int(), -1);
	EXPECT_EQ(call("GetFenwaPatchCount", {a})->to_int(), -1);
	EXPECT_EQ(call("GetFenwaTileCount", {a, integer(0)})->to_int(), -1);
	EXPECT_EQ(call("GetFenwaVertexPos", {a, integer(1)}), undefined);
	EXPECT_EQ(call("GetFenwaEdgesVert1", {a, integer(1)})->to_int(), -1);
	EXPECT_EQ(call("SetFenwaTileSteps", {a, integer(1)}), false_value);
	EXPECT_EQ(call("SetFenwaPatchSteps", {a, integer(1)}), false_value);
	// These tell why, as the edits do.
	const std::pair<const char*, std::vector<Value*>> told[] = {
	    {"SetFenwaTileMode", {a, integer(0)}},
	    {"SetFenwaInteriorMode", {a, integer(1), integer(0)}},
	    {"FenwaComputeInterior", {a}},
	};
	for (const auto& [function, args] : told)
	{
		Warnings.Lines.clear();
		EXPECT_EQ(call(function, args), false_value) << function;
		// The whole list is compared, so a second warning for the same call fails as well.
		EXPECT_EQ(warnings(), std::vector<std::string>{"Teapot is no landscape patch object"}) << function;
	}
	EXPECT_EQ(call("SetFenwaVertexPos", {a, integer(1), new Point3Value(Point3())}), false_value);
	// The node is new in this test, so an absolute 0 covers the calls made on it so far, refused
	// edits included.
	EXPECT_EQ(notifications(pot), 0);
	// The reasons go to the warnings only; the listener stays empty.
	EXPECT_TRUE(theListener().Text().empty());
}

TEST_F(PatchFunctionsTest, CountsAndTiles)
{
	// The arguments 2, 2 divide the one patch into 4 x 4 tiles, the 16 asked for below.
	FPO* fpo = patchObject(oneQuad(), 2, 2);
	INode* n = addNode("Land", fpo);
	EXPECT_EQ(call("GetFenwaVertexCount", {node(n)})->to_int(), 4);
	EXPECT_EQ(call("GetFenwaVectorCount", {node(n)})->to_int(), fpo->patch.numVecs);
	// Queries can notify too. The four calls from here to the next check add two change
	// notifications in all, so a query that starts or stops notifying shows up there.
	const int before = notifications(n);
	EXPECT_EQ(call("GetFenwaPatchCount", {node(n)})->to_int(), 1);
	// Patches count from 0 here.
	EXPECT_EQ(call("GetFenwaTileCount", {node(n), integer(0)})->to_int(), 16);
	// The mesh has patch 0 only, so 1 is the first number past the end and -1 the first before the
	// start.
	EXPECT_EQ(call("GetFenwaTileCount", {node(n), integer(1)})->to_int(), -1);
	EXPECT_EQ(call("GetFenwaTileCount", {node(n), integer(-1)})->to_int(), -1);
	EXPECT_EQ(notifications(n), before + 2);

	// Steps outside -5 to 5 are kept at the nearer end: 9 becomes 5, -12 becomes -5, and 3 stays.
	// The call returns true in each case, so the stored value has to be read to see the clamping.
	const std::pair<int, int> steps[] = {{9, 5}, {-12, -5}, {3, 3}};
	for (auto [given, stored] : steps)
	{
		EXPECT_EQ(call("SetFenwaTileSteps", {node(n), integer(given)}), true_value);
		EXPECT_EQ(fpo->PatchData->TileSteps, stored);
	}
	EXPECT_EQ(call("SetFenwaTileMode", {node(n), integer(0)}), true_value);
	EXPECT_FALSE(fpo->PatchData->TileMode);
	// Any mode but 0 is on.
	EXPECT_EQ(call("SetFenwaTileMode", {node(n), integer(7)}), true_value);
	EXPECT_TRUE(fpo->PatchData->TileMode);
	EXPECT_EQ(call("SetFenwaPatchSteps", {node(n), integer(7)}), true_value);
	// Patch steps do not share the limit of the tile steps: 7 is stored as given.
	EXPECT_EQ(fpo->GetMeshSteps(), 7);
}

TEST_F(PatchFunctionsTest, EdgesAndCornersCountTheirOwnWay)
{
	FPO* fpo = patchObject(twoQuads());
	INode* n = addNode("Land", fpo);
	// Edge number 1 is edges[0]. The results are the stored indices with nothing added, unlike the
	// corner query further down.
	const PatchEdge& e = fpo->patch.edges[0];
	// Edge numbers from 1, the indices they give from 0.
	EXPECT_EQ(call("GetFenwaEdgesVert1", {node(n), integer(1)})->to_int(), e.v1);
	EXPECT_EQ(call("GetFenwaEdgesVert2", {node(n), integer(1)})->to_int(), e.v2);
	// The two vector queries are told apart by direction: vec12 belongs to the way from v1 to v2,
	// vec21 to the way back.
	EXPECT_EQ(call("GetFenwaEdgesVect1", {node(n), integer(1)})->to_int(), e.vec12);
	EXPECT_EQ(call("GetFenwaEdgesVect2", {node(n), integer(1)})->to_int(), e.vec21);
	// An edge from the first vertex gives 0.
	for (int k = 0; k < fpo->patch.numEdges; ++k)
		if (fpo->patch.edges[size_t(k)].v1 == 0)
		{
			// 0 is a real answer here, so only -1 can mean failure.
			EXPECT_EQ(call("GetFenwaEdgesVert1", {node(n), integer(k + 1)})->to_int(), 0);
		}
	// The numbers just outside the valid 1 to numEdges.
	for (int edge : {0, fpo->patch.numEdges + 1})
		EXPECT_EQ(call("GetFenwaEdgesVert1", {node(n), integer(edge)})->to_int(), -1);
	// Corners and vertices count from 1.
	for (int c = 0; c < 4; ++c)
		EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(2), integer(c + 1)})->to_int(),
		          fpo->patch.patches[1].v[c] + 1);
	// The mesh has two patches, so patch 3 is out of range and gives -1.
	EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(3), integer(1)})->to_int(), -1);
	// A wrong kind of argument throws, while a number out of range returns -1.
	EXPECT_THROW(call("VyxGetPatchVertex", {node(n), new Float(1.f), integer(1)}), TypeError);
	// A triangle's fourth corner gives what the mesh keeps there, a quad's old corner included.
	Patch& tri = fpo->patch.patches[0];
	// Only the type changes; the fourth slot keeps its old index, and the query reads it without
	// regard to the type.
	tri.SetType(PATCH_TRI);
	EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(1), integer(4)})->to_int(), tri.v[3] + 1);
	tri.v[3] = -1;
	// The result is the stored index plus 1, so an empty slot of -1 gives 0. That keeps it apart
	// from the -1 of a failed call.
	EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(1), integer(4)})->to_int(), 0);
}

TEST_F(PatchFunctionsTest, CornerOutOfRangeDoesNotEvaluateTheNode)
{
	auto* po = new PatchObject;
	po->patch = oneQuad();
	// The patch object exists only as the result of the modifier, so the node must be evaluated to
	// reach it and the stack counts each time that happens.
	IDerivedObject* stack = CreateDerivedObject(po);
	stack->AddModifier(static_cast<Modifier*>(converterClass(0)->Create(FALSE)));
	INode* n = addNode("Land", stack);
	// 0 and 5 lie just outside a quad's corners 1 to 4. Subtracting 1 from the smallest int would
	// overflow, so the range must be checked before the number becomes an index.
	for (int corner : {0, 5, std::numeric_limits<int>::min()})
		EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(1), integer(corner)})->to_int(), -1);
	// The corner is checked first, so a bad one costs no run of the modifier stack.
	EXPECT_EQ(stack->EvaluationCount(), 0);
	EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(1), integer(1)})->to_int(), po->patch.patches[0].v[0] + 1);
	// One valid query evaluates the stack exactly once.
	EXPECT_EQ(stack->EvaluationCount(), 1);
	// The same overflow case for the patch number. It comes after the evaluation counts are
	// checked, so it does not disturb them.
	EXPECT_EQ(call("VyxGetPatchVertex", {node(n), integer(std::numeric_limits<int>::min()), integer(1)})->to_int(), -1);
}

TEST_F(PatchFunctionsTest, PositionsReadAndWritten)
{
	FPO* fpo = patchObject(oneQuad());
	INode* n = addNode("Land", fpo);
	Value* p = call("GetFenwaVertexPos", {node(n), integer(3)});
	ASSERT_EQ(p->kind(), ValueKind::Point3Value);
	EXPECT_EQ(p->to_point3(), fpo->patch.verts[2].p);
	// A quad has vertices 1 to 4, so 0 and 5 give undefined and not some default point.
	EXPECT_EQ(call("GetFenwaVertexPos", {node(n), integer(0)}), undefined);
	EXPECT_EQ(call("GetFenwaVertexPos", {node(n), integer(5)}), undefined);
	EXPECT_EQ(call("GetFenwaVectorPos", {node(n), integer(1)})->to_point3(), fpo->patch.vecs[0].p);

	// Baselines for the writes below: a refused or throwing call must leave the notifications as
	// they are.
	const int redraws = Ip->RedrawCount(), before = notifications(n);
	EXPECT_EQ(call("SetFenwaVertexPos", {node(n), integer(0), new Point3Value(Point3(5, 5, 5))}), false_value);
	EXPECT_EQ(notifications(n), before);
	// The position converts before the index is looked at.
	EXPECT_THROW(call("SetFenwaVertexPos", {node(n), integer(0), integer(3)}), ConversionError);
	// Vertex number 2 is verts[1]; the read below goes to the mesh itself and not through the
	// matching query.
	EXPECT_EQ(call("SetFenwaVertexPos", {node(n), integer(2), new Point3Value(Point3(5, 6, 7))}), true_value);
	EXPECT_EQ(fpo->patch.verts[1].p, Point3(5, 6, 7));
	EXPECT_EQ(call("SetFenwaVectorPos", {node(n), integer(1), new Point3Value(Point3(1, 2, 3))}), true_value);
	EXPECT_EQ(fpo->patch.vecs[0].p, Point3(1, 2, 3));
	// One notification for each of the two successful writes, none for the refused index or the
	// failed conversion.
	EXPECT_EQ(notifications(n), before + 2);
	// A redraw counts whether it was carried out or only flagged, since either raises the sum.
	EXPECT_GT(Ip->RedrawCount() + int(Ip->RedrawFlags().size()), redraws);
}

TEST_F(PatchFunctionsTest, RefusedPositionsSayWhyAndChangeNothing)
{
	FPO* fpo = patchObject(oneQuad());
	INode* n = addNode("Land", fpo);
	const int vectors = fpo->patch.numVecs;
	// The result of a modifier stack: made anew at the next evaluation.
	auto* po = new PatchObject;
	po->patch = oneQuad();
	IDerivedObject* stack = CreateDerivedObject(po);
	// With the modifier on the stack, the node's patch object is a result and not the base object,
	// so a write to it would be lost.
	stack->AddModifier(static_cast<Modifier*>(converterClass(0)->Create(FALSE)));
	INode* converted = addNode("Converted", stack);
	// A conversion of the call's own.
	auto* temp = new CTemporaryPatch;
	temp->patch = oneQuad();
	INode* tempNode = addNode("Temp", temp);
	struct Case
	{
		INode* Node;
		const char* Function;
		int Index;
		std::string Reason;
		// The default is finite, so only the rows that give their own position reach the check for
		// finite values.
		Point3 At = Point3(5, 6, 7);
	};
	// One bad coordinate is enough to refuse a position, whether it is not a number or infinite.
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	// The fixed parts of a longer reason. A row puts the target before them and the node's name
	// between them: "vertex 2 of Converted not set: ... (convertTo Converted PatchObject makes it
	// the node's own)".
	const std::string madeAnew = "not set: the landscape patch object is made anew from the node's object and "
	                             "modifiers, which would lose it (convertTo ";
	const std::string own = " makes it the node's own)";
	// Each row is wrong in one way only, so its reason cannot come from another check. The rows on
	// the stack and the temporary object use valid numbers and positions, and the last two use a
	// valid vertex and vector of a node that owns its object.
	const Case cases[] = {
	    {n, "SetFenwaVertexPos", 0, "vertex 0 out of range 1 to 4"},
	    {n, "SetFenwaVertexPos", 5, "vertex 5 out of range 1 to 4"},
	    {n, "SetFenwaVectorPos", -1, "vector -1 out of range 1 to " + std::to_string(vectors)},
	    {n, "SetFenwaVectorPos", vectors + 1,
	     "vector " + std::to_string(vectors + 1) + " out of range 1 to " + std::to_string(vectors)},
	    {teapot(), "SetFenwaVertexPos", 1, "Teapot is no landscape patch object"},
	    {converted, "SetFenwaVertexPos", 2, "vertex 2 of Converted " + madeAnew + "Converted PatchObject" + own},
	    {converted, "SetFenwaVectorPos", 1, "vector 1 of Converted " + madeAnew + "Converted PatchObject" + own},
	    {tempNode, "SetFenwaVertexPos", 2, "vertex 2 of Temp " + madeAnew + "Temp PatchObject" + own},
	    {n, "SetFenwaVertexPos", 4, "vertex 4 of Land not set: the position [80, 80, nan] is not finite",
	     Point3(80, 80, nan)},
	    {n, "SetFenwaVectorPos", 1, "vector 1 of Land not set: the position [-inf, 0, 0] is not finite",
	     Point3(-inf, 0, 0)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Reason);
		Warnings.Lines.clear();
		const int before = notifications(c.Node);
		EXPECT_EQ(call(c.Function, {node(c.Node), integer(c.Index), new Point3Value(c.At)}), false_value);
		EXPECT_EQ(warnings(), std::vector<std::string>{c.Reason});
		EXPECT_EQ(notifications(c.Node), before);
	}
	// Vertex 4 and vector 1 were the targets of the positions that are not finite; a fresh quad
	// supplies the untouched values.
	EXPECT_EQ(fpo->patch.verts[3].p, oneQuad().verts[3].p);
	EXPECT_EQ(fpo->patch.vecs[0].p, oneQuad().vecs[0].p);
	// Read through the node, which gives what a script would see after the refused edits. The
	// temporary object is read directly below.
	EXPECT_EQ(call("GetFenwaVertexPos", {node(converted), integer(2)})->to_point3(), oneQuad().verts[1].p);
	EXPECT_EQ(temp->patch.verts[1].p, oneQuad().verts[1].p);
	EXPECT_TRUE(theListener().Text().empty());
}

TEST_F(PatchFunctionsTest, InteriorModeAndInteriors)
{
	FPO* fpo = patchObject(oneQuad());
	INode* n = addNode("Land", fpo);
	// A patch that is not there is refused, and nothing changes.
	const int before = notifications(n);
	// The mesh has patch 1 only. The list holds its two neighbours and both ends of int; the
	// smallest is written as a subtraction because 2147483648 does not fit an int literal.
	for (int patch : {0, 2, -1, 2147483647, -2147483647 - 1})
		EXPECT_EQ(call("SetFenwaInteriorMode", {node(n), integer(patch), integer(0)}), false_value) << patch;
	EXPECT_TRUE(fpo->patch.patches[0].IsAuto());
	EXPECT_EQ(notifications(n), before);
	EXPECT_EQ(call("SetFenwaInteriorMode", {node(n), integer(1), integer(0)}), true_value);
	EXPECT_FALSE(fpo->patch.patches[0].IsAuto());

	// Mode 0 above switched the automatic interior off. It goes back on because the interior
	// points are worked out for automatic patches.
	fpo->patch.patches[0].SetAuto(TRUE);
	// interior[] holds indices into vecs, not points.
	const int interior = fpo->patch.patches[0].interior[0];
	// Puts the point where no computation from the quad's edges would, so any recomputation shows
	// as a change.
	fpo->patch.vecs[size_t(interior)].p = Point3(50, 50, 50);
	EXPECT_EQ(call("FenwaComputeInterior", {node(n)}), true_value);
	EXPECT_NE(fpo->patch.vecs[size_t(interior)].p, Point3(50, 50, 50));
}

TEST_F(PatchFunctionsTest, EditsOfAnObjectThatIsNotTheNodesOwnAreRefused)
{
	// A modifier's result, made anew at the next evaluation, and a conversion of the call's own.
	auto* po = new PatchObject;
	po->patch = oneQuad();
	IDerivedObject* stack = CreateDerivedObject(po);
	stack->AddModifier(static_cast<Modifier*>(converterClass(0)->Create(FALSE)));
	INode* converted = addNode("Converted", stack);
	auto* temp = new CTemporaryPatch;
	temp->patch = oneQuad();
	INode* tempNode = addNode("Temp", temp);
	// Args holds what follows the node, and What is the start of the expected reason, naming the
	// value that would be lost.
	struct Case
	{
		const char* Function;
		std::vector<Value*> Args;
		const char* What;
	};
	const Case cases[] = {
	    {"SetFenwaTileSteps", {integer(4)}, "tile steps"},
	    {"SetFenwaTileMode", {integer(0)}, "tile mode"},
	    {"SetFenwaInteriorMode", {integer(1), integer(0)}, "automatic interior of patch 1"},
	    {"FenwaComputeInterior", {}, "interior points"},
	};
	// Both kinds of object must give the same refusal for each edit, with only the node's name
	// differing.
	for (INode* n : {converted, tempNode})
		for (const Case& c : cases)
		{
			const std::string name = n->GetName();
			SCOPED_TRACE(name + " " + c.Function);
			std::vector<Value*> args{node(n)};
			args.insert(args.end(), c.Args.begin(), c.Args.end());
			Warnings.Lines.clear();
			const int before = notifications(n);
			EXPECT_EQ(call(c.Function, args), false_value);
			// For tile steps on the first node this reads "tile steps of Converted not set: ...",
			// ending with the convertTo call that would make the edit possible.
			EXPECT_EQ(warnings(), std::vector<std::string>{std::string(c.What) + " of " + name +
			                                               " not set: the landscape patch object is made anew from "
			                                               "the node's object and modifiers, which would lose it "
			                                               "(convertTo " +
			                                               name + " PatchObject makes it the node's own)"});
			EXPECT_EQ(notifications(n), before);
		}
	// Nothing reached the object the next evaluation gives.
	auto* fpo = static_cast<FPO*>(converted->EvalWorldState(0).obj);
	// A fresh result has steps 0, tile mode on and an automatic interior. The refused calls asked
	// for 4, off and off, so an edit that got through would differ here.
	EXPECT_EQ(fpo->PatchData->TileSteps, 0);
	EXPECT_TRUE(fpo->PatchData->TileMode);
	EXPECT_TRUE(fpo->patch.patches[0].IsAuto());
	EXPECT_TRUE(theListener().Text().empty());
}
