// Attaching one patch object to another (tiles, colours and materials kept, mirrored sources
// turned) and welding a patch object's vertices.
#include <algorithm>
#include <utility>

#include "patch_mirror.h"
#include "script_functions.h"
#include "vyx/misc/debug.h"

namespace
{

constexpr DWORD_t AllPatchChannels = 0x800037ff, SelectionChannel = 0x10;

// Gives the destination its material with both selection levels at object level.
void assignMaterial(INode* node, PatchMesh* mesh, FPatchMesh* data, Mtl* mtl)
{
	const DWORD_t meshLevel = mesh->selLevel;
	const int dataLevel = data->SelLevel;
	mesh->selLevel = PATCH_OBJECT;
	data->SelLevel = 0;
	data->InvalidateChannels(SelectionChannel);
	node->SetMtl(mtl);
	mesh->selLevel = meshLevel;
	data->SelLevel = dataLevel;
	data->InvalidateChannels(SelectionChannel);
}

// Moves the source's patches, tiles and colours into the destination and deletes the source node.
void doAttach(INode* nodeDest, PatchMesh* patchDest, FPatchMesh* fpatchDest, INode* nodeSrc, PatchMesh* patchSrc,
              FPatchMesh* fpatchSrc, Interface* ip)
{
	const TimeValue t = ip->GetTime();
	const Matrix3 rel = nodeSrc->GetObjectTM(t) * Inverse(nodeDest->GetObjectTM(t));
	AffineParts parts;
	decomp_affine(rel, &parts);
	if (parts.f < 0)
		mirrorPatches(*patchSrc, fpatchSrc);
	for (PatchVert& v : patchSrc->verts)
		v.p = v.p * rel;
	for (PatchVec& v : patchSrc->vecs)
		v.p = v.p * rel;
	patchSrc->computeInteriors();

	Mtl* m1 = nodeDest->GetMtl();
	Mtl* m2 = nodeSrc->GetMtl();
	int offset = 0;
	if (m1 && m2 && m1 != m2)
	{
		// A multi-material without slots folds as one material.
		const int slots = m1->IsMultiMtl() ? std::max(m1->NumSubMtls(), 1) : 1;
		for (int i = 0; i < patchDest->numPatches; ++i)
			if (const int id = patchDest->getPatchMtlIndex(i); id >= slots)
				patchDest->setPatchMtlIndex(i, id % slots);
		FitPatchIDsToMaterial(*patchSrc, m2);
		Mtl* combined = CombineMaterials(m1, m2, offset); // the scene's
		assignMaterial(nodeDest, patchDest, fpatchDest, combined);
	}
	else if (m2 && !m1)
		assignMaterial(nodeDest, patchDest, fpatchDest, m2);

	patchDest->Attach(patchSrc, offset);
	fpatchDest->Attach(fpatchSrc);
	ip->DeleteNode(nodeSrc, TRUE, FALSE);
}

} // namespace

Value* attach_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "attach", "VyxAttachPatchMesh [FenwaPatchMeshSrc] [FenwaPatchMeshDest]",
	                       {&MAXNode_class, &MAXNode_class});
	INode* nodeSrc = args.node(0);
	INode* nodeDest = args.node(1);
	vxassert(nodeSrc);
	vxassert(nodeDest);
	if (!nodeSrc || !nodeDest)
		return false_value;
	// A node attached to itself would be deleted with its own patches.
	if (nodeSrc == nodeDest)
		return refused(nodeName(nodeSrc) + " cannot be attached to itself");
	Interface* ip = MAXScript_interface;
	CNodePatch src(nodeSrc, scriptTime());
	CNodePatch dest(nodeDest, scriptTime());
	for (CNodePatch* p : {&src, &dest})
		if (!p->object() || !p->object()->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
			return refused(nodeName(p->node()) + " is no landscape patch object");
	FPO* fpoSrc = src.patch();
	FPO* fpoDest = dest.patch();
	for (auto [p, fpo] : {std::pair{&src, fpoSrc}, std::pair{&dest, fpoDest}})
		if (!fpo || !fpo->PatchData)
			return refused(nodeName(p->node()) + " is no landscape patch object");
	if (fpoSrc == fpoDest)
		return refused(nodeName(nodeSrc) + " and " + nodeName(nodeDest) + " share one patch object");
	// Patches attached into a conversion or a modifier's result would go with it and with the deleted
	// source: refused, both nodes kept.
	if (!dest.isNodesOwn())
		return refused(nodeName(nodeSrc) + " not attached to " + nodeName(nodeDest) + ": " +
		               madeAnew(nodeDest, "its patches"));
	doAttach(nodeDest, &fpoDest->patch, fpoDest->PatchData, nodeSrc, &fpoSrc->patch, fpoSrc->PatchData, ip);
	src.release();
	fpoDest->patch.InvalidateGeomCache();
	fpoDest->PatchData->InvalidateChannels(AllPatchChannels);
	notifyChanged(nodeDest);
	return true_value;
}

Value* weld_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "attach", "VyxWeldPatchMesh [FenwaPatchMeshSrc] [threshold]",
	                       {&MAXNode_class, &Float_class});
	INode* node = args.checkedNode();
	const float threshold = args.toFloat(1);
	CNodePatch p(node, scriptTime());
	bool result = false;
	if (p.object() && p.object()->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
	{
		if (FPO* fpo = p.patch())
		{
			PatchMesh& mesh = fpo->patch;
			mesh.vertSel.SetSize(mesh.numVerts);
			mesh.vertSel.SetAll();
			mesh.Weld(threshold, TRUE, 0);
			if (fpo->PatchData)
			{
				fpo->PatchData->RemapFromTopologyTags(mesh, false);
				fpo->PatchData->InvalidateChannels(AllPatchChannels);
			}
			result = true;
			mesh.InvalidateGeomCache();
			notifyChanged(p.node());
		}
		p.release();
	}
	if (!result)
		return refused(nodeName(node) + " is no landscape patch object: add Vyx_Convert() to it and collapse it "
		                                "(convertTo node PatchObject) first");
	return true_value;
}
