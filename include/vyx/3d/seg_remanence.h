// The scene model of a segment trail: the world positions its corners had over the last slices,
// drawn as one ribbon whose texture unrolls when the trail starts and rolls up when it stops.
#ifndef VX3D_SEG_REMANENCE_H
#define VX3D_SEG_REMANENCE_H

#include <memory>
#include <vector>

#include "vyx/3d/transform_shape.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CAnimatedMaterial;
class CMaterial;
class CSegRemanenceShape;

class CSegRemanence : public CTransformShape
{
public:
	enum TAnimValues
	{
		AnimatedMaterialOwnerBit = ITransformable::TransformValueCount,
		AnimValueLast
	};

	// Render-filter flag of the trails.
	static constexpr uint32 RenderFilterFlag = 512;

	static void registerBasic();
	static CTransform* creator() { return new CSegRemanence; }

	CSegRemanence();
	// A scene model is never copied: its links belong to its scene.
	CSegRemanence(const CSegRemanence&) = delete;
	CSegRemanence& operator=(const CSegRemanence&) = delete;
	~CSegRemanence() override;

	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	void traverseAnimDetail() override;
	bool canStartStop() override { return true; }
	void start() override;
	// Rolls the texture up, then stops.
	void stop() override;
	bool isStarted() const override { return _Started; }
	// Vanishes at once.
	virtual void stopWithoutRollup();

	bool isStopping() const { return _Stopping; }
	float getUnrollRatio() const { return _UnrollRatio; }
	float getSliceTime() const { return _SliceTime; }
	// Another duration stops the trail at once.
	void setSliceTime(float sliceTime);
	// The model owns it; null for none.
	void setAnimatedMaterial(CAnimatedMaterial* mat);
	CAnimatedMaterial* getAnimatedMaterial() const { return _AnimatedMat.get(); }
	// The counts of the shape, and its opacity.
	void initFromShape();
	void applyShapeOpacity();
	// Takes the corners at this date and brings the rows up to date.
	void sampleCorners(double date);
	// Builds the ribbon into the shared buffers and draws it.
	void render(IDriver* drv, CMaterial& mat);

	uint32 getNumSlices() const { return _NumSlices; }
	uint32 getNumCorners() const { return _NumCorners; }
	// Row 0 the current corners, row k the corners at the k-th most recent slice boundary.
	const VXMISC::CVector& getPos(uint32 row, uint32 corner) const { return _Pos[row * _NumCorners + corner]; }
	float getHeadFraction() const { return _HeadFraction; }

private:
	struct CSample
	{
		double Date = 0;
		std::vector<VXMISC::CVector> Pos;
	};

	CSegRemanenceShape* trailShape() const;
	void restart();
	void setRow(uint32 row, const std::vector<VXMISC::CVector>& corners);

	CSample _Samples[4];
	uint32 _HeadSlice = 0;
	float _HeadFraction = 0.f;
	std::vector<VXMISC::CVector> _Pos;
	uint32 _NumSlices = 0;
	uint32 _NumCorners = 0;
	bool _Started = false;
	bool _Stopping = false;
	bool _Restarted = false;
	float _UnrollRatio = 0.f;
	float _SliceTime = 0.05f;
	std::unique_ptr<CAnimatedMaterial> _AnimatedMat;
	uint64 _LastFrame = 0;
};

} // namespace VX3D

#endif
