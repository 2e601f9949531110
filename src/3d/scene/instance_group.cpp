/*
 * Holds a group of placed shapes with its clusters, portals and lights, and puts it into a scene
 * or takes it out. The records are filled by build() or serial() and stay when the group leaves
 * the scene; models and scene clusters are made from them on each add. addToScene() creates the
 * shapes at once, while beginAsyncAdd() requests them and pollAsyncAdd() finishes the add when
 * they are ready. Clusters and portals point at each other, and the portals are switched from
 * cluster records to scene clusters on adding and back in removeFromScene().
 */
#include "vyx/3d/instance_group.h"

#include <set>

#include "vyx/3d/cluster.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/water_model.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// 'G' 'R' 'P' 'T' read as a little-endian uint32.
constexpr uint32 IgTag = 0x54505247;

// A container of cluster records, in the form of every other container of the stream.
void serialClusterRecords(IStream& f, std::vector<std::unique_ptr<CCluster>>& clusters)
{
	f.xmlPushBegin("VECTOR");
	f.xmlSetAttrib("size");
	uint32 n = uint32(clusters.size());
	f.serial(n);
	f.xmlPushEnd();
	if (f.isReading())
	{
		// A cluster record takes more than one byte.
		f.checkAvailableSize(n);
		clusters.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			// Held by pointer, so a cluster keeps its address while the vector grows; portals
			// refer to it by that address.
			clusters.push_back(std::make_unique<CCluster>());
			f.xmlPush("ELM");
			clusters.back()->serial(f);
			f.xmlPop();
		}
	}
	else
		for (std::unique_ptr<CCluster>& c : clusters)
		{
			f.xmlPush("ELM");
			c->serial(f);
			f.xmlPop();
		}
	f.xmlPop();
}

// The record's fields; the portal list is left to the caller.
void copyClusterRecord(const CCluster& src, CCluster& dst)
{
	dst.ClusterName = src.ClusterName;
	dst.SeesFather = src.SeesFather;
	dst.SeenFromFather = src.SeenFromFather;
	dst.HearsFather = src.HearsFather;
	dst.HeardFromFather = src.HeardFromFather;
	dst.LocalBox = src.LocalBox;
	dst._LocalVolume = src._LocalVolume;
	dst.WorldBox = src.WorldBox;
	dst._Volume = src._Volume;
	dst.setSoundGroup(src.getSoundGroupId());
	dst.setEnvironmentFx(src.getEnvironmentFxId());
}

} // namespace

// Newer fields come first in the stream and the shape name and placement last, so the order of the
// blocks is part of the format. Fields that an old stream lacks get a neutral value where later
// code depends on them: 0xFF for no ambient light, false for the flags.
void CInstanceGroup::CInstance::serial(IStream& f)
{
	static_assert(NumStaticLightPerInstance == 2, "CInstanceGroup::NumStaticLightPerInstance==2");
	const uint32 ver = f.serialVersion(7);
	if (ver >= 7)
		f.serial(StartVisible);
	if (ver >= 6)
		f.serial(NoShadowForExterior);
	else
		NoShadowForExterior = false;
	if (ver >= 5)
		f.serial(NoShadowForInterior);
	else
		NoShadowForInterior = false;
	if (ver >= 4)
		f.serial(LocalAmbientId);
	else
		LocalAmbientId = 0xFF;
	if (ver >= 3)
	{
		f.serial(NoStaticLightPrecompute);
		f.serial(NoShadowCasting);
		f.serial(HasStaticLight);
		f.serial(SunVisibility);
		f.serial(Light[0], Light[1]);
	}
	else
	{
		// With HasStaticLight false, Light and SunVisibility are not looked at, so they need no
		// default here.
		NoStaticLightPrecompute = false;
		HasStaticLight = false;
		NoShadowCasting = false;
	}
	if (ver >= 2)
	{
		f.serial(NodeName);
		f.serial(ExcludedFromScene);
	}
	if (ver >= 1)
		f.serialCont(ClusterIndices);
	f.serial(ShapeName);
	f.serial(Rotation);
	f.serial(Position);
	f.serial(Scale);
	f.serial(ParentIndex);
}

CInstanceGroup::CInstanceGroup()
{
	_SurfaceLight.setOwner(this);
}

CInstanceGroup::~CInstanceGroup() = default;

