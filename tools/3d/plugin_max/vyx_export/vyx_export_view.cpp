// The viewer launch: the selection is built in memory (skeletons, shapes, animations, cameras)
// and handed to the viewer library, whose loop runs here until its window closes.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "export_lightmap_light.h"
#include "export_patch_object.h"
#include "host_screen.h"
#include "model_inspector.h"
#include "progress.h"
#include "ui/model.h"
#include "viewer_lighting.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/string_common.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/retriever_bank.h"
#include "vyx_export.h"
#include "win/user_config.h"

using namespace VXMISC;

namespace
{

const char* const CurrentAnimation = "3dsmax current animation";

// This library's texture size flag set from the viewer's driver (1: any size, 0: powers of 2 only,
// -1: unknown, left as it is) for the life of a launch.
class CAnySizeTextures
{
public:
	explicit CAnySizeTextures(int anySize) : _Before(VX3D::CTextureFile::SupportNonPowerOfTwoTextures)
	{
		if (anySize >= 0)
			VX3D::CTextureFile::SupportNonPowerOfTwoTextures = anySize == 1;
	}
	~CAnySizeTextures() { VX3D::CTextureFile::SupportNonPowerOfTwoTextures = _Before; }
	CAnySizeTextures(const CAnySizeTextures&) = delete;
	CAnySizeTextures& operator=(const CAnySizeTextures&) = delete;

private:
	bool _Before;
};

// The names the launch gives the viewer's shapes. The viewer's bank keeps the first shape of a
// name, so a mesh that bears the name of another, different mesh gets a name of its own (its name
// and " (2)", " (3)", ... before the extension); one equal to a mesh named before shares its name.
class CViewShapeNames
{
public:
	// A name the scene gives, which no name made up here may take.
	void reserve(const std::string& name) { _Taken.insert(toLower(name)); }
	// The name to give the shape; stem is the end of the part the number follows.
	std::string give(const std::string& name, size_t stem, VX3D::IShape* shape)
	{
		std::vector<CGiven>& given = _Given[toLower(name)];
		std::string unique = name, bytes;
		// Compared by their bytes, only when the name comes again.
		if (!given.empty())
		{
			bytes = serialised(shape);
			for (CGiven& g : given)
			{
				if (g.Shape && g.Bytes.empty())
					g.Bytes = serialised(g.Shape);
				if (g.Shape && (g.Bytes == bytes || bytes.empty()))
					return g.Name;
			}
			for (uint32 n = 2; n == 2 || _Taken.count(toLower(unique)); ++n)
				unique = name.substr(0, stem) + " (" + std::to_string(n) + ")" + name.substr(stem);
		}
		_Taken.insert(toLower(unique));
		given.push_back({shape, std::move(bytes), unique});
		return unique;
	}

private:
	struct CGiven
	{
		CRefPtr<VX3D::IShape> Shape;
		// Empty until compared.
		std::string Bytes;
		std::string Name;
	};
	// The shape as a file holds it; empty when it does not write.
	static std::string serialised(VX3D::IShape* shape)
	{
		try
		{
			CMemStream out;
			VX3D::CShapeStream(shape).serial(out);
			return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
		}
		catch (const std::exception&)
		{
			return std::string();
		}
	}
	std::map<std::string, std::vector<CGiven>> _Given;
	std::set<std::string> _Taken;
};

void* viewerModule()
{
	return CVyxExport::FindViewerModule ? CVyxExport::FindViewerModule() : nullptr;
}

// The failed check of regsiterMIPath, as the engine's assertion report words it.
void reportFailedCheck(const char* check, int line)
{
	const std::string text = std::string("Failed check '") + check + "' in regsiterMIPath (" + __FILE__ + ", line " +
	                         std::to_string(line) + ")";
	MessageBoxA(nullptr, text.c_str(), "Vyx Export", MB_OK | MB_ICONERROR);
}

// Each value of a variable of the configuration file; an absent variable gives nothing.
std::vector<std::string> configValues(CConfigFile& config, const char* name)
{
	std::vector<std::string> values;
	try
	{
		CConfigFile::CConfigVar& var = config.getVar(name);
		for (uint32 i = 0; i < var.size(); ++i)
			values.push_back(var.asString(sint32(i)));
	}
	catch (const EUnknownVar&)
	{
	}
	return values;
}

bool isMeshNode(INode& node, TimeValue time)
{
	return !FPO::isPatchObjectNode(node, time) && CExportVyx::isMesh(node, time, true);
}

// The skeleton of one root in the viewer: its instance and its bones' indices.
struct CSkeletonDesc
{
	sint32 SkeletonInstance = IModelInspector::NoInstance;
	TInodePtrInt BoneMap;
};

} // namespace

