// The main job on sample data, reported one line per step. It runs the base of the engine over
// sample files it makes (a configuration file and an image, found through the search paths and
// read back); builds a real model's geometry through the exporter in-process and tags its nodes
// with export properties kept through a scene file; then, for each of Debian's test models,
// exports it through the command-line host and the export plug-in, reads every file back with
// the engine, and draws it with the engine on the OpenGL driver into pictures; then a lit room
// built in the host goes the same way with lightmaps and collision. A failed step is
// named with its reason and the demo exits 1.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "demo_describe.h"
#include "demo_host.h"
#include "demo_land.h"
#include "demo_launch.h"
#include "demo_room.h"
#include "demo_view.h"
#include "demo_viewer.h"
#include "demo_water.h"

#include "export_vyx.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "host/node.h"
#include "host/object.h"
#include "host_import.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/water_shape.h"
#include "model_inspector.h"
#include "vyx_3dsmax_shared.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_manager.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "vyx/misc/rgba.h"
#include "win/registry.h"

using namespace VXMISC;
using VXDEMO::counted;
using VXDEMO::describeFile;
using VXDEMO::sizeText;

namespace
{
void writeText(const std::string& path, const std::string& text)
{
	COFile f;
	if (!f.open(path, false, true, true))
		throw Exception(std::string("cannot write ") + path);
	f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(text.data())), uint32(text.size()));
	f.close();
}
bool Verbose = false;
// The viewer library and the drivers it draws with; no library: no viewer pictures.
std::string ViewerLibrary, DriverDir;

// Standard output (or the stream of that descriptor) into a file for the life of the object,
// unless verbose.
class CQuietOutput
{
public:
	explicit CQuietOutput(const std::string& file, int stream = 1) : _Stream(stream)
	{
		if (Verbose)
			return;
		std::fflush(stdout);
		std::fflush(stderr);
		const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
		if (fd < 0)
			return;
		_Saved = ::dup(_Stream);
		if (_Saved >= 0)
			::dup2(fd, _Stream);
		::close(fd);
	}
	~CQuietOutput()
	{
		if (_Saved < 0)
			return;
		std::fflush(stdout);
		std::fflush(stderr);
		::dup2(_Saved, _Stream);
		::close(_Saved);
	}
	CQuietOutput(const CQuietOutput&) = delete;
	CQuietOutput& operator=(const CQuietOutput&) = delete;

private:
	int _Stream;
	int _Saved = -1;
};

void collectMeshes(INode* node, std::vector<std::pair<INode*, TriObject*>>& meshes)
{
	// A skinned node's mesh is the base of its modifiers.
	if (auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(0).obj))
		if (tri->mesh.getNumFaces() > 0)
			meshes.emplace_back(node, tri);
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		collectMeshes(node->GetChildNode(i), meshes);
}

// The export plug-in as the host loads it, then the exporter's node queries and properties over
// the imported model, kept through the host's scene file.
bool exporterOnModel(Interface* ip, const std::string& outDir)
{
	std::string error;
	std::unique_ptr<CPluginLibrary> lib;
	{
		// The plug-in's own logs start on standard output: into the log file unless verbose.
		CQuietOutput quiet(outDir + "/plugin.log");
		lib = CPluginLibrary::Load(VYX_DEMO_EXPORT_PLUGIN, &error);
	}
	if (!lib || lib->NumClasses() != 1)
		throw Exception("cannot load the export plug-in: " + error);
	ClassDesc* desc = lib->Class(0);
	auto* utility = static_cast<UtilityObj*>(desc->Create(FALSE));
	IUtil iu;
	utility->BeginEditParams(ip, &iu);
	const std::string page = ip->RollupPages().empty() ? "none" : ip->RollupPages().back().Title;
	utility->EndEditParams(ip, &iu);
	std::printf("demo: loaded the plug-in \"%s\": utility \"%s\" in \"%s\", panel page \"%s\" opened and closed\n",
	            lib->Description().c_str(), desc->ClassName(), desc->Category(), page.c_str());

	// Every mesh node gets a shape name, an MRM switch and a LOD distance from its transform.
	CExportVyx exporter(false, false, false, ip, "Vyx Export", nullptr);
	std::vector<INode*> nodes;
	exporter.getObjectNodes(nodes, 0);
	std::vector<std::pair<std::string, float>> tagged;
	for (INode* node : nodes)
	{
		if (!CExportVyx::isMesh(*node, 0))
			continue;
		CVector scale, pos;
		CQuat rot;
		CExportVyx::decompMatrix(scale, rot, pos, node->GetNodeTM(0));
		const float distance = 100.f * std::max({scale.x, scale.y, scale.z}) + pos.norm();
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, CExportVyx::getVyxObjectName(*node));
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 1);
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, distance);
		tagged.emplace_back(node->GetName(), CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, 0.f));
	}
	const std::string scene = outDir + "/model.vxs";
	if (!SaveSceneFile(ip, scene, &error))
		throw Exception("cannot save " + scene + ": " + error);
	ip->ResetScene();
	if (!LoadSceneFile(ip, scene, &error))
		throw Exception("cannot load " + scene + ": " + error);
	// The loaded scene lists its nodes in the saved order.
	nodes.clear();
	exporter.getObjectNodes(nodes, 0);
	size_t same = 0, next = 0;
	for (INode* node : nodes)
	{
		if (!CExportVyx::isMesh(*node, 0) || next == tagged.size())
			continue;
		const auto& [name, distance] = tagged[next++];
		same += node->GetName() == name && CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 0) == 1 &&
		        CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, 0.f) == distance &&
		        CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, std::string()) == name;
	}
	std::printf("demo: tagged %zu mesh nodes with export properties (first LOD distance %s), saved %s, "
	            "read %zu of them back: %s\n",
	            tagged.size(), tagged.empty() ? "none" : toStringEnglish(tagged[0].second).c_str(), scene.c_str(), same,
	            same == tagged.size() ? "identical" : "DIFFERENT");
	return same == tagged.size();
}

// A real model through the host stand-in, then the engine's geometry build and file format.
bool modelToGeometries(const std::string& model, const std::string& outDir)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	if (!ImportModel(ip, model, &error))
		throw Exception("cannot import " + model + ": " + error);
	std::vector<std::pair<INode*, TriObject*>> meshes;
	collectMeshes(ip->GetRootNode(), meshes);
	std::printf("demo: imported %s: %zu meshes\n", model.c_str(), meshes.size());

	// Each node's materials (the model's own), then its mesh build, through the exporter.
	CExportVyx exporter(false, false, false, ip, "Vyx Export", nullptr);
	std::vector<VX3D::CMeshGeom> built(meshes.size());
	size_t faces = 0, uvSets = 0, textured = 0;
	for (size_t i = 0; i < meshes.size(); ++i)
	{
		INode& node = *meshes[i].first;
		std::vector<VX3D::CMaterial> materials;
		CMaxBaseBuild base;
		exporter.buildMaterials(materials, base, node, 0);
		VX3D::CMesh::CMeshBuild record;
		exporter.buildMeshInterface(*meshes[i].second, record, materials, base, node, 0, nullptr, CMatrix(), CMatrix(),
		                            false);
		faces += record.Faces.size();
		for (uint s = 0; s < VX3D::CVertexBuffer::MaxStage; ++s)
			uvSets += (record.VertexFlags & (VX3D::CVertexBuffer::TexCoord0Flag << s)) != 0;
		textured += materials[0].getTexture(0) != nullptr;
		built[i].build(record, uint32(materials.size()));
	}
	std::printf("demo: exported the materials and mesh builds of %zu nodes: %zu textured, %zu UV sets\n", meshes.size(),
	            textured, uvSets);

	const std::string path = outDir + "/model.geoms";
	{
		COFile f;
		if (!f.open(path, false, false, true))
			throw Exception("cannot write " + path);
		uint32 count = uint32(built.size());
		f.serial(count);
		for (VX3D::CMeshGeom& g : built)
			g.serial(f);
		f.close();
	}
	CIFile in;
	if (!in.open(path))
		throw Exception("cannot open " + path);
	uint32 count = 0;
	in.serial(count);
	bool same = count == built.size();
	size_t vertices = 0, passes = 0;
	for (size_t i = 0; same && i < built.size(); ++i)
	{
		VX3D::CMeshGeom back;
		back.serial(in);
		std::vector<CVector> v0, v1;
		std::vector<uint32> t0, t1;
		same = built[i].retrieveVertices(v0) && back.retrieveVertices(v1) && v0 == v1 &&
		       built[i].retrieveTriangles(t0) && back.retrieveTriangles(t1) && t0 == t1;
		vertices += v1.size();
		for (uint mb = 0; mb < back.getNbMatrixBlock(); ++mb)
			passes += back.getNbRdrPass(mb);
		const CVector lo = back.getBoundingBox().getMin(), hi = back.getBoundingBox().getMax();
		std::printf("demo:   %-24s %6zu vertices, %6zu triangles, box (%s %s %s) to (%s %s %s)\n",
		            meshes[i].first->GetName(), v1.size(), t1.size() / 3, formatReal("%g", lo.x).c_str(),
		            formatReal("%g", lo.y).c_str(), formatReal("%g", lo.z).c_str(), formatReal("%g", hi.x).c_str(),
		            formatReal("%g", hi.y).c_str(), formatReal("%g", hi.z).c_str());
	}
	std::printf("demo: built %zu faces into %zu vertices and %zu render passes, wrote %s (%u bytes), "
	            "read it back: %s\n",
	            faces, vertices, passes, path.c_str(), uint32(CFile::getFileSize(path)),
	            same ? "identical" : "DIFFERENT");
	const bool properties = exporterOnModel(ip, outDir);
	ip->ResetScene();
	return same && properties;
}

// One line per step on standard output; a failed step on standard error, counted.
struct CReport
{
	int Failures = 0;
	void fail(const std::string& step, const std::string& why)
	{
		std::fflush(stdout);
		std::fprintf(stderr, "demo: FAILED %s: %s\n", step.c_str(), why.c_str());
		++Failures;
	}
};

// A path under the output folder, as the report shows it.
std::string inOut(const std::string& path, const std::string& outDir)
{
	return path.compare(0, outDir.size() + 1, outDir + "/") == 0 ? path.substr(outDir.size() + 1) : path;
}

// A model of the test models and what the demo exports of it.
struct CDemoModel
{
	std::string Name; // of its folder and pictures
	std::string File; // under the models folder
	bool Skinned;     // its meshes, skeleton and animation, else every mesh node and an instance group
	// One-sided and facing the host's front, which the viewer's reset camera sees from behind: a
	// scene camera in front shows it in the viewer.
	bool FromFront = false;
	// The frame of its animation the viewer's picture shows, played in its animation windows;
	// -1: its rest pose.
	int ViewerFrame = -1;
};

