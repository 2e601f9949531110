// Script functions over the geometry, topology, selections and display settings of patch objects.
#include <algorithm>

#include "finite_geometry.h"
#include "script_functions.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"

namespace
{

constexpr DWORD_t AllPatchChannels = 0x800037ff;

// The numbers (from 1) of the set bits, in increasing order.
Value* selectionArray(const BitArray& bits)
{
	// Script arrays count from 1: bits 0 and 3 set give the numbers 1 and 4. No set bits give an
	// empty array.
	auto* result = new Array;
	for (int i = 0; i < bits.GetSize(); ++i)
		if (bits[i])
			result->append(Integer::intern(i + 1));
	return result;
}

// The first three are bit sets of the patch mesh; Tile is the one kept in the landscape data
// beside it.
enum class ESelection
{
	Vertex,
	Edge,
	Patch,
	Tile
};

// Undefined means there is no patch object, or no tile data for Tile. A patch object with nothing
// selected gives an empty array, so a script can tell the two apart.
Value* selection(INode* node, ESelection which)
{
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	if (!fpo)
		return undefined;
	switch (which)
	{
		case ESelection::Vertex:
			return selectionArray(fpo->patch.vertSel);
		case ESelection::Edge:
			return selectionArray(fpo->patch.edgeSel);
		case ESelection::Patch:
			return selectionArray(fpo->patch.patchSel);
		case ESelection::Tile:
			return fpo->PatchData ? selectionArray(fpo->PatchData->TileSel) : undefined;
	}
	return undefined;
}

// The end vertices of an edge, and the two handle vectors between them: Vect1 is vec12, Vect2 is
// vec21.
enum class EEdgeEnd
{
	Vert1,
	Vert2,
	Vect1,
	Vect2
};

// Looks up one of an edge's four indices. The edge number counts from 1, but the result is the
// index as the mesh stores it, with nothing added: an edge between mesh vertices 0 and 3 gives 0
// and 3. A node without a patch object or an edge out of range gives -1.
Value* edgeIndex(INode* node, Value* edgeArg, EEdgeEnd which)
{
	CNodePatch p(node, scriptTime());
	int result = -1;
	if (FPO* fpo = p.patch())
	{
		const int edge = edgeArg->to_int();
		const PatchMesh& m = fpo->patch;
		// The count and the array are separate members, so both bound the index.
		if (edge >= 1 && edge <= m.numEdges && size_t(edge) <= m.edges.size())
		{
			const PatchEdge& e = m.edges[size_t(edge - 1)];
			result = which == EEdgeEnd::Vert1   ? e.v1
			         : which == EEdgeEnd::Vert2 ? e.v2
			         : which == EEdgeEnd::Vect1 ? e.vec12
			                                    : e.vec21;
		}
	}
	return Integer::intern(result);
}

// Shared by the vertex and vector getters. The point is returned as the patch stores it, without
// the node's transform. The index counts from 1, and one outside the range gives undefined.
Value* position(INode* node, Value* indexArg, bool vector)
{
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	if (!fpo)
		return undefined;
	const int i = indexArg->to_int();
	const PatchMesh& m = fpo->patch;
	// The smaller of the stored count and the array's length, so an index that passes the test is
	// inside the array.
	const int n = vector ? std::min(m.numVecs, int(m.vecs.size())) : std::min(m.numVerts, int(m.verts.size()));
	if (i < 1 || i > n)
		return undefined;
	return new Point3Value(vector ? m.vecs[size_t(i - 1)].p : m.verts[size_t(i - 1)].p);
}

// Shared by the vertex and vector setters, and takes the same numbering and space as position.
// Every check comes before the write, so a refused call leaves the mesh as it was.
Value* setPosition(INode* node, Value* indexArg, Value* posArg, bool vector)
{
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	if (!fpo)
		return refused(nodeName(node) + " is no landscape patch object");
	// Both arguments convert before the index is looked at.
	const int i = indexArg->to_int();
	const Point3 at = posArg->to_point3();
	PatchMesh& m = fpo->patch;
	const char* what = vector ? "vector" : "vertex";
	const int n = vector ? std::min(m.numVecs, int(m.vecs.size())) : std::min(m.numVerts, int(m.verts.size()));
	if (i < 1 || i > n)
		return refused(VXMISC::toString("%s %d out of range 1 to %d", what, i, n));
	// Exports would have no number to write for it.
	if (!isFinitePoint(at))
		return refused(VXMISC::toString("%s %d of %s not set: the position [%g, %g, %g] is not finite", what, i,
		                                nodeName(node).c_str(), double(at.x), double(at.y), double(at.z)));
	// Checked last, so that a wrong index or position is reported as such even on a node whose
	// patch object is rebuilt from its stack.
	if (!p.isNodesOwn())
		return refusedNotOwn(node, VXMISC::toString("%s %d", what, i));
	(vector ? m.vecs[size_t(i - 1)].p : m.verts[size_t(i - 1)].p) = at;
	// The mesh and the landscape data each cache what they derive from the points; both are told
	// before the dependents are notified and the views redrawn.
	m.InvalidateGeomCache();
	if (fpo->PatchData)
		fpo->PatchData->InvalidateChannels(AllPatchChannels);
	p.release();
	notifyChanged(p.node());
	return true_value;
}

// Here -1 stands for no patch object, which keeps it apart from a mesh that has 0 elements.
Value* elementCount(INode* node, bool vector)
{
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	return Integer::intern(!fpo ? -1 : vector ? fpo->patch.numVecs : fpo->patch.numVerts);
}

} // namespace

