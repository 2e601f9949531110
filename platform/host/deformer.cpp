#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "host/deformer.h"
#include "host/skin_binding.h"
#include "host/node.h"

namespace
{
// Each bone's motion since it was bound (its bind matrix's inverse times its world at t), taken
// once a pass: a bone's world walks up its parents, and a mesh has many points on each bone.
// bone(index, init) gives the bone's node, or null, and its bind matrix.
template <class Bone> class CBoneMotions
{
public:
	CBoneMotions(TimeValue t, Bone bone) : _Time(t), _Bone(std::move(bone)) {}
	// Null for a bone without a node.
	const Matrix3* operator()(int index)
	{
		auto [at, added] = _Motions.try_emplace(index);
		if (added)
		{
			Matrix3 init;
			if (INode* node = _Bone(index, init))
				at->second = Inverse(init) * node->GetNodeTM(_Time);
		}
		return at->second ? &*at->second : nullptr;
	}

private:
	TimeValue _Time;
	Bone _Bone;
	std::unordered_map<int, std::optional<Matrix3>> _Motions;
};

// A point bound in object space at meshInit, moved by its bones: the weighted sum of each bone's
// motion since it was bound, brought back into the node's object space at t. A point without a
// live bone stays where it is.
template <class Motions>
Point3 blend(const Point3& p, const Matrix3& meshInit, const Matrix3& toObject,
             const std::vector<std::pair<int, float>>& links, Motions& motions)
{
	const Point3 world = p * meshInit;
	Point3 sum;
	float total = 0;
	for (const auto& [index, weight] : links)
	{
		if (weight == 0)
			continue;
		const Matrix3* motion = motions(index);
		if (!motion)
			continue;
		sum += (world * *motion) * weight;
		total += weight;
	}
	return total != 0 ? (sum * (1 / total)) * toObject : p;
}

INode* nodeRef(ReferenceMaker* m, int i)
{
	return dynamic_cast<INode*>(m->GetReference(i));
}

// The bone's index among references 0..count-1, or -1.
int boneIndex(ReferenceMaker* m, int count, INode* bone)
{
	if (!bone)
		return -1;
	for (int i = 0; i < count; ++i)
		if (m->GetReference(i) == bone)
			return i;
	return -1;
}
} // namespace

// Skin

int ISkinModifier::CContext::GetNumAssignedBones(int point)
{
	return point >= 0 && size_t(point) < Points.size() ? int(Points[size_t(point)].Bones.size()) : 0;
}

int ISkinModifier::CContext::GetAssignedBone(int point, int k)
{
	if (k < 0 || k >= GetNumAssignedBones(point))
		return -1;
	return Points[size_t(point)].Bones[size_t(k)].first;
}

float ISkinModifier::CContext::GetBoneWeight(int point, int k)
{
	if (k < 0 || k >= GetNumAssignedBones(point))
		return 0;
	return Points[size_t(point)].Bones[size_t(k)].second;
}

void* ISkinModifier::GetInterface(ULONG id)
{
	if (id != I_SKIN)
		return Modifier::GetInterface(id);
	if (NullInterface)
		return nullptr;
	++_Out;
	return static_cast<ISkin*>(this);
}

void ISkinModifier::ReleaseInterface(ULONG id, void* p)
{
	if (id == I_SKIN && p == static_cast<ISkin*>(this) && _Out > 0)
		--_Out;
}

int ISkinModifier::AddBoneSlot(const Matrix3& initTM)
{
	_InitTMs.push_back(initTM);
	SetReference(GetNumBones() - 1, nullptr);
	return GetNumBones() - 1;
}

int ISkinModifier::AddBone(INode* bone, const Matrix3& initTM)
{
	if (!bone)
		return -1;
	int at = boneIndex(this, GetNumBones(), bone);
	if (at >= 0)
		return at;
	_InitTMs.push_back(initTM);
	ReplaceReference(GetNumBones() - 1, bone);
	return GetNumBones() - 1;
}

ISkinModifier::CContext& ISkinModifier::NodeContext(INode* node)
{
	for (auto& c : _Contexts)
		if (c.first == node)
			return *c.second;
	_Contexts.emplace_back(node, std::make_unique<CContext>());
	if (node)
		_Contexts.back().second->InitTM = node->GetObjectTM(0);
	return *_Contexts.back().second;
}

Matrix3 ISkinModifier::BoneInitTM(int index) const
{
	return index >= 0 && size_t(index) < _InitTMs.size() ? _InitTMs[size_t(index)] : Matrix3();
}

INode* ISkinModifier::GetBone(int index)
{
	if (index < 0 || index >= GetNumBones() || NullBones.count(index))
		return nullptr;
	return nodeRef(this, index);
}