std::vector<std::pair<INode*, TriObject*>> meshNodes(Interface* ip)
{
	std::vector<std::pair<INode*, TriObject*>> meshes;
	collectMeshes(ip->GetRootNode(), meshes);
	return meshes;
}

// A script primitive the host runs, as the report shows it, and the file it writes.
struct CCall
{
	std::string Script, Shown, File; // no file: the call only answers true or false
};

// Runs the host with the plug-ins over a scene or a model, one primitive per call printed; reports
// each primitive's result and what its file holds. True when every call wrote a file that reads back.
bool exportThroughHost(const std::vector<std::string>& hostArgs, const std::vector<CCall>& calls,
                       const std::string& name, const std::string& folder, const std::string& outDir, CReport& report)
{
	std::vector<std::string> args = hostArgs;
	for (const CCall& c : calls)
		args.insert(args.end(), {"--script", "print (" + c.Script + ")"});
	std::vector<std::string> lines;
	const std::string log = folder + "/host.log";
	const int status = VXDEMO::runHost(args, folder, log, lines);
	std::vector<bool> results;
	for (const std::string& line : lines)
	{
		if (line == "true" || line == "false")
			results.push_back(line == "true");
		if (Verbose)
			std::printf("vyx_host: %s\n", line.c_str());
	}
	if (status != 0)
	{
		std::string why = status < 0 ? "vyx_host did not run" : "vyx_host exited " + std::to_string(status);
		for (auto it = lines.rbegin(); it != lines.rend(); ++it)
			if (it->rfind("vyx_host: ", 0) == 0)
			{
				why += ": " + it->substr(10);
				break;
			}
		report.fail("export of " + name, why + (status < 0 ? std::string() : " (see " + log + ")"));
	}

	bool exported = status == 0;
	for (size_t i = 0; i < calls.size(); ++i)
	{
		const CCall& c = calls[i];
		const std::string path = folder + "/" + c.File;
		if (i >= results.size())
		{
			// A host that stopped has said why already.
			if (status == 0)
				report.fail(c.Shown, "no result printed");
			exported = false;
			continue;
		}
		if (c.File.empty())
		{
			std::printf("demo:   %s: %s\n", c.Shown.c_str(), results[i] ? "true" : "false");
			if (!results[i])
			{
				report.fail(c.Shown, "the primitive returned false");
				exported = false;
			}
			continue;
		}
		const std::string what = results[i] && CFile::fileExists(path) ? describeFile(path) : std::string();
		std::printf("demo:   %s: %s", c.Shown.c_str(), results[i] ? "true" : "false");
		if (results[i])
			std::printf(", %s (%s)%s%s", inOut(path, outDir).c_str(),
			            CFile::fileExists(path) ? sizeText(path).c_str() : "missing", what.empty() ? "" : ": ",
			            what.c_str());
		std::printf("\n");
		if (!results[i] || what.empty())
		{
			report.fail(c.Shown, results[i] ? path + " does not read back" : "the primitive returned false");
			exported = false;
		}
	}
	return exported;
}

// The viewer's pictures by name and what each shows, for the report and the contact sheet.
struct CPicture
{
	std::string File, Shows;
};
std::vector<CPicture> ViewerPictures;

// A viewer session run from outDir/viewer, its output kept quiet in viewer.log there.
template <class F> bool inViewerFolder(const std::string& outDir, F shoot)
{
	const std::string viewerDir = outDir + "/viewer";
	CFile::createDirectoryTree(viewerDir);
	CQuietOutput quiet(viewerDir + "/viewer.log");
	std::error_code ec;
	const std::filesystem::path previous = std::filesystem::current_path(ec);
	std::filesystem::current_path(viewerDir, ec);
	const bool ok = shoot(viewerDir);
	std::filesystem::current_path(previous, ec);
	return ok;
}

// The exported files opened in the viewer library, headless: its frame as a picture, checked
// against the triangles of the shapes where the viewer's camera puts them. With a played pose,
// that frame is checked in the rest pose, then the animation played to the pose's frame gives
// the picture, checked against the rest frame where its moving bones project.
void viewerPicture(const std::string& name, const std::vector<std::string>& shapes, const std::string& skeleton,
                   bool fromFrontCamera, const std::string& folder, const std::string& outDir, CReport& report,
                   const VXDEMO::CPlayedPose* played = nullptr)
{
	if (ViewerLibrary.empty())
		return;
	const CRGBA background(0, 0, 160, 255);
	const std::string config = "search_pathes = { \"" + folder +
	                           "\" };\n"
	                           "scene_light_enabled = 1;\n"
	                           "scene_light_sun_ambiant = { 90, 90, 90 };\n"
	                           "scene_light_sun_dir = { -1, 1, -1 };\n";
	std::vector<std::string> paths;
	for (const std::string& s : shapes)
		paths.push_back(folder + "/" + s);
	// The shapes' triangles where they stand, for the check of the frame.
	std::vector<std::pair<std::vector<CVector>, std::vector<uint32_t>>> meshes;
	std::vector<CVector> points;
	for (const std::string& p : paths)
	{
		meshes.emplace_back();
		if (VXDEMO::shapeTriangles(p, meshes.back().first, meshes.back().second))
			points.insert(points.end(), meshes.back().first.begin(), meshes.back().first.end());
		else
			meshes.pop_back();
	}
	const bool fromFront = fromFrontCamera && !points.empty();
	const VX3D::CCameraDesc front = VXDEMO::frontCamera(points);
	VXDEMO::CViewerShot shot, playedShot;
	std::string error;
	const std::string skeletonPath = skeleton.empty() ? std::string() : folder + "/" + skeleton;
	const bool shotOk = inViewerFolder(
	    outDir,
	    [&](const std::string& viewerDir)
	    {
		    if (played)
			    return VXDEMO::shootPlayedInViewer(ViewerLibrary, DriverDir, viewerDir, config, paths, skeletonPath,
			                                       folder + "/" + played->Animation, played->Frame, background, shot,
			                                       playedShot, error, fromFront ? &front : nullptr);
		    return VXDEMO::shootInViewer(ViewerLibrary, DriverDir, viewerDir, config, paths, skeletonPath, background,
		                                 shot, error, fromFront ? &front : nullptr);
	    });
	if (!shotOk)
	{
		report.fail("viewer picture of " + name, error);
		return;
	}
	const std::string path = outDir + "/" + name + "_viewer.png";
	if (!VXDEMO::writePNG(played ? playedShot.Picture : shot.Picture, path))
	{
		report.fail("viewer picture of " + name, "cannot write " + path);
		return;
	}
	std::vector<uint8_t> expected(size_t(shot.Picture.getWidth()) * shot.Picture.getHeight(), 0);
	size_t triangles = 0;
	for (const auto& [vertices, indices] : meshes)
	{
		triangles += indices.size() / 3;
		const std::vector<uint8_t> one = VXDEMO::silhouette(vertices, indices, shot.View, shot.Projection,
		                                                    shot.Picture.getWidth(), shot.Picture.getHeight(), false);
		for (size_t i = 0; i < one.size(); ++i)
			expected[i] |= one[i];
	}
	const VXDEMO::CSilhouetteMatch match = VXDEMO::compareSilhouette(shot.Picture, background, expected);
	ViewerPictures.push_back(
	    {inOut(path, outDir),
	     name + "'s exported shapes" + (skeleton.empty() ? "" : " on their skeleton") + " in the viewer, " +
	         (fromFront ? "seen from the front through a scene camera" : "framed by its camera reset") +
	         (played ? ", at frame " + std::to_string(played->Frame) + " of its animation" : std::string())});
	std::printf("demo: opened %s in the viewer (%s%s)%s, headless: its frame %u written through its test "
	            "hook into %s (%ux%u); against its %s projected with the viewer's camera, %u of %u pixels off the "
	            "edges disagree (%u covered)\n",
	            name.c_str(), counted(shapes.size(), "shape").c_str(), skeleton.empty() ? "" : " and its skeleton",
	            fromFront ? ", looked at from the front through a scene camera" : "", shot.Frames,
	            inOut(path, outDir).c_str(), shot.Picture.getWidth(), shot.Picture.getHeight(),
	            counted(triangles, "triangle").c_str(), match.Disagree, match.Compared, match.Covered);
	// A few pixels may fall through the cracks of a mesh whose edges do not meet exactly.
	if (match.Covered == 0 || match.Disagree > match.Compared / 10000)
		report.fail("viewer picture of " + name, "the frame does not show the mesh's silhouette");
	else if (std::any_of(meshes.begin(), meshes.end(),
	                     [&](const auto& m) { return !VXDEMO::boxInShot(shot, m.first); }))
		report.fail("viewer picture of " + name, "a shape's box does not lie wholly inside the frame");
	if (!played)
		return;
	// The skin reaches past its bones (the top of the head, the hands): a sixteenth of the frame.
	const float margin = float(playedShot.Picture.getHeight()) / 16.f;
	size_t differ = 0, away = 0;
	VXDEMO::playedDifference(shot, playedShot, played->Moving, margin, differ, away);
	std::printf("demo:   played %s in the viewer's animation windows to frame %d: the picture is that frame; "
	            "%zu pixels differ from the rest pose, %zu of them off where the %s that move project\n",
	            played->Animation.c_str(), played->Frame, differ, away,
	            counted(played->Moving.size() / 2, "bone").c_str());
	if (played->Moving.empty() || differ < match.Covered / 10)
		report.fail("viewer picture of " + name, "the played frame hardly differs from the rest pose");
	else if (away > 0)
		report.fail("viewer picture of " + name, "the played frame differs from the rest pose where no bone moves");
	else if (!VXDEMO::boxInShot(playedShot, played->Bones))
		report.fail("viewer picture of " + name, "the played frame's bones do not lie wholly inside the frame");
}

