// The shape of a skeleton: its bone descriptions, a name map, a fixed clip box and the bone LOD
// levels. What a ".skel" file holds.
#ifndef VX3D_SKELETON_SHAPE_H
#define VX3D_SKELETON_SHAPE_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/bone.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/aabbox.h"

namespace VX3D
{

class CSkeletonShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CSkeletonShape)

	struct CBoneLodLevel
	{
		// Camera distance from which this level applies.
		float Distance = 0.f;
		// 0xFF: animated at this level; 0: switched off. One entry per bone.
		std::vector<VXMISC::uint8> BoneEnabled;

		void serial(VXMISC::IStream& f);
	};

	CSkeletonShape();

	// Copies the descriptions, lets no son be animated farther than its father and builds the
	// LOD levels.
	void build(const std::vector<CBoneBase>& boneBase);
	void copyBoneDescs(std::vector<CBoneBase>& boneBase) const { boneBase = _BoneDescs; }
	// -1 when absent.
	sint32 getBoneIdByName(const std::string& name) const;
	// The level of the largest distance not above dist; needs a level.
	uint getBoneLodLevel(float dist) const;
	const std::vector<CBoneBase>& getBones() const { return _BoneDescs; }
	const std::vector<CBoneLodLevel>& getBoneLodLevels() const { return _BoneLodLevels; }
	uint getNumBoneLodLevels() const { return uint(_BoneLodLevels.size()); }

	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& /* driver */, uint /* selectedTexture */) override {}
	void getAABBox(VXMISC::CAABBox& bbox) const override { bbox = _BBox; }
	float getNumTriangles(float /* distance */) override { return 0.f; }

private:
	std::vector<CBoneBase> _BoneDescs;
	std::map<std::string, uint32> _BoneNameMap;
	VXMISC::CAABBox _BBox;
	std::vector<CBoneLodLevel> _BoneLodLevels;
};

} // namespace VX3D

#endif