// Copies all its input, so the caller keeps its clusters. Cluster and portal records end up
// pointing at each other, which means _PortalRecords must not be resized afterwards without
// linking again.
void CInstanceGroup::build(const CVector& globalPos, const TInstanceArray& instances,
                           const std::vector<CCluster*>& clusters, const std::vector<CPortal>& portals,
                           const std::vector<CPointLightNamed>& pointLights,
                           const CIGSurfaceLight::TRetrieverGridMap* retrieverGridMap, float surfaceLightCellSize)
{
	_GlobalPosition = globalPos;
	_InstanceRecords = instances;
	_PortalRecords = portals;
	_ClusterRecords.clear();
	_ClusterRecords.reserve(clusters.size());
	for (const CCluster* c : clusters)
	{
		_ClusterRecords.push_back(std::make_unique<CCluster>());
		copyClusterRecord(*c, *_ClusterRecords.back());
	}

	// A portal joins the clusters holding its whole polygon: the first two keep it as a side.
	for (CPortal& portal : _PortalRecords)
	{
		// The copied portals may still point at the caller's clusters.
		portal.clearClusters();
		const std::vector<CVector>& poly = portal.getWorldPolygon();
		for (const std::unique_ptr<CCluster>& cluster : _ClusterRecords)
		{
			// A portal without a polygon would pass the vertex test trivially and join all
			// clusters, so it starts as outside.
			bool inside = !poly.empty();
			for (const CVector& v : poly)
				inside = inside && cluster->isIn(v);
			if (inside)
			{
				portal.attachCluster(cluster.get());
				cluster->linkPortal(&portal);
			}
		}
	}

	std::vector<uint32> remap;
	// Has to come before the surface grids are built, as it fills the remap table they need.
	buildPointLightList(pointLights, remap);

	_SurfaceLight.clear();
	if (retrieverGridMap)
		_SurfaceLight.build(*retrieverGridMap, surfaceLightCellSize, remap);
}

void CInstanceGroup::build(const CVector& globalPos, const TInstanceArray& instances,
                           const std::vector<CCluster*>& clusters, const std::vector<CPortal>& portals)
{
	build(globalPos, instances, clusters, portals, std::vector<CPointLightNamed>());
}

// Building the light array can reorder the lights, so the ids stored in the instances are
// translated through remap. With remap {1, 0}, Light {0, 0xFF} becomes {1, 0xFF}.
void CInstanceGroup::buildPointLightList(const std::vector<CPointLightNamed>& pointLights, std::vector<uint32>& remap)
{
	_PointLightArray.build(pointLights, remap);
	const uint32 numLights = _PointLightArray.getNumPointLights();
	// An id past the lights is the exporter's fault: it is kept as it was.
	const auto remapId = [&](uint8& id)
	{
		vxassert(id < numLights);
		if (id < numLights && id < remap.size())
			id = uint8(remap[id]);
	};
	for (CInstance& inst : _InstanceRecords)
	{
		if (!inst.HasStaticLight)
			continue;
		for (uint8& id : inst.Light)
		{
			// Slots are filled from the front, and 0xFF ends them.
			if (id == 0xFF)
				break;
			remapId(id);
		}
		if (inst.LocalAmbientId != 0xFF)
			remapId(inst.LocalAmbientId);
	}
}

// The clusters are allocated here and belong to the caller, who has to delete them. Links between
// portals and clusters are dropped on both sides, as they would point into this group; build()
// finds them again from the geometry. Light ids in the instances match the order of the returned
// lights.
void CInstanceGroup::extractContents(CVector& globalPos, TInstanceArray& instances, std::vector<CCluster*>& clusters,
                                     std::vector<CPortal>& portals, std::vector<CPointLightNamed>& pointLights) const
{
	globalPos = _GlobalPosition;
	instances = _InstanceRecords;
	portals = _PortalRecords;
	for (CPortal& p : portals)
		p.clearClusters();
	clusters.clear();
	for (const std::unique_ptr<CCluster>& c : _ClusterRecords)
	{
		clusters.push_back(new CCluster);
		copyClusterRecord(*c, *clusters.back());
		clusters.back()->resetPortalLinks();
	}
	pointLights = _PointLightArray.getPointLights();
}

// The scale applies first, then the rotation, then the position. The parent is not taken into
// account, and an index out of range throws.
void CInstanceGroup::getInstanceMatrix(uint32 i, CMatrix& m) const
{
	const CInstance& inst = _InstanceRecords.at(i);
	m.identity();
	m.translate(inst.Position);
	m.rotateByQuat(inst.Rotation);
	m.scaleByVector(inst.Scale);
}