// The exported instance group opened in the viewer through its File Open, as a user opens it:
// its frame checked against the triangles of its shapes where the viewer's camera puts them.
void groupViewerPicture(const std::string& name, const std::string& ig, const std::vector<std::string>& shapes,
                        const std::string& folder, const std::string& outDir, CReport& report)
{
	if (ViewerLibrary.empty())
		return;
	const CRGBA background = VXDEMO::CSkinOnLand::Background;
	std::vector<VXDEMO::CViewerShot> shots;
	std::string error;
	const bool shotOk =
	    inViewerFolder(outDir, [&](const std::string& viewerDir)
	                   { return VXDEMO::shootInstanceGroup(ViewerLibrary, DriverDir, viewerDir, ig, shots, error); });
	const std::string what = "viewer picture of " + name + "'s instance group";
	if (!shotOk || shots.empty())
	{
		report.fail(what, error.empty() ? "no frame kept" : error);
		return;
	}
	VXDEMO::CViewerShot& shot = shots.front();
	const std::string path = outDir + "/" + name + "_ig_viewer.png";
	if (!VXDEMO::writePNG(shot.Picture, path))
	{
		report.fail(what, "cannot write " + path);
		return;
	}
	std::vector<uint8_t> expected(size_t(shot.Picture.getWidth()) * shot.Picture.getHeight(), 0);
	bool boxesIn = true;
	for (const std::string& s : shapes)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> indices;
		if (!VXDEMO::shapeTriangles(folder + "/" + s, vertices, indices))
			continue;
		boxesIn = boxesIn && VXDEMO::boxInShot(shot, vertices);
		const std::vector<uint8_t> one = VXDEMO::silhouette(vertices, indices, shot.View, shot.Projection,
		                                                    shot.Picture.getWidth(), shot.Picture.getHeight(), false);
		for (size_t i = 0; i < one.size(); ++i)
			expected[i] |= one[i];
	}
	const VXDEMO::CSilhouetteMatch match = VXDEMO::compareSilhouette(shot.Picture, background, expected);
	ViewerPictures.push_back({inOut(path, outDir), name + "'s instance group (" + inOut(ig, outDir) +
	                                                   ") opened in the viewer's File Open, lit with its lightmaps"});
	std::printf("demo: opened %s in the viewer through its File Open, headless: its frame %u into %s (%ux%u); "
	            "against its shapes' triangles, %u of %u pixels off the edges disagree (%u covered)\n",
	            inOut(ig, outDir).c_str(), shot.Frames, inOut(path, outDir).c_str(), shot.Picture.getWidth(),
	            shot.Picture.getHeight(), match.Disagree, match.Compared, match.Covered);
	if (match.Covered == 0 || match.Disagree > match.Compared / 10000)
		report.fail(what, "the frame does not show the group's shapes");
	else if (!boxesIn)
		report.fail(what, "a shape's box does not lie wholly inside the frame");
}

// The node a skinned mesh's skeleton is exported from: the model's top node, the importer's
// upright group where it made one.
std::string skeletonRoot(Interface* ip, INode* mesh)
{
	INode* top = mesh;
	while (top->GetParentNode() && top->GetParentNode() != ip->GetRootNode())
		top = top->GetParentNode();
	return top->GetName();
}

// A skinned model's shapes, its skeleton and its animation through the plug-in, into folder: the
// shape of one mesh node as stem.shape, of several each as stem_node.shape; then stem.skel and
// stem.anim.
std::vector<CCall> skinCalls(const std::vector<std::string>& meshNodes, const std::string& rootNode,
                             const std::string& stem, const std::string& folder)
{
	std::vector<CCall> calls;
	for (const std::string& meshNode : meshNodes)
	{
		const std::string node = VXDEMO::scriptNode(meshNode);
		const std::string shape = meshNodes.size() == 1 ? stem + ".shape" : stem + "_" + meshNode + ".shape";
		calls.push_back({"VyxExportShape " + node + " " + VXDEMO::scriptString(folder + "/" + shape),
		                 "VyxExportShape " + node, shape});
	}
	const std::string root = VXDEMO::scriptNode(rootNode), skel = stem + ".skel", anim = stem + ".anim";
	calls.push_back({"VyxExportSkeleton " + root + " " + VXDEMO::scriptString(folder + "/" + skel),
	                 "VyxExportSkeleton " + root, skel});
	calls.push_back({"VyxExportAnimation #(" + root + ") " + VXDEMO::scriptString(folder + "/" + anim) + " false",
	                 "VyxExportAnimation #(" + root + ")", anim});
	return calls;
}

// Imports the model in-process to name its nodes and textures, exports it through the host and
// the plug-in, copies its textures beside the exports and reads each file back; then draws it.
void showModel(const CDemoModel& model, const std::string& modelsDir, const std::string& outDir,
               const std::string& host, const std::string& plugin, VXDEMO::CDemoView* view, CReport& report)
{
	const std::string source = modelsDir + "/" + model.File;
	const std::string folder = outDir + "/" + model.Name;
	if (!CFile::fileExists(source))
	{
		report.fail("import of " + model.Name, source + " is missing (Debian's assimp-testmodels)");
		return;
	}
	CFile::createDirectoryTree(folder);

	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	if (!ImportModel(ip, source, &error))
	{
		report.fail("import of " + model.Name, error);
		return;
	}
	std::vector<std::pair<INode*, TriObject*>> meshes = meshNodes(ip);
	size_t faces = 0;
	for (const auto& m : meshes)
		faces += size_t(m.second->mesh.getNumFaces());
	std::vector<std::string> textures;
	for (const auto& map : ip->SceneMaps())
		if (auto* bitmap = dynamic_cast<BitmapTex*>(map.get()))
			if (std::find(textures.begin(), textures.end(), bitmap->GetMapName()) == textures.end())
				textures.push_back(bitmap->GetMapName());
	std::printf("demo: imported %s: %s, %s, %s, %s\n", source.c_str(), counted(meshes.size(), "mesh node").c_str(),
	            counted(faces, "triangle").c_str(), counted(ip->SceneMaterials().size(), "material").c_str(),
	            counted(textures.size(), "texture").c_str());
	if (meshes.empty())
	{
		report.fail("import of " + model.Name, "the model has no mesh");
		return;
	}

	std::vector<CCall> calls;
	// Each shape is named after its node.
	std::vector<std::string> nodeNames;
	for (const auto& m : meshes)
		if (std::string(m.first->GetName()).find_first_of("/\\") != std::string::npos)
			report.fail("export of " + std::string(m.first->GetName()),
			            "a node name with a path separator is no shape file name");
		else
			nodeNames.push_back(m.first->GetName());
	VXDEMO::CModelFiles files;
	if (model.Skinned)
	{
		calls = skinCalls(nodeNames, skeletonRoot(ip, meshes[0].first), model.Name, folder);
		for (size_t k = 0; k + 2 < calls.size(); ++k)
			files.Shapes.push_back(calls[k].File);
		files.Skeleton = calls[calls.size() - 2].File;
		files.Animation = calls.back().File;
	}
	else
	{
		std::string all;
		for (const std::string& name : nodeNames)
		{
			const std::string node = VXDEMO::scriptNode(name);
			calls.push_back({"VyxExportShape " + node + " " + VXDEMO::scriptString(folder + "/" + name + ".shape"),
			                 "VyxExportShape " + node, name + ".shape"});
			all += (all.empty() ? "" : ", ") + node;
		}
		const std::string ig = model.Name + ".ig";
		calls.push_back({"VyxExportInstanceGroup #(" + all + ") " + VXDEMO::scriptString(folder + "/" + ig),
		                 "VyxExportInstanceGroup #(" + counted(nodeNames.size(), "node") + ")", ig});
		files.InstanceGroup = ig;
	}
	const bool exported =
	    exportThroughHost({host, "--plugin", plugin, "--import", source}, calls, model.Name, folder, outDir, report);

	// The textures the shapes name, beside them.
	size_t copied = 0;
	for (const std::string& t : textures)
	{
		const std::string target = folder + "/" + CFile::getFilename(t);
		if (!CFile::fileExists(t) || !CFile::copyFile(target, t))
			report.fail("texture of " + model.Name, t + " cannot be copied");
		else
			++copied;
	}
	if (!textures.empty())
		std::printf("demo:   copied %s beside the shapes\n", counted(copied, "texture").c_str());
	ip->ResetScene();
	if (!exported || !view)
		return;

	// The pictures, from the files alone.
	CPath::clearMap();
	CPath::addSearchPath(folder, false, false);
	if (!view->load(files, error))
	{
		report.fail("drawing of " + model.Name, error);
		return;
	}
	const double length = view->animationLength();
	std::vector<double> times;
	if (model.Skinned)
		for (int k = 0; k < 4; ++k)
			times.push_back(view->animationBegin() + length * k / 4);
	const CAABBox box = view->worldBox(times);
	// The importer turns +Y-up models to the host's +Z up; the others keep their files' axes.
	view->frame(box, IsYUpModel(source));
	const CVector size = box.getHalfSize() * 2;
	const std::string boxText =
	    formatReal("%.3g", size.x) + " x " + formatReal("%.3g", size.y) + " x " + formatReal("%.3g", size.z);
	std::vector<CBitmap> frames;
	if (!model.Skinned)
		times = {0};
	for (size_t k = 0; k < times.size(); ++k)
	{
		CBitmap picture;
		const std::string name = model.Skinned ? model.Name + "_" + std::to_string(k) + ".png" : model.Name + ".png";
		const std::string path = outDir + "/" + name;
		if (!view->draw(times[k], picture) || !VXDEMO::writePNG(picture, path))
		{
			report.fail("drawing of " + model.Name, "cannot read the frame back or write " + path);
			break;
		}
		if (model.Skinned)
			std::printf("demo: drew %s skinned by its skeleton at %s s (%d/4 of its animation) into %s (%ux%u)\n",
			            model.Name.c_str(), formatReal("%g", times[k]).c_str(), int(k), inOut(path, outDir).c_str(),
			            picture.getWidth(), picture.getHeight());
		else
			std::printf("demo: drew %s, %s in a box of %s, lit and textured, into %s (%ux%u)\n", model.Name.c_str(),
			            counted(view->instances().size(), "instance").c_str(), boxText.c_str(),
			            inOut(path, outDir).c_str(), picture.getWidth(), picture.getHeight());
		frames.push_back(std::move(picture));
	}
	if (model.Skinned && frames.size() == 4)
	{
		CBitmap sheet = VXDEMO::contactSheet(frames);
		const std::string path = outDir + "/" + model.Name + "_sheet.png";
		if (!VXDEMO::writePNG(sheet, path))
			report.fail("contact sheet of " + model.Name, "cannot write " + path);
		else
			std::printf("demo: put the four frames of %s on a contact sheet: %s (%ux%u)\n", model.Name.c_str(),
			            inOut(path, outDir).c_str(), sheet.getWidth(), sheet.getHeight());
	}
	// The pose the viewer's played frame shows, as the engine poses it.
	VXDEMO::CPlayedPose pose;
	const bool playing = model.Skinned && model.ViewerFrame >= 0 && view->skeleton();
	if (playing)
		pose = VXDEMO::playedPose(*view, files.Animation, model.ViewerFrame);
	view->unload();
	// The viewer opens the shape files themselves, at the origin.
	std::vector<std::string> shapeFiles;
	for (const CCall& c : calls)
		if (CFile::getExtension(c.File) == "shape")
			shapeFiles.push_back(c.File);
	viewerPicture(model.Name, shapeFiles, files.Skeleton, model.FromFront, folder, outDir, report,
	              playing ? &pose : nullptr);
}

