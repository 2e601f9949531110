// What a skeleton shown as a LOD character draws: its shape, animation, vertex alphas, and its
// texture slot in the LOD character manager's pool.
#ifndef VX3D_LOD_CHARACTER_INSTANCE_H
#define VX3D_LOD_CHARACTER_INSTANCE_H

#include <vector>

#include "vyx/3d/lod_character_shape.h"

namespace VX3D
{

class CLodCharacterManager;

class CLodCharacterInstance
{
public:
	// 0xFFFFFFFF: no shape.
	uint32 ShapeId = 0xFFFFFFFF;
	uint32 AnimId = 0;
	double AnimTime = 0;
	bool WrapMode = true;
	// Used only when it holds one alpha per vertex of the shape.
	std::vector<uint8> VertexAlpha;

	CLodCharacterInstance() = default;
	// Gives its texture slot back to the manager that bound it.
	~CLodCharacterInstance();
	// A bound instance owns a slot: it is not copied.
	CLodCharacterInstance(const CLodCharacterInstance&) = delete;
	CLodCharacterInstance& operator=(const CLodCharacterInstance&) = delete;

	// The shape's UVs mapped into the slot; null when unbound.
	const CTexCoord* getUVs() const { return _UVs.empty() ? nullptr : _UVs.data(); }
	// 0..255 a slot, 256 bound without one, -1 unbound.
	sint32 getTextureId() const { return _TextureId; }
	CLodCharacterManager* getOwner() const { return _Owner; }

private:
	friend class CLodCharacterManager;
	CLodCharacterManager* _Owner = nullptr;
	sint32 _TextureId = -1;
	std::vector<CTexCoord> _UVs;
};

} // namespace VX3D

#endif
