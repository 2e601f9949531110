// A group of shape instances exported together, with its portal clusters, portals, static point
// lights and surface light grids; the .ig file is its serialisation.
#ifndef VX3D_INSTANCE_GROUP_H
#define VX3D_INSTANCE_GROUP_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/ig_surface_light.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/portal.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CCluster;
class CClipTrav;
class CScene;
class CTransform;
class CTransformShape;
class CTextContext;
class IDriver;
class UInstanceGroup;

// Gives the shape of a named instance, in place of the one the record holds.
class IInstanceShapeNamer
{
public:
	virtual ~IInstanceShapeNamer() = default;
	virtual std::string nameShape(VXMISC::uint32 instanceIndex, const std::string& nodeName,
	                              const std::string& shapeName) = 0;
};

class IGroupSceneObserver
{
public:
	virtual ~IGroupSceneObserver() = default;
	virtual void onGroupAdded() = 0;
	virtual void onGroupRemoved() = 0;
};

class IGroupAddStartListener
{
public:
	virtual ~IGroupAddStartListener() = default;
	virtual void onAddStarting(VXMISC::uint32 numInstances) = 0;
};

class CInstanceGroup : public VXMISC::CRefCount
{
public:
	static constexpr VXMISC::uint32 NumStaticLightPerInstance = 2;

	enum TState : VXMISC::uint32
	{
		NotInScene = 0,
		Adding,
		InScene
	};

	class CInstance
	{
	public:
		std::string ShapeName;
		// -1: under the group's root.
		VXMISC::sint32 ParentIndex = -1;
		// Clusters of the group holding the instance; empty: outside them all.
		std::vector<VXMISC::sint32> ClusterIndices;
		VXMISC::CQuat Rotation = VXMISC::CQuat(0, 0, 0, 1);
		VXMISC::CVector Position;
		VXMISC::CVector Scale = VXMISC::CVector(1, 1, 1);
		std::string NodeName;
		bool ExcludedFromScene = false;
		bool StartVisible = true;
		bool NoShadowCasting = false;
		bool NoStaticLightPrecompute = false;
		// SunVisibility, Light and LocalAmbientId hold a static light setup.
		bool HasStaticLight = false;
		VXMISC::uint8 SunVisibility = 255;
		// Indices into the group's point lights; 0xFF ends the list.
		VXMISC::uint8 Light[NumStaticLightPerInstance] = {0xFF, 0xFF};
		VXMISC::uint8 LocalAmbientId = 0xFF;
		bool NoShadowForInterior = false;
		bool NoShadowForExterior = false;

		// Version 7.
		void serial(VXMISC::IStream& f);
		bool operator==(const CInstance&) const = default;
	};
	typedef std::vector<CInstance> TInstanceArray;

	CInstanceGroup();
	// Frees the records; removes nothing from a scene.
	~CInstanceGroup();
	CInstanceGroup(const CInstanceGroup&) = delete;
	CInstanceGroup& operator=(const CInstanceGroup&) = delete;

	// Joins portals to the clusters that hold their polygon, regroups the point lights and
	// remaps every light index to the new order.
	void build(const VXMISC::CVector& globalPos, const TInstanceArray& instances,
	           const std::vector<CCluster*>& clusters, const std::vector<CPortal>& portals,
	           const std::vector<CPointLightNamed>& pointLights,
	           const CIGSurfaceLight::TRetrieverGridMap* retrieverGridMap = nullptr, float surfaceLightCellSize = 0);
	void build(const VXMISC::CVector& globalPos, const TInstanceArray& instances,
	           const std::vector<CCluster*>& clusters, const std::vector<CPortal>& portals);
	// Copies out the records: portals without their clusters, new clusters without their portals
	// (owned by the caller).
	void extractContents(VXMISC::CVector& globalPos, TInstanceArray& instances, std::vector<CCluster*>& clusters,
	                     std::vector<CPortal>& portals, std::vector<CPointLightNamed>& pointLights) const;

	// "GRPT", version 5. Reading refuses links to absent portals and light ids past the point
	// lights.
	void serial(VXMISC::IStream& f);

	VXMISC::uint32 getNumInstance() const { return VXMISC::uint32(_InstanceRecords.size()); }
	const CInstance& getInstance(VXMISC::uint32 i) const { return _InstanceRecords.at(i); }
	CInstance& getInstance(VXMISC::uint32 i) { return _InstanceRecords.at(i); }
	const std::string& getInstanceName(VXMISC::uint32 i) const { return _InstanceRecords.at(i).NodeName; }
	const VXMISC::CVector& getInstancePos(VXMISC::uint32 i) const { return _InstanceRecords.at(i).Position; }
	const VXMISC::CQuat& getInstanceRot(VXMISC::uint32 i) const { return _InstanceRecords.at(i).Rotation; }
	const VXMISC::CVector& getInstanceScale(VXMISC::uint32 i) const { return _InstanceRecords.at(i).Scale; }
	VXMISC::sint32 getInstanceParentIndex(VXMISC::uint32 i) const { return _InstanceRecords.at(i).ParentIndex; }
	// T * R * S of the record.
	void getInstanceMatrix(VXMISC::uint32 i, VXMISC::CMatrix& m) const;
	// Null past the models.
	CTransformShape* getInstanceModel(VXMISC::uint32 i) const
	{
		return i < _InstanceModels.size() ? _InstanceModels[i] : nullptr;
	}