// A host scene's box (Z up) framed from above, drawn and written as PNG; false and reported when
// it cannot be.
bool drawFromAbove(VXDEMO::CDemoView& view, const CAABBox& box, const std::string& path, CBitmap& picture,
                   CReport& report, const std::string& name)
{
	view.frame(box, true, 0.6f);
	if (view.draw(0, picture) && VXDEMO::writePNG(picture, path))
		return true;
	report.fail("drawing of " + name, "cannot read the frame back or write " + path);
	return false;
}

// A 64x64 texture of two colours in cells (columns x rows), written as 24-bit TGA.
bool writePattern(const std::string& path, CRGBA a, CRGBA b, int columns, int rows)
{
	const uint32 size = 64;
	CBitmap picture;
	picture.resize(size, size, CBitmap::RGBA);
	auto& pixels = picture.getPixels();
	for (uint32 y = 0; y < size; ++y)
		for (uint32 x = 0; x < size; ++x)
		{
			const CRGBA c = ((x * uint32(columns) / size) + (y * uint32(rows) / size)) % 2 ? a : b;
			uint8* p = &pixels[(y * size + x) * 4];
			p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = 255;
		}
	COFile f;
	if (!f.open(path, false, false, true) || !picture.writeTGA(f, 24))
		return false;
	f.close();
	return true;
}

// The lit room built in the host: saved as a scene file, exported through the host and the
// plug-in (shapes lit into lightmaps, the instance group with its light, the collision mesh), read
// back, drawn from the files and opened in the viewer.
void showLitRoom(const std::string& outDir, const std::string& host, const std::string& plugin, VXDEMO::CDemoView* view,
                 CReport& report)
{
	const std::string name = "lit_room", folder = outDir + "/" + name;
	CFile::createDirectoryTree(folder);
	// The textures the artist painted: a stone checker and wood stripes.
	const std::string stone = folder + "/stone.tga", wood = folder + "/wood.tga";
	if (!writePattern(stone, CRGBA(200, 196, 186, 255), CRGBA(120, 116, 110, 255), 4, 4) ||
	    !writePattern(wood, CRGBA(222, 184, 135, 255), CRGBA(160, 110, 60, 255), 1, 8))
	{
		report.fail("textures of " + name, "cannot write " + stone + " or " + wood);
		return;
	}
	Interface* ip = GetCOREInterface();
	const VXDEMO::CRoomScene scene = VXDEMO::buildLitRoom(ip, stone, wood);
	const std::string sceneFile = folder + "/room.vxs";
	std::string error;
	// A pool of water in the room's free corner, in the pool the viewer's editor makes.
	VXDEMO::CWaterMaps waterMaps;
	const std::string water = VXDEMO::writeWaterMaps(folder, waterMaps, error)
	                              ? VXDEMO::addWaterPlane(ip, waterMaps, VXDEMO::DemoPoolId)
	                              : std::string();
	if (water.empty())
		report.fail("water of " + name, error);
	if (!SaveSceneFile(ip, sceneFile, &error))
	{
		report.fail("scene of " + name, error);
		return;
	}
	ip->ResetScene();
	std::printf("demo: built a room in the host (%s lightmapped on a floor, a shadow-casting omni light, a "
	            "collision floor, a collision box over the pillar%s) and saved it as %s (%s)\n",
	            counted(scene.Meshes.size() - 1, "box", "boxes").c_str(),
	            water.empty() ? ""
	                          : (", a water plane \"" + water + "\" under the engine's water material in pool " +
	                             std::to_string(VXDEMO::DemoPoolId) + ", its sky and height maps generated as TGA")
	                                .c_str(),
	            inOut(sceneFile, outDir).c_str(), sizeText(sceneFile).c_str());

	std::vector<CCall> calls;
	std::string all;
	VXDEMO::CModelFiles files;
	for (const std::string& mesh : scene.Meshes)
	{
		const std::string node = VXDEMO::scriptNode(mesh);
		// Shadows, lighting into lightmaps beside the shapes, 0.125 units a lumel, no oversampling.
		calls.push_back({"VyxExportShapeEx " + node + " " + VXDEMO::scriptString(folder + "/" + mesh + ".shape") +
		                     " true true " + VXDEMO::scriptString(folder) + " 0 0.125 1 false false false",
		                 "VyxExportShapeEx " + node + " (lightmaps)", mesh + ".shape"});
		all += node + ", ";
		files.Shapes.push_back(mesh + ".shape");
	}
	all += VXDEMO::scriptNode(scene.Light);
	calls.push_back({"VyxExportInstanceGroup #(" + all + ") " + VXDEMO::scriptString(folder + "/room.ig"),
	                 "VyxExportInstanceGroup #(" + counted(scene.Meshes.size(), "mesh", "meshes") + " and the light)",
	                 "room.ig"});
	calls.push_back(
	    {"VyxExportCollision #(" + VXDEMO::scriptNode(scene.Collision) + ") " + VXDEMO::scriptString(folder),
	     "VyxExportCollision #(" + VXDEMO::scriptNode(scene.Collision) + ")", "room.cmb"});
	calls.push_back({"VyxExportPACSPrimitives #(" + VXDEMO::scriptNode(scene.Primitive) + ") " +
	                     VXDEMO::scriptString(folder + "/room.pacs_prim"),
	                 "VyxExportPACSPrimitives #(" + VXDEMO::scriptNode(scene.Primitive) + ")", "room.pacs_prim"});
	if (!water.empty())
		calls.push_back({"VyxExportShape " + VXDEMO::scriptNode(water) + " " +
		                     VXDEMO::scriptString(folder + "/" + water + ".shape"),
		                 "VyxExportShape " + VXDEMO::scriptNode(water) + " (water)", water + ".shape"});
	files.InstanceGroup = "room.ig";
	const bool exported =
	    exportThroughHost({host, "--plugin", plugin, "--scene", sceneFile}, calls, name, folder, outDir, report);
	if (!exported || !view)
		return;
	// The instance group places the shapes; the shapes bring their lightmaps.
	files.Shapes.clear();
	CPath::clearMap();
	CPath::addSearchPath(folder, false, false);
	if (!view->load(files, error))
	{
		report.fail("drawing of " + name, error);
		return;
	}
	CBitmap picture;
	const std::string path = outDir + "/" + name + ".png";
	if (drawFromAbove(*view, view->worldBox({0}), path, picture, report, name))
		std::printf("demo: drew the room's instance group, %s with their lightmaps, into %s (%ux%u)\n",
		            counted(view->instances().size(), "instance").c_str(), inOut(path, outDir).c_str(),
		            picture.getWidth(), picture.getHeight());
	view->unload();
	std::vector<std::string> shapes;
	for (const std::string& mesh : scene.Meshes)
		shapes.push_back(mesh + ".shape");
	viewerPicture(name, shapes, std::string(), false, folder, outDir, report);
	groupViewerPicture(name, folder + "/" + files.InstanceGroup, shapes, folder, outDir, report);
}