// Explains why an edit is refused, and how to make it possible. The text in lost has to read on
// after "which would lose", as in "its patches" or "it".
std::string madeAnew(INode* node, const std::string& lost)
{
	return "the landscape patch object is made anew from the node's object and modifiers, which would lose " + lost +
	       " (convertTo " + nodeName(node) + " PatchObject makes it the node's own)";
}

// Builds the refusal "<what> of <node> not set: ..." for the setters here. The place in the source
// is handed on to refused, so the message can point at the setter and not at this helper.
Value* refusedNotOwn(INode* node, const std::string& what, const char* file, int line, const char* caller)
{
	return refused(what + " of " + nodeName(node) + " not set: " + madeAnew(node, "it"), file, line, caller);
}

// Tells everything that depends on the node that all its channels changed, for all times, then
// redraws. The views are redrawn even for a null node.
void notifyChanged(INode* node)
{
	if (node)
		node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	MAXScript_interface->RedrawViews(MAXScript_interface->GetTime(), REDRAW_NORMAL);
}

// The functions

Value* set_steps_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_steps", "SetFenwaPatchSteps [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	Object* obj = p.object();
	bool done = false;
	if (obj && obj->ClassID() == FENWAPATCHOBJ_CLASS_ID)
	{
		static_cast<PatchObject*>(obj)->SetMeshSteps(args.toInt(1));
		done = true;
	}
	if (obj && obj->CanConvertToType(patchObjectClassID))
	{
		done = true;
		Object* c = obj->ConvertToType(p.time(), patchObjectClassID);
		// Conversion can fail or give another class, so the result is checked before the cast.
		if (c && c->IsSubClassOf(patchObjectClassID))
			static_cast<PatchObject*>(c)->SetMeshSteps(args.toInt(1));
		// A conversion may hand back the object itself; only a newly made one is deleted, or the
		// node would lose its own.
		if (c && c != obj)
			c->DeleteThis();
	}
	if (obj && obj->ClassID() == patchObjectClassID)
	{
		static_cast<PatchObject*>(obj)->SetMeshSteps(args.toInt(1));
		done = true;
	}
	if (done)
		notifyChanged(p.node());
	return bool_result(done);
}

// Refuses when the patch object is rebuilt from the stack, and returns false when the node has no
// landscape patch data.
Value* set_tile_steps_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_tile_steps", "SetFenwatileSteps [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	const bool done = fpo && fpo->PatchData;
	if (done && !p.isNodesOwn())
		return refusedNotOwn(node, "tile steps");
	if (done)
	{
		const int steps = args.toInt(1);
		// Values beyond the limits are stored clamped and the user is warned: 9 is stored as 5, -8
		// as -5. The comparison below detects this by finding the stored value different from the
		// one asked for.
		fpo->PatchData->TileSteps = std::clamp(steps, -5, 5);
		if (steps != fpo->PatchData->TileSteps)
			vxwarnuser(VXMISC::toString("tile steps %d out of range -5 to 5: %d stored", steps,
			                            int(fpo->PatchData->TileSteps)));
		fpo->PatchData->InvalidateChannels(AllPatchChannels);
	}
	p.release();
	if (done)
		notifyChanged(p.node());
	return bool_result(done);
}