	const VXMISC::CVector& getGlobalPos() const { return _GlobalPosition; }
	bool getRealtimeSunLit() const { return _RealtimeSunLit; }
	void setRealtimeSunLit(bool sunLit) { _RealtimeSunLit = sunLit; }
	const CPointLightNamedArray& getPointLightArray() const { return _PointLightArray; }
	CPointLightNamedArray& getPointLightArray() { return _PointLightArray; }
	const CIGSurfaceLight& getSurfaceLight() const { return _SurfaceLight; }
	CIGSurfaceLight& getSurfaceLight() { return _SurfaceLight; }
	VXMISC::uint32 getNumClusterRecords() const { return VXMISC::uint32(_ClusterRecords.size()); }
	CCluster* getClusterRecord(VXMISC::uint32 i) const { return _ClusterRecords.at(i).get(); }
	const std::vector<CPortal>& getPortalRecords() const { return _PortalRecords; }
	std::vector<CPortal>& getPortalRecords() { return _PortalRecords; }
	TState getAddState() const { return _AddState; }

	// In a scene. The records become models under a new root; false, nothing created, when a
	// portal lacks one of its two clusters.
	bool addToScene(CScene& scene, IDriver* driver = nullptr, VXMISC::uint32 selectedTexture = 0);
	// The second half of the add, once every shape is in the bank.
	bool addToSceneWhenAllShapesLoaded(CScene& scene, IDriver* driver, VXMISC::uint32 selectedTexture);
	// Loads the missing shapes in the background; pollAsyncAdd adds the group once they are in.
	bool beginAsyncAdd(CScene& scene, IDriver* driver = nullptr, VXMISC::uint32 selectedTexture = 0);
	TState pollAsyncAdd();
	void cancelAsyncAdd();
	bool removeFromScene(CScene& scene);
	// The record's shape, through the namer; ".shape" added to a name without a dot.
	void resolveShapeName(VXMISC::uint32 instanceIndex, std::string& shapeName) const;
	bool linkToParentCluster(CInstanceGroup* parent);
	void setInstancesClusterSystem(CInstanceGroup* clusterSystem);
	void addClusterModel(CCluster* cluster) { _ClusterInstances.push_back(cluster); }
	// Debug: the clusters' faces and portals over the frame, their names when a text context is given.
	void drawClusterDebug(IDriver* drv, CTextContext* txtCtx);

	void setGroupPosition(const VXMISC::CVector& pos);
	void setGroupRotation(const VXMISC::CQuat& rot);
	VXMISC::CVector getGroupPosition() const;
	VXMISC::CQuat getGroupRotation() const;
	void attachRootTo(CScene& scene, CTransform* father);
	void freezeHRC();
	void unfreezeHRC();
	void setPointLightFactor(const CScene& scene) { _PointLightArray.setPointLightFactor(scene); }

	void getNamedPortals(std::vector<std::string>& names) const;
	void setPortalOpen(const std::string& name, bool opened);
	bool isPortalOpen(const std::string& name) const;

	// The lightmap names of the plain meshes' shapes; the animated lightmaps of every mesh
	// instance, and their factor.
	void getLightmapGroupNames(std::set<std::string>& names) const;
	void getAnimatedLightmapNames(std::set<std::string>& names) const;
	void setAnimatedLightmapFactor(const std::string& name, float factor);

	void setShapeNamer(IInstanceShapeNamer* namer) { _ShapeNamer = namer; }
	void setSceneObserver(IGroupSceneObserver* observer) { _SceneObserver = observer; }
	void setAddStartListener(IGroupAddStartListener* listener) { _AddStartListener = listener; }
	CTransform* getRootModel() const { return _RootModel; }

	std::vector<CInstance> _InstanceRecords;
	std::vector<CTransformShape*> _InstanceModels;
	// Plain transforms standing for instances of no model that others hang from.
	std::vector<CTransform*> _PlaceModels;
	std::vector<CPortal> _PortalRecords;
	// Owned templates of the cluster models; portals point at them while out of a scene.
	std::vector<std::unique_ptr<CCluster>> _ClusterRecords;
	std::vector<CCluster*> _ClusterInstances;
	CTransform* _RootModel = nullptr;
	CClipTrav* _ClipTraversal = nullptr;
	CInstanceGroup* _InstancesClusterSystem = nullptr;
	CInstanceGroup* _ParentGroup = nullptr;
	VXMISC::CVector _GlobalPosition;
	bool _RealtimeSunLit = true;
	CPointLightNamedArray _PointLightArray;
	CIGSurfaceLight _SurfaceLight;
	bool _ShapesReady = false;
	TState _AddState = NotInScene;
	CScene* _PendingScene = nullptr;
	IDriver* _PendingDriver = nullptr;
	VXMISC::uint32 _PendingTextureSet = 0;
	IInstanceShapeNamer* _ShapeNamer = nullptr;
	IGroupSceneObserver* _SceneObserver = nullptr;
	IGroupAddStartListener* _AddStartListener = nullptr;
	// The public wrapper of the group, if any (not owned).
	UInstanceGroup* _UserIg = nullptr;

private:
	// Stores the lights in their new order and remaps the instances' static light ids.
	void buildPointLightList(const std::vector<CPointLightNamed>& pointLights, std::vector<VXMISC::uint32>& remap);
	// Item after the portals: per cluster, its portals as indices into the portal records.
	void serialPortalLinks(VXMISC::IStream& f);
	// Reading: every light id of a record or a corner names a point light.
	void checkLightIds(VXMISC::IStream& f) const;
};

} // namespace VX3D

#endif
