// Skinning from the Skin and Physique deformers: the skin test, the skeleton root, the bind poses,
// the per-vertex weights of a mesh build and switching the deformer around an export.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "export_appdata.h"
#include "export_vyx.h"
#include "vyx_3dsmax_shared.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The deformer's export interface and the node's context, given back when it goes.
class CSkinAccess
{
public:
	// The context is asked for only once the interface is there, so a non-null context() implies a
	// non-null skin(); callers that test the context can use both. The modifier is held by
	// reference and must outlive this object.
	CSkinAccess(Modifier& modifier, INode& node) : _Mod(modifier)
	{
		_Skin = static_cast<ISkin*>(modifier.GetInterface(I_SKIN));
		if (_Skin)
			_Context = _Skin->GetContextInterface(&node);
	}
	~CSkinAccess()
	{
		if (_Skin)
			_Mod.ReleaseInterface(I_SKIN, _Skin);
	}
	// Not copyable: a second owner would release the same interface twice.
	CSkinAccess(const CSkinAccess&) = delete;
	CSkinAccess& operator=(const CSkinAccess&) = delete;
	ISkin* skin() const { return _Skin; }
	ISkinContextData* context() const { return _Context; }

private:
	Modifier& _Mod;
	ISkin* _Skin = nullptr;
	ISkinContextData* _Context = nullptr;
};

class CPhysiqueAccess
{
public:
	// Both calls on the context come before a vertex is read: they have Physique present its
	// vertices as rigid ones, with several bones allowed on one vertex. The readers below handle
	// just the two types this gives, RIGID_TYPE and RIGID_BLENDED_TYPE.
	CPhysiqueAccess(Modifier& modifier, INode& node) : _Mod(modifier)
	{
		_Export = static_cast<IPhysiqueExport*>(modifier.GetInterface(I_PHYEXPORT));
		if (_Export)
			_Context = _Export->GetContextInterface(&node);
		if (_Context)
		{
			_Context->ConvertToRigid(TRUE);
			_Context->AllowBlending(TRUE);
		}
	}
	// The context goes back first, because it is returned through the export interface that the
	// second step releases.
	~CPhysiqueAccess()
	{
		if (_Context)
			_Export->ReleaseContextInterface(_Context);
		if (_Export)
			_Mod.ReleaseInterface(I_PHYEXPORT, _Export);
	}
	CPhysiqueAccess(const CPhysiqueAccess&) = delete;
	CPhysiqueAccess& operator=(const CPhysiqueAccess&) = delete;
	IPhysiqueExport* exporter() const { return _Export; }
	IPhyContextExport* context() const { return _Context; }

private:
	Modifier& _Mod;
	IPhysiqueExport* _Export = nullptr;
	IPhyContextExport* _Context = nullptr;
};

// One vertex interface, given back when it goes.
class CPhyVertex
{
public:
	// The context must outlive the vertex, which is returned through it. Callers declare the
	// access object first and the vertex inside the loop, so the vertex is released before the
	// context.
	CPhyVertex(IPhyContextExport& context, int index) : _Context(context), _Vertex(context.GetVertexInterface(index)) {}
	~CPhyVertex()
	{
		if (_Vertex)
			_Context.ReleaseVertexInterface(_Vertex);
	}
	CPhyVertex(const CPhyVertex&) = delete;
	CPhyVertex& operator=(const CPhyVertex&) = delete;
	IPhyVertexExport* get() const { return _Vertex; }
	// Reads the vertex without a null test, as do rigid() and blended(), which go through it. Test
	// get() before calling these three.
	int type() const { return _Vertex->GetVertexType(); }
	// The type is compared before the cast, so at most one of rigid() and blended() gives a
	// pointer; for another type both are null.
	IPhyRigidVertex* rigid() const { return type() == RIGID_TYPE ? dynamic_cast<IPhyRigidVertex*>(_Vertex) : nullptr; }
	IPhyBlendedRigidVertex* blended() const
	{
		return type() == RIGID_BLENDED_TYPE ? dynamic_cast<IPhyBlendedRigidVertex*>(_Vertex) : nullptr;
	}

private:
	IPhyContextExport& _Context;
	IPhyVertexExport* _Vertex;
};

// The first pose stored for a bone stays. Several vertices, or several meshes filling the same
// map, can name one bone without changing its pose; a null bone adds nothing.
void addBindPose(TBoneBindPoseMap& bindPoses, INode* bone, const Matrix3& tm)
{
	if (!bone || bindPoses.count(bone))
		return;
	CExportVyx::convertMatrix(bindPoses[bone], tm);
}

} // namespace

