/*
 * Stores character shapes by index and finds them by name through a separate map. The map is only
 * refreshed by compile() or a load, so shapes added or renamed since then are not found under
 * their new names.
 */
#include "vyx/3d/lod_character_shape_bank.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

void CLodCharacterShapeBank::reset()
{
	_Shapes.clear();
	_ShapeMap.clear();
}

uint32 CLodCharacterShapeBank::addShape()
{
	_Shapes.emplace_back();
	return uint32(_Shapes.size() - 1);
}

const CLodCharacterShape* CLodCharacterShapeBank::getShape(uint32 index) const
{
	return index < _Shapes.size() ? &_Shapes[index] : nullptr;
}

CLodCharacterShape* CLodCharacterShapeBank::getShapeFullAccess(uint32 index)
{
	return index < _Shapes.size() ? &_Shapes[index] : nullptr;
}

sint32 CLodCharacterShapeBank::getShapeIdByName(const std::string& name) const
{
	auto it = _ShapeMap.find(name);
	return it == _ShapeMap.end() ? -1 : sint32(it->second);
}

// Returns true when a duplicate name was found, not on success. The first shape with a name keeps
// it; later ones stay reachable by index.
bool CLodCharacterShapeBank::compile()
{
	_ShapeMap.clear();
	bool duplicate = false;
	for (uint32 i = 0; i < _Shapes.size(); ++i)
	{
		const std::string& name = _Shapes[i].getName();
		if (!_ShapeMap.insert(std::make_pair(name, i)).second)
		{
			vxwarning("Found a CLod with same name in the bank: %s", name.c_str());
			duplicate = true;
		}
	}
	return duplicate;
}

void CLodCharacterShapeBank::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serialCont(_Shapes);
	f.serialCont(_ShapeMap);
	// Checked on loading because callers use the mapped ids as shape indices.
	if (f.isReading())
		for (const auto& e : _ShapeMap)
			if (e.second >= _Shapes.size())
				throw VXMISC::EStream(f, "Invalid LOD character bank: a shape name of no shape");
}

} // namespace VX3D
