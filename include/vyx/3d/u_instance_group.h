// The public instance group: the instances, clusters, portals and point lights of a group file,
// added to a scene synchronously or in the background.
#ifndef VX3D_U_INSTANCE_GROUP_H
#define VX3D_U_INSTANCE_GROUP_H

#include <string>
#include <vector>

#include "vyx/3d/u_instance.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Presents a group to callers through pure virtual methods only, so they work on UInstanceGroup
// pointers and an implementing class supplies the behaviour. A synchronous add reports through its
// return value, while a background add returns nothing and is followed by polling
// getAddToSceneState. Instances are addressed by an index counted against getNumInstance, and
// names, placement, distances and flags share that index. Groups are tied to one another through
// pointers of this same interface.
class UDriver;
class UScene;
class UTextContext;
struct CPointLightInfluence;
class IGroupAddStartListener;
class IGroupSceneObserver;
class IInstanceShapeNamer;

class UInstanceGroup
{
public:
	// A background add ends in StateAdded or StateError. A loop that polls has to stop on both,
	// since waiting for StateAdded alone would never end after a failure.
	enum TState
	{
		StateNotAdded = 0,
		StateAdding,
		StateAdded,
		StateError
	};

	// Virtual, so that deleting through a UInstanceGroup pointer runs the implementing class's
	// destructor.
	virtual ~UInstanceGroup() {}

	// The engine group's callbacks (not owned): the shape of each instance, the end of an add or
	// a removal, the start of an add.
	virtual void setShapeNameCallback(IInstanceShapeNamer* callback) = 0;
	virtual void setInstanceAddRemoveCallback(IGroupSceneObserver* callback) = 0;
	virtual void setAddBeginCallback(IGroupAddStartListener* callback) = 0;

	// Default arguments follow the static type of the call: through this interface the driver is
	// null and the texture 0, whatever an override declares.
	virtual bool addToScene(UScene& scene, UDriver* driver = nullptr, VXMISC::uint selectedTexture = 0) = 0;
	virtual void addToSceneAsync(UScene& scene, UDriver* driver = nullptr, VXMISC::uint selectedTexture = 0) = 0;
	virtual void stopAddToSceneAsync() = 0;
	virtual TState getAddToSceneState() = 0;
	virtual void removeFromScene(UScene& scene) = 0;

	virtual VXMISC::uint getNumInstance() const = 0;
	// Returned by reference, so copy the string if it has to outlive the group.
	virtual const std::string& getShapeName(VXMISC::uint instanceNb) const = 0;
	virtual const std::string& getInstanceName(VXMISC::uint instanceNb) const = 0;
	virtual void getInstanceMatrix(VXMISC::uint instanceNb, VXMISC::CMatrix& dest) const = 0;
	virtual const VXMISC::CVector& getInstancePos(VXMISC::uint instanceNb) const = 0;
	virtual const VXMISC::CQuat& getInstanceRot(VXMISC::uint instanceNb) const = 0;
	virtual const VXMISC::CVector& getInstanceScale(VXMISC::uint instanceNb) const = 0;
	virtual UInstance getInstance(VXMISC::uint instanceNb) const = 0;
	// Signed, unlike the indices the other methods take: check for a negative result before using
	// it as one, as -1 converted to uint becomes a huge index.
	virtual VXMISC::sint getInstanceIdByName(const std::string& name) const = 0;
	virtual UInstance getByName(const std::string& name) const = 0;
	virtual void setBlendShapeFactor(const std::string& bsName, float rFactor) = 0;

	virtual void createRoot(UScene& scene) = 0;
	virtual void setClusterSystemForInstances(UInstanceGroup* pClusterSystem) = 0;
	virtual bool linkToParentCluster(UInstanceGroup* father) = 0;
	virtual UInstanceGroup* getParentClusterSystem() const = 0;
	virtual void getDynamicPortals(std::vector<std::string>& names) = 0;
	virtual void setDynamicPortal(const std::string& name, bool opened) = 0;
	virtual bool getDynamicPortal(const std::string& name) = 0;

	virtual void setPos(const VXMISC::CVector& pos) = 0;
	virtual void setRotQuat(const VXMISC::CQuat& q) = 0;
	virtual VXMISC::CVector getPos() = 0;
	virtual VXMISC::CQuat getRotQuat() = 0;
	virtual void freezeHRC() = 0;
	virtual void unfreezeHRC() = 0;

	// The last three parameters are non-const references that carry the results out.
	// CPointLightInfluence is only declared here, so a caller that builds the list needs its full
	// definition.
	virtual bool getStaticLightSetup(VXMISC::CRGBA sunAmbient, VXMISC::uint retrieverIdentifier, VXMISC::sint surfaceId,
	                                 const VXMISC::CVector& localPos, std::vector<CPointLightInfluence>& pointLightList,
	                                 VXMISC::uint8& sunContribution, VXMISC::CRGBA& localAmbient) = 0;

	virtual void setDistMax(VXMISC::uint instance, float dist) = 0;
	virtual float getDistMax(VXMISC::uint instance) const = 0;
	virtual void setCoarseMeshDist(VXMISC::uint instance, float dist) = 0;
	virtual float getCoarseMeshDist(VXMISC::uint instance) const = 0;

	virtual void drawClustersDebug(UDriver* driver, UTextContext* textContext) = 0;
	// The two flags of later records (no shadow inside, outside); false past the last record.
	virtual bool getInstanceExtraFlag1(VXMISC::uint instanceNb) const = 0;
	virtual bool getInstanceExtraFlag2(VXMISC::uint instanceNb) const = 0;
};

} // namespace VX3D

#endif