// The two deformers are tested differently: Skin needs a context for this node, while for Physique
// the export interface is enough. A Skin modifier without context does not end the test, which
// goes on to Physique.
bool CExportVyx::hasSkinModifier(INode& node)
{
	if (Modifier* mod = getModifier(node, SKIN_CLASSID))
	{
		CSkinAccess skin(*mod, node);
		if (skin.context())
			return true;
	}
	if (Modifier* mod = getModifier(node, PHYSIQUE_CLASS_ID))
	{
		auto* phy = mod->GetInterface(I_PHYEXPORT);
		if (phy)
		{
			mod->ReleaseInterface(I_PHYEXPORT, phy);
			return true;
		}
	}
	return false;
}

// Climbs until the parent is the scene's root node. With scene root > Rig > Hip > Leg, Leg gives
// Rig and Rig gives itself; a node without parent, such as the scene root, gives null.
INode* CExportVyx::getTopAncestor(INode& node)
{
	if (!node.GetParentNode())
		return nullptr;
	INode* current = &node;
	while (current->GetParentNode() && !current->GetParentNode()->IsRootNode())
		current = current->GetParentNode();
	return current;
}

// Walks the vertices in index order and stops at the first one with a bone. Skin has precedence:
// when the node carries it, the result comes from Skin alone, null included, and Physique is not
// asked.
INode* CExportVyx::getFirstSkinBone(INode& node)
{
	if (Modifier* mod = getModifier(node, SKIN_CLASSID))
	{
		CSkinAccess skin(*mod, node);
		vxassert(skin.skin());
		if (!skin.context())
			return nullptr;
		ISkinContextData& data = *skin.context();
		for (int p = 0; p < data.GetNumPoints(); ++p)
			if (data.GetNumAssignedBones(p) > 0)
			{
				// GetAssignedBone gives an index into the deformer's bone list, not a node, hence
				// the second lookup through GetBone.
				INode* bone = skin.skin()->GetBone(data.GetAssignedBone(p, 0));
				return bone;
			}
		return nullptr;
	}
	if (Modifier* mod = getModifier(node, PHYSIQUE_CLASS_ID))
	{
		CPhysiqueAccess phy(*mod, node);
		vxassert(phy.exporter());
		if (!phy.context())
			return nullptr;
		IPhyContextExport& context = *phy.context();
		for (int v = 0; v < context.GetNumberVertices(); ++v)
		{
			CPhyVertex vertex(context, v);
			if (!vertex.get())
			{
				vxwarning("Physique vertex interface NULL");
				continue;
			}
			// Stays null for a vertex of another type, a rigid one without node or a blended one
			// without links; the walk then goes on to the next vertex.
			INode* bone = nullptr;
			if (IPhyRigidVertex* rigid = vertex.rigid())
				bone = rigid->GetNode();
			else if (IPhyBlendedRigidVertex* blended = vertex.blended())
				bone = blended->GetNumberNodes() > 0 ? blended->GetNode(0) : nullptr;
			if (bone)
				return bone;
		}
	}
	return nullptr;
}

// One weighted bone is enough to find the root, as the climb from it ends at the top node of its
// hierarchy. Null means that no bone was found.
INode* CExportVyx::getSkeletonRootBone(INode& node)
{
	INode* bone = getFirstSkinBone(node);
	return bone ? getTopAncestor(*bone) : nullptr;
}

// Adds the pose each bone had when the deformer was set up, for the bones that influence a vertex
// of this node. Bones without influence get no entry, and collectSkeletonBones then falls back on
// a node's world matrix. Entries already in the map are kept, so the call can be repeated for
// several meshes on one skeleton.
void CExportVyx::addSkeletonBindPos(INode& node, TBoneBindPoseMap& bindPoses)
{
	if (Modifier* mod = getModifier(node, SKIN_CLASSID))
	{
		CSkinAccess skin(*mod, node);
		vxassertmsg(skin.skin(), ("comSkinInterface"));
		vxassertmsg(skin.context(), ("localData"));
		if (!skin.context())
			return;
		ISkinContextData& data = *skin.context();
		for (int p = 0; p < data.GetNumPoints(); ++p)
			for (int k = 0; k < data.GetNumAssignedBones(p); ++k)
			{
				INode* bone = skin.skin()->GetBone(data.GetAssignedBone(p, k));
				// Tested before the matrix is fetched, since the same bone comes back for many
				// vertices.
				if (!bone || bindPoses.count(bone))
					continue;
				Matrix3 tm;
				// The last argument asks for the matrix of the bone node itself, without its
				// object offset.
				skin.skin()->GetBoneInitTM(bone, tm, false);
				addBindPose(bindPoses, bone, tm);
			}
		return;
	}
	Modifier* mod = getModifier(node, PHYSIQUE_CLASS_ID);
	vxassertmsg(mod, ("skin"));
	if (!mod)
		return;
	CPhysiqueAccess phy(*mod, node);
	vxassertmsg(phy.exporter(), ("physiqueInterface"));
	vxassertmsg(phy.context(), ("localData"));
	if (!phy.context())
		return;
	IPhyContextExport& context = *phy.context();
	for (int v = 0; v < context.GetNumberVertices(); ++v)
	{
		CPhyVertex vertex(context, v);
		if (!vertex.get())
			continue;
		if (IPhyRigidVertex* rigid = vertex.rigid())
		{
			INode* bone = rigid->GetNode();
			if (!bone)
				continue;
			Matrix3 tm;
			const int res = phy.exporter()->GetInitNodeTM(bone, tm);
			vxassert(res == MATRIX_RETURNED);
			addBindPose(bindPoses, bone, tm);
		}
		else if (IPhyBlendedRigidVertex* blended = vertex.blended())
		{
			const int count = blended->GetNumberNodes();
			for (int b = 0; b < count; ++b)
			{
				INode* bone = blended->GetNode(b);
				if (!bone)
				{
					vxwarning("bone == NULL; boneIndex = %i / %i", b, count);
					continue;
				}
				Matrix3 tm;
				const int res = phy.exporter()->GetInitNodeTM(bone, tm);
				if (res != MATRIX_RETURNED)
				{
					vxwarning("res != MATRIX_RETURNED; res = %i; boneIndex = %i / %i", res, b, count);
					vxwarning("bone = %s", bone->GetName());
					vxwarning("boneName = %s", bone->GetName());
					vxassert(res == MATRIX_RETURNED);
				}
				addBindPose(bindPoses, bone, tm);
			}
		}
	}
}

