// CParticleSystemShape: the shape of a particle-system file (.ps). It keeps one system serialised
// in a memory stream and rebuilds a live system from it for each model that needs one; beside
// the stream it keeps what a model needs while it holds no system: default tracks, view
// distance, release and sharing settings, an optional box, the textures and the process order.
#ifndef VX_3D_PARTICLE_SYSTEM_SHAPE_H
#define VX_3D_PARTICLE_SYSTEM_SHAPE_H

#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_process.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/smart_ptr.h"

#include <vector>

namespace VXMISC
{
class CFairMutex;
}

namespace VX3D
{

class CParticleSystem;
class CScene;
class CTextureGroup;

class CParticleSystemShape : public IShape
{
public:
	CParticleSystemShape();

	// Version 6.
	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	// Uploads every texture of the system once.
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	// The precomputed box, or the unit box around the origin.
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	// Models answer for themselves.
	float getNumTriangles(float /* distance */) override { return 0.f; }
	bool useLightingLocalAttenuation() const override { return false; }

	// Stores the system (a fresh stream: what it held before is dropped) and copies its settings.
	void buildFromPS(CParticleSystem& ps);
	// A system built from the stream, or the live shared one unless forceNew; the caller holds it
	// by smart pointer. Null while the shape stores no system; a damaged stream throws the stream
	// exception.
	virtual CParticleSystem* instantiateSystem(CScene* scene, bool forceNew = false);

	CTrackDefaultFloat* getUserParamDefaultTrack(uint32 numTrack);
	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }
	CTrackDefaultBool* getDefaultTriggerTrack() { return &_DefaultTriggerTrack; }

	float getMaxViewDist() const { return _MaxViewDist; }
	void setMaxViewDist(float d) { _MaxViewDist = d; }
	bool getRemoveRscWhenNotVisible() const { return _RemoveRscWhenNotVisible; }
	void setRemoveRscWhenNotVisible(bool on) { _RemoveRscWhenNotVisible = on; }
	bool getRemoveModelWhenOutOfRange() const { return _RemoveModelWhenOutOfRange; }
	void setRemoveModelWhenOutOfRange(bool on) { _RemoveModelWhenOutOfRange = on; }
	bool getUsePrecomputedBBox() const { return _UsePrecomputedBBox; }
	// Null: no precomputed box.
	void setPrecomputedBBox(const VXMISC::CAABBox* box);
	bool isShared() const { return _Sharing; }
	void setSharing(bool on) { _Sharing = on; }
	CParticleSystem* getSharedSystem() const { return _SharedSystem; }
	const VXMISC::CMemStream& getSystemStream() const { return _SystemStream; }
	bool hasSystem() const { return _SystemStream.length() != 0; }
	const TPSTextureList& getCachedTextures() const { return _CachedTextures; }

	// The order in which the systems of this shape run their processes; empty until the first
	// animation or flushTextures fills it.
	std::vector<VXMISC::uint32>& getProcessOrder() { return _ProcessOrder; }

	// The mutex every reading of a shape's stream holds.
	static VXMISC::CFairMutex& getReadMutex();
	// The group every texture set up by a particle-system shape joins ("PARTICLE SYSTEM").
	static CTextureGroup* getTextureGroup();

	VXMISC_DECLARE_CLASS(CParticleSystemShape)

private:
	// Under the read mutex: a new system read from the start of the stream.
	CParticleSystem* readSystem();
	void setupTextures(IDriver& driver);

	VXMISC::CMemStream _SystemStream;
	float _MaxViewDist = 100.f;
	VXMISC::CAABBox _PrecomputedBBox;
	CTrackDefaultFloat _UserParamDefaultTrack[4];
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultVector _DefaultScale;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultBool _DefaultTriggerTrack;
	VXMISC::CRefPtr<CParticleSystem> _SharedSystem;
	bool _RemoveRscWhenNotVisible = false;
	bool _RemoveModelWhenOutOfRange = false;
	bool _UsePrecomputedBBox = false;
	bool _Sharing = false;
	TPSTextureList _CachedTextures;
	std::vector<VXMISC::uint32> _ProcessOrder;
};

} // namespace VX3D

#endif
