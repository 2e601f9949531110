// CVegetableBlendLayerModel: a transparent scene model placed at a distance in front of the
// camera, which draws the alpha-blended vegetation sort blocks that the vegetable manager gave it
// this frame, so that they mix with the scene's other transparent models at that depth.
#ifndef VX3D_VEGETABLE_BLEND_LAYER_MODEL_H
#define VX3D_VEGETABLE_BLEND_LAYER_MODEL_H

#include <vector>

#include "vyx/3d/transform.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CVegetableManager;
class CVegetableSortBlock;
class IDriver;

class CVegetableBlendLayerModel : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CVegetableBlendLayerModel; }

	CVegetableBlendLayerModel();
	CVegetableBlendLayerModel(const CVegetableBlendLayerModel&) = delete;
	CVegetableBlendLayerModel& operator=(const CVegetableBlendLayerModel&) = delete;
	// Tells its manager, when it still has one, that the layer is gone.
	~CVegetableBlendLayerModel() override;

	// The translation of the local and world matrices, where the scene sorts the model.
	void setWorldPos(const VXMISC::CVector& pos);
	void traverseRender() override;
	// Draws the listed sort blocks back to front, then empties the list.
	void render(IDriver* driver);

	// The owner; null once the manager is gone.
	CVegetableManager* VegetableManager = nullptr;
	// The sort blocks of this frame, farthest first.
	std::vector<CVegetableSortBlock*> SortBlocks;
};

} // namespace VX3D

#endif