// Gives the number of tiles on one patch, or -1 when the node has no landscape data or the patch
// number is out of range.
Value* get_tile_count_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", "GetFenwaTileCount [Zone] [PatchNumber]",
	                       {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	int result = -1;
	FPO* fpo = p.patch();
	if (fpo && fpo->PatchData)
	{
		// Patches count from 0 here.
		const int patch = args.toInt(1);
		if (patch >= 0 && patch < fpo->PatchData->getUIPatchSize())
		{
			const UI_PATCH& ui = fpo->PatchData->getUIPatch(patch);
			// The sizes are kept as powers of two: Log2TilesU = 3 and Log2TilesV = 2 mean 8 by 4
			// tiles, so 32.
			result = (1 << ui.Log2TilesU) * (1 << ui.Log2TilesV);
		}
	}
	p.release();
	if (result != -1)
		notifyChanged(p.node());
	return Integer::intern(result);
}

Value* get_patch_count_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_patch_count", "GetFenwaPatchCount [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	FPO* fpo = p.patch();
	// Counted from the landscape data, not from the mesh, so a patch object without that data
	// gives -1.
	const int result = fpo && fpo->PatchData ? fpo->PatchData->getUIPatchSize() : -1;
	p.release();
	if (result != -1)
		notifyChanged(p.node());
	return Integer::intern(result);
}

Value* get_sel_edge_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_tile_steps", "SetFenwaSelEdges [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return selection(node, ESelection::Edge);
}

// The four edge functions differ only in the end they ask for. The edge argument is passed on as
// it came; edgeIndex converts it once the node has yielded a patch object.
Value* get_edge_vert1_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_edge_vert1", "GetFenwaEdgesVert1 [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	return edgeIndex(node, args[1], EEdgeEnd::Vert1);
}

Value* get_edge_vert2_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_edge_vert2", "GetFenwaEdgesVert2 [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	return edgeIndex(node, args[1], EEdgeEnd::Vert2);
}

Value* get_edge_vect1_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_edge_vect1", "GetFenwaEdgesVect1 [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	return edgeIndex(node, args[1], EEdgeEnd::Vect1);
}

Value* get_edge_vect2_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_edge_vect2", "GetFenwaEdgesVect2 [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	return edgeIndex(node, args[1], EEdgeEnd::Vect2);
}

Value* get_vertex_pos_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_vertex_pos", "GetFenwaVertexPos [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	// The last argument chooses the array: false for vertices, true for handle vectors. The
	// setters and the count functions use it the same way.
	return position(node, args[1], false);
}

Value* set_vertex_pos_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_vertex_pos", "SetFenwaVertexPos [Object]",
	                       {&MAXNode_class, nullptr, nullptr});
	INode* node = args.checkedNode();
	return setPosition(node, args[1], args[2], false);
}

Value* get_vector_pos_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_vector_pos", "GetFenwaVectorPos [Object]", {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	return position(node, args[1], true);
}

Value* set_vector_pos_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_vector_pos", "SetFenwaVectorPos [Object]",
	                       {&MAXNode_class, nullptr, nullptr});
	INode* node = args.checkedNode();
	return setPosition(node, args[1], args[2], true);
}

// Only reads, whatever its name says: returns the number of handle vectors, or -1 without a patch
// object.
Value* set_vector_count_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_vector_count", "GetFenwaVectorCount [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return elementCount(node, true);
}

// Only reads as well: the number of vertices, or -1 without a patch object.
Value* set_vertex_count_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_vertex_count", "GetFenwaVertexCount [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return elementCount(node, false);
}

