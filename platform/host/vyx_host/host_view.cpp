#include "host_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <strings.h>
#include <sys/stat.h>

#include "host/scene_file.h"
#include "host_import.h"
#include "model_inspector.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/file_kind.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

const char* const ViewUsage = "  --up-axis y|z            with --import: the model's up axis (default: what the\n"
                              "                           file says)\n"
                              "\nViewing exported files (a window, or headless with --shot):\n"
                              "  vyx_host --view [a.shape|fx.ps|fx.pws|g.ig ...] [--skeleton s.skel]\n"
                              "           [--anim a.anim]... [--shot out.png [--frame N] [--size WxH]]\n"
                              "  --view                   with no file: an empty scene (to build an effect in\n"
                              "                           the particle editor)\n"
                              "  --shot out.png           headless: frame N (3 when not given) written as a PNG\n"
                              "                           of W x H pixels (800 x 600 when not given); frame N\n"
                              "                           shows the animations at time (N - 1) / F seconds, F\n"
                              "                           the viewer's frame rate (30)\n";

namespace
{

// A frame number past this is a typing error, not a wait.
constexpr unsigned long LastShotFrame = 100000;
// A side past this is a typing error, not a picture.
constexpr unsigned long LargestShotSide = 8192;

// The value after an option, which is no option itself.
bool valueOf(int argc, char** argv, int& i, std::string& value, std::string& error)
{
	if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0)
	{
		error = std::string(argv[i]) + " needs a value";
		return false;
	}
	value = argv[++i];
	return true;
}

using TFrameHook = bool (*)(IModelInspector* viewer, const char* driverDir, void (*hook)(VX3D::IDriver*, void*),
                            void* user);

// The headless shot: frame Wanted read back and written, then the keys that end the loop.
struct CShot
{
	unsigned Wanted = 3;
	std::string Path;
	unsigned Frames = 0;
	bool Written = false;
	std::string Error;
	// Asked of the viewer once the picture is written, when files were named: why it shows only
	// the background (empty when something shows), and whether any file gave a shape.
	IModelInspector* Viewer = nullptr;
	const char* (*NothingDrawn)(IModelInspector*, const unsigned char*, unsigned, unsigned, int*) = nullptr;
	std::string Empty;
	bool AnyLoaded = true;
};

constexpr UINT Escape = 27, ExitCommand = 32824;

void shotHook(VX3D::IDriver* driver, void* user)
{
	auto& shot = *static_cast<CShot*>(user);
	HWND view = reinterpret_cast<HWND>(driver->getDisplay());
	if (++shot.Frames == shot.Wanted)
	{
		CBitmap picture;
		COFile file;
		if (!driver->getBuffer(picture))
			shot.Error = "the viewer's frame cannot be read back";
		else
			try
			{
				if (!file.open(shot.Path, false, false, true))
					shot.Error = shot.Path + ": cannot be written: " + UnwritableFileCause(shot.Path, errno);
				else if (!picture.writePNG(file, 24))
					shot.Error = shot.Path + ": cannot be written";
				else
				{
					file.close();
					shot.Written = true;
					int loaded = 1;
					if (shot.NothingDrawn && picture.convertToType(CBitmap::RGBA))
						if (const char* why = shot.NothingDrawn(shot.Viewer, picture.getPixels().getPtr(),
						                                        picture.getWidth(), picture.getHeight(), &loaded))
						{
							shot.Empty = why;
							shot.AnyLoaded = loaded != 0;
						}
				}
			}
			catch (const std::exception&)
			{
				// Not into the viewer's loop, which would show it in a box. A disk that is full tells
				// its cause as a missing folder does.
				const int err = file.writeError();
				shot.Error = shot.Path + ": cannot be written" +
				             (err ? ": " + UnwritableFileCause(shot.Path, err) : std::string());
			}
		::PostMessageA(view, WM_KEYDOWN, Escape, 0);
	}
	else if (shot.Frames > shot.Wanted + 8)
		// A loop that missed its key: the frame's Exit.
		::PostMessageA(::GetParent(view), WM_COMMAND, ExitCommand, 0);
}

