/*
 * Reads exported files back with the engine's own serialisers and puts what they hold into a line
 * of English. describeFile chooses the reader by extension, passes animations to describeAnimation
 * and falls back on describeShape for extensions it doesn't know; these three answer a failed open
 * or an engine Exception with an empty string. describeParticleSystem and readWaterPools throw
 * instead, with a message that says what went wrong. Both also work through global engine state:
 * the first restores the LoadNames flag, the second leaves the water pool manager reset.
 */
#include "demo_describe.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "demo_water.h"
#include "kest_zone_bank.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/number_text.h"
#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/primitive_block.h"

using namespace VXMISC;

namespace VXDEMO
{

// The "s" is added only when n is not 1 and no plural is given: 3 with "bone" gives "3 bones", 2
// with "patch" and "patches" gives "2 patches", 1 with "vertex" gives "1 vertex". Zero takes the
// plural.
std::string counted(size_t n, const char* what, const char* plural)
{
	return std::to_string(n) + " " + (n == 1 || !plural ? what : plural) + (n == 1 || plural ? "" : "s");
}

std::string sizeText(const std::string& path)
{
	return std::to_string(CFile::getFileSize(path)) + " bytes";
}

// What an exported file holds, read back with the engine; empty when it does not read.
std::string describeShape(const std::string& path, bool& skinned)
{
	CIFile in;
	if (!in.open(path))
		return std::string();
	VX3D::CShapeStream stream;
	try
	{
		stream.serial(in);
	}
	catch (const Exception&)
	{
		return std::string();
	}
	// The shape from the stream is owned here, so each return below frees it.
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	if (auto* skeleton = dynamic_cast<const VX3D::CSkeletonShape*>(shape.get()))
	{
		// A character's many bones: the first few by name.
		std::string names;
		const auto& bones = skeleton->getBones();
		// With ten bones, eight names are listed and " and 2 more" follows.
		for (size_t b = 0; b < bones.size() && b < 8; ++b)
			names += (names.empty() ? "" : ", ") + bones[b].BoneName;
		if (bones.size() > 8)
			names += " and " + std::to_string(bones.size() - 8) + " more";
		return "a skeleton of " + counted(skeleton->getBones().size(), "bone") + " (" + names + ")";
	}
	if (auto* water = dynamic_cast<const VX3D::CWaterShape*>(shape.get()))
		return describeWaterShape(*water);
	// A shape that is no mesh still gets a general answer; only a null pointer gives the empty
	// string that means unreadable.
	auto* base = dynamic_cast<const VX3D::CMeshBase*>(shape.get());
	if (!base)
		return shape ? "a shape" : std::string();
	uint32 vertices = 0, triangles = 0;
	std::string kind = "mesh";
	// Written only once the shape has proved to be a mesh; on the earlier returns the caller's
	// value stays as it was.
	skinned = false;
	if (auto* mesh = dynamic_cast<const VX3D::CMesh*>(shape.get()))
	{
		vertices = mesh->getVertexBuffer().getNumVertices();
		// Sums the passes of every matrix block, at three indexes a triangle: a pass of 36 indexes
		// adds 12.
		for (uint32 mb = 0; mb < mesh->getNbMatrixBlock(); ++mb)
			for (uint32 p = 0; p < mesh->getNbRdrPass(mb); ++p)
				triangles += mesh->getRdrPassPrimitiveBlock(mb, p).getNumIndexes() / 3;
		skinned = mesh->getMeshGeom().isSkinned();
	}
	else if (auto* mrm = dynamic_cast<const VX3D::CMeshMRM*>(shape.get()))
	{
		const VX3D::CMeshMRMGeom& g = mrm->getMeshGeom();
		kind = "MRM mesh";
		vertices = g.getVertexBuffer().getNumVertices();
		// Counts the last LOD alone, as adding the others would count the same surface again. The
		// test keeps getNbLod() - 1 from going below zero when there is none.
		if (g.getNbLod())
			for (uint32 p = 0; p < g.getNbRdrPass(g.getNbLod() - 1); ++p)
				triangles += g.getRdrPassPrimitiveBlock(g.getNbLod() - 1, p).getNumIndexes() / 3;
		skinned = g.isSkinned();
	}
	std::vector<std::string> textures;
	// Looks at texture 0 of each material. The cast gives null for a missing texture or one that
	// is not from a file, and the search keeps a name shared by several materials from being
	// listed twice.
	for (uint32 m = 0; m < base->getNbMaterial(); ++m)
		if (auto* file = dynamic_cast<const VX3D::CTextureFile*>(base->getMaterial(m).getTexture(0)))
			if (std::find(textures.begin(), textures.end(), file->getFileName()) == textures.end())
				textures.push_back(file->getFileName());
	std::string text = "a " + std::string(skinned ? "skinned " : "") + kind + ", " + std::to_string(vertices) +
	                   " vertices, " + counted(triangles, "triangle") + ", " +
	                   counted(base->getNbMaterial(), "material");
	if (!textures.empty())
	{
		text += ", textured by";
		for (const std::string& t : textures)
			text += " " + t;
	}
	std::vector<std::string> lightmaps;
	// Unlike the textures above, all lightmaps of a material are visited; names are again listed
	// once, in the order first met.
	for (uint32 m = 0; m < base->getNbMaterial(); ++m)
		for (uint32 l = 0; l < base->getMaterial(m).getNumLightMaps(); ++l)
			if (auto* file = dynamic_cast<const VX3D::CTextureFile*>(base->getMaterial(m).getLightMap(l)))
				if (std::find(lightmaps.begin(), lightmaps.end(), file->getFileName()) == lightmaps.end())
					lightmaps.push_back(file->getFileName());
	if (!lightmaps.empty())
	{
		text += ", lightmapped by";
		for (const std::string& t : lightmaps)
			text += " " + t;
	}
	return text;
}

std::string describeAnimation(const std::string& path, double& length)
{
	CIFile in;
	if (!in.open(path))
		return std::string();
	VX3D::CAnimation animation;
	try
	{
		animation.serial(in);
	}
	catch (const Exception&)
	{
		return std::string();
	}
	std::set<std::string> names;
	animation.getTrackNames(names);
	// Tracks by the value they animate, their name's last part (pos, rotquat, scale...).
	std::map<std::string, int> kinds;
	// "Arm.rotquat" counts under "rotquat"; a name without a dot counts whole. The map sorts the
	// kinds, so the text doesn't depend on track order.
	for (const std::string& n : names)
		++kinds[n.substr(n.rfind('.') == std::string::npos ? 0 : n.rfind('.') + 1)];
	std::string kindText;
	for (const auto& [kind, count] : kinds)
		kindText += (kindText.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
	// Set only after a successful read; on failure the caller's length is unchanged.
	length = animation.getEndTime() - animation.getBeginTime();
	return "an animation of " + counted(animation.getNumTrack(), "track") + " (" + kindText + "), " +
	       formatReal("%g", length) + " s long";
}

// What an exported file holds, read back with the engine by its extension; empty when it does not read.
std::string describeFile(const std::string& path)
{
	const std::string ext = CFile::getExtension(path);
	// These two only receive the results that describeAnimation and describeShape hand back; the
	// description doesn't use them.
	double length = 0;
	bool skinned = false;
	if (ext == "anim")
		return describeAnimation(path, length);
	// Opened only inside the branches that use it, so describeShape can open the path with its own
	// stream at the end.
	CIFile in;
	try
	{
		if (ext == "ig")
		{
			VX3D::CInstanceGroup group;
			if (!in.open(path))
				return std::string();
			group.serial(in);
			std::string text = "an instance group of " + counted(group.getNumInstance(), "instance");
			// Lights are mentioned only when there are some.
			if (const size_t lights = group.getPointLightArray().getPointLights().size())
				text += " and " + counted(lights, "point light");
			return text;
		}
		if (ext == "zone")
		{
			VX3D::CZone zone;
			if (!in.open(path))
				return std::string();
			zone.serial(in);
			size_t tiles = 0, painted = 0, layered = 0;
			for (sint p = 0; p < zone.getNumPatchs(); ++p)
				for (const VX3D::CTileElement& t : zone.getPatch(p)->Tiles)
				{
					// A layer counts as filled unless it holds 0xFFFF. A tile with both layers
					// filled adds to painted and layered, one with only the first adds to painted
					// alone; each comparison adds 0 or 1.
					++tiles;
					painted += t.Tile[0] != 0xFFFF;
					layered += t.Tile[0] != 0xFFFF && t.Tile[1] != 0xFFFF;
				}
			// The bounding box gives half extents, so they are doubled to the full size.
			const CVector size = zone.getZoneBB().getHalfSize() * 2;
			return "zone " + std::to_string(zone.getZoneId()) + " of " +
			       counted(size_t(zone.getNumPatchs()), "patch", "patches") + ", " + std::to_string(painted) + " of " +
			       counted(tiles, "tile") + " painted (" + std::to_string(layered) + " with transitions), " +
			       formatReal("%.4g", size.x) + " x " + formatReal("%.4g", size.y) + " x " + formatReal("%.4g", size.z);
		}
		if (ext == "pacs_prim")
		{
			VXPACS::CPrimitiveBlock block;
			CIXml xml;
			// The XML reader works on the opened stream, so init is tried only after open
			// succeeds.
			if (!in.open(path) || !xml.init(in))
				return std::string();
			block.serial(xml);
			std::string text = "a primitive block of " + counted(block.Primitives.size(), "primitive");
			// Any type other than Cylinder is described as a box.
			for (const VXPACS::CPrimitiveDesc& p : block.Primitives)
				text += std::string(", ") + (p.Type == VXPACS::CPrimitiveDesc::Cylinder ? "a cylinder" : "a box") +
				        " " + formatReal("%g", p.Length[0]) + " x " + formatReal("%g", p.Length[1]) + " x " +
				        formatReal("%g", p.Height) + " at (" + formatReal("%g", p.Position.x) + ", " +
				        formatReal("%g", p.Position.y) + ", " + formatReal("%g", p.Position.z) + ")";
			return text;
		}
		if (ext == "kestzone")
		{
			VXKEST::CKestZoneBankElement element;
			CIXml xml;
			if (!in.open(path) || !xml.init(in))
				return std::string();
			element.serial(xml);
			size_t cells = 0;
			for (bool c : element.getMask())
				cells += c;
			std::string text = "a zone bank element of a " + std::to_string(element.getSizeX()) + " x " +
			                   std::to_string(element.getSizeY()) + " cell mask, " + std::to_string(cells) +
			                   " cells set; categories";
			for (const auto& c : element.getCategories())
				text += " " + c.first + "=" + c.second;
			return text;
		}
		if (ext == "tga")
		{
			CBitmap picture;
			// A picture of zero width counts as unreadable, even when load reports success.
			if (!in.open(path) || !picture.load(in) || picture.getWidth() == 0)
				return std::string();
			return "a picture of " + std::to_string(picture.getWidth()) + " x " + std::to_string(picture.getHeight()) +
			       " pixels";
		}
		if (ext == "cmb")
		{
			VXPACS::CCollisionMeshBuild build;
			if (!in.open(path))
				return std::string();
			build.serial(in);
			return "a collision mesh of " + counted(build.Vertices.size(), "vertex", "vertices") + ", " +
			       counted(build.Faces.size(), "face");
		}
	}
	catch (const Exception&)
	{
		// Gives an Exception thrown halfway through a read the same answer as a file that doesn't
		// open.
		return std::string();
	}
	return describeShape(path, skinned);
}

std::string describeParticleSystem(const std::string& ps)
{
	std::string what;
	CIFile in;
	if (!in.open(ps))
		throw Exception("it does not open");
	VX3D::CShapeStream stream;
	stream.serial(in);
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	auto* pss = dynamic_cast<VX3D::CParticleSystemShape*>(shape.get());
	if (!pss)
		throw Exception("it holds no particle system");
	if (!pss->hasSystem())
		throw Exception("its shape holds no system");
	CMemStream proto = pss->getSystemStream();
	// serialPtr reads or writes according to the stream's mode, so a stream left in write mode has
	// to be switched first.
	if (!proto.isReading())
		proto.switchMode();
	// Forgets pointers met in earlier use and goes back to the first byte, so the system is read
	// from the start of the stream.
	proto.resetPointerTable();
	proto.seek(0, IStream::begin);
	VX3D::CParticleSystem* read = nullptr;
	// The names the editor gave, which a game drops.
	const bool names = VX3D::CParticleSystem::LoadNames;
	// The flag is static and so shared by all particle system reads; it is put back on both ways
	// out, with catch (...) covering exceptions of every type before passing them on.
	VX3D::CParticleSystem::LoadNames = true;
	try
	{
		proto.serialPtr(read);
	}
	catch (...)
	{
		VX3D::CParticleSystem::LoadNames = names;
		throw;
	}
	VX3D::CParticleSystem::LoadNames = names;
	std::unique_ptr<VX3D::CParticleSystem> system(read);
	if (!system)
		throw Exception("its system does not read");
	// Only processes that are CPSLocated are listed, while the count in the final text covers all
	// of them.
	for (uint32 k = 0; k < system->getNbProcess(); ++k)
		if (auto* located = dynamic_cast<VX3D::CPSLocated*>(system->getProcess(k)))
		{
			std::string bound;
			for (uint32 b = 0; b < located->getNbBoundObjects(); ++b)
				bound += (bound.empty() ? "" : ", ") + located->getBoundObject(b)->getName();
			what += std::string(what.empty() ? "" : "; ") + "located \"" + located->getName() + "\" (" +
			        (bound.empty() ? std::string("nothing bound") : bound) + ")";
		}
	// The heading goes in front last, because what has been collecting the list until now.
	what = "a particle system \"" + system->getName() + "\" of " +
	       counted(system->getNbProcess(), "process", "processes") + ": " + what;
	return what;
}

CWaterPoolBank readWaterPools(const std::string& wpf)
{
	VX3D::CWaterPoolManager& manager = VX3D::CWaterPoolManager::getInstance();
	// The manager is a singleton, so pools from earlier use would otherwise show up among those of
	// this file.
	manager.reset();
	CWaterPoolBank bank;
	try
	{
		CIFile in;
		CIXml xml;
		if (!in.open(wpf) || !xml.init(in))
			throw Exception("it does not open as XML");
		manager.serial(xml);
		for (uint i = 0; i < manager.getNumPools(); ++i)
		{
			const uint32 id = manager.getPoolID(i);
			const VX3D::CWaterHeightMap& pool = manager.getPoolByID(id);
			// Entries read like: pool 3 "lake", a 64x64 height map, damping 0.9. A pool without a
			// name leaves out the quotes here but still gets its entry in Names.
			bank.Text += std::string(bank.Text.empty() ? "" : "; ") + "pool " + std::to_string(id) +
			             (pool.getName().empty() ? std::string() : " \"" + pool.getName() + "\"") + ", a " +
			             std::to_string(pool.getSize()) + "x" + std::to_string(pool.getSize()) +
			             " height map, damping " + formatReal("%g", pool.getDamping());
			bank.Names[id] = pool.getName();
		}
		bank.Pools = manager.getNumPools();
	}
	catch (...)
	{
		// A read that fails halfway may leave pools behind, so the manager is emptied before the
		// exception goes on.
		manager.reset();
		throw;
	}
	// Has to come after the bank is filled: the names, sizes and pool count are all taken from the
	// manager.
	manager.reset();
	return bank;
}

} // namespace VXDEMO