// Switches the automatic interior of one patch on or off. The patch number counts from 1 here,
// unlike in get_tile_count_cf.
Value* set_interior_mode_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_interior_mode", "SetFenwaInteriorMode [Object]",
	                       {&MAXNode_class, nullptr, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	if (!p.object() || !p.object()->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
		return refused(nodeName(node) + " is no landscape patch object");
	FPO* fpo = p.patch();
	if (!fpo)
		return refused(nodeName(node) + " is no landscape patch object");
	// A patch that is not there is refused, not told done.
	const int patch = args.toInt(1);
	PatchMesh& m = fpo->patch;
	const int patches = std::min(m.numPatches, int(m.patches.size()));
	if (patch < 1 || patch > patches)
		return refused(VXMISC::toString("patch %d out of range 1 to %d", patch, patches));
	if (!p.isNodesOwn())
		return refusedNotOwn(node, VXMISC::toString("automatic interior of patch %d", patch));
	// Any value but 0 switches it on. Only the flag changes; computing interior points is left to
	// set_compute_interior_cf.
	m.patches[size_t(patch - 1)].SetAuto(args.toInt(2) != 0);
	p.release();
	notifyChanged(p.node());
	return true_value;
}

Value* set_compute_interior_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_compute_interior", "FenwaComputeInterior [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	if (!p.object() || !p.object()->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
		return refused(nodeName(node) + " is no landscape patch object");
	FPO* fpo = p.patch();
	if (!fpo)
		return refused(nodeName(node) + " is no landscape patch object");
	// The computed points are stored in the mesh, so they would vanish with a patch object that
	// the next evaluation makes anew.
	if (!p.isNodesOwn())
		return refusedNotOwn(node, "interior points");
	fpo->patch.computeInteriors();
	notifyChanged(p.node());
	return true_value;
}

Value* set_tile_mode_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_interior_mode", "SetFenwaTileMode [Object]",
	                       {&MAXNode_class, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	// This test lets through any object that converts to a patch object; the check of fpo and its
	// PatchData below is what demands a landscape one.
	if (!p.object() || !p.object()->CanConvertToType(patchObjectClassID))
		return refused(nodeName(node) + " is no landscape patch object");
	FPO* fpo = p.patch();
	if (!fpo || !fpo->PatchData)
		return refused(nodeName(node) + " is no landscape patch object");
	if (!p.isNodesOwn())
		return refusedNotOwn(node, "tile mode");
	fpo->PatchData->TileMode = args.toInt(1) != 0;
	notifyChanged(p.node());
	return true_value;
}

Value* get_selected_vertex_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_selected_vertex", "GetFenwaSelVertex [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return selection(node, ESelection::Vertex);
}

Value* get_selected_patch_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_selected_patch", "GetFenwaSelPatch [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return selection(node, ESelection::Patch);
}

Value* get_selected_tile_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_selected_tile", "GetFenwaSeltile [Object]", {&MAXNode_class});
	INode* node = args.checkedNode();
	return selection(node, ESelection::Tile);
}

// Gives the vertex at one corner of a patch, counted from 1, so mesh vertex 11 is returned as 12.
// A corner or patch out of range, or a node without a patch object, gives -1.
Value* get_patch_vertex_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", "VyxGetPatchVertex [VyxPatchMesh] [PatchId] [VertexId]",
	                       {&MAXNode_class, &Integer_class, &Integer_class});
	INode* node = args.checkedNode();
	// Kept as long long until the range tests, so that a number too large for an int fails them
	// and does not wrap into a valid index.
	const long long patch = args.toIndex(1);
	const long long corner = args.toIndex(2);
	// A patch has four corner entries, so after conversion 0 to 3 are valid. The test needs no
	// mesh and comes before the node is evaluated.
	if (corner < 0 || corner >= 4)
		return Integer::intern(-1);
	CNodePatch p(node, scriptTime());
	int result = -1;
	if (FPO* fpo = p.patch())
	{
		const PatchMesh& m = fpo->patch;
		// A triangle's fourth entry is whatever the mesh keeps there.
		if (patch >= 0 && patch < std::min(m.numPatches, int(m.patches.size())))
			result = m.patches[size_t(patch)].v[size_t(corner)] + 1;
	}
	p.release();
	if (result != -1)
		notifyChanged(p.node());
	return Integer::intern(result);
}