// Later versions put their data ahead of the older blocks, so an old stream simply starts further
// down. When reading, lights and surface grids absent from the stream are cleared, or a reused
// group would keep those it had before.
void CInstanceGroup::serial(IStream& f)
{
	f.serialCheckValue(IgTag);
	const uint32 ver = f.serialVersion(5);

	if (ver >= 5)
		f.serial(_RealtimeSunLit);
	else if (f.isReading())
		_RealtimeSunLit = true;

	if (ver >= 4)
		f.serial(_SurfaceLight);
	else if (f.isReading())
		_SurfaceLight.clear();

	if (ver >= 3)
		f.serial(_PointLightArray);
	else if (f.isReading())
		_PointLightArray.clear();

	if (ver >= 2)
		f.serial(_GlobalPosition);

	if (ver >= 1)
	{
		serialClusterRecords(f, _ClusterRecords);
		f.serialCont(_PortalRecords);
		// Links are stored as indices, so both containers have to be complete by now.
		serialPortalLinks(f);
	}
	else if (f.isReading())
	{
		_ClusterRecords.clear();
		_PortalRecords.clear();
	}

	f.serialCont(_InstanceRecords);

	// Comes last because it compares instances and surface grids with the number of lights, and
	// all three must have been read.
	if (f.isReading())
		checkLightIds(f);
}

// Pointers can't be stored, so a cluster's portals are written as positions in _PortalRecords:
// pointers to the first and fourth record become {0, 3}. Reading turns them back and also attaches
// the cluster to the portal, which restores both directions.
void CInstanceGroup::serialPortalLinks(IStream& f)
{
	const uint32 numPortals = uint32(_PortalRecords.size());
	for (std::unique_ptr<CCluster>& cluster : _ClusterRecords)
	{
		// The portals of a cluster as indices in the portal records.
		std::vector<uint32> indices;
		if (!f.isReading())
			for (CPortal* portal : cluster->Portals)
			{
				uint32 index = 0;
				while (index < numPortals && &_PortalRecords[index] != portal)
					++index;
				vxassert(index < numPortals);
				indices.push_back(index);
			}
		f.serialCont(indices);
		if (!f.isReading())
			continue;
		cluster->Portals.assign(indices.size(), nullptr);
		for (size_t j = 0; j < indices.size(); ++j)
		{
			const uint32 index = indices[j];
			// Tested before use, so a damaged stream throws instead of giving a pointer past the
			// records.
			if (index >= numPortals)
				throw EInvalidDataStream(
				    f, toString("CInstanceGroup: a cluster links portal %u of %u", index, numPortals));
			cluster->Portals[j] = &_PortalRecords[index];
			_PortalRecords[index].attachCluster(cluster.get());
		}
	}
}

void CInstanceGroup::checkLightIds(IStream& f) const
{
	const uint32 numLights = _PointLightArray.getNumPointLights();
	// 0xFF means no light and passes. With 3 lights, ids 0 to 2 pass and 3 is refused.
	const auto bad = [numLights](uint8 id) { return id != 0xFF && id >= numLights; };
	for (uint32 i = 0; i < uint32(_InstanceRecords.size()); ++i)
	{
		const CInstance& inst = _InstanceRecords[i];
		// Ids of an instance without static light are not checked, since adding the group to a
		// scene doesn't use them.
		if (inst.HasStaticLight && (bad(inst.Light[0]) || bad(inst.Light[1]) || bad(inst.LocalAmbientId)))
			throw EInvalidDataStream(
			    f, toString("CInstanceGroup: instance %u names a light past the %u point lights", i, numLights));
	}
	for (const auto& entry : _SurfaceLight.getGrids())
		for (const CSurfaceLightGrid& grid : entry.second.PerSurface)
			for (const CSurfaceLightGrid::CCellCorner& c : grid.Cells)
				if (bad(c.LightIds[0]) || bad(c.LightIds[1]) || bad(c.AmbientLightId))
					throw EInvalidDataStream(f, toString("CInstanceGroup: a surface light corner of retriever %u names "
					                                     "a light past the %u point lights",
					                                     entry.first, numLights));
}

} // namespace VX3D

