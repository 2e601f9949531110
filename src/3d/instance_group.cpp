/*
 * Holds one piece of a scene as records and fills them from build or from a stream. Clusters and
 * portals point at each other: clusters live behind unique_ptr, but portals sit by value in
 * _PortalRecords, so that vector must not be resized or reordered once links exist. Light ids are
 * bytes indexing the point light array, with 0xFF for none; build renumbers them through a remap,
 * and loading checks them at the end, when lights, grids and instances are present. The serial
 * methods serve reading and writing alike, so the order of their statements is the format.
 */
#include "vyx/3d/instance_group.h"

#include "vyx/3d/cluster.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// 'G' 'R' 'P' 'T' read as a little-endian uint32.
constexpr uint32 IgTag = 0x54505247;

void serialClusterRecords(IStream& f, std::vector<std::unique_ptr<CCluster>>& clusters)
{
	uint32 n = uint32(clusters.size());
	f.serial(n);
	if (f.isReading())
	{
		// A cluster record takes more than one byte.
		f.checkAvailableSize(n);
		// The caller must replace the portals next, since the sides of the old ones point at the
		// clusters destroyed here.
		clusters.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			clusters.push_back(std::make_unique<CCluster>());
			clusters.back()->serial(f);
		}
	}
	else
		for (std::unique_ptr<CCluster>& c : clusters)
			c->serial(f);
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

// Newest fields come first, and a record holds what its version knew: version 4 carries the
// ambient id, the lights and everything below, while both shadow flags fall back to false. A new
// field needs a higher version and its own test.
void CInstanceGroup::CInstance::serial(IStream& f)
{
	// The two ids are streamed one by one below, so a longer Light array would lose its tail
	// without this check.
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
		// Light keeps its old content here; with HasStaticLight false, both passes over the ids
		// skip the instance.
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

void CInstanceGroup::build(const CVector& globalPos, const TInstanceArray& instances, const std::vector<CCluster*>& clusters,
                           const std::vector<CPortal>& portals, const std::vector<CPointLightNamed>& pointLights,
                           const CIGSurfaceLight::TRetrieverGridMap* retrieverGridMap, float surfaceLightCellSize)
{
	_GlobalPosition = globalPos;
	_InstanceRecords = instances;
	_PortalRecords = portals;
	_ClusterRecords.clear();
	_ClusterRecords.reserve(clusters.size());
	// The caller still owns the clusters it passed; the group works on its own copies.
	for (const CCluster* c : clusters)
	{
		_ClusterRecords.push_back(std::make_unique<CCluster>());
		copyClusterRecord(*c, *_ClusterRecords.back());
	}

	// A portal joins the clusters holding its whole polygon: the first two keep it as a side.
	for (CPortal& portal : _PortalRecords)
	{
		// The copied portals may still name the caller's clusters as sides.
		portal.clearClusters();
		const std::vector<CVector>& poly = portal.getWorldPolygon();
		for (const std::unique_ptr<CCluster>& cluster : _ClusterRecords)
		{
			// Without the test for an empty polygon, such a portal would fail no corner test and
			// join every cluster.
			bool inside = !poly.empty();
			for (const CVector& v : poly)
				inside = inside && cluster->isIn(v);
			if (inside)
			{
				// Both directions are recorded. The address stored in the cluster is that of the
				// element in _PortalRecords.
				portal.attachCluster(cluster.get());
				cluster->linkPortal(&portal);
			}
		}
	}

	std::vector<uint32> remap;
	// Must come before the surface light build, which takes the remap filled here so that its ids
	// can follow the new light order.
	buildPointLightList(pointLights, remap);

	_SurfaceLight.clear();
	if (retrieverGridMap)
		_SurfaceLight.build(*retrieverGridMap, surfaceLightCellSize, remap);
}

void CInstanceGroup::build(const CVector& globalPos, const TInstanceArray& instances, const std::vector<CCluster*>& clusters,
                           const std::vector<CPortal>& portals)
{
	build(globalPos, instances, clusters, portals, std::vector<CPointLightNamed>());
}

// Builds the light array, then rewrites the ids of the instances. With remap {2, 0, 1}, Light {1,
// 0xFF} becomes {0, 0xFF}.
void CInstanceGroup::buildPointLightList(const std::vector<CPointLightNamed>& pointLights, std::vector<uint32>& remap)
{
	_PointLightArray.build(pointLights, remap);
	const uint32 numLights = _PointLightArray.getNumPointLights();
	// An id past the lights is the exporter's fault: it is kept as it was.
	const auto remapId = [&](uint8& id) {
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
			// The first 0xFF ends the list, so an id behind it is not remapped.
			if (id == 0xFF)
				break;
			remapId(id);
		}
		if (inst.LocalAmbientId != 0xFF)
			remapId(inst.LocalAmbientId);
	}
}