// The landscape: a tile bank of generated tiles, a host patch mesh made into the landscape patch
// object by the converter's modifier and painted, saved as a scene file; through the host and
// the converter: the bank set and the zone exported, read back.
void showLandscape(const std::string& outDir, const std::string& host, const std::string& converter,
                   VXDEMO::CDemoView* view, CReport& report)
{
	const std::string name = "landscape", folder = outDir + "/" + name;
	CFile::createDirectoryTree(folder);
	VXDEMO::CDemoBank bank;
	std::string error;
	if (!VXDEMO::writeTileBank(folder, "demo.bank", bank, error))
	{
		report.fail("tile bank", error);
		return;
	}
	std::printf("demo: wrote a tile bank of 2 tile sets (grass, rock), %s and %s, their bitmaps and the "
	            "transitions' alpha beside it: %s (%s)\n",
	            counted(bank.Grass.size() + bank.Rock.size(), "128 tile").c_str(),
	            counted(bank.Grass256.size() + bank.Rock256.size(), "256 tile").c_str(),
	            inOut(folder + "/demo.bank", outDir).c_str(), sizeText(folder + "/demo.bank").c_str());

	// The bank chosen in the tileset tool's panel, which records it for the paint modifier and the
	// converter; the tool, as the host loads it, keeps its logs in the log file.
#ifdef VYX_DEMO_TILESET_PLUGIN
	const std::string tilesetTool = VYX_DEMO_TILESET_PLUGIN;
#else
	const std::string tilesetTool = "the tileset tool (not built)";
#endif
	std::string chosen;
	bool toolLoaded = false;
	{
		CQuietOutput quiet(folder + "/plugin.log");
		std::unique_ptr<CPluginLibrary> tool = CPluginLibrary::Load(tilesetTool, &error);
		if (tool && tool->Class(0))
		{
			toolLoaded = true;
			chosen = VXDEMO::chooseTileBank(GetCOREInterface(), tool->Class(0), folder + "/demo.bank", error);
		}
	}
	if (!toolLoaded || chosen.empty())
	{
		report.fail("tile bank choice", toolLoaded ? error : "cannot load the tileset tool: " + error);
		return;
	}
	std::printf("demo: chose demo.bank in the tileset tool's panel (its bank button, the file dialog answered): it "
	            "shows \"%s\" and records the bank's path in the registry, where the paint modifier and the "
	            "converter read it\n",
	            chosen.c_str());

	// The converter in-process, as the host loads it; its own logs stay in its log file.
	const int quads = 4;
	// The grid is one cell of the Stelvane utility's grid, a landscape zone.
	const float size = float(VX3D::CZoneGrid().ZoneSizeX) / float(quads);
	const std::string sceneFile = folder + "/land.vxs", cellSceneFile = folder + "/land_cell.vxs";
	std::string node, modifier;
	bool loaded = false;
	{
		CQuietOutput quiet(folder + "/plugin.log");
		std::unique_ptr<CPluginLibrary> lib = CPluginLibrary::Load(converter, &error);
		// The paint modifier's plug-in stays loaded for the life of the process, as the host keeps
		// it: the host's undo steps of its painting hold its objects.
#ifdef VYX_DEMO_PAINT_PLUGIN
		static CPluginLibrary* painter = lib ? CPluginLibrary::Load(VYX_DEMO_PAINT_PLUGIN, &error).release() : nullptr;
#else
		CPluginLibrary* painter = nullptr;
		error = "the paint modifier (not built)";
#endif
		if (lib && lib->Class(0) && painter && painter->Class(0))
		{
			loaded = true;
			modifier = lib->Class(0)->ClassName();
			Interface* ip = GetCOREInterface();
			ip->ResetScene();
			node = VXDEMO::buildLandscape(ip, lib->Class(0), painter->Class(0), bank, quads, size, error);
			if (!node.empty() && !SaveSceneFile(ip, sceneFile, &error))
				node.clear();
			// The same scene with the landscape on the Stelvane grid's first cell.
			if (!node.empty() && (!VXDEMO::moveOntoFirstCell(ip, node, float(quads) * size, error) ||
			                      !SaveSceneFile(ip, cellSceneFile, &error)))
				node.clear();
			// The plug-in's objects go before the plug-in.
			ip->ResetScene();
		}
	}
	if (!loaded)
	{
		report.fail("patch converter", "cannot load " + converter + " with the paint modifier" +
		                                   (error.empty() ? std::string() : ": " + error));
		return;
	}
	if (node.empty())
	{
		report.fail("landscape scene", error);
		return;
	}
	std::printf(
	    "demo: built a %dx%d patch mesh of %s-unit patches on hills in the host, turned it into the landscape "
	    "patch object by the converter's modifier \"%s\", painted its 16x16 tiles a patch as a hand paints "
	    "them in the paint modifier's paint window with the registry's bank (grass filled into each patch, "
	    "rock stroked over the hill tops, transitions between) and "
	    "saved it as %s (%s), centred on the origin, and as %s (%s), moved onto the Stelvane grid's first cell\n",
	    quads, quads, formatReal("%g", size).c_str(), modifier.c_str(), inOut(sceneFile, outDir).c_str(),
	    sizeText(sceneFile).c_str(), inOut(cellSceneFile, outDir).c_str(), sizeText(cellSceneFile).c_str());

	// The far bank beside the bank, where the Stelvane utility's snapshot and the landscape read
	// it: the bank's tiles reduced.
	if (!VXDEMO::writeFarBank(folder, "demo.bank", "demo.farbank", error))
	{
		report.fail("far bank", error);
		return;
	}
	std::printf("demo: reduced the bank's tiles into its far bank: %s (%s)\n",
	            inOut(folder + "/demo.farbank", outDir).c_str(), sizeText(folder + "/demo.farbank").c_str());

	// The Stelvane utility installed as a user installs it: the library in a plug-in folder of its
	// own beside its stelvane.cfg, whose cells are the landscape's zones (a cell's sides need
	// vertices between its corners: patches are no cells).
#ifdef VYX_DEMO_STELVANE_PLUGIN
	const std::string stelvaneBuilt = VYX_DEMO_STELVANE_PLUGIN;
#else
	const std::string stelvaneBuilt = "the Stelvane utility (not built)";
#endif
	const uint32 cellSize = VX3D::CZoneGrid().ZoneSizeX;
	const std::string stelvane = VXDEMO::installStelvane(folder, stelvaneBuilt, cellSize, error);
	if (stelvane.empty())
	{
		report.fail("Stelvane utility", error);
		return;
	}
	std::printf("demo: installed the Stelvane utility in %s beside its stelvane.cfg (cells of %u units, the "
	            "landscape's zones; snap 0.1; snapshots 128 pixels a cell)\n",
	            inOut(CFile::getPath(stelvane), outDir).c_str(), cellSize);

	// Zone 0 under its name in the landscape's grid, before lighting (.zone, lit: .zonel), centred
	// on the origin, through the converter: read back, in a folder of its own. The same zone on the
	// Stelvane grid's first cell (the grid's zones start at its origin) through the Stelvane
	// utility's export: its zone bank element named after it, its zone and snapshot beside it in
	// the utility's folders; the viewer and the picture show that one.
	const std::string zoneStem = CFile::getFilenameWithoutExtension(VX3D::CZoneGrid().zoneNameOfId(0));
	const std::string zoneName = zoneStem + ".zone", centred = "centred/" + zoneName;
	CFile::createDirectoryTree(folder + "/centred");
	// The host shares the demo's registry: the converter and the utility load the bank the
	// tileset tool recorded, the utility its far bank beside it.
	const std::vector<CCall> calls = {
	    {"VyxLoadBank()", "VyxLoadBank() (the registry's bank)", ""},
	    {"ExportFenwaZone " + VXDEMO::scriptNode(node) + " " + VXDEMO::scriptString(folder + "/" + centred) + " 0",
	     "ExportFenwaZone " + VXDEMO::scriptNode(node) + " (centred on the origin)", centred}};
	const std::vector<CCall> cellCalls = {
	    {"VyxKestSetDirectory " + VXDEMO::scriptString(folder), "VyxKestSetDirectory (the landscape folder)", ""},
	    {"VyxKestExportZone " + VXDEMO::scriptNode(node) + " " + VXDEMO::scriptString(zoneStem + ".kestzone") +
	         " #(#(\"material\", \"grass\"), #(\"zone\", " + VXDEMO::scriptString(zoneStem) + ")) false true",
	     "VyxKestExportZone " + VXDEMO::scriptNode(node) + " (on the first cell, with its snapshot)",
	     "zones/" + zoneName}};
	if (!exportThroughHost({host, "--plugin", converter, "--scene", sceneFile}, calls, name, folder, outDir, report))
		return;
	// The snapshot renders on the OpenGL driver, which the utility finds through its run path.
	if (!exportThroughHost({host, "--plugin", converter, "--plugin", stelvane, "--scene", cellSceneFile}, cellCalls,
	                       name, folder, outDir, report))
		return;
	// The export's other two files: its snapshot and its zone bank element.
	for (const std::string& file : {"zoneBitmaps/" + zoneStem + ".tga", "zoneKests/" + zoneStem + ".kestzone"})
	{
		const std::string path = folder + "/" + file;
		const std::string what = CFile::fileExists(path) ? describeFile(path) : std::string();
		if (what.empty())
		{
			report.fail("VyxKestExportZone", path + (CFile::fileExists(path) ? " does not read back" : " is missing"));
			return;
		}
		std::printf("demo:     and %s (%s): %s\n", inOut(path, outDir).c_str(), sizeText(path).c_str(), what.c_str());
	}
	if (!view)
		return;

	// The landscape streams lit zones (.zonel); the tool chain has no zone lighter: the utility's
	// zone goes as it is, its lumels unlit.
	const std::string zoneDir = folder + "/zones", litName = zoneStem + ".zonel";
	if (!CFile::copyFile(zoneDir + "/" + litName, zoneDir + "/" + zoneName))
	{
		report.fail("drawing of " + name, "cannot copy zones/" + zoneName + " to " + litName);
		return;
	}
	CPath::clearMap();
	CPath::remapExtension("tga", "dds", true);
	// The landscape finds the bank and its zones through the search paths.
	CPath::addSearchPath(folder, false, false);
	CPath::addSearchPath(zoneDir, false, false);
	const float extent = float(quads) * size;
	// The landscape's grid streams zone 0 around the middle of its square (its rows run down -y),
	// whatever the file holds; within that square: no neighbour to look for. The bank's transition
	// tiles have no bitmaps: the landscape's warnings of them go to its log.
	bool landLoaded = false;
	{
		CQuietOutput quiet(folder + "/landscape.log");
		landLoaded = view->loadLandscape("demo.bank", "demo.farbank", zoneDir, CVector(extent / 2, -extent / 2, 0),
		                                 extent * 0.4f, error);
	}
	if (!landLoaded)
	{
		report.fail("drawing of " + name, error);
		CPath::remapExtension("tga", "dds", false);
		return;
	}
	VX3D::CZone zone;
	{
		CIFile in;
		if (in.open(zoneDir + "/" + zoneName))
			zone.serial(in);
	}
	CAABBox box;
	box.setCenter(zone.getZoneBB().getCenter());
	box.setHalfSize(zone.getZoneBB().getHalfSize());
	CBitmap picture;
	const std::string path = outDir + "/" + name + ".png";
	if (drawFromAbove(*view, box, path, picture, report, name))
		std::printf("demo: drew the Stelvane utility's zone (%s) with the engine's landscape, all of it in near tiles "
		            "(the bank's bitmaps under white static light), into %s (%ux%u)\n",
		            inOut(zoneDir + "/" + zoneName, outDir).c_str(), inOut(path, outDir).c_str(), picture.getWidth(),
		            picture.getHeight());
	view->unloadLandscape();
	CPath::remapExtension("tga", "dds", false);
}
// Frames of a viewer session written as PNG under the output folder: name_0.png, name_1.png...
bool writeShots(const std::string& name, std::vector<VXDEMO::CViewerShot>& shots, const std::vector<std::string>& shows,
                const std::string& outDir, std::vector<std::string>& files, CReport& report)
{
	files.clear();
	for (size_t k = 0; k < shots.size(); ++k)
	{
		const std::string file = name + "_" + std::to_string(k) + ".png";
		if (!VXDEMO::writePNG(shots[k].Picture, outDir + "/" + file))
		{
			report.fail("viewer picture of " + name, "cannot write " + outDir + "/" + file);
			return false;
		}
		files.push_back(file);
		ViewerPictures.push_back({file, k < shows.size() ? shows[k] : name});
	}
	return true;
}

// The water pool bank the viewer's editor saved, read back by the engine.
void describeWaterPools(const std::string& wpf, const std::string& outDir, CReport& report)
{
	VXDEMO::CWaterPoolBank bank;
	try
	{
		bank = VXDEMO::readWaterPools(wpf);
	}
	catch (const Exception& e)
	{
		report.fail("water pool bank", wpf + ": " + e.what());
		return;
	}
	std::printf("demo: added pool 7 \"demo_pool\" in the viewer's water pool editor and saved its bank: %s (%s): "
	            "%s: %s\n",
	            inOut(wpf, outDir).c_str(), sizeText(wpf).c_str(), counted(bank.Pools, "water pool").c_str(),
	            bank.Text.c_str());
	const auto ours = bank.Names.find(7);
	if (ours == bank.Names.end() || ours->second != "demo_pool")
		report.fail("water pool bank", wpf + " lacks the pool the editor added");
}

// The particle editor's tool: the path of its program; none, no particle system.
std::string ParticlesTool;