// The viewer library, found where the host finds its own libraries. Kept loaded for the process,
// as the viewers' engine state lives in it.
CLibrary* loadViewerLibrary(std::string& error)
{
	static CLibrary viewer;
	if (!viewer.isLibraryLoaded() && !viewer.loadLibrary("model_inspector_dll", true, true, false))
	{
		error = "the viewer library " + CLibrary::decorateLibName("model_inspector_dll") + " does not load";
		return nullptr;
	}
	return &viewer;
}

// Why a file does not read, its name first once (the engine's stream errors start with it).
std::string readError(const std::string& path, const std::string& what)
{
	return what.rfind(path + ": ", 0) == 0 ? what : path + ": " + what;
}

// Opens a file to read, or tells why it does not open: as the import tells it, and then as the
// engine's file refuses it (an empty one opens as none, nor does one past 4 GiB).
bool openToRead(CIFile& file, const std::string& path, std::string& error)
{
	if (std::string why = PlainFileOpenError(path); !why.empty())
	{
		error = std::move(why);
		return false;
	}
	if (file.open(path))
		return true;
	std::error_code ec;
	const uintmax_t size = std::filesystem::file_size(path, ec);
	if (!ec && size == 0)
		error = path + ": is empty";
	else if (!ec && size > 0xffffffffu)
		error = path + ": cannot be opened: " + std::strerror(EFBIG);
	else
		error = path + ": cannot be opened";
	return false;
}

// What a file holds: an engine file by its leading tag ("a shape", "an animation", ...), a scene of
// the host, a collision mesh by its name, an export's XML file by its root; empty for none of these.
std::string heldKind(const std::string& path)
{
	if (!PlainFileOpenError(path).empty())
		return std::string();
	if (std::string kind = VX3D::engineFileKind(path); !kind.empty())
		return kind;
	if (IsSceneFile(path))
		return "a scene of the host";
	// The export's files the viewer does not open: a collision mesh has no tag, its name tells it.
	if (strcasecmp(std::filesystem::path(path).extension().c_str(), ".cmb") == 0)
		return "a collision mesh";
	char head[288] = {};
	std::ifstream in(path, std::ios::binary);
	in.read(head, sizeof head);
	if (const std::string text(head, size_t(in.gcount())); text.rfind("<?xml", 0) == 0)
	{
		if (text.find("<PRIMITIVE_BLOCK>") != std::string::npos)
			return "navigation primitives";
		if (text.find("<WaterPoolManager>") != std::string::npos)
			return "a water pool bank";
		if (text.find("<KESTZONE>") != std::string::npos)
			return "a Kest zone file";
		if (text.find("<KEST_MATERIAL>") != std::string::npos)
			return "a Kest material";
		if (text.find("<KEST_TRANSITION>") != std::string::npos)
			return "a Kest transition";
		if (text.find("<PARTICLE_WORKSPACE>") != std::string::npos)
			return "a particle workspace";
	}
	return std::string();
}

// Where a file of a kind goes, for the message that refuses it elsewhere: " (...)", or empty.
std::string kindHint(const std::string& kind)
{
	std::string hint;
	if (kind == "an animation")
		hint = " (an animation goes with --anim)";
	else if (kind == "a shape")
		hint = " (a shape goes with --view)";
	else if (kind == "a skeleton")
		hint = " (a skeleton goes with --skeleton)";
	else if (kind == "a vegetable")
		hint = " (the viewer's Vegetable window, key 7, opens it for its test landscape)";
	else if (kind == "a collision mesh" || kind == "a LOD character" || kind == "a skeleton weight template" ||
	         kind.rfind("a Kest ", 0) == 0)
		hint = " (the viewer does not show it)";
	else if (kind == "a water pool bank")
		hint = " (the water pool editor's Load, key 6, opens it)";
	else if (kind == "a scene of the host")
		hint = " (load it with --scene and export its nodes first)";
	else if (kind == "a particle workspace")
		hint = " (--view shows the systems it names)";
	else if (kind == "navigation primitives")
		hint = " (the viewer does not show them)";
	else if (kind == "a tile bank" || kind == "a far tile bank")
		hint = " (the viewer shows its tiles in its test landscape, from the veget_ keys of model_inspector.cfg)";
	else if (kind == "a landscape zone")
		hint = " (the viewer shows zones in its test landscape, from the veget_ keys of model_inspector.cfg)";
	return hint;
}

