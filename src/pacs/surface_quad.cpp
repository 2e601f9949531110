/*
 * Builds a quadtree over the XY plane in which each node keeps the lowest and highest Z of the
 * points that fell in its square. Call init() first: it sets the box and the limits, and
 * addPoint() then makes the root and the branches on demand, down to leaves at level 1. collapse()
 * replaces branches that are flat enough by single leaves. After that getLeaf() finds the square
 * under a position and getInterpZ() blends the heights of that leaf and its neighbours. serial()
 * stores the tree as a kind byte before each node's fields.
 */
#include "vyx/pacs/surface_quad.h"

#include <cfloat>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

enum
{
	NoNode = 0,
	LeafNode = 1,
	BranchNode = 2
};

uint8 kindOf(const IQuadNode* node)
{
	return node == nullptr ? NoNode : (node->isLeaf() ? LeafNode : BranchNode);
}

// A new node of the given kind, ready to be read.
std::unique_ptr<IQuadNode> makeNode(uint8 kind)
{
	// Any kind other than LeafNode gives a branch, so callers rule out NoNode and unknown values
	// before they come here.
	if (kind == LeafNode)
		return std::make_unique<CQuadLeaf>();
	return std::make_unique<CQuadBranch>();
}

// A leaf that carries the seven fields of a node.
std::unique_ptr<IQuadNode> leafOf(const IQuadNode& node)
{
	auto leaf = std::make_unique<CQuadLeaf>();
	// The assignment goes through the base class, so only the node's own fields are copied and the
	// children of a branch are left behind.
	static_cast<IQuadNode&>(*leaf) = node;
	return leaf;
}

const char* const UnknownChild = "While serializing (read) CQuadBranch: unknown child type";

// A read node must sit on a level its parent allows, so nesting is bounded by the 8-bit levels.
void checkLevel(IStream& f, const IQuadNode& node, sint32 expected)
{
	// An expected level of -1 is used for the root and accepts any level. Elsewhere a child must
	// be exactly one below its parent. A leaf needs level 1 or more and a branch level 2 or more,
	// since its children need a level of at least 1.
	if ((expected >= 0 && node._Level != expected) || node._Level < 1 || (!node.isLeaf() && node._Level < 2))
		throw EInvalidDataStream(f, "While serializing (read) CQuadBranch: node level out of range");
}

// 1.5^level by repeated squaring.
double weightOfLevel(uint8 level)
{
	double r = 1.0, b = 1.5;
	// For level 3 the first pass gives r = 1.5 and b = 2.25, the second r = 3.375, which is 1.5
	// cubed. Level 0 skips the loop and gives 1.
	for (uint n = level; n != 0; n >>= 1)
	{
		if (n & 1)
			r *= b;
		b *= b;
	}
	return r;
}

// Indexed by child, then by side: 0 is -Y, 1 is +X, 2 is +Y, 3 is -X. The entry is the child of
// the same parent across that side, or -1 where the side is the parent's own edge. Child 0 has
// child 1 on its +X side and nothing at -X.
const sint32 Sibling[4][4] = {{-1, 1, 3, -1}, {-1, -1, 2, 0}, {1, -1, -1, 3}, {0, 2, -1, -1}};
// The child in the mirrored place across the given side. Unlike Sibling it has an entry for each
// side, because it is also used to go down inside a neighbouring branch.
const uint Mirror[4][4] = {{3, 1, 3, 1}, {2, 0, 2, 0}, {1, 3, 1, 3}, {0, 2, 0, 2}};

} // namespace

// ---------------------------------------------------------------------------------------------

IQuadNode::IQuadNode() : _MinZ(FLT_MAX), _MaxZ(-FLT_MAX) {}

void IQuadNode::addPoint(const CVector& point)
{
	if (_MinZ > point.z)
		_MinZ = point.z;
	if (_MaxZ < point.z)
		_MaxZ = point.z;
}

CAABBox IQuadNode::getBBox() const
{
	CAABBox box;
	box.setCenter(CVector(_CenterX, _CenterY, 0.f));
	box.setHalfSize(CVector(_HalfSize, _HalfSize, 10000.f));
	return box;
}

void IQuadNode::moveBy(const CVector& offset)
{
	_CenterX += offset.x;
	_CenterY += offset.y;
	_MinZ += offset.z;
	_MaxZ += offset.z;
}