// The particle system made through the particle editor's workspace (a program of the viewer's
// objects), read back by the engine, then opened in the viewer: frames at two times.
// With an X server, the viewer's windows on screen: its main window with the particle editor beside it,
// the workspace loaded in it and its system started there, as a picture of the screen.
void viewerWindowsPicture(const std::string& ps, const std::string& workspace, const std::string& outDir,
                          CReport& report)
{
	const char* display = std::getenv("DISPLAY");
	if (!display || !*display)
	{
		std::printf("demo: no X server (DISPLAY is not set): no picture of the viewer's windows on screen\n");
		return;
	}
	VXDEMO::CViewerWindowsShot shot;
	std::string error;
	const bool ok = inViewerFolder(
	    outDir, [&](const std::string& viewerDir)
	    { return VXDEMO::shootViewerWindows(ViewerLibrary, DriverDir, viewerDir, ps, workspace, shot, error); });
	const std::string file = "viewer_editor.png";
	if (ok && !VXDEMO::writePNG(shot.Picture, outDir + "/" + file))
		error = "cannot write " + outDir + "/" + file;
	if (!ok || !error.empty())
	{
		report.fail("viewer's windows on screen", error);
		return;
	}
	std::string hidden;
	for (const std::string& caption : shot.Hidden)
		hidden += (hidden.empty() ? "\"" : ", \"") + caption + "\"";
	std::printf(
	    "demo: opened the viewer with its windows on the X server %s, showed the particle editor by its command "
	    "and loaded %s through its menu; the demo %s, placed the editor beside the main window with its "
	    "playback window under it, framed the camera by Reset camera on %s opened as a shape, removed that "
	    "shape and pressed the editor's Start: the screen where they are into %s (%ux%u): the main window "
	    "with its menus over the editor's fountain, the editor's tree showing the workspace and its system, "
	    "its panel \"%s\", \"%s\"\n",
	    display, inOut(workspace, outDir).c_str(),
	    hidden.empty() ? "found no other window shown" : ("hid " + hidden).c_str(), inOut(ps, outDir).c_str(),
	    file.c_str(), shot.Picture.getWidth(), shot.Picture.getHeight(), shot.Particles.c_str(),
	    shot.SystemDate.c_str());
}

void showParticles(const std::string& outDir, CReport& report)
{
	if (ParticlesTool.empty() || ViewerLibrary.empty())
		return;
	const std::string name = "particles", folder = outDir + "/" + name;
	CFile::createDirectoryTree(folder);
	std::vector<std::string> lines;
	const int status = VXDEMO::runHost({ParticlesTool, "--folder", folder, "--driver-dir", DriverDir}, folder,
	                                   folder + "/editor.log", lines);
	if (status != 0)
	{
		report.fail("particle system",
		            lines.empty() ? "vyx_demo_particles exited " + std::to_string(status) : lines.back());
		return;
	}
	const std::string ps = folder + "/fountain.ps", pws = folder + "/demo.pws";
	std::printf("demo: made in the particle editor's workspace (the viewer's objects in-process): %s; saved as the "
	            "editor saves them: %s (%s) and %s (%s)\n",
	            lines.empty() ? "" : lines.back().c_str(), inOut(ps, outDir).c_str(), sizeText(ps).c_str(),
	            inOut(pws, outDir).c_str(), sizeText(pws).c_str());
	// Read back: the system the shape holds.
	std::string what;
	try
	{
		what = VXDEMO::describeParticleSystem(ps);
	}
	catch (const Exception& e)
	{
		report.fail("particle system", ps + " does not read back: " + e.what());
		return;
	}
	std::printf("demo:   read back %s: %s\n", inOut(ps, outDir).c_str(), what.c_str());

	// The viewer opens the system as a shape; its time runs with the frames.
	std::vector<VXDEMO::CViewerShot> shots;
	std::string error;
	const bool ok =
	    inViewerFolder(outDir, [&](const std::string& viewerDir)
	                   { return VXDEMO::shootParticleSystem(ViewerLibrary, DriverDir, viewerDir, ps, shots, error); });
	if (!ok)
	{
		report.fail("viewer picture of " + name, error);
		return;
	}
	std::vector<std::string> files;
	if (!writeShots(name, shots, {"the particle system in the viewer, early", "the same about 0.6 s later"}, outDir,
	                files, report))
		return;
	const size_t moved = VXDEMO::figureAgainst(shots[0].Picture, shots[1].Picture).Pixels;
	std::printf("demo: opened %s in the viewer: frames %u and %u into %s and %s (%ux%u); %zu pixels differ between "
	            "the two\n",
	            inOut(ps, outDir).c_str(), shots[0].Frames, shots[1].Frames, files[0].c_str(), files[1].c_str(),
	            shots[0].Picture.getWidth(), shots[0].Picture.getHeight(), moved);
	if (moved < 50)
		report.fail("viewer picture of " + name, "the particles do not move between the two frames");
	viewerWindowsPicture(ps, pws, outDir, report);
}

// The skinned character that stands on the landscape.
const CDemoModel StandingModel = {"character", "X/BCN_Epileptic.X", true};

// The skinned character placed in the host on the middle of the Stelvane grid's first cell, where
// the utility's zone has its flat middle: imported in-process, its upright group moved there, its
// feet on the ground, saved as
// a scene file, then through the host and the plug-in its shapes, skeleton and animation exported
// into a folder of their own (the model-alone views keep theirs). The skeleton's root is exported
// at the origin: the place goes in the animation's track of the root's position. The files by
// their paths, or none when it failed.
VXDEMO::CModelFiles placeSkinOnCell(const std::string& modelsDir, const std::string& outDir, const std::string& host,
                                    const std::string& plugin, CReport& report)
{
	const std::string name = "skin_on_land", folder = outDir + "/" + name, stem = StandingModel.Name;
	const std::string source = modelsDir + "/" + StandingModel.File, sceneFile = folder + "/" + stem + ".vxs";
	CFile::createDirectoryTree(folder);
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error, root;
	std::vector<std::pair<INode*, TriObject*>> meshes;
	if (ImportModel(ip, source, &error))
	{
		meshes = meshNodes(ip);
		if (meshes.empty())
			error = source + " has no mesh";
	}
	const CVector spot = VXDEMO::CharacterSpot;
	bool saved = false;
	if (!meshes.empty())
	{
		root = skeletonRoot(ip, meshes[0].first);
		saved = VXDEMO::standOnPoint(ip, root, Point3(spot.x, spot.y, spot.z), error) &&
		        SaveSceneFile(ip, sceneFile, &error);
	}
	std::vector<std::string> meshNames;
	for (const auto& m : meshes)
		meshNames.push_back(m.first->GetName());
	ip->ResetScene();
	if (!saved)
	{
		report.fail("placing of " + stem + " on the landscape", error);
		return {};
	}
	std::printf("demo: imported %s in the host, moved its upright group %s onto the middle of the Stelvane grid's "
	            "first cell, its feet on the ground at (%s, %s, %s) (the host's position controller keyed there), "
	            "and saved the scene as %s (%s)\n",
	            source.c_str(), VXDEMO::scriptNode(root).c_str(), formatReal("%g", spot.x).c_str(),
	            formatReal("%g", spot.y).c_str(), formatReal("%g", spot.z).c_str(), inOut(sceneFile, outDir).c_str(),
	            sizeText(sceneFile).c_str());
	const std::vector<CCall> calls = skinCalls(meshNames, root, stem, folder);
	if (!exportThroughHost({host, "--plugin", plugin, "--scene", sceneFile}, calls, name, folder, outDir, report))
		return {};
	VXDEMO::CModelFiles files;
	for (size_t k = 0; k + 2 < calls.size(); ++k)
		files.Shapes.push_back(folder + "/" + calls[k].File);
	files.Skeleton = folder + "/" + calls[calls.size() - 2].File;
	files.Animation = folder + "/" + calls.back().File;
	return files;
}

