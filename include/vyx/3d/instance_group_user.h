// The public wrapper of an instance group, and its synchronous and background creation.
#ifndef VX3D_INSTANCE_GROUP_USER_H
#define VX3D_INSTANCE_GROUP_USER_H

#include <cstdint>
#include <map>
#include <string>

#include "vyx/3d/instance_group.h"
#include "vyx/3d/u_instance_group.h"

namespace VX3D
{

class CInstanceGroupUser : public UInstanceGroup
{
public:
	CInstanceGroupUser();
	~CInstanceGroupUser() override;
	CInstanceGroupUser(const CInstanceGroupUser&) = delete;
	CInstanceGroupUser& operator=(const CInstanceGroupUser&) = delete;

	// Finds the file in the search paths and reads the group; false for an empty name, a file
	// that is nowhere or does not open, or a stream that fails.
	bool init(const std::string& fileName, bool async);

	CInstanceGroup& getInternalIG() { return _InstanceGroup; }
	// The wrapper of an engine group, null when it has none.
	static CInstanceGroupUser* userOf(CInstanceGroup* group);
	// The engine group of a public one, null for null or another kind.
	static CInstanceGroup* engineOf(UInstanceGroup* group);

	void setShapeNameCallback(IInstanceShapeNamer* callback) override;
	void setInstanceAddRemoveCallback(IGroupSceneObserver* callback) override;
	void setAddBeginCallback(IGroupAddStartListener* callback) override;
	bool addToScene(UScene& scene, UDriver* driver = nullptr, VXMISC::uint selectedTexture = 0) override;
	void addToSceneAsync(UScene& scene, UDriver* driver = nullptr, VXMISC::uint selectedTexture = 0) override;
	void stopAddToSceneAsync() override;
	TState getAddToSceneState() override;
	void removeFromScene(UScene& scene) override;
	VXMISC::uint getNumInstance() const override;
	const std::string& getShapeName(VXMISC::uint instanceNb) const override;
	const std::string& getInstanceName(VXMISC::uint instanceNb) const override;
	void getInstanceMatrix(VXMISC::uint instanceNb, VXMISC::CMatrix& dest) const override;
	const VXMISC::CVector& getInstancePos(VXMISC::uint instanceNb) const override;
	const VXMISC::CQuat& getInstanceRot(VXMISC::uint instanceNb) const override;
	const VXMISC::CVector& getInstanceScale(VXMISC::uint instanceNb) const override;
	UInstance getInstance(VXMISC::uint instanceNb) const override;
	VXMISC::sint getInstanceIdByName(const std::string& name) const override;
	UInstance getByName(const std::string& name) const override;
	void setBlendShapeFactor(const std::string& bsName, float rFactor) override;
	void createRoot(UScene& scene) override;
	void setClusterSystemForInstances(UInstanceGroup* pClusterSystem) override;
	bool linkToParentCluster(UInstanceGroup* father) override;
	UInstanceGroup* getParentClusterSystem() const override;
	void getDynamicPortals(std::vector<std::string>& names) override;
	void setDynamicPortal(const std::string& name, bool opened) override;
	bool getDynamicPortal(const std::string& name) override;
	void setPos(const VXMISC::CVector& pos) override;
	void setRotQuat(const VXMISC::CQuat& q) override;
	VXMISC::CVector getPos() override;
	VXMISC::CQuat getRotQuat() override;
	void freezeHRC() override;
	void unfreezeHRC() override;
	bool getStaticLightSetup(VXMISC::CRGBA sunAmbient, VXMISC::uint retrieverIdentifier, VXMISC::sint surfaceId,
	                         const VXMISC::CVector& localPos, std::vector<CPointLightInfluence>& pointLightList,
	                         VXMISC::uint8& sunContribution, VXMISC::CRGBA& localAmbient) override;
	void setDistMax(VXMISC::uint instance, float dist) override;
	float getDistMax(VXMISC::uint instance) const override;
	// Where a multi-LOD instance of the group reaches its last slot; other instances ignore it.
	void setCoarseMeshDist(VXMISC::uint instance, float dist) override;
	float getCoarseMeshDist(VXMISC::uint instance) const override;
	void drawClustersDebug(UDriver* driver, UTextContext* textContext) override;
	bool getInstanceExtraFlag1(VXMISC::uint instanceNb) const override;
	bool getInstanceExtraFlag2(VXMISC::uint instanceNb) const override;

private:
	// The created models by instance name, the first of a name kept.
	void fillInstances();

	CInstanceGroup _InstanceGroup;
	std::map<std::string, CTransformShape*> _Instances;
	TState _AddToSceneState = StateNotAdded;
};

// The slot value of a background creation that failed.
inline CInstanceGroupUser* instanceGroupUserFailed()
{
	return reinterpret_cast<CInstanceGroupUser*>(~uintptr_t(0));
}

// The caller owns the result; null when the group cannot be loaded.
CInstanceGroupUser* createInstanceGroupUser(const std::string& name);
// Queues the load and returns at once; the caller nulls *slot first. The worker stores the new
// wrapper (owned by the caller) or instanceGroupUserFailed().
void createInstanceGroupUserAsync(const std::string& name, CInstanceGroupUser** slot);
// Waits until the worker has written *slot, then deletes the wrapper it holds, if any. The slot
// itself is left as it is.
void stopCreatingInstanceGroupUser(CInstanceGroupUser** slot);

} // namespace VX3D

#endif