// The viewer library when it is loaded in the process (never loaded here); null otherwise.
void* CVyxExport::findLinkedViewerModule()
{
	return ::dlopen(CLibrary::decorateLibName("model_inspector_dll").c_str(), RTLD_NOLOAD | RTLD_LAZY);
}

void* (*CVyxExport::FindViewerModule)() = &CVyxExport::findLinkedViewerModule;

bool CVyxExport::displayIsSet()
{
	const char* display = std::getenv("DISPLAY");
	return display && *display;
}

bool (*CVyxExport::HasDisplay)() = &CVyxExport::displayIsSet;

void regsiterMIPath()
{
	void* module = viewerModule();
	if (!module)
	{
		reportFailedCheck("hModule", 111);
		return;
	}
	Dl_info info{};
	void* symbol = ::dlsym(module, VYX_MODEL_INSPECTOR_GET_INTERFACE);
	const bool named = symbol && ::dladdr(symbol, &info) && info.dli_fname;
	::dlclose(module);
	if (!named)
	{
		reportFailedCheck("res", 114);
		return;
	}
	// The user's model_inspector.cfg, else the one beside the library, as the viewer reads it; a bad
	// file leaves the launch by its exception.
	std::string passedOver;
	const std::string cfg =
	    VXWIN::userOrInstalledConfig("model_inspector.cfg", CFile::getPath(info.dli_fname), passedOver);
	if (!passedOver.empty())
		vxwarning("%s", passedOver.c_str());
	vxinfo("Viewer search paths from '%s'", cfg.c_str());
	CConfigFile config;
	config.load(cfg);
	for (const bool recursive : {false, true})
	{
		const char* name = recursive ? "recursive_search_pathes" : "search_pathes";
		for (const std::string& path : configValues(config, name))
		{
			if (!CFile::isDirectory(path) && !CFile::fileExists(path))
				vxwarning("%s: %s '%s' is not found", cfg.c_str(), name, path.c_str());
			CPath::addSearchPath(path, recursive, !recursive);
		}
	}
	const std::vector<std::string> remap = configValues(config, "extensions_remapping");
	if (remap.size() % 2 != 0)
		vxwarning(
		    "extensions_remapping must have a multiple of 2 entries (ex: extensions_remapping={\"dds\",\"tga\"};)");
	else
		for (size_t i = 0; i < remap.size(); i += 2)
			CPath::remapExtension(remap[i], remap[i + 1], true);
}