// Why a file does not read as the kind wanted: an engine file of another kind is named as that, and
// a file that is no engine file (a model, a picture) as such, not as damaged.
std::string wrongKindOrReadError(const std::string& path, const std::string& wanted, const std::string& named,
                                 const std::string& what)
{
	const std::string kind = heldKind(path);
	if (kind.empty())
		return path + ": not an exported file: import it with --import and export it first";
	// A skeleton is a shape file: one that does not read as either is damaged.
	if (kind == wanted || (kind == "a skeleton" && wanted == "a shape"))
		return readError(path, what);
	return path + ": holds " + kind + ", not " + named + kindHint(kind);
}

// The engine's reason a file does not read: its stream errors name the file; anything else (a class
// the file names that no build has) is told as damage.
std::string engineReadError(const std::string& path, const std::exception& e)
{
	if (dynamic_cast<const EStream*>(&e))
		return e.what();
	return path + ": damaged (" + e.what() + ")";
}

std::unique_ptr<VX3D::CAnimation> readAnimation(const std::string& path, std::string& error)
{
	auto animation = std::make_unique<VX3D::CAnimation>();
	CIFile file;
	if (!openToRead(file, path, error))
		return nullptr;
	try
	{
		animation->serial(file);
	}
	catch (const std::exception& e)
	{
		error = wrongKindOrReadError(path, "an animation", "an animation", engineReadError(path, e));
		return nullptr;
	}
	return animation;
}

// A shape file that reads, a skeleton when one is wanted and another shape otherwise.
bool readsAsShape(const std::string& path, bool skeleton, std::string& error)
{
	CIFile file;
	if (!openToRead(file, path, error))
		return false;
	try
	{
		VX3D::CShapeStream stream;
		stream.serial(file);
		std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
		const bool isSkeleton = dynamic_cast<VX3D::CSkeletonShape*>(shape.get()) != nullptr;
		if (skeleton && !isSkeleton)
		{
			error = path + ": holds a shape, not a skeleton (a shape goes with --view)";
			return false;
		}
		// A skeleton alone draws nothing.
		if (!skeleton && isSkeleton)
		{
			error = path + ": holds a skeleton, not a shape (a skeleton goes with --skeleton)";
			return false;
		}
		// A particle system's shape keeps its system as bytes, read when it is shown: read here.
		if (auto* system = dynamic_cast<VX3D::CParticleSystemShape*>(shape.get()))
			std::unique_ptr<VX3D::CParticleSystem>(system->instantiateSystem(nullptr, true));
	}
	catch (const std::exception& e)
	{
		error = wrongKindOrReadError(path, "a shape", skeleton ? "a skeleton" : "a shape", engineReadError(path, e));
		return false;
	}
	return true;
}

// A texture a shape names: where the viewer finds it (empty when nowhere), else the line telling so.
struct CShapeTexture
{
	std::string Name, Found, NotFound;
};

void collectTexture(const char* texture, const char* found, const char* notFound, void* user)
{
	static_cast<std::vector<CShapeTexture>*>(user)->push_back(
	    {texture, found ? found : std::string(), notFound ? notFound : std::string()});
}

} // namespace

void useSharedContext();

