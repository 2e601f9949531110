// Selects the frame's shadow casters and draws their maps.
#ifndef VX3D_SHADOW_MAP_MANAGER_H
#define VX3D_SHADOW_MAP_MANAGER_H

#include <vector>

namespace VX3D
{

class CTransform;
class CScene;

class CShadowMapManager
{
public:
	void addShadowCaster(CTransform* model) { _ShadowCasters.push_back(model); }
	// Forgets the frame's casters.
	void clearAllShadowCasters() { _ShadowCasters.clear(); }
	const std::vector<CTransform*>& getShadowCasters() const { return _ShadowCasters; }
	bool GenerateShadowMaps = true;

	// The opaque part's two shadow steps: nothing is drawn until the maps exist.
	void generateShadowMaps(CScene* /* scene */) {}
	void renderProject(CScene* /* scene */) {}

private:
	std::vector<CTransform*> _ShadowCasters;
};

} // namespace VX3D

#endif