// Fills the bone names and the weights of the build. Its vertices must be in place already, one
// for each point of the deformer and in the same order, and skeletonMap must hold the indices
// makeSkeletonShape gave. The first vertex with a non-zero result ends the work, so after 1 or 2
// the weights may be filled in part.
uint32 CExportVyx::buildSkinning(CMesh::CMeshBuild& buildMesh, const TInodePtrInt& skeletonMap, INode& node)
{
	// Cleared before the resize so that no name of an earlier build survives at an index without a
	// node.
	buildMesh.BonesNames.clear();
	buildMesh.BonesNames.resize(skeletonMap.size());
	// The bones named as the skeleton names them: in the order of their indices, the walk's.
	std::vector<INode*> byIndex(skeletonMap.size());
	for (const auto& entry : skeletonMap)
	{
		// The sign is tested before the cast, as a negative index would turn into a huge size_t.
		const bool inRange = entry.second >= 0 && size_t(entry.second) < buildMesh.BonesNames.size();
		vxassert(inRange);
		if (inRange)
			byIndex[size_t(entry.second)] = entry.first;
	}
	// Below the node the skeleton is to be exported from, as the walk from it names them; its
	// walk meets them in the same order. Above, as the nodes are named.
	INode* first = getFirstSkinBone(node);
	// Without a host interface the skeleton root is looked up at time 0.
	INode* skeletonRoot = first ? SkeletonRootAbove(*first, _Ip ? _Ip->GetTime() : 0) : nullptr;
	// Climbs from the node to see whether it meets the skeleton root, the root itself included.
	// With a null root the climb runs out and the answer is false, so the names are then used as
	// they are.
	const auto below = [&](INode* n)
	{
		for (; n; n = n->GetParentNode())
			if (n == skeletonRoot)
				return true;
		return false;
	};
	CBoneNames names;
	// The order of the take() calls decides which of two equal names gets the suffix, so it has to
	// follow the indices. With two nodes named Bone at indices 1 and 4, index 1 gets Bone and
	// index 4 gets Bone_Second, as in collectSkeletonBones. Going through the map instead would
	// follow pointer order.
	for (size_t b = 0; b < byIndex.size(); ++b)
		if (byIndex[b])
			buildMesh.BonesNames[b] = below(byIndex[b]) ? names.take(getName(*byIndex[b])) : getName(*byIndex[b]);

	// Each vertex's influences as (weight, bone); false when the vertex cannot be read.
	typedef std::vector<std::pair<float, INode*>> TInfluences;
	// Fixed here, as both deformer branches compare their own point count with it and size
	// SkinWeights from it.
	const size_t vertexCount = buildMesh.Vertices.size();

	// The vertices that lost weights past the four kept, and the largest part of a vertex's
	// weight dropped.
	size_t cutVertices = 0;
	float largestCut = 0.f;
	// Writes one vertex: 0, or the result that ends the operation.
	auto writeVertex = [&](size_t v, TInfluences& influences) -> uint32
	{
		if (influences.empty())
			return 1;
		// Ascending, so the heaviest influences stand at the end. Of equal weights, those read
		// later stand nearer the end and are the ones kept at the limit.
		std::stable_sort(influences.begin(), influences.end(),
		                 [](const auto& a, const auto& b) { return a.first < b.first; });
		if (influences.size() > VX3D_MESH_SKINNING_MAX_MATRIX)
		{
			// With weights 0.1, 0.1, 0.2, 0.2, 0.4 and four kept, the first 0.1 goes. The part
			// dropped is measured against the whole before the erase: 0.1 / 1.0 = 0.1.
			const auto kept = influences.end() - VX3D_MESH_SKINNING_MAX_MATRIX;
			float whole = 0.f;
			for (const auto& i : influences)
				whole += i.first;
			// The last one before the kept range, hence the heaviest of those dropped. When it is
			// zero, nothing of effect is lost and the vertex is not counted.
			const float cut = (kept - 1)->first;
			if (cut > 0.f && whole > 0.f)
			{
				++cutVertices;
				largestCut = std::max(largestCut, cut / whole);
			}
			influences.erase(influences.begin(), kept);
		}
		// Summed again after the cut, so that the kept weights add up to 1. In the example above
		// the sum is 0.9, and the heaviest becomes 0.4 / 0.9, about 0.444.
		float sum = 0.f;
		for (const auto& i : influences)
			sum += i.first;
		CMesh::CSkinWeight& weight = buildMesh.SkinWeights[v];
		// Reset first, so the slots past the last influence hold their default values.
		weight = CMesh::CSkinWeight();
		// Nothing to share out: the vertex counts as not assigned.
		if (sum == 0.f)
			return 1;
		uint32 slot = 0;
		// Read from the back, which puts the heaviest influence in slot 0.
		for (auto it = influences.rbegin(); it != influences.rend(); ++it, ++slot)
		{
			// The weights refer to bones by skeleton index. A bone that is not in the map means
			// the mesh hangs on another skeleton, and the result is 2.
			const auto found = skeletonMap.find(it->second);
			if (found == skeletonMap.end())
				return 2;
			weight.MatrixId[slot] = uint32(found->second);
			weight.Weights[slot] = it->first / sum;
		}
		return 0;
	};
	// Told once for the mesh.
	auto warnOfCutWeights = [&]
	{
		if (cutVertices == 0)
			return;
		char largest[32];
		std::snprintf(largest, sizeof largest, "%.3g", double(largestCut));
		vxwarnuser(ScriptNodeName(node.GetName()) + ": " + std::to_string(cutVertices) + " of its " +
		           std::to_string(vertexCount) + " vertices " + (cutVertices == 1 ? "has" : "have") +
		           " weights on more than " + std::to_string(VX3D_MESH_SKINNING_MAX_MATRIX) +
		           " bones, which the skin cannot hold: each keeps its " +
		           std::to_string(VX3D_MESH_SKINNING_MAX_MATRIX) +
		           " heaviest, scaled to add up to 1, and the rest are dropped (the largest dropped is " + largest +
		           " of its vertex's weight)");
	};

	// The same precedence as in getFirstSkinBone: a node with both deformers takes its weights
	// from Skin.
	if (Modifier* mod = getModifier(node, SKIN_CLASSID))
	{
		CSkinAccess skin(*mod, node);
		vxassertmsg(skin.skin(), ("comSkinInterface"));
		vxassertmsg(skin.context(), ("localData"));
		if (!skin.context())
			return 2;
		ISkinContextData& data = *skin.context();
		// Weights are matched to vertices by index alone, so the counts have to be equal. The
		// negative case is tested first because the cast would hide it.
		if (data.GetNumPoints() < 0 || size_t(data.GetNumPoints()) != vertexCount)
			return 2;
		// Sized before the loop, as writeVertex assigns by index and does not grow the vector.
		buildMesh.SkinWeights.resize(vertexCount);
		for (size_t v = 0; v < vertexCount; ++v)
		{
			TInfluences influences;
			const int count = data.GetNumAssignedBones(int(v));
			for (int k = 0; k < count; ++k)
				influences.emplace_back(data.GetBoneWeight(int(v), k),
				                        skin.skin()->GetBone(data.GetAssignedBone(int(v), k)));
			if (const uint32 result = writeVertex(v, influences))
				return result;
		}
		warnOfCutWeights();
		return 0;
	}

	Modifier* mod = getModifier(node, PHYSIQUE_CLASS_ID);
	vxassertmsg(mod, ("skin"));
	if (!mod)
		return 2;
	CPhysiqueAccess phy(*mod, node);
	vxassertmsg(phy.exporter(), ("physiqueInterface"));
	vxassertmsg(phy.context(), ("localData"));
	if (!phy.context())
		return 2;
	IPhyContextExport& context = *phy.context();
	if (context.GetNumberVertices() < 0 || size_t(context.GetNumberVertices()) != vertexCount)
		return 2;
	buildMesh.SkinWeights.resize(vertexCount);
	for (size_t v = 0; v < vertexCount; ++v)
	{
		// Released at the end of each turn, also when the loop returns early, and before the
		// context it came from.
		CPhyVertex vertex(context, int(v));
		// Left empty when the vertex cannot be read, has another type or has no blended link with
		// a node; writeVertex then answers 1.
		TInfluences influences;
		if (!vertex.get())
			vxwarning("Physique vertex interface NULL");
		else if (IPhyRigidVertex* rigid = vertex.rigid())
		{
			INode* bone = rigid->GetNode();
			vxassertmsg(bone, ("node"));
			// A rigid vertex hangs on one bone and carries no weight of its own, so it takes the
			// full 1.
			influences.emplace_back(1.f, bone);
		}
		else if (IPhyBlendedRigidVertex* blended = vertex.blended())
		{
			const int count = blended->GetNumberNodes();
			for (int b = 0; b < count; ++b)
			{
				INode* bone = blended->GetNode(b);
				if (!bone)
				{
					vxwarning("node == NULL; bone = %i / %i", b, count);
					// The other links still count: writeVertex scales what remains to add up to 1.
					continue;
				}
				influences.emplace_back(blended->GetWeight(b), bone);
			}
		}
		else
			vxassertmsg(false, ("type==RIGID_BLENDED_TYPE"));
		if (const uint32 result = writeVertex(v, influences))
			return result;
	}
	warnOfCutWeights();
	return 0;
}