namespace
{

// The textures the materials of a shape file name, as the viewer finds them; none for another file.
std::vector<CShapeTexture> shapeTextures(const std::string& path)
{
	std::vector<CShapeTexture> textures;
	if (heldKind(path) != "a shape")
		return textures;
	useSharedContext();
	std::string error;
	CLibrary* library = loadViewerLibrary(error);
	using TShapeTextures = bool (*)(const char*, void (*)(const char*, const char*, const char*, void*), void*);
	auto each = library ? reinterpret_cast<TShapeTextures>(library->getSymbolAddress("VyxModelInspectorShapeTextures"))
	                    : nullptr;
	if (each)
		each(path.c_str(), &collectTexture, &textures);
	return textures;
}

// An instance group file that reads; its shapes' names into shapes when given.
bool readsAsGroup(const std::string& path, std::string& error, std::vector<std::string>* shapes = nullptr)
{
	CIFile file;
	if (!openToRead(file, path, error))
		return false;
	try
	{
		VX3D::CInstanceGroup group;
		group.serial(file);
		// As the viewer names them: a name without an extension is a .shape file.
		for (uint32 i = 0; shapes && i < group.getNumInstance(); ++i)
		{
			std::string name;
			group.resolveShapeName(i, name);
			shapes->push_back(name);
		}
	}
	catch (const std::exception& e)
	{
		error = wrongKindOrReadError(path, "an instance group", "an instance group", engineReadError(path, e));
		return false;
	}
	return true;
}

// The particle systems a workspace (.pws) names, as full paths: its nodes' paths are relative to
// its folder, in either separator.
bool workspaceSystems(const std::string& path, std::vector<std::string>& systems, std::string& error)
{
	CIFile file;
	if (!openToRead(file, path, error))
		return false;
	try
	{
		CIXml xml;
		if (!xml.init(file))
			throw EStream(path + ": is no workspace");
		xml.xmlPush("PARTICLE_WORKSPACE");
		if (xml.serialVersion(0) != 0)
			throw EStream(path + ": a workspace of a newer version");
		std::string name;
		xml.xmlSerial(name, "NAME");
		xml.xmlPush("PS_LIST");
		uint32 count = 0;
		xml.xmlSerial(count, "NUM_NODES");
		const std::filesystem::path folder = std::filesystem::path(path).parent_path();
		// Each node read before the next is counted: a damaged count ends at the first missing one.
		for (uint32 k = 0; k < count; ++k)
		{
			xml.xmlPush("PROJECT_FILE");
			if (xml.serialVersion(2) > 2)
				throw EStream(path + ": a workspace node of a newer version");
			std::string relative;
			xml.xmlSerial(relative, "RELATIVE_PATH");
			xml.xmlPop();
			std::replace(relative.begin(), relative.end(), '\\', '/');
			const std::filesystem::path p(relative);
			systems.push_back((p.is_absolute() ? p : folder / p).lexically_normal().string());
		}
		xml.xmlPop();
		xml.xmlPop();
	}
	catch (const std::exception& e)
	{
		error = readError(path, std::string("is no readable workspace: ") + e.what());
		return false;
	}
	return true;
}

// The file a read file is (its device and inode), or none when it does not exist.
bool sameFile(const struct stat& file, const std::string& path)
{
	struct stat other;
	return ::stat(path.c_str(), &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino;
}

// Why the shot's picture would replace a file the shot reads (a shape, a system a workspace names,
// a group or a shape of it found beside it, the skeleton, an animation), by the file's identity,
// not its spelling; empty when it replaces none.
std::string shotReplacesRead(const CViewOptions& options, const std::vector<std::string>& files,
                             const std::vector<std::string>& groups)
{
	struct stat shot;
	if (::stat(options.Shot.c_str(), &shot) != 0)
		return std::string();
	std::vector<std::pair<std::string, std::string>> read; // what, file
	for (const std::string& f : options.Shapes)
		read.emplace_back("--view", f);
	for (const std::string& f : files)
		read.emplace_back("--view", f);
	for (const std::string& g : groups)
	{
		std::vector<std::string> shapes;
		std::string ignored;
		if (readsAsGroup(g, ignored, &shapes))
			for (const std::string& name : shapes)
				read.emplace_back("a shape of " + g,
				                  (std::filesystem::path(g).parent_path() / CFile::getFilename(name)).string());
	}
	// The textures the shapes draw, where the viewer finds them.
	for (size_t k = 0, shapes = read.size(); k < shapes; ++k)
		for (const CShapeTexture& t : shapeTextures(read[k].second))
			if (!t.Found.empty())
				read.emplace_back("a texture of " + read[k].second, t.Found);
	if (!options.Skeleton.empty())
		read.emplace_back("--skeleton", options.Skeleton);
	for (const std::string& a : options.Animations)
		read.emplace_back("--anim", a);
	for (const auto& [what, path] : read)
		if (sameFile(shot, path))
			return options.Shot + ": the shot would replace a file it reads (" + what + " " + path +
			       "): name another file for the picture";
	return std::string();
}

// The files to view: a workspace stands for its systems.
bool withWorkspaceSystems(const std::vector<std::string>& files, std::vector<std::string>& shapes, std::string& error)
{
	for (const std::string& f : files)
	{
		// Taken as what it holds: a workspace under any name, and an engine file named .pws as that
		// file.
		const std::string ext = CFile::getExtension(f), kind = heldKind(f);
		if (kind == "a particle workspace" || (kind.empty() && (ext == "pws" || ext == "PWS")))
		{
			if (!workspaceSystems(f, shapes, error))
				return false;
		}
		else
			shapes.push_back(f);
	}
	return true;
}

// The bones a shape's skin names (none for a rigid one); false for a kind of shape that does not
// tell.
bool skinBones(const VX3D::IShape& shape, std::set<std::string>& bones)
{
	const auto add = [&](const std::vector<std::string>& names) { bones.insert(names.begin(), names.end()); };
	const auto addGeom = [&](const VX3D::IMeshGeom* geom)
	{
		if (const auto* plain = dynamic_cast<const VX3D::CMeshGeom*>(geom))
			add(plain->getBonesName());
		else if (const auto* mrm = dynamic_cast<const VX3D::CMeshMRMGeom*>(geom))
			add(mrm->getBonesName());
	};
	if (const auto* mesh = dynamic_cast<const VX3D::CMesh*>(&shape))
		addGeom(&mesh->getMeshGeom());
	else if (const auto* mrm = dynamic_cast<const VX3D::CMeshMRM*>(&shape))
		addGeom(&mrm->getMeshGeom());
	else if (const auto* lods = dynamic_cast<const VX3D::CMeshMultiLod*>(&shape))
		for (uint s = 0; s < lods->getNumSlotMesh(); ++s)
			addGeom(lods->getMeshGeom(s));
	else
		return false;
	return true;
}

std::unique_ptr<VX3D::IShape> readShape(const std::string& path)
{
	CIFile file;
	if (!file.open(path))
		return nullptr;
	try
	{
		VX3D::CShapeStream stream;
		stream.serial(file);
		return std::unique_ptr<VX3D::IShape>(stream.getShapePointer());
	}
	catch (const std::exception&)
	{
		return nullptr;
	}
}

// What a skeleton and animations that are not the shapes' would draw wrong, one line each: a shape
// that names none of the skeleton's bones, an animation that animates none of the bones nor the
// shape it goes to (the first). The picture is made all the same.
std::vector<std::string> mismatchWarnings(const std::vector<std::string>& shapes, const std::string& skeletonPath,
                                          const std::vector<std::string>& animationPaths,
                                          const std::vector<std::unique_ptr<VX3D::CAnimation>>& animations)
{
	std::vector<std::string> lines;
	std::set<std::string> bones;
	if (!skeletonPath.empty())
	{
		std::unique_ptr<VX3D::IShape> read = readShape(skeletonPath);
		if (const auto* skeleton = dynamic_cast<const VX3D::CSkeletonShape*>(read.get()))
			for (const VX3D::CBoneBase& bone : skeleton->getBones())
				bones.insert(bone.BoneName);
		for (const std::string& path : shapes)
		{
			std::set<std::string> named;
			std::unique_ptr<VX3D::IShape> shape = readShape(path);
			if (shape && skinBones(*shape, named) &&
			    std::none_of(named.begin(), named.end(), [&](const std::string& b) { return bones.count(b) != 0; }))
				lines.push_back(path + " names none of the bones of " + skeletonPath);
		}
	}
	// The first shape's own animated materials count as its values too.
	std::set<std::string> materials;
	if (!shapes.empty())
		if (std::unique_ptr<VX3D::IShape> first = readShape(shapes[0]))
			if (const auto* base = dynamic_cast<const VX3D::CMeshBase*>(first.get()))
				for (const auto& [id, material] : base->getAnimatedMaterials())
					materials.insert(material.Name);
	for (size_t a = 0; a < animations.size(); ++a)
	{
		std::set<std::string> tracks;
		animations[a]->getTrackNames(tracks);
		// A track of the entry's own values has no prefix; a bone's or a material's is "name.value".
		const bool any = std::any_of(tracks.begin(), tracks.end(),
		                             [&](const std::string& track)
		                             {
			                             const size_t dot = track.rfind('.');
			                             if (dot == std::string::npos)
				                             return true;
			                             const std::string owner = track.substr(0, dot);
			                             return bones.count(owner) != 0 || materials.count(owner) != 0;
		                             });
		if (!tracks.empty() && !any && !shapes.empty())
			lines.push_back(animationPaths[a] + (skeletonPath.empty() ? " animates nothing of " + shapes[0]
			                                                          : " animates none of the bones of " +
			                                                                skeletonPath + " nor " + shapes[0]));
	}
	return lines;
}

} // namespace

// The host's own engine, which reads the files and loads the viewer, works in the plug-ins'
// context, whose logs the viewer library writes into too: for the process, as they are.
void useSharedContext()
{
	static IVyxContext* const context =
	    IVyxContext::isContextInitialised() ? nullptr : new CLibraryContext(*GetSharedVyxContext());
	(void)context;
}

std::string shapeTexturesNote(const std::string& path, std::vector<std::string>& warnings)
{
	std::string names;
	for (const CShapeTexture& t : shapeTextures(path))
	{
		names += (names.empty() ? ", textures " : ", ") + t.Name;
		if (!t.NotFound.empty())
			warnings.push_back(t.NotFound);
	}
	return names;
}

std::string exportedFileRefusal(const std::string& path, const std::string& wanted)
{
	const std::string kind = VX3D::engineFileKind(path);
	return kind.empty() ? std::string()
	                    : path + ": holds " + kind + ", an exported file, not " + wanted + kindHint(kind);
}

int takeUpAxisOption(int argc, char** argv, int& i, CImportOptions& options, std::string& error)
{
	if (std::string(argv[i]) != "--up-axis")
		return 0;
	std::string value;
	if (!valueOf(argc, argv, i, value, error))
		return -1;
	if (options.UpAxis != CImportOptions::UpAxisOfFile || (value != "y" && value != "z"))
	{
		error = options.UpAxis != CImportOptions::UpAxisOfFile ? "--up-axis is repeated"
		                                                       : "--up-axis wants y or z, not " + value;
		return -1;
	}
	options.UpAxis = value == "y" ? CImportOptions::YUp : CImportOptions::ZUp;
	return 1;
}

int takeViewOption(int argc, char** argv, int& i, CViewOptions& options, std::string& error)
{
	const std::string a = argv[i];
	std::string value;
	if (a == "--view")
	{
		if (!options.Shapes.empty())
		{
			error = "--view is repeated: name every shape after one --view";
			return -1;
		}
		if (options.View)
		{
			error = "--view is repeated: name every shape after one --view";
			return -1;
		}
		options.View = true;
		while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
			options.Shapes.push_back(argv[++i]);
		return 1;
	}
	if (a == "--skeleton" || a == "--shot" || a == "--frame")
	{
		if (!valueOf(argc, argv, i, value, error))
			return -1;
		const bool frame = a == "--frame";
		if ((a == "--skeleton" && !options.Skeleton.empty()) || (a == "--shot" && !options.Shot.empty()) ||
		    (frame && options.FrameGiven))
		{
			error = a + " is repeated";
			return -1;
		}
		if (a == "--skeleton")
			options.Skeleton = value;
		else if (a == "--shot")
			options.Shot = value;
		else
		{
			char* end = nullptr;
			errno = 0;
			const unsigned long n = std::strtoul(value.c_str(), &end, 10);
			if (value.empty() || value[0] == '-' || *end || errno || n == 0 || n > LastShotFrame)
			{
				error = "--frame wants a frame number from 1 to " + std::to_string(LastShotFrame) + ", not " + value;
				return -1;
			}
			options.ShotFrame = unsigned(n);
			options.FrameGiven = true;
		}
		return 1;
	}
	if (a == "--size")
	{
		if (!valueOf(argc, argv, i, value, error))
			return -1;
		if (options.SizeGiven)
		{
			error = "--size is repeated";
			return -1;
		}
		const size_t x = value.find('x');
		unsigned long side[2] = {0, 0};
		bool sound = x != std::string::npos;
		for (int k = 0; k < 2 && sound; ++k)
		{
			const std::string part = k == 0 ? value.substr(0, x) : value.substr(x + 1);
			char* end = nullptr;
			errno = 0;
			side[k] = std::strtoul(part.c_str(), &end, 10);
			sound = !part.empty() && part[0] >= '0' && part[0] <= '9' && !*end && !errno && side[k] > 0 &&
			        side[k] <= LargestShotSide;
		}
		if (!sound)
		{
			error = "--size wants WxH, each from 1 to " + std::to_string(LargestShotSide) + " pixels, not " + value;
			return -1;
		}
		options.ShotWidth = unsigned(side[0]);
		options.ShotHeight = unsigned(side[1]);
		options.SizeGiven = true;
		return 1;
	}
	if (a == "--anim")
	{
		if (!valueOf(argc, argv, i, value, error))
			return -1;
		options.Animations.push_back(value);
		return 1;
	}
	return 0;
}

std::string checkViewOptions(const CViewOptions& options, bool sceneOrScript)
{
	if (!options.requested())
	{
		if (!options.Skeleton.empty() || !options.Animations.empty() || !options.Shot.empty() || options.FrameGiven ||
		    options.SizeGiven)
			return "--skeleton, --anim, --shot, --frame and --size go with --view";
		return std::string();
	}
	if (sceneOrScript)
		return "--view opens exported files: it goes with no --plugin, --scene, --import, --list, --script or --save";
	if (options.FrameGiven && options.Shot.empty())
		return "--frame goes with --shot";
	if (options.SizeGiven && options.Shot.empty())
		return "--size goes with --shot";
	return std::string();
}

bool runViewer(const CViewOptions& options, std::string& error)
{
	useSharedContext();
	const bool headless = !options.Shot.empty();
	if (headless)
		// Drawn off-screen only: the driver opens no window on a display.
		::unsetenv("DISPLAY");
	else if (const char* display = std::getenv("DISPLAY"); !display || !*display)
	{
		error = "no display to show the viewer on (DISPLAY is not set); --shot out.png keeps a frame instead";
		return false;
	}
	// Every file read here first, so that a bad one is named before the viewer starts (which only
	// warns of it); the animations are kept and handed over to the viewer, which owns them then.
	VX3D::registerSerial3d();
	// Instance groups go in as File Open opens them, the shapes as shape files; a workspace stands
	// for its systems.
	std::vector<std::string> files, shapes, groups;
	if (!withWorkspaceSystems(options.Shapes, files, error))
		return false;
	for (const std::string& f : files)
		(heldKind(f) == "an instance group" ? groups : shapes).push_back(f);
	if (headless)
		if (error = shotReplacesRead(options, files, groups); !error.empty())
			return false;
	for (const std::string& f : shapes)
		if (!readsAsShape(f, false, error))
			return false;
	for (const std::string& f : groups)
		if (!readsAsGroup(f, error))
			return false;
	if (!options.Skeleton.empty() && shapes.empty())
	{
		error = "--skeleton binds shapes: name a shape file with --view";
		return false;
	}
	// An animation goes to the first entry: with none it would be dropped.
	if (!options.Animations.empty() && files.empty())
	{
		error = "--anim animates shapes: name a shape file with --view";
		return false;
	}
	if (!options.Skeleton.empty() && !readsAsShape(options.Skeleton, true, error))
		return false;
	std::vector<std::unique_ptr<VX3D::CAnimation>> animations;
	for (const std::string& path : options.Animations)
	{
		animations.push_back(readAnimation(path, error));
		if (!animations.back())
			return false;
	}

	for (const std::string& line : mismatchWarnings(shapes, options.Skeleton, options.Animations, animations))
		std::fprintf(stderr, "vyx_host: %s\n", VXMISC::escapeForDisplay(line).c_str());

	CLibrary* library = loadViewerLibrary(error);
	if (!library)
		return false;
	auto get =
	    reinterpret_cast<TModelInspectorGetInterface>(library->getSymbolAddress(VYX_MODEL_INSPECTOR_GET_INTERFACE));
	auto release = reinterpret_cast<TModelInspectorReleaseInterface>(
	    library->getSymbolAddress(VYX_MODEL_INSPECTOR_RELEASE_INTERFACE));
	auto frameHook = reinterpret_cast<TFrameHook>(library->getSymbolAddress("VyxModelInspectorTestHook"));
	auto shotSetup = reinterpret_cast<bool (*)(IModelInspector*, unsigned, unsigned)>(
	    library->getSymbolAddress("VyxModelInspectorShot"));
	auto openGroup = reinterpret_cast<bool (*)(IModelInspector*, const char*)>(
	    library->getSymbolAddress("VyxModelInspectorOpenInstanceGroup"));
	auto loopError =
	    reinterpret_cast<const char* (*)(IModelInspector*)>(library->getSymbolAddress("VyxModelInspectorLoopError"));
	auto groupError =
	    reinterpret_cast<const char* (*)(IModelInspector*)>(library->getSymbolAddress("VyxModelInspectorGroupError"));
	auto developedFrame =
	    reinterpret_cast<unsigned (*)(IModelInspector*)>(library->getSymbolAddress("VyxModelInspectorDevelopedFrame"));
	auto shotFrame =
	    reinterpret_cast<bool (*)(IModelInspector*, unsigned)>(library->getSymbolAddress("VyxModelInspectorShotFrame"));
	auto addAnimationFile = reinterpret_cast<bool (*)(IModelInspector*, VX3D::CAnimation*, const char*, unsigned)>(
	    library->getSymbolAddress("VyxModelInspectorAddAnimationFile"));
	if (!get || !release || (headless && (!frameHook || !shotSetup)) || (!groups.empty() && !openGroup) ||
	    (!options.Animations.empty() && !addAnimationFile))
	{
		error = "the viewer library lacks its exports";
		return false;
	}
	IModelInspector* viewer = get(IModelInspector::InterfaceVersion);
	if (!viewer)
	{
		error = "the viewer library gives no viewer";
		return false;
	}
	CShot shot;
	shot.Wanted = options.ShotFrame;
	shot.Path = options.Shot;
	shot.Viewer = viewer;
	shot.NothingDrawn =
	    reinterpret_cast<const char* (*)(IModelInspector*, const unsigned char*, unsigned, unsigned, int*)>(
	        library->getSymbolAddress("VyxModelInspectorNothingDrawn"));
	if (headless)
	{
		frameHook(viewer, nullptr, &shotHook, &shot);
		shotSetup(viewer, options.ShotWidth, options.ShotHeight);
	}
	bool ok = false;
	// Windowed, the viewer's menus, bars and windows are shown with its 3D view where the window
	// stand-in has a screen face (without one, the 3D view alone).
	if (!headless)
		VXUI::openScreen();
	if (viewer->isInstanceRunning())
		error = "a viewer is running already";
	else if (!viewer->initUI(nullptr))
		error = "the viewer does not start: its 3D driver cannot be opened";
	else
	{
		if (!shapes.empty() && !viewer->loadMesh(shapes, options.Skeleton.empty() ? nullptr : options.Skeleton.c_str()))
			error = options.Skeleton + ": the skeleton cannot be read";
		else if (const auto bad = std::find_if(groups.begin(), groups.end(),
		                                       [&](const std::string& g) { return !openGroup(viewer, g.c_str()); });
		         bad != groups.end())
		{
			const char* why = groupError ? groupError(viewer) : nullptr;
			error = *bad + ": " + (why ? why : "the instance group cannot be read");
		}
		else
		{
			// Into the first entry's set: the skeleton, or the first shape; saved as the path given.
			for (size_t a = 0; a < animations.size(); ++a)
				addAnimationFile(viewer, animations[a].release(), options.Animations[a].c_str(), 0);
			// The pose of the frame asked for is framed.
			if (headless && options.FrameGiven && shotFrame)
				shotFrame(viewer, options.ShotFrame);
			viewer->resetCamera();
			// A particle system is shot once it has developed, unless a frame was asked for.
			if (headless && !options.FrameGiven && developedFrame)
				if (const unsigned frame = developedFrame(viewer); frame > shot.Wanted)
					shot.Wanted = frame;
			viewer->go();
			// An error that ended the loop ends the run as a failure, with the viewer's reason.
			const char* stopped = loopError ? loopError(viewer) : nullptr;
			ok = !stopped;
			if (stopped)
				error = std::string("the viewer stopped on an error: ") + stopped;
		}
		viewer->closeUI();
	}
	VXUI::closeScreen();
	if (headless)
		frameHook(viewer, nullptr, nullptr, nullptr);
	release(viewer);
	if (ok && headless && !shot.Written)
	{
		error = !shot.Error.empty() ? shot.Error
		                            : "the viewer ended after " + std::to_string(shot.Frames) +
		                                  " frames, before frame " + std::to_string(shot.Wanted);
		ok = false;
	}
	if (ok && !shot.Empty.empty())
	{
		// An empty scene asked for is told, and is no failure.
		const std::string line =
		    shot.Path + ": nothing was drawn: " + (options.Shapes.empty() ? "no file was named" : shot.Empty);
		// Nothing named could be drawn at all: the shot failed.
		if (!shot.AnyLoaded && !options.Shapes.empty())
		{
			error = line;
			return false;
		}
		std::fprintf(stderr, "%s\n", VXMISC::escapeForDisplay(line).c_str());
	}
	return ok;
}