int ISkinModifier::GetBoneInitTM(INode* bone, Matrix3& tm, bool objOffset)
{
	int at = boneIndex(this, GetNumBones(), bone);
	if (at < 0)
		return 0;
	tm = objOffset ? bone->GetObjOffset() * _InitTMs[size_t(at)] : _InitTMs[size_t(at)];
	return 1;
}

ISkinContextData* ISkinModifier::GetContextInterface(INode* node)
{
	if (NullContext || !node)
		return nullptr;
	for (auto& c : _Contexts)
		if (c.first == node)
			return c.second.get();
	return nullptr;
}

bool ISkinModifier::Deform(INode* node, TimeValue t, Mesh& mesh)
{
	CContext* c = static_cast<CContext*>(GetContextInterface(node));
	if (!c)
		return false;
	const Matrix3 toObject = Inverse(node->GetObjectTM(t));
	const size_t n = std::min(mesh.verts.size(), c->Points.size());
	CBoneMotions motions(t,
	                     [this](int b, Matrix3& init)
	                     {
		                     init = BoneInitTM(b);
		                     return b >= 0 && b < GetNumBones() ? nodeRef(this, b) : nullptr;
	                     });
	for (size_t i = 0; i < n; ++i)
		mesh.verts[i] = blend(mesh.verts[i], c->InitTM, toObject, c->Points[i].Bones, motions);
	mesh.InvalidateGeomCache();
	return true;
}

// Physique

namespace
{
class CRigidVertex : public IPhyRigidVertex
{
public:
	explicit CRigidVertex(INode* n) : _Node(n) {}
	int GetVertexType() override { return RIGID_TYPE; }
	INode* GetNode() override { return _Node; }

private:
	INode* _Node;
};

class CBlendedVertex : public IPhyBlendedRigidVertex
{
public:
	explicit CBlendedVertex(std::vector<std::pair<INode*, float>> links) : _Links(std::move(links)) {}
	int GetVertexType() override { return RIGID_BLENDED_TYPE; }
	int GetNumberNodes() override { return int(_Links.size()); }
	INode* GetNode(int i) override { return ok(i) ? _Links[size_t(i)].first : nullptr; }
	float GetWeight(int i) override { return ok(i) ? _Links[size_t(i)].second : 0.f; }

private:
	bool ok(int i) const { return i >= 0 && size_t(i) < _Links.size(); }
	std::vector<std::pair<INode*, float>> _Links;
};

// A vertex of a kind the export does not read.
class COtherVertex : public IPhyVertexExport
{
public:
	explicit COtherVertex(int type) : _Type(type) {}
	int GetVertexType() override { return _Type; }

private:
	int _Type;
};

class CExportContext : public IPhyContextExport
{
public:
	CExportContext(IPhysiqueModifier* m, IPhysiqueModifier::CNodeData* d) : _M(m), _D(d) {}
	void ConvertToRigid(BOOL on) override { _Rigid = on != 0; }
	void AllowBlending(BOOL on) override { _Blend = on != 0; }
	int GetNumberVertices() override { return int(_D->Vertices.size()); }

	IPhyVertexExport* GetVertexInterface(int i) override
	{
		if (i < 0 || i >= GetNumberVertices() || _M->NullVertices.count(i))
			return nullptr;
		const IPhysiqueModifier::CVertex& v = _D->Vertices[size_t(i)];
		std::vector<std::pair<INode*, float>> links;
		for (const auto& [bone, weight] : v.Links)
			links.emplace_back(_M->NullNodes.count(i) ? nullptr : _M->Bone(bone), weight);
		// Until both switches are on, a blended vertex reads rigid on its heaviest node.
		int type = v.Blended && _Rigid && _Blend ? RIGID_BLENDED_TYPE : RIGID_TYPE;
		if (auto it = _M->VertexTypes.find(i); it != _M->VertexTypes.end())
			type = it->second;
		IPhyVertexExport* out;
		if (type == RIGID_BLENDED_TYPE)
			out = new CBlendedVertex(std::move(links));
		else if (type == RIGID_TYPE)
		{
			auto heaviest = std::max_element(links.begin(), links.end(),
			                                 [](const auto& a, const auto& b) { return a.second < b.second; });
			out = new CRigidVertex(heaviest == links.end() ? nullptr : heaviest->first);
		}
		else
			out = new COtherVertex(type);
		_M->hand(out, [out] { delete out; });
		return out;
	}