// Acts on one deformer: Skin when the node has it, else Physique. A node with neither is left as
// it is. Each switch off needs its own switch on by the caller, as the former state is not
// recorded.
void CExportVyx::setSkinModifierEnabled(INode& node, bool enable)
{
	Modifier* mod = getModifier(node, SKIN_CLASSID);
	if (!mod)
		mod = getModifier(node, PHYSIQUE_CLASS_ID);
	if (!mod)
		return;
	if (enable)
		mod->EnableMod();
	else
		mod->DisableMod();
	// Tells the dependents that the object changed, so that the next evaluation of the node does
	// not use a result cached under the former state.
	mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Skeleton --------------------------------------------------------------------------------------

bool CExportVyx::isBipedControlled(INode& node)
{
	Control* c = node.GetTMController();
	return c && (c->ClassID() == BIPSLAVE_CONTROL_CLASS_ID || c->ClassID() == BIPBODY_CONTROL_CLASS_ID);
}

// A Biped node counts here only when it has a parent; otherwise the controller's inheritance flags
// decide. The answer goes into ScaleNotInherited and also selects the matrix in computeBoneScale.
bool CExportVyx::ignoresParentScale(INode& node)
{
	if (node.GetParentNode() && isBipedControlled(node))
		return true;
	Control* c = node.GetTMController();
	return c && (c->GetInheritanceFlags() & INHERIT_ALL) != 0;
}

// Works only for a node whose property is set to 1. The reference is found by name: a node Arm
// with the suffix _Ref looks for Arm_Ref. An empty suffix is turned down, since it would look for
// the node's own name.
INode* CExportVyx::findScaleReferenceNode(INode& node)
{
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_BONE_SCALE, 0) != 1)
		return nullptr;
	const std::string suffix = getScriptAppData(node, VYX3D_APPDATA_EXPORT_BONE_SCALE_NAME_EXT, std::string());
	if (suffix.empty() || !_Ip)
		return nullptr;
	return _Ip->GetINodeByName((getName(node) + suffix).c_str());
}

