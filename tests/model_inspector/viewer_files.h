// Files the viewer tests open: a mesh strip, a one-bone skeleton and an animation moving "pos".
#ifndef VX_MI_VIEWER_FILES_H
#define VX_MI_VIEWER_FILES_H

#include <filesystem>
#include <fstream>
#include <string>

#include "mesh_geom_fixture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

namespace VXMITEST
{

// While it lives, the replacing of path by its temporary file is refused: a folder holding a file
// takes path's place just before (path must not exist).
class CRefusedReplace
{
public:
	explicit CRefusedReplace(const std::string& path)
	{
		Path() = path;
		VXMISC::CFile::setSyncObserver(&observe);
	}
	~CRefusedReplace()
	{
		VXMISC::CFile::setSyncObserver(nullptr);
		std::error_code ignored;
		std::filesystem::remove_all(Path(), ignored);
	}
	CRefusedReplace(const CRefusedReplace&) = delete;
	CRefusedReplace& operator=(const CRefusedReplace&) = delete;

private:
	static std::string& Path()
	{
		static std::string path;
		return path;
	}
	static void observe(const char* step, const std::string& path)
	{
		if (std::string(step) == "rename" && path == Path())
		{
			std::filesystem::create_directories(path);
			std::ofstream(path + "/inside") << "x";
		}
	}
};

inline void writeShape(VX3D::IShape* shape, const std::string& path)
{
	VX3D::CShapeStream stream(shape);
	VXMISC::COFile f(path);
	stream.serial(f);
	f.close();
}

// A rigid strip of two quads from (0, 0, 0) to (2, 1, 0).
inline std::string writeStrip(const std::filesystem::path& dir, const char* name)
{
	VX3D::CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	VX3D::CMesh::CMeshBuild build =
	    VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag | VX3D::CVertexBuffer::NormalFlag);
	VX3D::CMesh mesh;
	mesh.build(base, build);
	const std::string path = (dir / name).string();
	writeShape(&mesh, path);
	return path;
}

// A skeleton of the bones "root" and "hand" (a son of root).
inline std::string writeSkeleton(const std::filesystem::path& dir, const char* name)
{
	std::vector<VX3D::CBoneBase> bones(2);
	bones[0].BoneName = "root";
	bones[1].BoneName = "hand";
	bones[1].FatherId = 0;
	VX3D::CSkeletonShape skeleton;
	skeleton.build(bones);
	const std::string path = (dir / name).string();
	writeShape(&skeleton, path);
	return path;
}

// An animation of that length, its keys from the begin time on, whose "pos" goes from the origin to
// (length, 0, 0).
inline VX3D::CAnimation* movingAnimation(float length, float begin = 0.f)
{
	auto* animation = new VX3D::CAnimation;
	auto* pos = new VX3D::CTrackKeyFramerLinearVector;
	VX3D::CKey<VXMISC::CVector> key;
	key.Value = VXMISC::CVector(0, 0, 0);
	pos->insertKey(key, begin);
	key.Value = VXMISC::CVector(length, 0, 0);
	pos->insertKey(key, begin + length);
	animation->addTrack("pos", pos);
	return animation;
}

inline std::string writeAnimation(const std::filesystem::path& dir, const char* name, float length)
{
	std::unique_ptr<VX3D::CAnimation> animation(movingAnimation(length));
	const std::string path = (dir / name).string();
	VXMISC::COFile f(path);
	animation->serial(f);
	f.close();
	return path;
}

// A .ps of a system of one located with an emitter; damaged, its shape reads but its system
// record does not: the located's record has a version past what this build reads.
inline std::string writeParticleSystem(const std::filesystem::path& dir, const char* name, bool damaged)
{
	VX3D::CParticleSystem ps;
	auto* located = new VX3D::CPSLocated;
	ps.attach(located);
	located->bind(new VX3D::CPSEmitterRectangle);
	VX3D::CParticleSystemShape shape;
	shape.buildFromPS(ps);
	VX3D::CShapeStream stream(&shape);
	VXMISC::CMemStream out;
	stream.serial(out);
	std::string bytes(reinterpret_cast<const char*>(out.buffer()), out.length());
	const std::string record = std::string("\x0a\0\0\0", 4) + "CPSLocated";
	const size_t at = bytes.find(record);
	if (damaged && at != std::string::npos)
		bytes[at + record.size()] = char(200);
	const std::string path = (dir / name).string();
	std::ofstream(path, std::ios::binary) << bytes;
	return path;
}

} // namespace VXMITEST

#endif
