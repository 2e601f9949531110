// A bank of LOD character shapes: the unit in which they are loaded, by index and by name.
#ifndef VX3D_LOD_CHARACTER_SHAPE_BANK_H
#define VX3D_LOD_CHARACTER_SHAPE_BANK_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/lod_character_shape.h"

namespace VX3D
{

class CLodCharacterShapeBank
{
public:
	void reset();
	// Appends a default shape, filled through getShapeFullAccess; returns its index.
	uint32 addShape();
	// Null out of range.
	const CLodCharacterShape* getShape(uint32 index) const;
	CLodCharacterShape* getShapeFullAccess(uint32 index);
	uint32 getNumShapes() const { return uint32(_Shapes.size()); }
	// -1 when the name is not in the map, which compile rebuilds.
	sint32 getShapeIdByName(const std::string& name) const;
	// Rebuilds the name map; a repeated name keeps the lower index. True when one was met.
	bool compile();

	void serial(VXMISC::IStream& f);

private:
	std::vector<CLodCharacterShape> _Shapes;
	std::map<std::string, uint32> _ShapeMap;
};

} // namespace VX3D

#endif