// The viewer's own session on the files of the skinned model placed on the landscape and of the
// Stelvane utility's zone: the shapes and skeleton opened through its interface, the animation
// added and played through its animation windows, the landscape built through its vegetable
// window from the veget_ keys of its configuration, a scene camera set through its interface and
// chosen by its command; frames kept at two times of the animation, and one of the bare
// landscape that shows where the model is.
void skinOnLandscape(const VXDEMO::CModelFiles& skin, const std::string& outDir, CReport& report)
{
	if (ViewerLibrary.empty() || skin.Shapes.empty())
		return;
	const std::string name = "skin_on_land", land = outDir + "/landscape", zones = land + "/zones";
	const std::string zone = zones + "/1_AA.zone";
	std::vector<std::string> needed = skin.Shapes;
	needed.insert(needed.end(), {skin.Skeleton, skin.Animation, zone, land + "/demo.bank", land + "/demo.farbank"});
	for (const std::string& f : needed)
		if (!CFile::fileExists(f))
		{
			report.fail("viewer picture of " + name, f + " was not exported");
			return;
		}
	const CRGBA background = VXDEMO::CSkinOnLand::Background;
	VXDEMO::CSkinOnLand session;
	session.Shapes = skin.Shapes;
	session.Skeleton = skin.Skeleton;
	session.Animation = skin.Animation;
	session.LandFolder = land;
	session.ZoneFolder = zones;
	// A water pool made in the viewer's water pool editor and its bank saved.
	const std::string wpf = outDir + "/water/demo.wpf";
	CFile::createDirectoryTree(outDir + "/water");
	if (CFile::fileExists(wpf))
		CFile::deleteFile(wpf);
	session.WaterPoolBank = wpf;
	const int(&frames)[2] = session.Frames;
	std::vector<VXDEMO::CViewerShot> shots;
	std::string error;
	const bool ok = inViewerFolder(
	    outDir, [&](const std::string& viewerDir)
	    { return VXDEMO::shootSkinOnLandscape(ViewerLibrary, DriverDir, viewerDir, session, shots, error); });
	if (!ok)
	{
		report.fail("viewer picture of " + name, error);
		return;
	}
	std::vector<std::string> files;
	const std::vector<std::string> shows = {
	    "the skinned character standing on the Stelvane utility's zone in the viewer, frame " +
	        std::to_string(frames[0]),
	    "the same at frame " + std::to_string(frames[1]) + " of its animation"};
	// The bare landscape's frame tells where the model shows; it is no picture of its own.
	const VXDEMO::CViewerShot bare = std::move(shots.back());
	shots.pop_back();
	if (!writeShots(name, shots, shows, outDir, files, report))
		return;
	describeWaterPools(wpf, outDir, report);
	// The model against the bare landscape: in the frame, off its edges, its feet where the
	// ground under its spot projects at the first frame.
	const uint32 w = shots[0].Picture.getWidth(), h = shots[0].Picture.getHeight();
	VXDEMO::CFigure figures[2];
	for (int k = 0; k < 2; ++k)
		figures[k] = VXDEMO::figureAgainst(shots[size_t(k)].Picture, bare.Picture);
	float spotX = 0, spotY = 0;
	const bool spotSeen = VXDEMO::projectInShot(shots[0], VXDEMO::CharacterSpot, spotX, spotY);
	const int tall = figures[0].Bottom - figures[0].Top + 1;
	// As tall as its skin's bind pose projects: all of it above the ground.
	float top = 1e9f, bottom = -1e9f;
	for (const std::string& shape : skin.Shapes)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> triangles;
		VXDEMO::shapeTriangles(shape, vertices, triangles);
		for (const CVector& v : vertices)
			if (float x = 0, y = 0; VXDEMO::projectInShot(shots[0], v, x, y))
				top = std::min(top, y), bottom = std::max(bottom, y);
	}
	// The ground: pixels off the sky; the model moves between the two frames.
	const size_t ground = VXDEMO::offBackground(shots[0].Picture, background);
	const size_t total = size_t(shots[0].Picture.getWidth()) * shots[0].Picture.getHeight(),
	             moved = VXDEMO::figureAgainst(shots[0].Picture, shots[1].Picture).Pixels;
	std::printf(
	    "demo: opened the placed %s's %s and skeleton (%s) in the viewer, added its animation "
	    "through the animation set window and played it, built the viewer's test landscape from its veget_ keys "
	    "(demo.bank, demo.farbank and the Stelvane utility's %s) through its vegetable window, looked "
	    "through a scene camera at the model on the zone's middle: frames %d and %d of the animation into %s "
	    "and %s (%ux%u); %zu%% of the pixels are off the sky, %zu pixels differ between the two\n",
	    StandingModel.Name.c_str(), counted(skin.Shapes.size(), "shape").c_str(),
	    inOut(CFile::getPath(skin.Skeleton), outDir).c_str(), inOut(zone, outDir).c_str(), frames[0], frames[1],
	    files[0].c_str(), files[1].c_str(), shots[0].Picture.getWidth(), shots[0].Picture.getHeight(),
	    ground * 100 / std::max<size_t>(total, 1), moved);
	std::printf("demo:   against the bare landscape through the same camera, the model covers %zu and %zu pixels, "
	            "%d pixels tall at the first frame (its bind pose %d), its lowest %d pixels from where the ground "
	            "under its spot projects\n",
	            figures[0].Pixels, figures[1].Pixels, tall, int(std::lround(bottom - top)),
	            spotSeen ? std::abs(figures[0].Bottom + 1 - int(spotY)) : -1);
	if (ground < total / 5)
		report.fail("viewer picture of " + name, "the landscape does not fill the frame");
	if (moved < total / 1000)
		report.fail("viewer picture of " + name, "the model does not move between the two frames");
	for (const VXDEMO::CFigure& f : figures)
		if (f.Pixels < total / 100)
			report.fail("viewer picture of " + name, "the model covers too little of the frame");
		else if (!f.inside(w, h, 2))
			report.fail("viewer picture of " + name, "the model is cropped by the frame's edges");
	if (!spotSeen || std::abs(figures[0].Bottom + 1 - int(spotY)) > tall / 10 || spotX < float(figures[0].Left) ||
	    spotX > float(figures[0].Right + 1) || std::fabs(float(tall) - (bottom - top)) > (bottom - top) / 20)
		report.fail("viewer picture of " + name, "the model does not stand on the ground at its spot");
}
// Every picture the viewer wrote, read back and tiled on one sheet, two to a row at half size,
// in the order the report names them.
void viewerContactSheet(const std::string& outDir, CReport& report)
{
	std::vector<CBitmap> pictures;
	std::printf("demo: the viewer's pictures:\n");
	for (const CPicture& p : ViewerPictures)
	{
		CBitmap b;
		CIFile in;
		if (!in.open(outDir + "/" + p.File) || !b.load(in) || !b.convertToType(CBitmap::RGBA))
		{
			report.fail("contact sheet", "cannot read " + outDir + "/" + p.File);
			return;
		}
		std::printf("demo:   %-28s %s\n", p.File.c_str(), p.Shows.c_str());
		pictures.push_back(std::move(b));
	}
	if (pictures.empty())
	{
		report.fail("contact sheet", "the viewer wrote no picture");
		return;
	}
	CBitmap sheet = VXDEMO::contactSheet(pictures);
	const std::string path = outDir + "/contact_sheet.png";
	if (!VXDEMO::writePNG(sheet, path))
	{
		report.fail("contact sheet", "cannot write " + path);
		return;
	}
	std::printf("demo: tiled the viewer's %s in that order, two to a row at half size, on %s (%ux%u)\n",
	            counted(pictures.size(), "picture").c_str(), inOut(path, outDir).c_str(), sheet.getWidth(),
	            sheet.getHeight());
}

// The room's water in the viewer: the pool bank its editor saved loaded back through the editor,
// the room's shapes and the water shape opened, frames kept at two times; the water's pixels
// where its outline falls, against the floor around it and between the two frames.
void showWater(const std::string& outDir, CReport& report)
{
	if (ViewerLibrary.empty())
		return;
	const std::string name = "room_water", folder = outDir + "/lit_room", water = folder + "/Pool.shape",
	                  wpf = outDir + "/water/demo.wpf";
	for (const std::string& f : {water, wpf})
		if (!CFile::fileExists(f))
		{
			report.fail("viewer picture of " + name, f + " was not written");
			return;
		}
	std::vector<std::string> shapes;
	for (const char* s : {"Floor", "Crate", "Pillar", "Chest"})
		shapes.push_back(folder + "/" + s + ".shape");
	shapes.push_back(water);
	std::vector<VXDEMO::CViewerShot> shots;
	std::string error;
	const bool ok = inViewerFolder(outDir,
	                               [&](const std::string& viewerDir) {
		                               return VXDEMO::shootWater(ViewerLibrary, DriverDir, viewerDir, shapes, wpf,
		                                                         VXDEMO::DemoPoolId, shots, error);
	                               });
	if (!ok)
	{
		report.fail("viewer picture of " + name, error);
		return;
	}
	std::vector<std::string> files;
	if (!writeShots(name, shots,
	                {"the lit room with its pool of water in the viewer",
	                 "the same about 0.5 s later, the water's ripples moved"},
	                outDir, files, report))
		return;
	// Where the water's outline falls in the frames.
	std::vector<uint8_t> mask;
	{
		CIFile in;
		VX3D::CShapeStream stream;
		if (in.open(water))
			stream.serial(in);
		std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
		auto* ws = dynamic_cast<VX3D::CWaterShape*>(shape.get());
		if (!ws)
		{
			report.fail("viewer picture of " + name, water + " holds no water shape");
			return;
		}
		mask = VXDEMO::waterMask(*ws, shots[0]);
	}
	const VXDEMO::CWaterPixels px = VXDEMO::waterPixels(shots[0].Picture, shots[1].Picture, mask);
	std::printf(
	    "demo: loaded %s in the viewer's water pool editor, opened the room's shapes and %s in the viewer: frames "
	    "%u and %u into %s and %s (%ux%u); the water covers %zu pixels, of mean colour %s against the floor's %s "
	    "around it; %zu of them differ between the two frames, %zu outside it\n",
	    inOut(wpf, outDir).c_str(), inOut(water, outDir).c_str(), shots[0].Frames, shots[1].Frames, files[0].c_str(),
	    files[1].c_str(), shots[0].Picture.getWidth(), shots[0].Picture.getHeight(), px.Inside,
	    VXDEMO::colourText(px.WaterMean).c_str(), VXDEMO::colourText(px.AroundMean).c_str(), px.MovedInside,
	    px.MovedOutside);
	if (px.Inside < 1000)
		report.fail("viewer picture of " + name, "the water's outline covers too little of the frame");
	else if (!px.waterShows())
		report.fail("viewer picture of " + name, "the water does not show over the floor");
	else if (px.MovedInside < px.Inside / 20)
		report.fail("viewer picture of " + name, "the water does not move between the two frames");
}

// The room through the export utility's own viewer launch: the room's scene in the host, the
// utility's options file asking for lighting and the surface lighting test, the room's meshes
// selected and the panel's View button clicked; the viewer it starts keeps a frame. A first
// launch without the surface lighting test tells what that test adds.
void showLaunch(const std::string& outDir, const std::string& plugin, CReport& report)
{
	if (ViewerLibrary.empty())
		return;
	const std::string name = "room_launch", folder = outDir + "/lit_room", sceneFile = folder + "/room.vxs";
	const std::string viewerDir = outDir + "/viewer";
	// The lighting test's object, snapped onto the collision floor and lit from the group's surfaces.
	const std::string config = "search_pathes = { \"" + folder +
	                           "\" };\n"
	                           "object_light_test = \"Crate.shape\";\n";
	const std::vector<std::string> selection = {"Floor", "Crate", "Pillar", "Chest"};
	Interface* ip = GetCOREInterface();
	auto launch = [&](bool surfaceTest, VXDEMO::CLaunchShot& shot, std::string& error)
	{
		ip->ResetScene();
		if (!LoadSceneFile(ip, sceneFile, &error))
		{
			error = "cannot load " + sceneFile + ": " + error;
			return false;
		}
		ip->SetBackGround(0, Point3(0.f, 0.f, 160.f / 255.f));
		CExportOptions options;
		options.ExportLighting = true;
		options.TestSurfaceLighting = surfaceTest;
		options.Shadow = true;
		options.ExportBgColor = true;
		options.SurfaceCellSize = 0.5f;
		// The lightmaps the shapes are lit into, beside the launch's other files.
		options.LightmapPath = viewerDir + "/launch_lightmaps";
		CFile::createDirectoryTree(options.LightmapPath);
		CQuietOutput quiet(viewerDir + "/viewer.log");
		// The exporter's assertion reports go to standard error: into the log too.
		CQuietOutput quietReports(viewerDir + "/viewer.log", 2);
		std::error_code ec;
		const std::filesystem::path previous = std::filesystem::current_path(ec);
		std::filesystem::current_path(viewerDir, ec);
		const bool ok = VXDEMO::launchViewerFromPanel(ip, plugin, ViewerLibrary, DriverDir, viewerDir, config, options,
		                                              selection, 3, shot, error);
		std::filesystem::current_path(previous, ec);
		ip->ResetScene();
		return ok;
	};
	VXDEMO::CLaunchShot plain, shot;
	std::string error;
	if (!launch(false, plain, error) || !launch(true, shot, error))
	{
		report.fail("viewer launch", error);
		return;
	}
	const std::string file = name + ".png";
	if (!VXDEMO::writePNG(shot.Shot.Picture, outDir + "/" + file))
	{
		report.fail("viewer launch", "cannot write " + outDir + "/" + file);
		return;
	}
	ViewerPictures.push_back(
	    {file, "the room as the export utility's View builds it, lit, with the lighting test's object"});
	std::string entries;
	for (const std::string& e : shot.Entries)
		entries += (entries.empty() ? "" : ", ") + e;
	std::printf("demo: loaded %s in the host, wrote the export utility's options (lighting, shadows, surface lighting "
	            "test) and clicked \"View the scene\" on its panel page \"%s\" with %s selected: the viewer it started "
	            "lists %s (%s), the one instance group the launch built; its frame %u, %u "
	            "triangles, into %s (%ux%u)\n",
	            inOut(sceneFile, outDir).c_str(), shot.Panel.c_str(),
	            counted(selection.size(), "mesh", "meshes").c_str(), counted(shot.Entries.size(), "instance").c_str(),
	            entries.c_str(), shot.Shot.Frames, shot.Triangles, file.c_str(), shot.Shot.Picture.getWidth(),
	            shot.Shot.Picture.getHeight());
	// The retriever bank and the global retriever stay inside the launch; the viewer's
	// dynamic-object lighting test runs only when it hands them over with the lit group.
	const bool tested = shot.Triangles > plain.Triangles && (shot.Triangles - plain.Triangles) % 12 == 0;
	std::printf("demo:   the same launch without the surface lighting test draws %u triangles: %s\n", plain.Triangles,
	            tested ? "with it, the launch built the collision world of the room's collision floor and handed its "
	                     "global retriever to the viewer, whose dynamic-object lighting test stands its object "
	                     "(Crate.shape) on that floor; the retriever counts are not exposed"
	                   : "the surface lighting test added nothing");
	if (shot.Entries != selection)
		report.fail("viewer launch", "the viewer lists other instances than the selected meshes");
	if (!tested)
		report.fail("viewer launch", "the surface lighting test gave the viewer no lighting test");
}
} // namespace