namespace VX3D
{

// Loading, cancelling and adding all take their names from here, so they agree on what was
// requested. A shape namer may replace the name if the record has a node name. The extension is
// added when the name has no dot: "tree" becomes "tree.shape", "tree.ps" stays.
void CInstanceGroup::resolveShapeName(uint32 instanceIndex, std::string& shapeName) const
{
	const CInstance& rec = _InstanceRecords.at(instanceIndex);
	shapeName = rec.ShapeName;
	if (_ShapeNamer && !rec.NodeName.empty())
		shapeName = _ShapeNamer->nameShape(instanceIndex, rec.NodeName, shapeName);
	if (!shapeName.empty() && shapeName.find('.') == std::string::npos)
		shapeName += ".shape";
}

// Creates the models and leaves placing and linking to addToSceneWhenAllShapesLoaded(). A shape
// that can't be created gives a warning and an empty slot, and the rest of the group is still
// added.
bool CInstanceGroup::addToScene(CScene& scene, IDriver* driver, uint32 selectedTexture)
{
	_PointLightArray.resolveAnimatedLightIndices(scene);

	// All faulty portals are reported before giving up. This happens before any model is created,
	// so a refusal leaves nothing to undo.
	bool linked = true;
	for (uint32 i = 0; i < uint32(_PortalRecords.size()); ++i)
		for (int side = 0; side < 2; ++side)
			if (!_PortalRecords[i].getCluster(side))
			{
				vxwarning("Portal %d (name:%s) is not linked to 2 clusters. Instance Group Not Added To Scene.", int(i),
				          _PortalRecords[i].getName().c_str());
				linked = false;
			}
	if (!linked)
	{
		_AddState = NotInScene;
		return false;
	}

	_InstanceModels.assign(_InstanceRecords.size(), nullptr);
	if (_AddStartListener)
		_AddStartListener->onAddStarting(uint32(_InstanceRecords.size()));

	// Water created here reports itself later, with its final place.
	IWaterInstanceListener* waterCallback = scene.getWaterCallback();
	scene.setWaterCallback(nullptr);
	for (uint32 i = 0; i < uint32(_InstanceRecords.size()); ++i)
	{
		std::string shapeName;
		resolveShapeName(i, shapeName);
		if (shapeName.empty() || _InstanceRecords[i].ExcludedFromScene)
			continue;
		if (toLower(CFile::getExtension(shapeName)) == "pacs_prim")
			vxwarning("Can't read %s (not a shape)", shapeName.c_str());
		else
			_InstanceModels[i] = scene.createInstance(shapeName);
		if (!_InstanceModels[i])
			vxwarning("Not found '%s' file", shapeName.c_str());
	}
	scene.setWaterCallback(waterCallback);
	return addToSceneWhenAllShapesLoaded(scene, driver, selectedTexture);
}

// The order of the steps matters: models are placed, then linked into a hierarchy under the root,
// then clusters are created and filled, and the root's world matrix is applied to them. Linking to
// a parent cluster needs the resulting world boxes, and freezing comes after the last link.
bool CInstanceGroup::addToSceneWhenAllShapesLoaded(CScene& scene, IDriver* driver, uint32 selectedTexture)
{
	const uint32 numRecords = uint32(_InstanceRecords.size());
	_InstanceModels.resize(numRecords, nullptr);
	for (uint32 i = 0; i < numRecords; ++i)
	{
		const CInstance& rec = _InstanceRecords[i];
		if (rec.ExcludedFromScene)
		{
			_InstanceModels[i] = nullptr;
			continue;
		}
		CTransformShape* model = _InstanceModels[i];
		if (!model)
			continue;
		model->setPos(rec.Position);
		model->setRotQuat(rec.Rotation);
		model->setScale(rec.Scale);
		model->setPivot(CVector(0, 0, 0));
		if (rec.StartVisible)
			model->show();
		else
			model->hide();
		// Reported after position, rotation and scale are set, so that the matrix passed on is the
		// final one.
		if (IWaterInstanceListener* waterCallback = scene.getWaterCallback())
			if (auto* water = dynamic_cast<CWaterModel*>(model))
				if (auto* shape = dynamic_cast<CWaterShape*>(water->Shape.getPtr()))
				{
					std::vector<CVector> poly;
					shape->transformPolygon(poly, CMatrix());
					waterCallback->onWaterAdded(poly, water->getMatrix(), shape->isSplashEnabled(),
					                            shape->usesSceneWaterEnvMap());
				}
		if (rec.HasStaticLight)
		{
			// The model gets pointers into _PointLightArray, so the array must not be rebuilt
			// while the group is in a scene.
			CPointLight* lights[VX3D_MAX_LIGHT_CONTRIBUTION] = {};
			std::vector<CPointLightNamed>& pls = _PointLightArray.getPointLights();
			uint numLights = 0;
			for (uint8 id : rec.Light)
			{
				if (id == 0xFF || numLights >= VX3D_MAX_LIGHT_CONTRIBUTION)
					break;
				if (id < pls.size())
					lights[numLights++] = &pls[id];
			}
			CPointLight* ambient = rec.LocalAmbientId < pls.size() ? &pls[rec.LocalAmbientId] : nullptr;
			model->freezeStaticLightSetup(lights, numLights, rec.SunVisibility, ambient);
		}
		if (driver && model->Shape)
			model->Shape->flushTextures(*driver, selectedTexture);
	}

	// Made on the first add and kept until removeFromScene() deletes it.
	if (!_RootModel)
	{
		_RootModel = scene.createModel(TransformClassId);
		_RootModel->setDontUnfreezeChildren(true);
		setGroupPosition(CVector(0, 0, 0));
	}

	// An instance of no shape that others hang from (a dummy) is a plain transform at its place,
	// so that its children stand where it puts them.
	_PlaceModels.assign(numRecords, nullptr);
	for (uint32 i = 0; i < numRecords; ++i)
	{
		// The loop goes over children, so a dummy without any gets no transform. If records 1 and
		// 2 both hang from shapeless record 0, record 1 creates the transform and record 2 finds
		// it in _PlaceModels.
		const sint32 parent = _InstanceRecords[i].ParentIndex;
		if (_InstanceRecords[i].ExcludedFromScene || parent < 0 || uint32(parent) >= numRecords ||
		    _InstanceModels[uint32(parent)] || _PlaceModels[uint32(parent)] ||
		    _InstanceRecords[uint32(parent)].ExcludedFromScene)
			continue;
		const CInstance& rec = _InstanceRecords[uint32(parent)];
		CTransform* place = scene.createModel(TransformClassId);
		place->setPos(rec.Position);
		place->setRotQuat(rec.Rotation);
		place->setScale(rec.Scale);
		place->setPivot(CVector(0, 0, 0));
		_PlaceModels[uint32(parent)] = place;
	}
	const auto modelOf = [&](uint32 i) -> CTransform*
	{ return _InstanceModels[i] ? static_cast<CTransform*>(_InstanceModels[i]) : _PlaceModels[i]; };

	// A parent without a model, out of range or closing a loop leaves the model under the root.
	for (uint32 i = 0; i < numRecords; ++i)
	{
		CTransform* model = modelOf(i);
		if (!model)
			continue;
		CTransform* father = _RootModel;
		const sint32 parent = _InstanceRecords[i].ParentIndex;
		if (parent >= 0 && uint32(parent) < numRecords && modelOf(uint32(parent)))
		{
			// Only a chain that comes back to this record is a loop.
			bool loop = false;
			uint32 steps = 0;
			// Follows the parents upwards and stops after numRecords + 1 steps at most. If 0 and 1
			// are each other's parent, both go under the root. A record 2 below 0 never meets
			// itself; the step limit ends its walk and it stays linked to 0.
			for (sint32 p = parent; p >= 0 && uint32(p) < numRecords && !loop && steps <= numRecords; ++steps)
			{
				loop = uint32(p) == i;
				p = _InstanceRecords[uint32(p)].ParentIndex;
			}
			if (!loop)
				father = modelOf(uint32(parent));
		}
		father->hrcLinkSon(model);
	}
	scene.getRoot()->hrcLinkSon(_RootModel);
	_ClipTraversal = &scene.getClipTrav();

	// Scene clusters are separate objects with the same index as their record. They share the
	// portals, which still live in _PortalRecords.
	_ClusterInstances.assign(_ClusterRecords.size(), nullptr);
	for (uint32 i = 0; i < uint32(_ClusterRecords.size()); ++i)
	{
		CCluster* cluster = static_cast<CCluster*>(scene.createModel(ClusterClassId));
		const CCluster& rec = *_ClusterRecords[i];
		cluster->OwnerGroup = this;
		cluster->Portals = rec.Portals;
		copyClusterRecord(rec, *cluster);
		_ClipTraversal->registerCluster(cluster);
		cluster->clipUnlinkFromAll();
		_ClusterInstances[i] = cluster;
	}
	// Sides are looked up among the records and replaced by the scene cluster of the same index.
	// This relies on the portals pointing at records on entry, which removeFromScene() restores
	// for the next add.
	for (CPortal& portal : _PortalRecords)
	{
		CCluster* sides[2] = {portal.getCluster(0), portal.getCluster(1)};
		portal.clearClusters();
		for (CCluster* side : sides)
			for (uint32 j = 0; j < uint32(_ClusterRecords.size()); ++j)
				if (side == _ClusterRecords[j].get())
					portal.attachCluster(_ClusterInstances[j]);
	}

	for (uint32 i = 0; i < numRecords; ++i)
	{
		CTransformShape* model = _InstanceModels[i];
		if (!model)
			continue;
		const CInstance& rec = _InstanceRecords[i];
		// An instance outside the group's clusters is tied to the cluster system set from outside,
		// which may be null.
		if (rec.ClusterIndices.empty())
		{
			model->setClusterSystem(_InstancesClusterSystem);
			continue;
		}
		// The model leaves its present clip parents first, so that it is reached through its own
		// clusters. It may be placed under several of them.
		model->clipUnlinkFromAll();
		for (sint32 index : rec.ClusterIndices)
		{
			if (index < 0 || uint32(index) >= _ClusterInstances.size())
			{
				vxwarning("IG: BUG: Cluster infos size %u, indexing %u", uint32(_ClusterInstances.size()),
				          uint32(index));
				continue;
			}
			_ClusterInstances[uint32(index)]->clipAddChild(model);
		}
		model->freeze();
		model->setClusterSystem(this);
	}
	_RootModel->freeze();

	// Clusters and portals were copied as recorded and now take the place of the root.
	const CMatrix& rootMatrix = _RootModel->getWorldMatrix();
	for (CCluster* cluster : _ClusterInstances)
	{
		cluster->applyMatrix(rootMatrix);
		for (CPortal* portal : cluster->Portals)
			portal->applyMatrix(rootMatrix);
		// The cluster was registered before its matrix was applied, so it is registered again at
		// its new place.
		if (!cluster->_LocalVolume.empty())
		{
			_ClipTraversal->unregisterCluster(cluster);
			_ClipTraversal->registerCluster(cluster);
		}
	}

	// Needs the world boxes updated just above.
	if (scene.getGlobalInstanceGroup())
		linkToParentCluster(scene.getGlobalInstanceGroup());
	for (CCluster* cluster : _ClusterInstances)
		_RootModel->hrcLinkSon(cluster);
	freezeHRC();

	// removeFromScene() uses the same test, so registering and unregistering stay paired.
	if (_PointLightArray.getNumPointLights() > 0)
		scene.addInstanceGroupForLightAnimation(this);

	_AddState = InScene;
	if (_SceneObserver)
		_SceneObserver->onGroupAdded();
	return true;
}

// Starts loading and returns at once; nothing enters the scene before pollAsyncAdd() is called.
// The scene and driver are kept as plain pointers, and the loader gets the address of
// _ShapesReady, so all of them and the group must stay alive until the add is finished or
// cancelled.
bool CInstanceGroup::beginAsyncAdd(CScene& scene, IDriver* driver, uint32 selectedTexture)
{
	_PointLightArray.resolveAnimatedLightIndices(scene);
	_AddState = Adding;
	_PendingScene = &scene;
	_PendingDriver = driver;
	_PendingTextureSet = selectedTexture;
	_InstanceModels.assign(_InstanceRecords.size(), nullptr);
	if (_AddStartListener)
		_AddStartListener->onAddStarting(uint32(_InstanceRecords.size()));

	// Cleared before the first request, which may set it.
	_ShapesReady = false;
	bool started = false;
	std::set<std::string> seen;
	CShapeBank* bank = scene.getShapeBank();
	for (uint32 i = 0; i < uint32(_InstanceRecords.size()); ++i)
	{
		if (_InstanceRecords[i].ExcludedFromScene)
			continue;
		std::string shapeName;
		resolveShapeName(i, shapeName);
		// Names are compared in lower case, so "Tree.shape" and "tree.shape" cause one request. It
		// carries the position of the first instance that uses the shape.
		if (shapeName.empty() || !seen.insert(toLower(shapeName)).second || !bank)
			continue;
		if (bank->getPresentState(shapeName) != CShapeBank::Present)
		{
			bank->loadAsync(shapeName, scene.getDriver(), _InstanceRecords[i].Position, &_ShapesReady, selectedTexture);
			started = true;
		}
	}
	// With nothing to load no signal would come, so the next poll can go ahead at once.
	if (!started)
		_ShapesReady = true;
	return true;
}

// Has to be called repeatedly by the user of the group. The add runs inside the call that finds
// the shapes ready; the state returned is then InScene, or NotInScene if addToScene() refused the
// portals.
CInstanceGroup::TState CInstanceGroup::pollAsyncAdd()
{
	if (_AddState == Adding && _ShapesReady && _PendingScene)
		addToScene(*_PendingScene, _PendingDriver, _PendingTextureSet);
	return _AddState;
}

void CInstanceGroup::cancelAsyncAdd()
{
	if (_AddState != Adding)
		return;
	// The queued signal is withdrawn before the loads, since it refers to a member of this group.
	CAsyncFileManager::getInstance().cancelQueuedSignal(&_ShapesReady);
	CShapeBank* bank = _PendingScene ? _PendingScene->getShapeBank() : nullptr;
	// Each name was asked for once.
	std::set<std::string> seen;
	for (uint32 i = 0; i < uint32(_InstanceRecords.size()) && bank; ++i)
	{
		if (_InstanceRecords[i].ExcludedFromScene)
			continue;
		std::string shapeName;
		resolveShapeName(i, shapeName);
		if (!shapeName.empty() && seen.insert(toLower(shapeName)).second)
			bank->cancelLoadAsync(shapeName);
	}
	_AddState = NotInScene;
}

// Works back from the models to the root. The records stay, so the group can be added again.
bool CInstanceGroup::removeFromScene(CScene& scene)
{
	for (CTransformShape*& model : _InstanceModels)
		if (model)
		{
			// Releases the pointers to the group's lights before the model is deleted.
			model->unfreezeStaticLightSetup();
			scene.deleteInstance(model);
			model = nullptr;
		}
	for (CTransform*& place : _PlaceModels)
		if (place)
		{
			scene.deleteModel(place);
			place = nullptr;
		}

	for (CPortal& portal : _PortalRecords)
	{
		// Puts the portals back on the cluster records. It must run while _ClusterInstances is
		// still filled, as the index of the scene cluster leads to the record.
		CCluster* sides[2] = {portal.getCluster(0), portal.getCluster(1)};
		portal.clearClusters();
		for (CCluster* side : sides)
		{
			if (!side)
				continue;
			uint32 j = 0;
			while (j < _ClusterInstances.size() && _ClusterInstances[j] != side)
				++j;
			vxassert(j != _ClusterInstances.size());
			if (j < _ClusterInstances.size() && j < _ClusterRecords.size())
				portal.attachCluster(_ClusterRecords[j].get());
		}
	}

	for (CCluster* cluster : _ClusterInstances)
	{
		// Unregistered first, so the clip traversal doesn't keep a pointer to a deleted cluster.
		scene.getClipTrav().unregisterCluster(cluster);
		scene.deleteModel(cluster);
	}
	_ClusterInstances.clear();

	if (_RootModel)
		scene.deleteModel(_RootModel);
	_RootModel = nullptr;

	if (_PointLightArray.getNumPointLights() > 0)
		scene.removeInstanceGroupForLightAnimation(this);
	if (_SceneObserver)
		_SceneObserver->onGroupRemoved();
	return true;
}

// Hangs this group's clusters under clusters of the parent that contain their world boxes. Returns
// true if at least one found a place; _ParentGroup changes just in that case.
bool CInstanceGroup::linkToParentCluster(CInstanceGroup* parent)
{
	if (!parent || parent == this)
		return false;
	bool found = false;
	for (CCluster* child : _ClusterInstances)
	{
		// A cluster that neither sees its father nor is seen from it has no use for the link.
		if (!child->SeesFather && !child->SeenFromFather)
			continue;
		for (CCluster* father : parent->_ClusterInstances)
		{
			if (!father->isIn(child->WorldBox))
				continue;
			// A cluster has one father. If several contain it, each replaces the one before and
			// the last stays.
			if (child->FatherCluster != father)
			{
				child->unlinkFromParent();
				father->ChildClusters.push_back(child);
				child->FatherCluster = father;
			}
			found = true;
		}
	}
	if (found)
		_ParentGroup = parent;
	return found;
}

// Remembered for the next add and applied at once to models already present. Instances with
// clusters of their own keep this group as their system.
void CInstanceGroup::setInstancesClusterSystem(CInstanceGroup* clusterSystem)
{
	_InstancesClusterSystem = clusterSystem;
	for (uint32 i = 0; i < uint32(_InstanceModels.size()) && i < _InstanceRecords.size(); ++i)
		if (_InstanceModels[i] && _InstanceRecords[i].ClusterIndices.empty())
			_InstanceModels[i]->setClusterSystem(clusterSystem);
}

// Does nothing while the group has no root, and the position is not remembered for a later add.
// The root starts at the origin, so this is to be called after adding.
void CInstanceGroup::setGroupPosition(const CVector& pos)
{
	if (_RootModel)
		_RootModel->setPos(pos);
}

void CInstanceGroup::setGroupRotation(const CQuat& rot)
{
	if (_RootModel)
		_RootModel->setRotQuat(rot);
}

CVector CInstanceGroup::getGroupPosition() const
{
	return _RootModel ? _RootModel->getPos() : CVector(0, 0, 0);
}

// Without a root this is the identity rotation.
CQuat CInstanceGroup::getGroupRotation() const
{
	return _RootModel ? _RootModel->getRotQuat() : CQuat(0, 0, 0, 1);
}

void CInstanceGroup::attachRootTo(CScene&, CTransform* father)
{
	if (_RootModel && father)
		father->hrcLinkSon(_RootModel);
}

// Covers models, placeholder transforms and the root; unfreezeHRC() walks the same three. Empty
// slots are shapes that weren't created or records that needed no placeholder.
void CInstanceGroup::freezeHRC()
{
	for (CTransformShape* model : _InstanceModels)
		if (model)
			model->freezeHRC();
	for (CTransform* place : _PlaceModels)
		if (place)
			place->freezeHRC();
	if (_RootModel)
		_RootModel->freezeHRC();
}

void CInstanceGroup::unfreezeHRC()
{
	for (CTransformShape* model : _InstanceModels)
		if (model)
			model->unfreezeHRC();
	for (CTransform* place : _PlaceModels)
		if (place)
			place->unfreezeHRC();
	if (_RootModel)
		_RootModel->unfreezeHRC();
}

// Appends to the list without clearing it, and a name shared by two portals appears twice.
void CInstanceGroup::getNamedPortals(std::vector<std::string>& names) const
{
	for (const CPortal& portal : _PortalRecords)
		if (!portal.getName().empty())
			names.push_back(portal.getName());
}

// Acts on all portals of that name, while isPortalOpen() answers for the first one. An unknown
// name changes nothing here and counts as closed there.
void CInstanceGroup::setPortalOpen(const std::string& name, bool opened)
{
	for (CPortal& portal : _PortalRecords)
		if (portal.getName() == name)
			portal.open(opened);
}

bool CInstanceGroup::isPortalOpen(const std::string& name) const
{
	for (const CPortal& portal : _PortalRecords)
		if (portal.getName() == name)
			return portal.isOpened();
	return false;
}

// Reads the names from the shapes, and just from those that are a CMesh. Lightmaps without an
// animated light have an empty name and are left out; the set merges duplicates.
void CInstanceGroup::getLightmapGroupNames(std::set<std::string>& names) const
{
	names.clear();
	for (CTransformShape* model : _InstanceModels)
	{
		const auto* mesh = model ? dynamic_cast<const CMesh*>(static_cast<const IShape*>(model->Shape)) : nullptr;
		if (!mesh)
			continue;
		for (const CMeshBase::CLightmapInfo& info : mesh->getLightInfos())
			if (!info.AnimatedLight.empty())
				names.insert(info.AnimatedLight);
	}
}

// Asks the instances instead of their shapes, so it covers all models derived from
// CMeshBaseInstance.
void CInstanceGroup::getAnimatedLightmapNames(std::set<std::string>& names) const
{
	names.clear();
	for (CTransformShape* model : _InstanceModels)
		if (auto* mi = dynamic_cast<CMeshBaseInstance*>(model))
			for (uint32 i = 0; i < mi->getNbAnimatedLightmap(); ++i)
				names.insert(mi->getAnimatedLightmapName(i));
}

void CInstanceGroup::setAnimatedLightmapFactor(const std::string& name, float factor)
{
	for (CTransformShape* model : _InstanceModels)
		if (auto* mi = dynamic_cast<CMeshBaseInstance*>(model))
			mi->setAnimatedLightmapFactor(name, factor);
}

} // namespace VX3D
