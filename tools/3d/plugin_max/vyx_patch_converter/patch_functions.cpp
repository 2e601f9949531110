// Script functions over the geometry, topology, selections and display settings of patch objects.
#include <algorithm>

#include "script_functions.h"
#include "vyx/misc/debug.h"

namespace
{

constexpr DWORD_t AllPatchChannels = 0x800037ff;

// The numbers (from 1) of the set bits, in increasing order.
Value* selectionArray(const BitArray& bits)
{
	auto* result = new Array;
	for (int i = 0; i < bits.GetSize(); ++i)
		if (bits[i])
			result->append(Integer::intern(i + 1));
	return result;
}

enum class ESelection
{
	Vertex,
	Edge,
	Patch,
	Tile
};

Value* selection(INode* node, ESelection which)
{
	CPatchOfNode p(node);
	FPO* fpo = p.convert();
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

enum class EEdgeEnd
{
	Vert1,
	Vert2,
	Vect1,
	Vect2
};

Value* edgeIndex(INode* node, Value* edgeArg, EEdgeEnd which)
{
	CPatchOfNode p(node);
	int result = -1;
	if (FPO* fpo = p.convert())
	{
		const int edge = edgeArg->to_int();
		const PatchMesh& m = fpo->patch;
		if (edge >= 1 && edge <= m.numEdges && size_t(edge) <= m.edges.size())
		{
			const PatchEdge& e = m.edges[size_t(edge - 1)];
			result = which == EEdgeEnd::Vert1 ? e.v1 : which == EEdgeEnd::Vert2 ? e.v2 : which == EEdgeEnd::Vect1 ? e.vec12 : e.vec21;
		}
	}
	return Integer::intern(result);
}

Value* position(INode* node, Value* indexArg, bool vector)
{
	CPatchOfNode p(node);
	FPO* fpo = p.convert();
	if (!fpo)
		return undefined;
	const int i = indexArg->to_int();
	const PatchMesh& m = fpo->patch;
	const int n = vector ? std::min(m.numVecs, int(m.vecs.size())) : std::min(m.numVerts, int(m.verts.size()));
	if (i < 1 || i > n)
		return undefined;
	return new Point3Value(vector ? m.vecs[size_t(i - 1)].p : m.verts[size_t(i - 1)].p);
}

Value* setPosition(INode* node, Value* indexArg, Value* posArg, bool vector)
{
	CPatchOfNode p(node);
	bool done = false;
	if (FPO* fpo = p.convert())
	{
		// Both arguments convert before the index is looked at.
		const int i = indexArg->to_int();
		const Point3 at = posArg->to_point3();
		PatchMesh& m = fpo->patch;
		const int n = vector ? std::min(m.numVecs, int(m.vecs.size())) : std::min(m.numVerts, int(m.verts.size()));
		if (i >= 1 && i <= n)
		{
			(vector ? m.vecs[size_t(i - 1)].p : m.verts[size_t(i - 1)].p) = at;
			m.InvalidateGeomCache();
			if (fpo->PatchData)
				fpo->PatchData->InvalidateChannels(AllPatchChannels);
			done = true;
		}
	}
	p.release();
	if (done)
		p.notify();
	return bool_result(done);
}

Value* elementCount(INode* node, bool vector)
{
	CPatchOfNode p(node);
	FPO* fpo = p.convert();
	return Integer::intern(!fpo ? -1 : vector ? fpo->patch.numVecs : fpo->patch.numVerts);
}

} // namespace

// CPatchOfNode

CPatchOfNode::CPatchOfNode(INode* node) : Node(node), Time(MAXScript_interface->GetTime())
{
	if (node)
		Obj = node->EvalWorldState(Time, TRUE).obj;
}

CPatchOfNode::~CPatchOfNode()
{
	release();
}

FPO* CPatchOfNode::convert()
{
	if (Patch || !Obj)
		return Patch;
	Object* c = Obj->ConvertToType(Time, FENWAPATCHOBJ_CLASS_ID);
	if (!c)
		return nullptr;
	if (!c->IsSubClassOf(FENWAPATCHOBJ_CLASS_ID))
	{
		// Not what was asked for: nothing to work on.
		if (c != Obj)
			c->DeleteThis();
		return nullptr;
	}
	Patch = static_cast<FPO*>(c);
	Temporary = c != Obj;
	return Patch;
}

void CPatchOfNode::release()
{
	if (Temporary && Patch)
		Patch->DeleteThis();
	if (Temporary)
		Patch = nullptr;
	Temporary = false;
}

void CPatchOfNode::notify()
{
	if (Node)
		Node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	MAXScript_interface->RedrawViews(MAXScript_interface->GetTime(), REDRAW_NORMAL);
}

// The functions

Value* set_steps_cf(Value** arg_list, int count)
{
	check_arg_count(set_steps, 2, count);
	type_check(arg_list[0], MAXNode, "SetFenwaPatchSteps [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	Object* obj = p.Obj;
	bool done = false;
	if (obj && obj->ClassID() == FENWAPATCHOBJ_CLASS_ID)
	{
		static_cast<PatchObject*>(obj)->SetMeshSteps(arg_list[1]->to_int());
		done = true;
	}
	if (obj && obj->CanConvertToType(patchObjectClassID))
	{
		done = true;
		Object* c = obj->ConvertToType(p.Time, patchObjectClassID);
		if (c && c->IsSubClassOf(patchObjectClassID))
			static_cast<PatchObject*>(c)->SetMeshSteps(arg_list[1]->to_int());
		if (c && c != obj)
			c->DeleteThis();
	}
	if (obj && obj->ClassID() == patchObjectClassID)
	{
		static_cast<PatchObject*>(obj)->SetMeshSteps(arg_list[1]->to_int());
		done = true;
	}
	if (done)
		p.notify();
	return bool_result(done);
}

Value* set_tile_steps_cf(Value** arg_list, int count)
{
	check_arg_count(set_tile_steps, 2, count);
	type_check(arg_list[0], MAXNode, "SetFenwatileSteps [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	FPO* fpo = p.convert();
	const bool done = fpo && fpo->PatchData;
	if (done)
	{
		fpo->PatchData->TileSteps = std::clamp(arg_list[1]->to_int(), -5, 5);
		fpo->PatchData->InvalidateChannels(AllPatchChannels);
	}
	p.release();
	if (done)
		p.notify();
	return bool_result(done);
}

Value* get_tile_count_cf(Value** arg_list, int count)
{
	check_arg_count(get_tile_count, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaTileCount [Zone] [PatchNumber]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	int result = -1;
	FPO* fpo = p.convert();
	if (fpo && fpo->PatchData)
	{
		// Patches count from 0 here.
		const int patch = arg_list[1]->to_int();
		if (patch >= 0 && patch < fpo->PatchData->getUIPatchSize())
		{
			const UI_PATCH& ui = fpo->PatchData->getUIPatch(patch);
			result = (1 << ui.Log2TilesU) * (1 << ui.Log2TilesV);
		}
	}
	p.release();
	if (result != -1)
		p.notify();
	return Integer::intern(result);
}

Value* get_patch_count_cf(Value** arg_list, int count)
{
	check_arg_count(get_patch_count, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaPatchCount [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	FPO* fpo = p.convert();
	const int result = fpo && fpo->PatchData ? fpo->PatchData->getUIPatchSize() : -1;
	p.release();
	if (result != -1)
		p.notify();
	return Integer::intern(result);
}

Value* get_sel_edge_cf(Value** arg_list, int count)
{
	check_arg_count(set_tile_steps, 1, count);
	type_check(arg_list[0], MAXNode, "SetFenwaSelEdges [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return selection(node, ESelection::Edge);
}

Value* get_edge_vert1_cf(Value** arg_list, int count)
{
	check_arg_count(get_edge_vert1, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaEdgesVert1 [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return edgeIndex(node, arg_list[1], EEdgeEnd::Vert1);
}

Value* get_edge_vert2_cf(Value** arg_list, int count)
{
	check_arg_count(get_edge_vert2, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaEdgesVert2 [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return edgeIndex(node, arg_list[1], EEdgeEnd::Vert2);
}

Value* get_edge_vect1_cf(Value** arg_list, int count)
{
	check_arg_count(get_edge_vect1, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaEdgesVect1 [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return edgeIndex(node, arg_list[1], EEdgeEnd::Vect1);
}

Value* get_edge_vect2_cf(Value** arg_list, int count)
{
	check_arg_count(get_edge_vect2, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaEdgesVect2 [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return edgeIndex(node, arg_list[1], EEdgeEnd::Vect2);
}

Value* get_vertex_pos_cf(Value** arg_list, int count)
{
	check_arg_count(get_vertex_pos, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaVertexPos [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return position(node, arg_list[1], false);
}

Value* set_vertex_pos_cf(Value** arg_list, int count)
{
	check_arg_count(set_vertex_pos, 3, count);
	type_check(arg_list[0], MAXNode, "SetFenwaVertexPos [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return setPosition(node, arg_list[1], arg_list[2], false);
}

Value* get_vector_pos_cf(Value** arg_list, int count)
{
	check_arg_count(get_vector_pos, 2, count);
	type_check(arg_list[0], MAXNode, "GetFenwaVectorPos [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return position(node, arg_list[1], true);
}

Value* set_vector_pos_cf(Value** arg_list, int count)
{
	check_arg_count(set_vector_pos, 3, count);
	type_check(arg_list[0], MAXNode, "SetFenwaVectorPos [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return setPosition(node, arg_list[1], arg_list[2], true);
}

Value* set_vector_count_cf(Value** arg_list, int count)
{
	check_arg_count(set_vector_count, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaVectorCount [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return elementCount(node, true);
}

Value* set_vertex_count_cf(Value** arg_list, int count)
{
	check_arg_count(set_vertex_count, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaVertexCount [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return elementCount(node, false);
}

Value* set_interior_mode_cf(Value** arg_list, int count)
{
	check_arg_count(set_interior_mode, 3, count);
	type_check(arg_list[0], MAXNode, "SetFenwaInteriorMode [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	bool result = false;
	if (p.Obj && p.Obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
	{
		result = true;
		if (FPO* fpo = p.convert())
		{
			const int patch = arg_list[1]->to_int();
			PatchMesh& m = fpo->patch;
			if (patch >= 1 && patch <= std::min(m.numPatches, int(m.patches.size())))
				m.patches[size_t(patch - 1)].SetAuto(arg_list[2]->to_int() != 0);
		}
		p.release();
		p.notify();
	}
	return bool_result(result);
}

Value* set_compute_interior_cf(Value** arg_list, int count)
{
	check_arg_count(set_compute_interior, 1, count);
	type_check(arg_list[0], MAXNode, "FenwaComputeInterior [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	bool result = false;
	if (p.Obj && p.Obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
	{
		result = true;
		if (FPO* fpo = p.convert())
			fpo->patch.computeInteriors();
		p.release();
		p.notify();
	}
	return bool_result(result);
}

Value* set_tile_mode_cf(Value** arg_list, int count)
{
	check_arg_count(set_interior_mode, 2, count);
	type_check(arg_list[0], MAXNode, "SetFenwaTileMode [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	bool result = false;
	if (p.Obj && p.Obj->CanConvertToType(patchObjectClassID))
	{
		result = true;
		FPO* fpo = p.convert();
		if (fpo && fpo->PatchData)
			fpo->PatchData->TileMode = arg_list[1]->to_int() != 0;
		p.release();
		p.notify();
	}
	return bool_result(result);
}

Value* get_selected_vertex_cf(Value** arg_list, int count)
{
	check_arg_count(get_selected_vertex, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaSelVertex [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return selection(node, ESelection::Vertex);
}

Value* get_selected_patch_cf(Value** arg_list, int count)
{
	check_arg_count(get_selected_patch, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaSelPatch [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return selection(node, ESelection::Patch);
}

Value* get_selected_tile_cf(Value** arg_list, int count)
{
	check_arg_count(get_selected_tile, 1, count);
	type_check(arg_list[0], MAXNode, "GetFenwaSeltile [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	return selection(node, ESelection::Tile);
}

Value* get_patch_vertex_cf(Value** arg_list, int count)
{
	check_arg_count(get_tile_count, 3, count);
	type_check(arg_list[0], MAXNode, "VyxGetPatchVertex [VyxPatchMesh] [PatchId] [VertexId]");
	type_check(arg_list[1], Integer, "VyxGetPatchVertex [VyxPatchMesh] [PatchId] [VertexId]");
	type_check(arg_list[2], Integer, "VyxGetPatchVertex [VyxPatchMesh] [PatchId] [VertexId]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	const int patch = arg_list[1]->to_int() - 1;
	const int corner = arg_list[2]->to_int() - 1;
	if (corner < 0 || corner >= 4)
		return Integer::intern(-1);
	CPatchOfNode p(node);
	int result = -1;
	if (FPO* fpo = p.convert())
	{
		const PatchMesh& m = fpo->patch;
		// A triangle has no fourth corner.
		if (patch >= 0 && patch < std::min(m.numPatches, int(m.patches.size())) &&
		    corner < m.patches[size_t(patch)].NumCorners())
			result = m.patches[size_t(patch)].v[corner] + 1;
	}
	p.release();
	if (result != -1)
		p.notify();
	return Integer::intern(result);
}