// A Biped bone gets its scale from object offsets, relative to its reference node: 3 against 2
// gives 1.5, and without a reference the scale is 1. Another bone gets it from a matrix: the world
// one when it ignores its parent's scale, else the local one.
CVector CExportVyx::computeBoneScale(INode& node, TimeValue time)
{
	CVector scale, position;
	CQuat rotation;
	if (isBipedControlled(node))
	{
		INode* reference = findScaleReferenceNode(node);
		if (!reference)
			return CVector(1, 1, 1);
		const Point3 own = node.GetObjOffsetScale().s, ref = reference->GetObjOffsetScale().s;
		return CVector(own.x / ref.x, own.y / ref.y, own.z / ref.z);
	}
	if (ignoresParentScale(node))
		decompMatrix(scale, rotation, position, node.GetNodeTM(time));
	else
	{
		Matrix3 local;
		getLocalMatrix(local, node, time);
		decompMatrix(scale, rotation, position, local);
	}
	return scale;
}

// Rotation and position come from the local matrix, but the scale of that matrix is discarded in
// favour of computeBoneScale, so the bone and its children work with the same value.
void CExportVyx::computeBoneTransform(INode& node, TimeValue time, CVector& scale, CQuat& rotation, CVector& position)
{
	Matrix3 local;
	getLocalMatrix(local, node, time);
	CVector localScale;
	decompMatrix(localScale, rotation, position, local);
	// A zero quaternion has no length to divide by, so it is replaced by the identity instead of
	// being normalized.
	if (rotation.x == 0.f && rotation.y == 0.f && rotation.z == 0.f && rotation.w == 0.f)
		rotation = CQuat::Identity;
	else
		rotation.normalize();
	scale = computeBoneScale(node, time);
	INode* parent = node.GetParentNode();
	// The scale computed for a Biped parent is divided out of the child's position. With a parent
	// scale of 2 and a local x of 10 the bone stores 5, which that scale brings back to 10.
	if (parent && isBipedControlled(*parent))
	{
		const CVector fatherScale = computeBoneScale(*parent, time);
		position = CVector(position.x / fatherScale.x, position.y / fatherScale.y, position.z / fatherScale.z);
	}
}