	void ReleaseVertexInterface(IPhyVertexExport* v) override { _M->take(v); }

private:
	IPhysiqueModifier* _M;
	IPhysiqueModifier::CNodeData* _D;
	bool _Rigid = false, _Blend = false;
};

class CImportVertex : public IPhyBlendedRigidVertexImport
{
public:
	CImportVertex(IPhysiqueModifier* m, IPhysiqueModifier::CNodeData* d, size_t i) : _M(m), _D(d), _I(i) {}
	int GetVertexType() override { return RIGID_BLENDED_TYPE; }
	void LockVertex(BOOL on) override { _D->Vertices[_I].Locked = on != 0; }
	void SetWeightedNode(INode* node, float weight, BOOL init) override
	{
		IPhysiqueModifier::CVertex& v = _D->Vertices[_I];
		if (init)
			v.Links.clear();
		v.Blended = true;
		if (node)
			v.Links.emplace_back(_M->AddBone(node, node->GetNodeTM(0)), weight);
	}

private:
	IPhysiqueModifier* _M;
	IPhysiqueModifier::CNodeData* _D;
	size_t _I;
};

class CImportContext : public IPhyContextImport
{
public:
	CImportContext(IPhysiqueModifier* m, IPhysiqueModifier::CNodeData* d) : _M(m), _D(d) {}
	int GetNumberVertices() override { return int(_D->Vertices.size()); }
	IPhyVertexImport* SetVertexInterface(int i, int type) override
	{
		if (i < 0 || i >= GetNumberVertices() || type != RIGID_BLENDED_TYPE || _M->NullVertices.count(i))
			return nullptr;
		auto* v = new CImportVertex(_M, _D, size_t(i));
		_M->hand(v, [v] { delete v; });
		return v;
	}
	void ReleaseVertexInterface(IPhyVertexImport* v) override { _M->take(v); }

private:
	IPhysiqueModifier* _M;
	IPhysiqueModifier::CNodeData* _D;
};
} // namespace

class IPhysiqueModifier::CImportFace : public IPhysiqueImport
{
public:
	explicit CImportFace(IPhysiqueModifier* m) : _M(m) {}
	IPhyContextImport* GetContextInterface(INode* node) override
	{
		CNodeData* d = _M->NullContext ? nullptr : _M->find(node);
		if (!d)
			return nullptr;
		auto* c = new CImportContext(_M, d);
		_M->hand(c, [c] { delete c; });
		return c;
	}
	void ReleaseContextInterface(IPhyContextImport* c) override { _M->take(c); }

private:
	IPhysiqueModifier* _M;
};

IPhysiqueModifier::IPhysiqueModifier() : Modifier(PHYSIQUE_CLASS_ID, "Physique") {}

IPhysiqueModifier::~IPhysiqueModifier()
{
	// What was never given back goes with the modifier.
	auto handed = std::move(_Handed);
	for (auto& h : handed)
		if (h.second)
			h.second();
}

const void* IPhysiqueModifier::hand(const void* p, std::function<void()> drop)
{
	_Handed.emplace(p, std::move(drop));
	return p;
}

bool IPhysiqueModifier::take(const void* p)
{
	auto it = _Handed.find(p);
	if (!p || it == _Handed.end())
		return false;
	std::function<void()> drop = std::move(it->second);
	_Handed.erase(it);
	if (drop)
		drop();
	return true;
}

void* IPhysiqueModifier::GetInterface(ULONG id)
{
	if (id == I_PHYEXPORT)
		return NullExport ? nullptr : const_cast<void*>(hand(static_cast<IPhysiqueExport*>(this)));
	if (id == I_PHYIMPORT)
	{
		if (NullImport)
			return nullptr;
		if (!_Import)
			_Import = std::make_unique<CImportFace>(this);
		return const_cast<void*>(hand(static_cast<IPhysiqueImport*>(_Import.get())));
	}
	return Modifier::GetInterface(id);
}

void IPhysiqueModifier::ReleaseInterface(ULONG id, void* p)
{
	if ((id == I_PHYEXPORT && p == static_cast<IPhysiqueExport*>(this)) ||
	    (id == I_PHYIMPORT && _Import && p == static_cast<IPhysiqueImport*>(_Import.get())))
		take(p);
}

int IPhysiqueModifier::AddBoneSlot(const Matrix3& initTM)
{
	_InitTMs.push_back(initTM);
	SetReference(NumBones() - 1, nullptr);
	return NumBones() - 1;
}

int IPhysiqueModifier::AddBone(INode* bone, const Matrix3& initTM)
{
	if (!bone)
		return -1;
	int at = boneIndex(this, NumBones(), bone);
	if (at >= 0)
		return at;
	_InitTMs.push_back(initTM);
	ReplaceReference(NumBones() - 1, bone);
	return NumBones() - 1;
}

