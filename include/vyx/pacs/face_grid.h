// Wrapping grid of interior ground triangle ids, stored as cell starts and one flat id list.
#ifndef VX_PACS_FACE_GRID_H
#define VX_PACS_FACE_GRID_H

#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

class CFaceGrid
{
public:
	// The building form: one id list per cell.
	class CFaceGridBuild
	{
	public:
		std::vector<std::vector<uint32>> Grid;
		uint32 Width = 0;
		float CellSize = 0.f;

		void init(uint32 width, float cellSize);
		void insert(const VXMISC::CVector2f& bmin, const VXMISC::CVector2f& bmax, uint32 id);
	};

	uint16 _Width = 0;
	uint16 _WidthShift = 0;
	float CellSize = 0.f;
	std::vector<uint32> _CellStarts;
	std::vector<uint32> _CellIds;

	void create(const CFaceGridBuild& fgb);
	// The ids of the point's cell, in stored order.
	void select(const VXMISC::CVector& point, std::vector<uint32>& ids) const;
	void clear();
	void serial(VXMISC::IStream& f);

	// The cell of a point (width above 0).
	uint32 cellOf(float x, float y) const;
};

typedef CFaceGrid::CFaceGridBuild CFaceGridBuild;

} // namespace VXPACS

#endif
