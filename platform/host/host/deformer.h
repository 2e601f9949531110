// Host stand-in: the deforming modifiers (Skin, Physique) with their export and import interfaces,
// and the Morpher's channels.
#ifndef VX_HOST_DEFORMER_H
#define VX_HOST_DEFORMER_H

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/object.h"

class INode;

constexpr Class_ID SKIN_CLASSID(0x95c723, 0x15666), PHYSIQUE_CLASS_ID(0x100, 0), MR3_CLASS_ID(0x17bb6854, 0xa5cba2a3);
constexpr ULONG I_SKIN = 0x00010000, I_PHYEXPORT = 0x00100100, I_PHYIMPORT = 0x00100101;

// Skin

// The skin of one node: per point, its bones (skin-bone indices) and their weights.
class VXHOST_API ISkinContextData
{
public:
	virtual ~ISkinContextData() = default;
	virtual int GetNumPoints() = 0;
	virtual int GetNumAssignedBones(int point) = 0;
	// -1 and 0 for a bad point or bone.
	virtual int GetAssignedBone(int point, int k) = 0;
	virtual float GetBoneWeight(int point, int k) = 0;
};

class VXHOST_API ISkin
{
public:
	virtual ~ISkin() = default;
	virtual int GetNumBones() = 0;
	virtual INode* GetBone(int index) = 0;
	// The bone's world matrix when it was bound, times its object offset when asked; 0 when the
	// node is no bone of this skin (the matrix is then left alone).
	virtual int GetBoneInitTM(INode* bone, Matrix3& tm, bool objOffset = false) = 0;
	virtual ISkinContextData* GetContextInterface(INode* node) = 0;
};

class VXHOST_API ISkinModifier : public Modifier, public ISkin
{
public:
	ISkinModifier() : Modifier(SKIN_CLASSID, "Skin") {}
	void* GetInterface(ULONG id) override;
	void ReleaseInterface(ULONG id, void* p) override;

	struct CPoint
	{
		std::vector<std::pair<int, float>> Bones; // skin-bone index, weight
	};
	struct VXHOST_API CContext : ISkinContextData
	{
		int GetNumPoints() override { return int(Points.size()); }
		int GetNumAssignedBones(int point) override;
		int GetAssignedBone(int point, int k) override;
		float GetBoneWeight(int point, int k) override;
		std::vector<CPoint> Points;
		Matrix3 InitTM; // the node's object matrix when it was bound
	};

	// The bone's index; a new bone is added with its bind-time world matrix.
	int AddBone(INode* bone, const Matrix3& initTM);
	// A new bone without its node yet (a scene being read); its reference gets the node.
	int AddBoneSlot(const Matrix3& initTM);
	// The node's skin, made on first use bound at its object matrix at time 0.
	CContext& NodeContext(INode* node);
	const std::vector<std::pair<INode*, std::unique_ptr<CContext>>>& Contexts() const { return _Contexts; }
	Matrix3 BoneInitTM(int index) const;

	int GetNumBones() override { return int(_InitTMs.size()); }
	INode* GetBone(int index) override;
	int GetBoneInitTM(INode* bone, Matrix3& tm, bool objOffset = false) override;
	ISkinContextData* GetContextInterface(INode* node) override;

	bool Deform(INode* node, TimeValue t, Mesh& mesh) override;
	// The bones move without telling the stack: every evaluation deforms again.
	ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
	Interval LocalValidity(TimeValue) override { return NEVER; }

	// Test knobs: no interface, no context, bones that read null.
	bool NullInterface = false, NullContext = false;
	std::set<int> NullBones;
	int Outstanding() const { return _Out; }

private:
	std::vector<Matrix3> _InitTMs; // per bone; the bones are references 0..n-1
	std::vector<std::pair<INode*, std::unique_ptr<CContext>>> _Contexts;
	int _Out = 0;
};

// Physique

constexpr int RIGID_TYPE = 1, DEFORMABLE_TYPE = 2, RIGID_BLENDED_TYPE = 5;
constexpr int MATRIX_RETURNED = 0, NODE_NOT_FOUND = 1;

class VXHOST_API IPhyVertexExport
{
public:
	virtual ~IPhyVertexExport() = default;
	virtual int GetVertexType() = 0;
};
class VXHOST_API IPhyRigidVertex : public IPhyVertexExport
{
public:
	virtual INode* GetNode() = 0;
};
class VXHOST_API IPhyBlendedRigidVertex : public IPhyVertexExport
{
public:
	virtual int GetNumberNodes() = 0;
	virtual INode* GetNode(int i) = 0;
	virtual float GetWeight(int i) = 0;
};

class VXHOST_API IPhyContextExport
{
public:
	virtual ~IPhyContextExport() = default;
	virtual void ConvertToRigid(BOOL on) = 0;
	virtual void AllowBlending(BOOL on) = 0;
	virtual int GetNumberVertices() = 0;
	virtual IPhyVertexExport* GetVertexInterface(int i) = 0;
	virtual void ReleaseVertexInterface(IPhyVertexExport* v) = 0;
};

