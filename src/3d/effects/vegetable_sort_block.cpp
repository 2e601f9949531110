/*
 * Sorts the transparent triangles of the groups in a block once for each quadrant, so that drawing
 * only has to pick a range of indices. The work is done when the block is dirty: indices are
 * gathered from the groups into one flat scratch array, then each quadrant orders triangle numbers
 * by value and copies their indices into its own slice of the shared index buffer. The gathering
 * and the sorting walk the group list in the same order, which is what ties a triangle number to
 * its indices.
 */
#include "vyx/3d/vegetable_sort_block.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vyx/3d/vegetable_instance_group.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Turns the +Y axis by k steps of a full turn: k = 0 gives (0, 1, 0), and with eight quadrants k =
// 2 gives about (-1, 0, 0).
CVector quadrantDir(int k)
{
	const double a = 2.0 * 3.14159265358979323846 * k / VX3D_VEGETABLE_NUM_QUADRANT;
	return CVector(float(-std::sin(a)), float(std::cos(a)), 0.f);
}

struct CSortRecord
{
	// Sixteen bits bound the triangles of one block to 65536 numbers, which the MaxTriangles test
	// in updateSortBlock has to respect.
	uint16 Triangle;
	sint16 Value;
};

// Scratch shared by every sort block; it only grows. Landscape thread only.
std::vector<CSortRecord>& sortScratch()
{
	static std::vector<CSortRecord> v;
	return v;
}

// Holds indices as 32 bits whatever the format of the source, and like the other scratch is shared
// by all blocks.
std::vector<uint32>& gatherScratch()
{
	static std::vector<uint32> v;
	return v;
}

} // namespace

const CVector CVegetableQuadrant::Dirs[VX3D_VEGETABLE_NUM_QUADRANT] = {quadrantDir(0), quadrantDir(1), quadrantDir(2),
                                                                       quadrantDir(3), quadrantDir(4), quadrantDir(5),
                                                                       quadrantDir(6), quadrantDir(7)};

CVegetableSortBlock::CVegetableSortBlock() : _SortedTriangleArray("CVegetableSortBlock") {}

void CVegetableSortBlock::updateSortBlock()
{
	if (!_Dirty)
		return;
	HTIMER_SCOPE("VX3D_Vegetable_Update_SortBlock");
	_Dirty = false;

	_NTriangles = 0;
	for (CVegetableInstanceGroup* ig = _InstanceGroupList.Root; ig; ig = CTessList<CVegetableInstanceGroup>::next(ig))
		_NTriangles += ig->_TriangleQuadrantOrderNumTriangles;
	_NIndices = _NTriangles * 3;
	if (_NTriangles == 0)
	{
		_SortedTriangleArray.deleteAllIndexes();
		return;
	}
	// The manager adds no instance past the bound.
	vxassert(_NTriangles <= MaxTriangles);
	if (_NTriangles > MaxTriangles)
	{
		_NTriangles = _NIndices = 0;
		_SortedTriangleArray.deleteAllIndexes();
		return;
	}

	_SortedTriangleArray.setFormat(ZSortHardMode ? CIndexBuffer::Indices16 : CIndexBuffer::Indices32);
	// Each quadrant has a full copy of the triangles in its own order.
	_SortedTriangleArray.setNumIndexes(VX3D_VEGETABLE_NUM_QUADRANT * _NIndices);

	std::vector<CSortRecord>& records = sortScratch();
	std::vector<uint32>& gathered = gatherScratch();
	if (records.size() < _NTriangles)
		records.resize(_NTriangles);
	if (gathered.size() < _NIndices)
		gathered.resize(_NIndices);

	// Gathering, in group order.
	uint32 nIdx = 0;
	for (CVegetableInstanceGroup* ig = _InstanceGroupList.Root; ig; ig = CTessList<CVegetableInstanceGroup>::next(ig))
	{
		const CVegetableRdrPass& pass = ig->_RdrPass[VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT];
		if (ZSortHardMode)
			vxassert(pass.HardMode);
		else
			vxassert(!pass.HardMode);
		const uint32 n = pass.NTriangles * 3;
		if (n == 0)
			continue;
		CIndexBufferRead ibaRead;
		pass.TriangleIndices.lock(ibaRead);
		const bool is16 = ibaRead.getFormat() == CIndexBuffer::Indices16;
		if (ZSortHardMode)
			vxassert(ibaRead.getFormat() == CIndexBuffer::Indices16);
		else
			vxassert(ibaRead.getFormat() == CIndexBuffer::Indices32);
		// Keeps the copy inside the gathered array should a pass hold more triangles than its
		// group's order count announced.
		const uint32 take = std::min(n, _NIndices - nIdx);
		for (uint32 i = 0; i < take; ++i)
			gathered[nIdx + i] = is16 ? static_cast<const uint16*>(ibaRead.getPtr())[i]
			                          : static_cast<const uint32*>(ibaRead.getPtr())[i];
		nIdx += take;
	}

	CIndexBufferReadWrite ibaReadWrite;
	_SortedTriangleArray.lock(ibaReadWrite);
	if (ZSortHardMode)
		vxassert(ibaReadWrite.getFormat() == CIndexBuffer::Indices16);
	else
		vxassert(ibaReadWrite.getFormat() == CIndexBuffer::Indices32);
	const bool out16 = ibaReadWrite.getFormat() == CIndexBuffer::Indices16;
	for (uint q = 0; q < VX3D_VEGETABLE_NUM_QUADRANT; ++q)
	{
		// k numbers triangles across groups: after a group of 2, the next one's first triangle is
		// 2 and its indices sit at gathered[6] to gathered[8].
		uint32 k = 0;
		for (CVegetableInstanceGroup* ig = _InstanceGroupList.Root; ig;
		     ig = CTessList<CVegetableInstanceGroup>::next(ig))
			for (uint32 t = 0; t < ig->_TriangleQuadrantOrderNumTriangles && k < _NTriangles; ++t, ++k)
				records[k] = {uint16(k), ig->_TriangleQuadrantOrders[q][t]};
		// Larger values come first. The sort is not stable, so triangles of equal value may come
		// out in either order.
		std::sort(records.begin(), records.begin() + _NTriangles,
		          [](const CSortRecord& a, const CSortRecord& b) { return a.Value > b.Value; });
		// Offsets count indices, not triangles or bytes: with 5 triangles a slice is 15 long and
		// quadrant 2 starts at 30.
		_SortedTriangleIndices[q] = q * _NIndices;
		uint32 dst = _SortedTriangleIndices[q];
		for (uint32 r = 0; r < _NTriangles; ++r)
		{
			const uint32 src = uint32(records[r].Triangle) * 3;
			for (uint32 c = 0; c < 3; ++c, ++dst)
			{
				// A triangle with no gathered indices becomes 0, 0, 0, which has no area and draws
				// nothing.
				const uint32 v = src + c < nIdx ? gathered[src + c] : 0;
				if (out16)
					static_cast<uint16*>(ibaReadWrite.getPtr())[dst] = uint16(v);
				else
					static_cast<uint32*>(ibaReadWrite.getPtr())[dst] = v;
			}
		}
	}
}

} // namespace VX3D