void CVyxExport::viewMesh(TimeValue time)
{
	VX3D::CScene::registerBasics();
	regsiterMIPath();
	// The lightmaps of a shape shown, not exported, go with the other temporary files when the
	// options name a drive.
	_ExportVyx->placeDriveLightmapsIn(CPath::tempDirectory());

	// The library's two exports, from the loaded module.
	void* module = viewerModule();
	auto getInterface =
	    module ? reinterpret_cast<TModelInspectorGetInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_GET_INTERFACE))
	           : nullptr;
	auto releaseInterface =
	    module
	        ? reinterpret_cast<TModelInspectorReleaseInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_RELEASE_INTERFACE))
	        : nullptr;
	// The viewer writes into the plug-ins' logs, as the engine's loader would have it: handed them once.
	static bool logsHanded = false;
	if (auto* entry = module ? static_cast<IVyxLibrary**>(::dlsym(module, "VyxLibraryEntry")) : nullptr;
	    entry && *entry && !logsHanded)
	{
		logsHanded = true;
		(*entry)->_onLibraryLoaded(IVyxContext::getInstance());
	}
	auto anyTextureSize =
	    module ? reinterpret_cast<int (*)(IModelInspector*)>(::dlsym(module, "VyxModelInspectorAnyTextureSize"))
	           : nullptr;
	auto hooked = module ? reinterpret_cast<int (*)()>(::dlsym(module, "VyxModelInspectorHooked")) : nullptr;
	const bool endsUnseen = hooked && hooked() != 0;
	if (module)
		::dlclose(module);
	if (!getInterface || !releaseInterface)
	{
		vxwarning("The viewer library is not loaded: nothing to show");
		return;
	}
	// Without a display the viewer's loop would run unseen and never end, unless a caller's frame
	// hook ends it.
	if ((!HasDisplay || !HasDisplay()) && !endsUnseen)
	{
		std::fprintf(stderr, "VyxViewShape: no display to show the viewer on\n");
		return;
	}
	IModelInspector* viewer = getInterface(IModelInspector::InterfaceVersion);
	if (!viewer)
		return;
	if (viewer->isInstanceRunning())
	{
		MessageBoxA(nullptr, "An instance of the viewer is currently running, please close it :)", "Vyx Export",
		            MB_OK | MB_ICONEXCLAMATION);
		releaseInterface(viewer);
		return;
	}
	viewer->setWaterPoolManager(VX3D::CWaterPoolManager::getInstance());
	const CHostScreen screen(_Ip ? _Ip->GetMAXHWnd() : nullptr);
	if (!viewer->initUI(nullptr))
	{
		MessageBoxA(
		    nullptr,
		    "Failed to initialize model inspector ui, this may be a driver init issue, check your log.log files",
		    "Vyx Export", MB_OK | MB_ICONEXCLAMATION);
		releaseInterface(viewer);
		return;
	}

	// The shapes built here load their textures through this library's code: textures of any size
	// when the viewer's driver takes them.
	const CAnySizeTextures anySize(anyTextureSize ? anyTextureSize(viewer) : -1);

	std::vector<INode*> selection;
	getSelectedNode(selection);
	// The sun, unless a directional light flagged as the real-time sun replaces it.
	CVector sunDirection(0, 1, -1);
	CRGBA sunColor(255, 255, 255, 255);
	auto* automaticAnimation = new VX3D::CAnimation;

	// Pass 1: the bind poses of each skeleton's skins, as the exported skeleton has them.
	std::map<INode*, TBoneBindPoseMap> skeletonMap;
	for (INode* node : selection)
		if (isMeshNode(*node, time) && CExportVyx::hasSkinModifier(*node))
			if (INode* root = CExportVyx::getSkeletonRootBone(*node))
				if (auto [poses, added] = skeletonMap.try_emplace(root); added)
					addSceneBindPoses(*root, time, poses->second);

	// Pass 2: one skeleton per root, with its animation.
	std::map<INode*, CSkeletonDesc> mapSkeletonShape;
	uint32 meshCount = 0;
	for (INode* node : selection)
	{
		if (!isMeshNode(*node, time))
			continue;
		++meshCount;
		if (!CExportVyx::hasSkinModifier(*node))
			continue;
		INode* root = CExportVyx::getSkeletonRootBone(*node);
		if (!root || mapSkeletonShape.count(root))
			continue;
		CSkeletonDesc desc;
		auto* skeleton = new VX3D::CSkeletonShape;
		_ExportVyx->makeSkeletonShape(*skeleton, *root, &skeletonMap[root], desc.BoneMap, time);
		desc.SkeletonInstance = viewer->addSkel(skeleton, root->GetName());
		auto* animation = new VX3D::CAnimation;
		_ExportVyx->addAnimation(*animation, *root, "", true);
		if (desc.SkeletonInstance != IModelInspector::NoInstance)
			viewer->addAnimation(animation, CurrentAnimation, uint32(desc.SkeletonInstance));
		else
			delete animation;
		mapSkeletonShape[root] = std::move(desc);
	}

	// The automatic animations of the nodes that ask for one.
	auto* automaticSet = new VX3D::CAnimationSet(false);
	for (INode* node : selection)
		if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC, 0) != 0)
			_ExportVyx->addAnimation(*automaticAnimation, *node, "", true);
	automaticSet->addAnimation("Automatic", automaticAnimation);
	automaticSet->build();
	viewer->setAutomaticAnimationSet(automaticSet);

	// Pass 3: the shapes, under the progress window, each named apart from a different mesh of its
	// name.
	CViewShapeNames shapeNames;
	// Of each shape shown alone: its name in the bank, and the name its instance gives it when the
	// node's object name is not that name.
	struct CViewedShape
	{
		std::string BankName;
		std::string Renamed;
		CRefPtr<VX3D::IShape> Shape;
	};
	std::map<INode*, CViewedShape> viewedShapes;
	for (INode* node : selection)
		if (isMeshNode(*node, time))
		{
			shapeNames.reserve(node->GetName());
			shapeNames.reserve(CExportVyx::getVyxObjectName(*node));
			shapeNames.reserve(CExportVyx::getVyxObjectName(*node) + ".shape");
		}
	CProgressBar progress;
	progress.initProgressBar(meshCount, *_Ip);
	_ExportVyx->setProgress(&progress);
	meshCount = 0;
	std::vector<INode*> igNodes;
	std::map<std::string, CRefPtr<VX3D::IShape>> igShapeMap;
	std::map<INode*, VX3D::CAnimation*> igAnimations;
	for (INode* node : selection)
	{
		progress.setLine(0, std::string("Object Name: ") + node->GetName());
		for (sint32 line = 1; line < 10; ++line)
			progress.setLine(line, "");
		progress.setLine(10, "Last Error");
		progress.update();
		if (isMeshNode(*node, time))
		{
			++meshCount;
			bool shown = false;
			INode* root = CExportVyx::hasSkinModifier(*node) ? CExportVyx::getSkeletonRootBone(*node) : nullptr;
			if (root)
			{
				const auto skeleton = mapSkeletonShape.find(root);
				vxassertmsg(skeletonMap.count(root) != 0, ("iteSkel!=skeletonMap.end()"));
				vxassertmsg(skeleton != mapSkeletonShape.end(), ("iteSkelShape!=mapSkeletonShape.end()"));
				if (skeleton != mapSkeletonShape.end())
					if (VX3D::IShape* shape = _ExportVyx->buildShape(*node, time, &skeleton->second.BoneMap, true))
					{
						const std::string name = node->GetName();
						const sint32 instance =
						    viewer->addMesh(shape, shapeNames.give(name, name.size(), shape).c_str(),
						                    skeleton->second.SkeletonInstance, nullptr, true);
						if (instance != IModelInspector::NoInstance)
						{
							auto* animation = new VX3D::CAnimation;
							_ExportVyx->addAnimation(*animation, *node, "", true);
							viewer->addAnimation(animation, CurrentAnimation, uint32(instance));
						}
						shown = true;
					}
			}
			if (!shown)
				if (VX3D::IShape* shape = _ExportVyx->buildShape(*node, time, nullptr, true))
				{
					const std::string objectName = CExportVyx::getVyxObjectName(*node);
					std::string name = objectName, baseName = name;
					if (name.find(".shape") != std::string::npos || name.find(".ps") != std::string::npos)
						baseName = name.substr(0, name.find('.'));
					else
						name += ".shape";
					const std::string given = shapeNames.give(name, baseName.size(), shape);
					CViewedShape& viewed = viewedShapes[node];
					viewed.BankName = toLower(given);
					if (given != name)
					{
						// The group's instance names it as the node's object name does.
						const bool appended = name.size() > objectName.size();
						baseName = given.substr(0, given.size() - (name.size() - baseName.size()));
						viewed.Renamed = appended ? baseName : given;
					}
					// The viewer deletes a shape whose name its bank already holds.
					CRefPtr<VX3D::IShape> weak = shape;
					viewer->addMesh(shape, viewed.BankName.c_str(), IModelInspector::NoInstance, nullptr, false);
					viewed.Shape = weak;
					if (weak)
						igShapeMap[baseName] = weak;
					igNodes.push_back(node);
				}
			auto* animation = new VX3D::CAnimation;
			_ExportVyx->addAnimation(*animation, *node, "", true);
			delete igAnimations[node];
			igAnimations[node] = animation;
		}
		progress.updateProgressBar(sint32(meshCount));
		if (progress.isInterrupted())
			break;
	}

	// The scene's lights join the group: every light but the directional ones, and the
	// directional ones flagged as the real-time sun, the last of which is the sun.
	const CExportOptions& options = _ExportVyx->getOptions();
	if (options.ExportLighting)
	{
		std::vector<INode*> objectNodes;
		_ExportVyx->getObjectNodes(objectNodes, time);
		SExportLight light;
		for (INode* node : objectNodes)
		{
			if (!SExportLight::canConvertFromMaxLight(*node, time))
				continue;
			light.convertFromMaxLight(*node, time);
			if (light.Type != SExportLight::DirectionalLight)
				igNodes.push_back(node);
			else if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 0) == 1)
			{
				igNodes.push_back(node);
				sunDirection = light.Direction;
				sunColor = light.Diffuse;
			}
		}
	}
	progress.uninitProgressBar();
	_ExportVyx->setProgress(nullptr);

	// One instance group of the shapes shown alone and the lights, lit when asked, each
	// instance with its node's animation.
	VXPACS::CRetrieverBank* bank = nullptr;
	VXPACS::CGlobalRetriever* world = nullptr;
	std::vector<INode*> instanceNodes;
	VX3D::CInstanceGroup* group = _ExportVyx->buildInstanceGroup(igNodes, instanceNodes, time);
	if (group)
	{
		// Each instance names the shape the bank holds for its node: one renamed above, one whose
		// name has a dot of its own, which the group would not complete with ".shape", or one of a
		// node with no name, which the group would leave out.
		for (uint32 i = 0; i < group->getNumInstance() && i < instanceNodes.size(); ++i)
			if (const auto viewed = viewedShapes.find(instanceNodes[i]); viewed != viewedShapes.end())
			{
				VX3D::CInstanceGroup::CInstance& instance = group->getInstance(i);
				if (!viewed->second.Renamed.empty())
					instance.ShapeName = viewed->second.Renamed;
				std::string resolved;
				group->resolveShapeName(i, resolved);
				if (toLower(resolved) != viewed->second.BankName)
				{
					instance.ShapeName = viewed->second.BankName;
					if (viewed->second.Shape)
						igShapeMap[instance.ShapeName] = viewed->second.Shape;
				}
			}
		if (options.ExportLighting)
		{
			VX3D::CInstanceGroup* lit =
			    lightViewerGroup(*_ExportVyx, *_Ip, *group, igShapeMap, sunDirection, time, bank, world);
			delete group;
			group = lit;
		}
		const uint32 first = viewer->addInstanceGroup(group);
		for (uint32 i = 0; i < group->getNumInstance() && i < instanceNodes.size(); ++i)
		{
			const auto animation = igAnimations.find(instanceNodes[i]);
			if (animation == igAnimations.end())
				continue;
			viewer->addAnimation(animation->second, CurrentAnimation, first + i);
			igAnimations.erase(animation);
		}
	}

	// Cameras, with their animation.
	for (INode* node : selection)
		if (CExportVyx::isCamera(*node, time))
		{
			VX3D::CCameraDesc info;
			_ExportVyx->buildCamera(info, *node, time);
			const uint32 instance = viewer->addCamera(info, toLower(CExportVyx::getVyxObjectName(*node)).c_str());
			auto* animation = new VX3D::CAnimation;
			_ExportVyx->addAnimation(*animation, *node, "", true);
			viewer->addAnimation(animation, CurrentAnimation, instance);
		}
	for (auto& entry : igAnimations)
		delete entry.second;
	igAnimations.clear();

	if (options.ExportBgColor)
		viewer->setBackGroundColor(_ExportVyx->getSceneBackgroundColor(time));
	if (options.ExportLighting)
	{
		viewer->setAmbientColor(CRGBA(0, 0, 0, 255));
		viewer->setupSceneLightingSystem(true, sunDirection, _ExportVyx->getSceneAmbientColor(time), sunColor,
		                                 sunColor);
		if (world && group)
			viewer->enableDynamicObjectLightingTest(world, group);
	}

	viewer->resetCamera();
	viewer->go();
	viewer->closeUI();
	releaseInterface(viewer);
	delete bank;
	delete world;
}