int main(int argc, char** argv)
{
	std::string dataDir = "tests/data", outDir, modelsDir = "/usr/share/assimp/models";
	std::string host, plugin, converter, driverDir;
#ifdef VYX_DEMO_HOST
	host = VYX_DEMO_HOST;
	plugin = VYX_DEMO_EXPORT_PLUGIN;
#endif
#ifdef VYX_DEMO_CONVERTER_PLUGIN
	converter = VYX_DEMO_CONVERTER_PLUGIN;
#endif
#ifdef VYX_DEMO_DRIVER_DIR
	driverDir = VYX_DEMO_DRIVER_DIR;
#endif
#ifdef VYX_DEMO_VIEWER
	ViewerLibrary = VYX_DEMO_VIEWER;
#endif
#ifdef VYX_DEMO_PARTICLES
	ParticlesTool = VYX_DEMO_PARTICLES;
#endif
	const char* usage = "usage: vyx_demo --out DIR [--data DIR] [--models DIR] [--host vyx_host] "
	                    "[--plugin vyx_export.so] [--converter vyx_patch_converter.so] [--driver-dir DIR] "
	                    "[--viewer libmodel_inspector_dll_r.so] [--particles vyx_demo_particles] [--verbose]\n"
	                    "The main job: exports test models through the host and the export plug-in, reads them back,\n"
	                    "draws them and opens them in the viewer; everything it writes stays in the --out folder.\n";
	for (int i = 1; i < argc; ++i)
	{
		if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
		{
			std::fputs(usage, stdout);
			return 0;
		}
		if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
			dataDir = argv[++i];
		else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
			outDir = argv[++i];
		else if (!std::strcmp(argv[i], "--models") && i + 1 < argc)
			modelsDir = argv[++i];
		else if (!std::strcmp(argv[i], "--host") && i + 1 < argc)
			host = argv[++i];
		else if (!std::strcmp(argv[i], "--plugin") && i + 1 < argc)
			plugin = argv[++i];
		else if (!std::strcmp(argv[i], "--converter") && i + 1 < argc)
			converter = argv[++i];
		else if (!std::strcmp(argv[i], "--driver-dir") && i + 1 < argc)
			driverDir = argv[++i];
		else if (!std::strcmp(argv[i], "--viewer") && i + 1 < argc)
			ViewerLibrary = argv[++i];
		else if (!std::strcmp(argv[i], "--particles") && i + 1 < argc)
			ParticlesTool = argv[++i];
		else if (!std::strcmp(argv[i], "--verbose"))
			Verbose = true;
		else
		{
			// Every option but --verbose takes a value: one that came last lacks it.
			bool valued = false;
			for (const char* o : {"--data", "--out", "--models", "--host", "--plugin", "--converter", "--driver-dir",
			                      "--viewer", "--particles"})
				valued = valued || !std::strcmp(argv[i], o);
			std::fprintf(stderr, valued ? "vyx_demo: %s needs a value\n%s" : "vyx_demo: unknown option %s\n%s", argv[i],
			             usage);
			return 2;
		}
	}
	if (outDir.empty() || host.empty() || plugin.empty())
	{
		std::fprintf(stderr, "vyx_demo: --out, --host and --plugin are needed\n%s", usage);
		return 2;
	}
	CApplicationContext context;
	// The host runs in the model's folder: the paths it is given are absolute.
	CFile::createDirectoryTree(outDir);
	outDir = std::filesystem::absolute(outDir).lexically_normal().string();
	host = std::filesystem::absolute(host).string();
	plugin = std::filesystem::absolute(plugin).string();
	if (!converter.empty())
		converter = std::filesystem::absolute(converter).string();
	while (outDir.size() > 1 && outDir.back() == '/')
		outDir.pop_back();
	initDebugLogs(outDir.c_str());
#ifdef VYX_DEMO_EXPORT_PLUGIN
	// The plug-ins loaded in this process keep their log and configuration in the output folder.
	CFile::createDirectoryTree(outDir + "/state/plugcfg");
	InitSharedLogs(outDir + "/state", Verbose);
	GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, outDir + "/state/plugcfg");
	// The viewer libraries it opens write there too, not into the working folder.
	VXDEMO::setViewerLogs(GetSharedVyxContext());
#endif
	// The registry (the viewer's window places and settings, the tile tools' bank) and the
	// configuration folder stay in the output folder, for the host's runs too.
	::setenv("XDG_CONFIG_HOME", (outDir + "/config").c_str(), 1);
	::setenv("VYX_CONFIG_HOME", (outDir + "/config/vyx").c_str(), 1);
	VXWIN::CRegistry::instance().setStorageFile(VXWIN::CRegistry::defaultStorageFile());
	if (!ViewerLibrary.empty())
		ViewerLibrary = std::filesystem::absolute(ViewerLibrary).string();
	if (!ParticlesTool.empty())
		ParticlesTool = std::filesystem::absolute(ParticlesTool).string();
	DriverDir = driverDir.empty() ? driverDir : std::filesystem::absolute(driverDir).string();
	if (!Verbose)
	{
		// The engine's debug and information lines go to the log file only.
		DebugLog->removeDisplayer(DefaultStdDisplayer);
		InfoLog->removeDisplayer(DefaultStdDisplayer);
	}
	CReport report;
	try
	{
		VX3D::registerSerial3d();
		std::printf("demo: sample data in %s, test models in %s, output in %s\n", dataDir.c_str(), modelsDir.c_str(),
		            outDir.c_str());

		// A configuration file in the engine's language.
		const std::string cfg = outDir + "/demo.cfg";
		writeText(cfg, "ShapeName = \"box.shape\";\nLodDistances = { 10, 20.5, 40 };\nMipMaps = 7 / 2.5;\n");
		CConfigFile config;
		config.load(cfg);
		std::printf("demo: parsed %s: ShapeName = %s, LodDistances has %u values, MipMaps = %d\n", cfg.c_str(),
		            config.getVar("ShapeName").asString().c_str(), config.getVar("LodDistances").size(),
		            config.getVar("MipMaps").asInt());

		// An image written as TGA, then found by name through the search paths and read back.
		CBitmap picture;
		picture.resize(64, 32, CBitmap::RGBA);
		auto& pixels = picture.getPixels();
		for (uint32 y = 0; y < 32; ++y)
			for (uint32 x = 0; x < 64; ++x)
			{
				uint8* p = &pixels[(y * 64 + x) * 4];
				p[0] = uint8(x * 4);
				p[1] = uint8(y * 8);
				p[2] = 128;
				p[3] = 255;
			}
		{
			COFile f;
			if (!f.open(outDir + "/Gradient.tga", false, false, true) || !picture.writeTGA(f, 32))
				throw Exception("cannot write the sample image");
			f.close();
		}
		CPath::addSearchPath(outDir, false, false);
		std::string found = CPath::lookup("gradient.tga");
		CBitmap back;
		CIFile in;
		if (!in.open(found))
			throw Exception(std::string("cannot open ") + found);
		uint8 depth = back.readTGA(in);
		in.close();
		bool same = depth == 32 && back.getWidth() == 64 && back.getHeight() == 32 &&
		            std::memcmp(&back.getPixels()[0], &pixels[0], 64 * 32 * 4) == 0;
		std::printf("demo: wrote a 64x32 image, looked up \"gradient.tga\" as %s, read it back at %u bits: %s\n",
		            found.c_str(), depth, same ? "identical" : "DIFFERENT");
		if (!same)
			report.fail("sample image", "it reads back different");

		// The exporter's own steps in-process on a real model.
		const std::string wuson = modelsDir + "/OBJ/WusonOBJ.obj";
		if (CFile::fileExists(wuson) && !modelToGeometries(wuson, outDir))
			report.fail("geometry build of " + wuson, "the files read back different");

		// The exports through the host, read back and drawn.
		VXDEMO::CDemoView view;
		std::string error;
		const bool drawing = view.init(driverDir, 640, 480, error);
		if (drawing)
			std::printf("demo: drawing with the engine's OpenGL driver on %s, off-screen 640x480\n",
			            view.renderer().c_str());
		else
			report.fail("driver", error);
		const CDemoModel models[] = {
		    {"simple_skin", "glTF2/simple_skin/simple_skin.gltf", true, true},
		    {"character", "X/BCN_Epileptic.X", true, false, 21},
		    {"spider", "OBJ/spider.obj", false},
		    {"milk_truck", "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", false},
		    {"duck", "Collada/duck.dae", false},
		};
		for (const CDemoModel& m : models)
			showModel(m, modelsDir, outDir, host, plugin, drawing ? &view : nullptr, report);
		showLitRoom(outDir, host, plugin, drawing ? &view : nullptr, report);
		if (converter.empty())
			report.fail("landscape", "no patch converter plug-in given (--converter)");
		else
			showLandscape(outDir, host, converter, drawing ? &view : nullptr, report);
		skinOnLandscape(placeSkinOnCell(modelsDir, outDir, host, plugin, report), outDir, report);
		showWater(outDir, report);
		showLaunch(outDir, plugin, report);
		showParticles(outDir, report);
		view.release();
	}
	catch (const Exception& e)
	{
		report.fail("demo", e.what());
	}
	if (!ViewerLibrary.empty())
		viewerContactSheet(outDir, report);
	std::printf("demo: everything written is in %s (file names above are under it)\n", outDir.c_str());
	if (report.Failures)
	{
		std::fflush(stdout);
		std::fprintf(stderr, "demo: %d steps failed\n", report.Failures);
		return 1;
	}
	return 0;
}