// Gives a name not handed out before by this object. Four calls with Bone give Bone, Bone_Second,
// Bone_Second2 and Bone_Second3. The result depends on the order of the calls, so two walks agree
// only when they ask in the same order.
std::string CBoneNames::take(const std::string& name)
{
	if (_Taken.insert(name).second)
		return name;
	std::string second = name + "_Second";
	if (_Taken.insert(second).second)
		return second;
	// Counted on from where the last one of the name stopped: a name repeated n times costs n tries.
	uint32& next = _Next.try_emplace(name, 2).first->second;
	// A number may be in use already because a node carries such a name itself; the loop then
	// moves on to the next.
	for (;; ++next)
		if (std::string numbered = second + std::to_string(next); _Taken.insert(numbered).second)
		{
			++next;
			return numbered;
		}
}

// Walks the nodes depth first, a father before its children. A bone's index equals its place in
// the vector: a root 0 whose child 1 has a child 2 gives the root's next child index 3, with
// FatherId 0.
void CExportVyx::collectSkeletonBones(std::vector<CBoneBase>& bones, INode& node, const TBoneBindPoseMap* bindPoses,
                                      TInodePtrInt& nodeMap, CBoneNames& names, TimeValue time, sint32& counter,
                                      sint32 father)
{
	// Copied, because counter is shared by the whole walk and has moved on by the time the later
	// children need this bone as their father.
	const sint32 index = counter;
	CBoneBase bone;
	bone.BoneName = names.take(getName(node));
	bone.FatherId = father;
	nodeMap.insert(std::make_pair(&node, index));
	bone.ScaleNotInherited = ignoresParentScale(node);

	// The default tracks hold the pose at the export time; the root stands at the origin.
	CVector scale, position;
	CQuat rotation;
	computeBoneTransform(node, time, scale, rotation, position);
	// Index 0 is the root of the walk. Its position and rotation are dropped, but its scale is
	// kept.
	if (index == 0)
	{
		position = CVector(0, 0, 0);
		rotation = CQuat(0, 0, 0, 1);
	}
	bone.DefaultPosTrack.setDefaultValue(position);
	bone.DefaultRotEulerTrack.setDefaultValue(CVector(0, 0, 0));
	bone.DefaultRotQuatTrack.setDefaultValue(rotation);
	bone.DefaultScaleTrack.setDefaultValue(scale);

	// The bind pose: the map's, else the world matrix of the scale reference or the node.
	CMatrix bindPose;
	// Without a map the iterator is a mere placeholder; the test below checks the pointer first
	// and does not compare it.
	const auto pose = bindPoses ? bindPoses->find(&node) : TBoneBindPoseMap::const_iterator();
	if (bindPoses && pose != bindPoses->end())
		bindPose = pose->second;
	else
	{
		INode* reference = findScaleReferenceNode(node);
		convertMatrix(bindPose, (reference ? reference : &node)->GetNodeTM(time));
	}
	// Stored inverted, taking a point from the space of the bind pose into that of the bone.
	bone.InverseBindMatrix = bindPose.inverted();
	bone.BoneLodDistance = std::max(0.f, getScriptAppData(node, VYX3D_APPDATA_BONE_LOD_DISTANCE, 0.f));
	// Must come before the children are visited, otherwise the place in the vector would no longer
	// match the index.
	bones.push_back(bone);

	for (int c = 0; c < node.NumberOfChildren(); ++c)
		if (INode* child = node.GetChildNode(c))
		{
			// Advanced only for a child that exists, so a null child leaves no gap in the indices.
			++counter;
			collectSkeletonBones(bones, *child, bindPoses, nodeMap, names, time, counter, index);
		}
}

// Fills nodeMap with the index of each node along the way; buildSkinning takes this map to turn
// bones into matrix indices. The names start fresh for each skeleton, and the father -1 marks the
// root.
void CExportVyx::makeSkeletonShape(CSkeletonShape& skeletonShape, INode& node, TBoneBindPoseMap* bindPoses,
                                   TInodePtrInt& nodeMap, TimeValue time)
{
	std::vector<CBoneBase> bones;
	CBoneNames names;
	sint32 counter = 0;
	collectSkeletonBones(bones, node, bindPoses, nodeMap, names, time, counter, -1);
	skeletonShape.build(bones);
}

// Mirroring Physique weights across x = 0 ----------------------------------------------------

int CExportVyx::getMirrorBoneName(INode& bone, std::string& name)
{
	name = getName(bone);
	const size_t right = name.find(" R ");
	// find gives the place of the leading space, so the letter is one further: in Rig R Hand the
	// space is at 3 and the letter at 4.
	if (right != std::string::npos)
	{
		name[right + 1] = 'L';
		return 1;
	}
	const size_t left = name.find(" L ");
	if (left != std::string::npos)
	{
		name[left + 1] = 'R';
		return -1;
	}
	return 0;
}