class VXHOST_API IPhysiqueExport
{
public:
	virtual ~IPhysiqueExport() = default;
	virtual IPhyContextExport* GetContextInterface(INode* node) = 0;
	virtual void ReleaseContextInterface(IPhyContextExport* c) = 0;
	// MATRIX_RETURNED with the bone's world matrix when it was bound.
	virtual int GetInitNodeTM(INode* bone, Matrix3& tm) = 0;
};

class VXHOST_API IPhyVertexImport
{
public:
	virtual ~IPhyVertexImport() = default;
	virtual int GetVertexType() = 0;
	virtual void LockVertex(BOOL on) = 0;
};
class VXHOST_API IPhyBlendedRigidVertexImport : public IPhyVertexImport
{
public:
	// Adds the node with its weight, the vertex's earlier nodes cleared first when init is set.
	virtual void SetWeightedNode(INode* node, float weight, BOOL init) = 0;
};

class VXHOST_API IPhyContextImport
{
public:
	virtual ~IPhyContextImport() = default;
	virtual int GetNumberVertices() = 0;
	// Null for a bad index or a type other than RIGID_BLENDED_TYPE.
	virtual IPhyVertexImport* SetVertexInterface(int i, int type) = 0;
	virtual void ReleaseVertexInterface(IPhyVertexImport* v) = 0;
};

class VXHOST_API IPhysiqueImport
{
public:
	virtual ~IPhysiqueImport() = default;
	virtual IPhyContextImport* GetContextInterface(INode* node) = 0;
	virtual void ReleaseContextInterface(IPhyContextImport* c) = 0;
};

class VXHOST_API IPhysiqueModifier : public Modifier, public IPhysiqueExport
{
public:
	IPhysiqueModifier();
	~IPhysiqueModifier() override;
	void* GetInterface(ULONG id) override;
	void ReleaseInterface(ULONG id, void* p) override;

	// A vertex: rigid on one node, or blended over any number.
	struct CVertex
	{
		bool Blended = false;
		bool Locked = false;
		std::vector<std::pair<int, float>> Links; // bone index, weight
	};
	struct CNodeData
	{
		std::vector<CVertex> Vertices;
		Matrix3 InitTM; // the node's object matrix when it was bound
	};
	// The bone's index; a new bone is added with its bind-time world matrix.
	int AddBone(INode* bone, const Matrix3& initTM);
	int AddBoneSlot(const Matrix3& initTM);
	int NumBones() const { return int(_InitTMs.size()); }
	INode* Bone(int index);
	Matrix3 BoneInitTM(int index) const;
	CNodeData& NodeData(INode* node);
	const std::vector<std::pair<INode*, std::unique_ptr<CNodeData>>>& AllNodeData() const { return _Data; }

	IPhyContextExport* GetContextInterface(INode* node) override;
	void ReleaseContextInterface(IPhyContextExport* c) override;
	int GetInitNodeTM(INode* bone, Matrix3& tm) override;

	bool Deform(INode* node, TimeValue t, Mesh& mesh) override;
	// The bones move without telling the stack: every evaluation deforms again.
	ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
	Interval LocalValidity(TimeValue) override { return NEVER; }

	// Test knobs: no export or import interface, no context, vertices whose interface or nodes
	// read null, init-matrix codes of bones, vertex types read in place of the stored one.
	bool NullExport = false, NullImport = false, NullContext = false;
	std::set<int> NullVertices, NullNodes;
	std::map<INode*, int> InitCodes;
	std::map<int, int> VertexTypes;
	// Interfaces, contexts and vertex interfaces handed out and not yet given back.
	int Outstanding() const { return int(_Handed.size()); }

	// Implementation: the import face and the objects handed out.
	class CImportFace;
	const void* hand(const void* p, std::function<void()> drop = nullptr);
	bool take(const void* p); // false for what is not out
	CNodeData* find(INode* node);

private:
	std::vector<Matrix3> _InitTMs; // per bone; the bones are references 0..n-1
	std::vector<std::pair<INode*, std::unique_ptr<CNodeData>>> _Data;
	std::multimap<const void*, std::function<void()>> _Handed;
	std::unique_ptr<CImportFace> _Import;
};

// Morpher

constexpr int MR3_NUM_CHANNELS = 100, MR3_TARGET_REF = 101;

// Channel i's target is reference 101 + i; sub-animatable i + 1 is its parameter block, whose
// parameter 0 is the weight (percent), with or without a controller.
class VXHOST_API MorphR3 : public Modifier
{
public:
	MorphR3() : Modifier(MR3_CLASS_ID, "Morpher") {}
	int NumRefs() override { return MR3_TARGET_REF + MR3_NUM_CHANNELS; }
	int NumSubs() override { return MR3_NUM_CHANNELS + 1; }
	Animatable* SubAnim(int i) override;
	MSTR SubAnimName(int i) override;
	// Sets channel i's target (null clears it) and makes its block.
	bool SetChannelTarget(int channel, INode* target);
	INode* GetChannelTarget(int channel);
	IParamBlock2* ChannelBlock(int channel); // made on first use
};

#endif