bool IQuadNode::check() const
{
	// False for a node that never received a point, since its range starts inverted, and also for
	// a NaN bound.
	return _MinZ <= _MaxZ;
}

void IQuadNode::serial(IStream& f)
{
	f.serial(_MinZ, _MaxZ, _Level, _Tolerance, _CenterX, _CenterY, _HalfSize);
}

uint IQuadNode::childOf(float x, float y) const
{
	// Children run counter-clockwise from the low X, low Y corner: 0, 1 at high X, 2 at high X and
	// Y, 3 at high Y. A point exactly on a centre line belongs to the lower side.
	if (x <= _CenterX)
		return y <= _CenterY ? 0 : 3;
	return y <= _CenterY ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------

const IQuadNode* CQuadLeaf::getChild(uint child) const
{
	vxerror("Can't access child %d on the leaf!", child);
	return nullptr;
}

bool CQuadLeaf::check() const
{
	if (!(_MinZ <= _MaxZ))
		return false;
	if (_Level == 1)
		return true;
	// A leaf above level 1 stands for a collapsed branch, so its height range must fit the
	// tolerance. At level 1 no finer split exists and any range is accepted.
	return _MaxZ - _MinZ <= _Tolerance;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<IQuadNode> CQuadBranch::readNode(IStream& f, uint8 kind, sint32 level)
{
	auto node = makeNode(kind);
	// The qualified call reads only the node's own fields. The virtual one would go on into a
	// branch's children before checkLevel() had seen the level, and the check is what bounds the
	// recursion.
	node->IQuadNode::serial(f);
	checkLevel(f, *node, level);
	if (kind == BranchNode)
		static_cast<CQuadBranch&>(*node).serialChildren(f);
	return node;
}

CQuadBranch::CQuadBranch(const CQuadBranch& other) : IQuadNode(other)
{
	for (int k = 0; k < 4; ++k)
		if (other._Children[k])
			_Children[k] = other._Children[k]->clone();
}

CQuadBranch& CQuadBranch::operator=(const CQuadBranch& other)
{
	if (this != &other)
	{
		IQuadNode::operator=(other);
		for (int k = 0; k < 4; ++k)
			_Children[k] = other._Children[k] ? other._Children[k]->clone() : nullptr;
	}
	return *this;
}

const IQuadNode* CQuadBranch::getChild(uint child) const
{
	if (child > 3)
	{
		vxerror("Can't access child %d on the branch", child);
		return nullptr;
	}
	return _Children[child].get();
}

void CQuadBranch::addPoint(const CVector& point)
{
	IQuadNode::addPoint(point);
	const uint k = childOf(point.x, point.y);
	if (!_Children[k])
	{
		std::unique_ptr<IQuadNode> child;
		// The child is one level lower, so a level 2 branch gets leaves. With centre (0, 0) and
		// half size 8, a point at (5, 6) goes to child 2, which gets centre (4, 4) and half size
		// 4.
		if (_Level <= 2)
			child = std::make_unique<CQuadLeaf>();
		else
			child = std::make_unique<CQuadBranch>();
		child->_Level = uint8(_Level - 1);
		child->_Tolerance = _Tolerance;
		child->_HalfSize = _HalfSize * 0.5f;
		const float h = child->_HalfSize;
		child->_CenterX = _CenterX + ((k == 1 || k == 2) ? h : -h);
		child->_CenterY = _CenterY + ((k == 2 || k == 3) ? h : -h);
		_Children[k] = std::move(child);
	}
	_Children[k]->addPoint(point);
}

void CQuadBranch::moveBy(const CVector& offset)
{
	IQuadNode::moveBy(offset);
	for (auto& c : _Children)
		if (c)
			c->moveBy(offset);
}

bool CQuadBranch::check() const
{
	if (!(_MinZ <= _MaxZ))
		return false;
	for (const auto& c : _Children)
		if (c && !c->check())
			return false;
	return true;
}

void CQuadBranch::serial(IStream& f)
{
	IQuadNode::serial(f);
	serialChildren(f);
}

void CQuadBranch::serialChildren(IStream& f)
{
	for (int k = 0; k < 4; ++k)
	{
		uint8 kind = kindOf(_Children[k].get());
		f.serial(kind);
		if (f.isReading())
		{
			if (kind > BranchNode)
			{
				vxerror("%s", UnknownChild);
				throw EInvalidDataStream(f, UnknownChild);
			}
			_Children[k].reset();
			if (kind != NoNode)
				_Children[k] = readNode(f, kind, sint32(_Level) - 1);
		}
		else if (kind != NoNode)
			_Children[k]->serial(f);
	}
}

void CQuadBranch::collapse(float tolerance)
{
	for (auto& c : _Children)
	{
		if (!c || c->isLeaf())
			continue;
		// The test runs from the top down, so the highest branch that is flat enough takes the
		// place of its whole subtree. With a tolerance of 0.5, heights from 3.2 to 3.6 become one
		// leaf, which keeps the level of the branch.
		if (tolerance >= c->_MaxZ - c->_MinZ)
			c = leafOf(*c);
		else
			static_cast<CQuadBranch&>(*c).collapse(c->_Tolerance);
	}
}

// ---------------------------------------------------------------------------------------------

CSurfaceQuadTree::CSurfaceQuadTree() : _Tolerance(FLT_MAX) {}

CSurfaceQuadTree::CSurfaceQuadTree(const CSurfaceQuadTree& other)
    : _Root(other._Root ? other._Root->clone() : nullptr), _Tolerance(other._Tolerance), _MaxLevel(other._MaxLevel),
      _BBox(other._BBox)
{
}

CSurfaceQuadTree& CSurfaceQuadTree::operator=(const CSurfaceQuadTree& other)
{
	if (this != &other)
	{
		_Root.reset();
		_Root = other._Root ? other._Root->clone() : nullptr;
		_Tolerance = other._Tolerance;
		_MaxLevel = other._MaxLevel;
		_BBox = other._BBox;
	}
	return *this;
}

void CSurfaceQuadTree::init(float tolerance, uint maxLevel, const CVector& center, float halfSize)
{
	vxassert(maxLevel > 0);
	// The new root is not made here but by the first point that lies inside the box, so queries
	// before that find no tree.
	_Root.reset();
	_Tolerance = tolerance;
	_MaxLevel = uint8(maxLevel);
	_BBox.setCenter(center);
	_BBox.setHalfSize(CVector(halfSize, halfSize, 10000.f));
}

void CSurfaceQuadTree::addPoint(const CVector& point)
{
	if (!_BBox.include(point))
		return;
	if (!_Root)
	{
		if (_MaxLevel <= 1)
			_Root = std::make_unique<CQuadLeaf>();
		else
			_Root = std::make_unique<CQuadBranch>();
		_Root->_Level = _MaxLevel;
		_Root->_Tolerance = _Tolerance;
		_Root->_HalfSize = _BBox.getHalfSize().x;
		_Root->_CenterX = _BBox.getCenter().x;
		_Root->_CenterY = _BBox.getCenter().y;
	}
	_Root->addPoint(point);
}

void CSurfaceQuadTree::collapse()
{
	if (!_Root || _Root->isLeaf())
		return;
	if (_Tolerance >= _Root->_MaxZ - _Root->_MinZ)
		_Root = leafOf(*_Root);
	else
		static_cast<CQuadBranch&>(*_Root).collapse(_Root->_Tolerance);
}

const IQuadNode* CSurfaceQuadTree::getLeaf(const CVector& position) const
{
	// The height is set to 0 before the box test, so the Z of the query has no influence on the
	// result.
	const CVector pos(position.x, position.y, 0.f);
	if (!_Root || !_BBox.include(pos))
		return nullptr;
	const IQuadNode* node = _Root.get();
	while (node != nullptr && !node->isLeaf())
	{
		vxassert(node->getBBox().include(pos));
		node = node->getChild(node->childOf(pos.x, pos.y));
	}
	return node;
}

float CSurfaceQuadTree::getInterpZ(const CVector& position) const
{
	const CVector pos(position.x, position.y, 0.f);
	if (!_Root || !_BBox.include(pos))
		return position.z;

	// Levels are 8-bit and a read branch always sits one level above its children.
	const IQuadNode* path[257];
	uint child[257];
	uint depth = 0;
	const IQuadNode* node = _Root.get();
	while (!node->isLeaf())
	{
		vxassert(node->getBBox().include(pos));
		if (depth >= 256)
			return position.z;
		const uint k = node->childOf(pos.x, pos.y);
		path[depth] = node;
		child[depth] = k;
		++depth;
		node = node->getChild(k);
		// No point fell in this square, so there is no height to give and the caller gets its own
		// Z back.
		if (node == nullptr)
			return position.z;
	}
	path[depth] = node;

	const IQuadNode* leaves[4 * 257 + 1];
	std::vector<const IQuadNode*> extra;
	uint count = 0;
	auto append = [&](const IQuadNode* leaf)
	{
		if (count < sizeof(leaves) / sizeof(leaves[0]))
			leaves[count++] = leaf;
		else
			extra.push_back(leaf);
	};
	append(node);

	for (uint d = 0; d < 4; ++d)
	{
		// Climbs until an ancestor has a sibling across side d. If none has, the leaf lies on the
		// edge of the tree and there is no neighbour on that side.
		uint e = depth;
		while (e > 0 && Sibling[child[e - 1]][d] < 0)
			--e;
		if (e == 0)
			continue;
		const IQuadNode* n = path[e - 1];
		// Goes down the mirrored path, no deeper than the starting leaf. It stops early at a
		// larger leaf, or ends on a branch when the neighbour is split finer.
		while (e <= depth && n != nullptr && !n->isLeaf())
		{
			n = n->getChild(Mirror[child[e - 1]][d]);
			++e;
		}
		if (n == nullptr)
			continue;
		if (n->isLeaf())
		{
			append(n);
			continue;
		}
		// A neighbour split finer: its leaves along the shared side.
		std::vector<const IQuadNode*> stack(1, n);
		while (!stack.empty())
		{
			const IQuadNode* s = stack.back();
			stack.pop_back();
			if (s == nullptr)
				continue;
			if (s->isLeaf())
			{
				append(s);
				continue;
			}
			// These two children touch the shared side. For the neighbour at -Y, d is 0 and they
			// are 2 and 3, its high Y half.
			stack.push_back(s->getChild((d + 2) & 3));
			stack.push_back(s->getChild((d + 3) & 3));
		}
	}

	float sum = 0.f, total = 0.f;
	auto weigh = [&](const IQuadNode* leaf, float& result)
	{
		const float dx = position.x - leaf->_CenterX, dy = position.y - leaf->_CenterY;
		const float dist = float(std::sqrt(double(dx * dx + dy * dy)));
		if (dist == 0.f)
		{
			// At a leaf's centre its own height has all the weight.
			result = (leaf->_MinZ + leaf->_MaxZ) * 0.5f;
			return true;
		}
		// Near and fine leaves count more. Two level 1 leaves at distances 2 and 4 with mean
		// heights 10 and 16 weigh 1/3 and 1/6, which gives 6 / 0.5 = 12.
		const float w = float(1.0 / (weightOfLevel(leaf->_Level) * dist));
		sum += w * (leaf->_MinZ + leaf->_MaxZ) * 0.5f;
		total += w;
		return false;
	};
	float exact;
	for (uint i = 0; i < count; ++i)
		if (weigh(leaves[i], exact))
			return exact;
	for (const IQuadNode* leaf : extra)
		if (weigh(leaf, exact))
			return exact;
	return sum / total;
}

bool CSurfaceQuadTree::check() const
{
	return !_Root || _Root->check();
}

void CSurfaceQuadTree::moveBy(const CVector& offset)
{
	_BBox.setCenter(_BBox.getCenter() + offset);
	if (_Root)
		_Root->moveBy(offset);
}

void CSurfaceQuadTree::serial(IStream& f)
{
	f.serialVersion(0);
	// The order of these fields is the stream format, and reading and writing share it.
	f.serial(_Tolerance, _MaxLevel);
	f.serial(_BBox);
	uint8 kind = kindOf(_Root.get());
	f.serial(kind);
	if (f.isReading())
	{
		_Root.reset();
		if (kind > BranchNode)
		{
			vxerror("%s", UnknownChild);
			throw EInvalidDataStream(f, UnknownChild);
		}
		if (kind != NoNode)
			_Root = CQuadBranch::readNode(f, kind, -1);
	}
	else if (_Root)
		_Root->serial(f);
}

} // namespace VXPACS