// Falls back on the bone itself when its name has no side or no node carries the mirrored name, so
// a spine bone keeps its weight on both sides.
INode* CExportVyx::findMirrorBone(const std::vector<INode*>& skeletonNodes, INode* bone)
{
	std::string mirrored;
	if (!bone || getMirrorBoneName(*bone, mirrored) == 0)
		return bone;
	for (INode* n : skeletonNodes)
		if (n && getName(*n) == mirrored)
			return n;
	return bone;
}

namespace
{

struct CMirrorVertex
{
	// Bones and Weights are valid up to BoneCount, and 0 means no usable links. Input marks a
	// selected vertex, Output one that received mirrored links and is to be written.
	CVector Position;
	uint32 BoneCount = 0;
	INode* Bones[8] = {};
	float Weights[8] = {};
	bool Input = false;
	bool Output = false;
};

// The rigid and blended links of every vertex, the first 8 of each; false without Physique data.
bool readPhysiqueLinks(Modifier& physique, INode& node, std::vector<CMirrorVertex>& vertices)
{
	CPhysiqueAccess phy(physique, node);
	if (!phy.context())
		return false;
	IPhyContextExport& context = *phy.context();
	vxassert(vertices.size() <= uint(context.GetNumberVertices()));
	// Vertices past the context's count are not read and keep a BoneCount of 0.
	const size_t count = std::min(vertices.size(), size_t(std::max(0, context.GetNumberVertices())));
	for (size_t v = 0; v < count; ++v)
	{
		CPhyVertex vertex(context, int(v));
		CMirrorVertex& out = vertices[v];
		if (!vertex.get())
			continue;
		if (IPhyRigidVertex* rigid = vertex.rigid())
		{
			if (INode* bone = rigid->GetNode())
			{
				out.Bones[0] = bone;
				out.Weights[0] = 1.f;
				out.BoneCount = 1;
			}
			continue;
		}
		IPhyBlendedRigidVertex* blended = vertex.blended();
		vxassertmsg(blended, ("type==RIGID_BLENDED_TYPE"));
		if (!blended)
			continue; // another type reads as no bone
		const int links = std::min(blended->GetNumberNodes(), 8);
		for (int b = 0; b < links; ++b)
		{
			INode* bone = blended->GetNode(b);
			vxassertmsg(bone, ("tempVertex[vert].Bone[bone]"));
			if (!bone)
			{
				// A link without node: the vertex reads as no bone.
				out.BoneCount = 0;
				break;
			}
			out.Bones[out.BoneCount] = bone;
			out.Weights[out.BoneCount] = blended->GetWeight(b);
			++out.BoneCount;
		}
	}
	return true;
}

bool writePhysiqueLinks(Modifier& physique, INode& node, const std::vector<CMirrorVertex>& vertices)
{
	// Importing uses an interface of its own, apart from the export one that readPhysiqueLinks has
	// released by now. There is no guard object here, so each way out releases what it holds.
	auto* import = static_cast<IPhysiqueImport*>(physique.GetInterface(I_PHYIMPORT));
	if (!import)
		return false;
	IPhyContextImport* context = import->GetContextInterface(&node);
	if (!context)
	{
		physique.ReleaseInterface(I_PHYIMPORT, import);
		return false;
	}
	vxassert(vertices.size() <= uint(context->GetNumberVertices()));
	for (size_t v = 0; v < vertices.size(); ++v)
	{
		// Only vertices that received links are touched; the others keep what the modifier holds
		// for them.
		const CMirrorVertex& in = vertices[v];
		if (!in.Output)
			continue;
		IPhyVertexImport* vertex = context->SetVertexInterface(int(v), RIGID_BLENDED_TYPE);
		auto* blended = dynamic_cast<IPhyBlendedRigidVertexImport*>(vertex);
		if (blended)
		{
			// The flag is true for the first link alone: it starts a new list, and the links after
			// it are added to that list.
			for (uint32 b = 0; b < in.BoneCount; ++b)
				blended->SetWeightedNode(in.Bones[b], in.Weights[b], b == 0);
			blended->LockVertex(TRUE);
		}
		// Released whether or not the cast succeeded, and before the context.
		if (vertex)
			context->ReleaseVertexInterface(vertex);
	}
	import->ReleaseContextInterface(context);
	physique.ReleaseInterface(I_PHYIMPORT, import);
	return true;
}

} // namespace

