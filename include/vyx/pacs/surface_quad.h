// Height quad tree of a surface: height ranges per square, collapsed where the ground is flat.
#ifndef VX_PACS_SURFACE_QUAD_H
#define VX_PACS_SURFACE_QUAD_H

#include <memory>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/stream.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

class IQuadNode
{
public:
	float _MinZ;
	float _MaxZ;
	float _Tolerance = 0.f;
	uint8 _Level = 1;
	float _CenterX = 0.f;
	float _CenterY = 0.f;
	float _HalfSize = 0.f;

	IQuadNode();
	virtual ~IQuadNode() = default;
	virtual bool isLeaf() const = 0;
	virtual float getMinZ() const { return _MinZ; }
	virtual float getMaxZ() const { return _MaxZ; }
	virtual uint8 getLevel() const { return _Level; }
	virtual const IQuadNode* getChild(uint child) const = 0;
	virtual void addPoint(const VXMISC::CVector& point);
	virtual VXMISC::CAABBox getBBox() const;
	virtual void moveBy(const VXMISC::CVector& offset);
	virtual bool check() const;
	virtual void serial(VXMISC::IStream& f);

	// A copy of the whole subtree.
	virtual std::unique_ptr<IQuadNode> clone() const = 0;
	// The child of a position (the low side on a centre line).
	uint childOf(float x, float y) const;
};

class CQuadLeaf : public IQuadNode
{
public:
	bool isLeaf() const override { return true; }
	const IQuadNode* getChild(uint child) const override;
	bool check() const override;
	std::unique_ptr<IQuadNode> clone() const override { return std::make_unique<CQuadLeaf>(*this); }
};

class CQuadBranch : public IQuadNode
{
public:
	std::unique_ptr<IQuadNode> _Children[4];

	CQuadBranch() = default;
	CQuadBranch(const CQuadBranch& other);
	CQuadBranch& operator=(const CQuadBranch& other);

	bool isLeaf() const override { return false; }
	const IQuadNode* getChild(uint child) const override;
	void addPoint(const VXMISC::CVector& point) override;
	void moveBy(const VXMISC::CVector& offset) override;
	bool check() const override;
	void serial(VXMISC::IStream& f) override;
	std::unique_ptr<IQuadNode> clone() const override { return std::make_unique<CQuadBranch>(*this); }

	// Reads a node of a stored kind (1 leaf, 2 branch) that must sit on the given level (-1: any).
	static std::unique_ptr<IQuadNode> readNode(VXMISC::IStream& f, uint8 kind, sint32 level);
	void serialChildren(VXMISC::IStream& f);

	// Replaces flat enough branch children by leaves, and collapses the others.
	void collapse(float tolerance);
};

class CSurfaceQuadTree
{
public:
	std::unique_ptr<IQuadNode> _Root;
	float _Tolerance;
	uint8 _MaxLevel = 1;
	VXMISC::CAABBox _BBox;

	CSurfaceQuadTree();
	CSurfaceQuadTree(const CSurfaceQuadTree& other);
	CSurfaceQuadTree& operator=(const CSurfaceQuadTree& other);
	CSurfaceQuadTree(CSurfaceQuadTree&&) = default;
	CSurfaceQuadTree& operator=(CSurfaceQuadTree&&) = default;

	void clear() { _Root.reset(); }
	void init(float tolerance, uint maxLevel, const VXMISC::CVector& center, float halfSize);
	void addPoint(const VXMISC::CVector& point);
	void collapse();
	const IQuadNode* getLeaf(const VXMISC::CVector& position) const;
	float getInterpZ(const VXMISC::CVector& position) const;
	const IQuadNode* getRoot() const { return _Root.get(); }
	bool check() const;
	void moveBy(const VXMISC::CVector& offset);
	void serial(VXMISC::IStream& f);
};

} // namespace VXPACS

#endif