INode* IPhysiqueModifier::Bone(int index)
{
	return index >= 0 && index < NumBones() ? nodeRef(this, index) : nullptr;
}

Matrix3 IPhysiqueModifier::BoneInitTM(int index) const
{
	return index >= 0 && size_t(index) < _InitTMs.size() ? _InitTMs[size_t(index)] : Matrix3();
}

IPhysiqueModifier::CNodeData* IPhysiqueModifier::find(INode* node)
{
	for (auto& d : _Data)
		if (node && d.first == node)
			return d.second.get();
	return nullptr;
}

IPhysiqueModifier::CNodeData& IPhysiqueModifier::NodeData(INode* node)
{
	if (CNodeData* d = find(node))
		return *d;
	_Data.emplace_back(node, std::make_unique<CNodeData>());
	if (node)
		_Data.back().second->InitTM = node->GetObjectTM(0);
	return *_Data.back().second;
}

IPhyContextExport* IPhysiqueModifier::GetContextInterface(INode* node)
{
	CNodeData* d = NullContext ? nullptr : find(node);
	if (!d)
		return nullptr;
	auto* c = new CExportContext(this, d);
	hand(c, [c] { delete c; });
	return c;
}

void IPhysiqueModifier::ReleaseContextInterface(IPhyContextExport* c)
{
	take(c);
}

int IPhysiqueModifier::GetInitNodeTM(INode* bone, Matrix3& tm)
{
	int at = boneIndex(this, NumBones(), bone);
	if (at >= 0)
		tm = _InitTMs[size_t(at)];
	if (auto it = InitCodes.find(bone); it != InitCodes.end())
		return it->second;
	return at >= 0 ? MATRIX_RETURNED : NODE_NOT_FOUND;
}

bool IPhysiqueModifier::Deform(INode* node, TimeValue t, Mesh& mesh)
{
	CNodeData* d = find(node);
	if (!d)
		return false;
	const Matrix3 toObject = Inverse(node->GetObjectTM(t));
	const size_t n = std::min(mesh.verts.size(), d->Vertices.size());
	CBoneMotions motions(t,
	                     [this](int b, Matrix3& init)
	                     {
		                     init = BoneInitTM(b);
		                     return Bone(b);
	                     });
	for (size_t i = 0; i < n; ++i)
	{
		const CVertex& v = d->Vertices[i];
		std::vector<std::pair<int, float>> links = v.Links;
		if (!v.Blended && !links.empty()) // rigid: its one node, whole
			links.resize(1), links[0].second = 1;
		mesh.verts[i] = blend(mesh.verts[i], d->InitTM, toObject, links, motions);
	}
	mesh.InvalidateGeomCache();
	return true;
}

// Morpher

Animatable* MorphR3::SubAnim(int i)
{
	if (i < 1 || i > MR3_NUM_CHANNELS)
		return nullptr;
	return GetParamBlockByID(short(i - 1));
}

MSTR MorphR3::SubAnimName(int i)
{
	if (i < 1 || i > MR3_NUM_CHANNELS)
		return MSTR();
	INode* target = GetChannelTarget(i - 1);
	return std::to_string(i) + ": " + (target ? target->GetName() : "empty");
}

bool MorphR3::SetChannelTarget(int channel, INode* target)
{
	if (channel < 0 || channel >= MR3_NUM_CHANNELS)
		return false;
	ReplaceReference(MR3_TARGET_REF + channel, target);
	ChannelBlock(channel);
	return true;
}

INode* MorphR3::GetChannelTarget(int channel)
{
	if (channel < 0 || channel >= MR3_NUM_CHANNELS)
		return nullptr;
	return nodeRef(this, MR3_TARGET_REF + channel);
}

IParamBlock2* MorphR3::ChannelBlock(int channel)
{
	if (channel < 0 || channel >= MR3_NUM_CHANNELS)
		return nullptr;
	if (IParamBlock2* pb = GetParamBlockByID(short(channel)))
		return pb;
	IParamBlock2* pb = AddParamBlock(short(channel), "channel");
	pb->AddParam(0, "weight", TYPE_FLOAT);
	return pb;
}

bool GetSkinnedNodeInitTM(Modifier& modifier, INode& node, Matrix3& tm)
{
	if (auto* skin = dynamic_cast<ISkinModifier*>(&modifier))
		for (const auto& [n, context] : skin->Contexts())
			if (n == &node)
			{
				tm = context->InitTM;
				return true;
			}
	if (auto* phy = dynamic_cast<IPhysiqueModifier*>(&modifier))
		for (const auto& [n, data] : phy->AllNodeData())
			if (n == &node)
			{
				tm = data->InitTM;
				return true;
			}
	return false;
}