// Copies the links of the selected vertices to the vertices facing them across x = 0 in the mesh's
// own coordinates, with left and right bones swapped. All pairs are found in memory first and
// written in one go at the end. A selected vertex without links or without a partner within the
// threshold is passed over, and the result is still true.
bool CExportVyx::mirrorPhysiqueSelection(INode& node, TimeValue time, const std::vector<uint32>& vertIn,
                                         float threshold)
{
	if (vertIn.empty())
		return true;
	// Each false says why, for the caller's failure line.
	const std::string name = getName(node);
	INode* root = getSkeletonRootBone(node);
	if (!root)
	{
		vxwarning("%s is not mirrored: it has no skeleton (no Physique or Skin modifier with bones)", name.c_str());
		return false;
	}
	std::vector<INode*> skeletonNodes;
	getObjectNodes(skeletonNodes, time, root);

	Object* obj = node.EvalWorldState(time).obj;
	auto* tri = obj && obj->CanConvertToType(triObjectClassID)
	                ? static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID))
	                : nullptr;
	if (!tri)
	{
		vxwarning("%s is not mirrored: its object gives no triangle mesh", name.c_str());
		return false;
	}
	std::vector<CMirrorVertex> tempVertex(size_t(std::max(0, tri->GetMesh().getNumVerts())));
	for (size_t v = 0; v < tempVertex.size(); ++v)
		convertVector(tempVertex[v].Position, tri->GetMesh().verts[v]);
	// ConvertToType may return the object itself, which belongs to the scene; only a separate
	// conversion result is deleted. The positions have been copied by then.
	if (tri != obj)
		tri->DeleteThis();
	const uint32 vertCount = uint32(tempVertex.size());
	if (vertCount == 0)
		return true;

	// A selected index past the vertices refuses the whole mirror, before anything is written. It
	// comes from the caller (a script), so it is refused, not asserted.
	for (uint32 v : vertIn)
	{
		if (v >= vertCount)
		{
			// Printed as v + 1 because the host counts vertices from 1 for its user.
			vxwarning("%s is not mirrored: it has no vertex %u, only %u", name.c_str(), v + 1, vertCount);
			return false;
		}
		tempVertex[v].Input = true;
	}

	// The candidates: inside the selection's box, grown by the threshold and mirrored in x.
	CVector bmin = tempVertex[vertIn[0]].Position, bmax = bmin;
	for (uint32 v : vertIn)
	{
		bmin.minOf(bmin, tempVertex[v].Position);
		bmax.maxOf(bmax, tempVertex[v].Position);
	}
	const CVector grow(threshold, threshold, threshold);
	bmin -= grow;
	bmax += grow;
	// Mirroring swaps and negates the limits. A selection from x 2 to 5 with a threshold of 0.5
	// has the box 1.5 to 5.5, so candidates lie from -5.5 to -1.5. The y and z limits stay.
	const float minX = -bmax.x, maxX = -bmin.x;
	std::vector<uint32> candidates;
	for (uint32 v = 0; v < vertCount; ++v)
	{
		const CVector& p = tempVertex[v].Position;
		if (p.x >= minX && p.x <= maxX && p.y >= bmin.y && p.y <= bmax.y && p.z >= bmin.z && p.z <= bmax.z)
			candidates.push_back(v);
	}

	Modifier* physique = getModifier(node, PHYSIQUE_CLASS_ID);
	if (!physique || !readPhysiqueLinks(*physique, node, tempVertex))
	{
		vxwarning("%s is not mirrored: %s", name.c_str(),
		          physique ? "its Physique modifier gives no weights of it" : "it has no Physique modifier");
		return false;
	}

	// Squared once, so that the distances can be compared without a square root.
	const float threshold2 = threshold * threshold;
	for (uint32 src : vertIn)
	{
		const CMirrorVertex& source = tempVertex[src];
		if (source.BoneCount == 0)
			continue;
		const CVector mirror(-source.Position.x, source.Position.y, source.Position.z);
		// The nearest free candidate; ties go to the lower index.
		uint32 best = vertCount;
		float bestDistance = 0.f;
		for (uint32 dstIdx : candidates)
		{
			const CMirrorVertex& d = tempVertex[dstIdx];
			// A selected vertex is never a destination, so the sources stay as read during the
			// loop. A vertex already given links is not taken again, which makes the order of
			// vertIn count when two sources compete.
			if (d.Input || d.Output)
				continue;
			const float d2 = (d.Position - mirror).sqrnorm();
			if (d2 <= threshold2 && (best == vertCount || d2 < bestDistance))
			{
				best = dstIdx;
				bestDistance = d2;
			}
		}
		if (best == vertCount)
			continue;
		CMirrorVertex& dest = tempVertex[best];
		dest.BoneCount = source.BoneCount;
		for (uint32 b = 0; b < source.BoneCount; ++b)
		{
			dest.Bones[b] = findMirrorBone(skeletonNodes, source.Bones[b]);
			dest.Weights[b] = source.Weights[b];
		}
		dest.Output = true;
	}
	if (!writePhysiqueLinks(*physique, node, tempVertex))
	{
		vxwarning("%s is not mirrored: its Physique modifier takes no weights for it", name.c_str());
		return false;
	}
	return true;
}