// The caller must delete the clusters it receives; pointers already in its vector are dropped, not
// deleted. Portal links are not handed out, and a later build finds them again from the polygons.
// The instances carry remapped ids, which fit the order of the lights returned.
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

// The matrix leaves out both _GlobalPosition and ParentIndex, so a caller has to apply those
// itself. An index past the records throws std::out_of_range.
void CInstanceGroup::getInstanceMatrix(uint32 i, CMatrix& m) const
{
	const CInstance& inst = _InstanceRecords.at(i);
	m.identity();
	m.translate(inst.Position);
	m.rotateByQuat(inst.Rotation);
	m.scaleByVector(inst.Scale);
}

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
		// Links are stored as portal indices and become addresses of elements, so the portals must
		// be in their final vector before the links are read.
		serialClusterRecords(f, _ClusterRecords);
		f.serialCont(_PortalRecords);
		serialPortalLinks(f);
	}
	else if (f.isReading())
	{
		_ClusterRecords.clear();
		_PortalRecords.clear();
	}

	f.serialCont(_InstanceRecords);

	// Waits until the instances are in. If it throws, the group keeps what was read; nothing is
	// rolled back.
	if (f.isReading())
		checkLightIds(f);
}

void CInstanceGroup::serialPortalLinks(IStream& f)
{
	const uint32 numPortals = uint32(_PortalRecords.size());
	for (std::unique_ptr<CCluster>& cluster : _ClusterRecords)
	{
		uint32 n = uint32(cluster->Portals.size());
		f.serial(n);
		if (f.isReading())
		{
			// Keeps n * 4 within 32 bits: 0x3fffffff gives 0xfffffffc, while 0x40000000 would wrap
			// to 0 and pass the size check below.
			if (n > 0x3fffffff)
				throw EInvalidDataStream(f, "CInstanceGroup: too many portal links");
			f.checkAvailableSize(n * 4);
			cluster->Portals.assign(n, nullptr);
			for (uint32 j = 0; j < n; ++j)
			{
				uint32 index;
				f.serial(index);
				if (index >= numPortals)
					throw EInvalidDataStream(f, toString("CInstanceGroup: a cluster links portal %u of %u", index, numPortals));
				cluster->Portals[j] = &_PortalRecords[index];
				// The side of the portal is not in the link data; it is rebuilt from the cluster's
				// list.
				_PortalRecords[index].attachCluster(cluster.get());
			}
		}
		else
			for (CPortal* portal : cluster->Portals)
			{
				// Portals are matched by address, not by content, so equal portals keep separate
				// indices. One that isn't found would be written as numPortals, which the reading
				// branch refuses.
				uint32 index = 0;
				while (index < numPortals && &_PortalRecords[index] != portal)
					++index;
				vxassert(index < numPortals);
				f.serial(index);
			}
	}
}

// With 3 point lights, ids 0 to 2 and 0xFF pass and 3 throws. With none, as after a stream older
// than version 3, 0xFF alone passes.
void CInstanceGroup::checkLightIds(IStream& f) const
{
	const uint32 numLights = _PointLightArray.getNumPointLights();
	const auto bad = [numLights](uint8 id) { return id != 0xFF && id >= numLights; };
	for (uint32 i = 0; i < uint32(_InstanceRecords.size()); ++i)
	{
		const CInstance& inst = _InstanceRecords[i];
		if (inst.HasStaticLight && (bad(inst.Light[0]) || bad(inst.Light[1]) || bad(inst.LocalAmbientId)))
			throw EInvalidDataStream(f, toString("CInstanceGroup: instance %u names a light past the %u point lights", i, numLights));
	}
	for (const auto& entry : _SurfaceLight.getGrids())
		for (const CSurfaceLightGrid& grid : entry.second.PerSurface)
			for (const CSurfaceLightGrid::CCellCorner& c : grid.Cells)
				if (bad(c.LightIds[0]) || bad(c.LightIds[1]) || bad(c.AmbientLightId))
					throw EInvalidDataStream(f, toString("CInstanceGroup: a surface light corner of retriever %u names a light past the %u point lights",
					                                     entry.first, numLights));
}

} // namespace VX3D
