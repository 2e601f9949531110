// Selects the frame's shadow casters and draws their maps.
#ifndef VX3D_SHADOW_MAP_MANAGER_H
#define VX3D_SHADOW_MAP_MANAGER_H

#include <vector>

namespace VX3D
{

class CTransform;

class CShadowMapManager
{
public:
	void addShadowCaster(CTransform* model) { _ShadowCasters.push_back(model); }
	// Forgets the frame's casters.
	void clearAllShadowCasters() { _ShadowCasters.clear(); }
	const std::vector<CTransform*>& getShadowCasters() const { return _ShadowCasters; }
	bool GenerateShadowMaps = true;

private:
	std::vector<CTransform*> _ShadowCasters;
};

} // namespace VX3D

#endif
