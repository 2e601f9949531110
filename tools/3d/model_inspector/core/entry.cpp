// The library's application object, its resources, and its exports: the viewer factory, its
// release, and the test hook that hands a caller each drawn frame.
#include <dlfcn.h>

#include <cmath>
#include <map>
#include <memory>

#include "inspector.h"
#include "main_frame.h"
#include "resource.h"
#include "shape_textures.h"
#include "ui/framework.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

namespace VXMI
{

namespace
{
VXUI::CModuleResources libraryResources()
{
	VXUI::CModuleResources r = modelInspectorResources();
	Dl_info info{};
	if (::dladdr(reinterpret_cast<void*>(&libraryResources), &info) && info.dli_fname)
		r.Path = info.dli_fname;
	return r;
}

const HINSTANCE LibraryModule = AfxRegisterModuleResources(libraryResources());

// Plain, with no start-up of its own; the framework's boxes take the viewer's title.
class CModel_inspectorApp : public CWinApp
{
public:
	CModel_inspectorApp() : CWinApp("Vyx model inspector") {}
	DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModel_inspectorApp, CWinApp)
END_MESSAGE_MAP()

CModel_inspectorApp TheApp;

// A frame hook registered by the test export: after each drawn frame.
class CFrameHook final : public CModelInspector::IMainLoopCallBack
{
public:
	using THook = void (*)(VX3D::IDriver* driver, void* user);
	CFrameHook(THook hook, void* user) : Hook(hook), User(user) {}
	void goPostRender() override
	{
		if (Hook && VX3D::CVYXU::Driver)
			Hook(VX3D::CVYXU::Driver, User);
	}
	void goPreRender() override {}
	THook Hook;
	void* User;
};

std::map<CModelInspector*, std::unique_ptr<CFrameHook>>& frameHooks()
{
	static std::map<CModelInspector*, std::unique_ptr<CFrameHook>> hooks;
	return hooks;
}

// The hook every viewer made from then on gets (a caller that does not make the viewer itself).
CFrameHook DefaultHook(nullptr, nullptr);

void setFrameHook(CModelInspector& viewer, CFrameHook::THook hook, void* user)
{
	std::unique_ptr<CFrameHook>& slot = frameHooks()[&viewer];
	if (slot)
		viewer.removeMainLoopCallBack(slot.get());
	slot = std::make_unique<CFrameHook>(hook, user);
	viewer.addMainLoopCallBack(slot.get());
}
} // namespace

} // namespace VXMI

using namespace VXMI;

IModelInspector* IModelInspector::getInterface(int version)
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	(void)LibraryModule;
	if (version != InterfaceVersion)
	{
		::MessageBoxA(nullptr, "Bad version of model_inspector.dll.", "Vyx model inspector", MB_OK | MB_ICONWARNING);
		return nullptr;
	}
	auto* viewer = new CModelInspector;
	if (DefaultHook.Hook)
		setFrameHook(*viewer, DefaultHook.Hook, DefaultHook.User);
	return viewer;
}

void IModelInspector::releaseInterface(IModelInspector* viewer)
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	if (!viewer)
		return;
	auto* own = dynamic_cast<CModelInspector*>(viewer);
	const auto hook = own ? frameHooks().find(own) : frameHooks().end();
	if (hook != frameHooks().end())
	{
		own->removeMainLoopCallBack(hook->second.get());
		frameHooks().erase(hook);
	}
	delete viewer;
}

extern "C"
{
	__attribute__((visibility("default"))) IModelInspector* VyxModelInspectorGetInterface(int version)
	{
		return IModelInspector::getInterface(version);
	}

	__attribute__((visibility("default"))) void VyxModelInspectorReleaseInterface(IModelInspector* viewer)
	{
		IModelInspector::releaseInterface(viewer);
	}

	// Why the viewer's last loop ended on an error (the text its box showed); null when it ended
	// as usual, or for a viewer that is not this library's.
	__attribute__((visibility("default"))) const char* VyxModelInspectorLoopError(IModelInspector* viewer)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		return own && !own->getLoopError().empty() ? own->getLoopError().c_str() : nullptr;
	}

	// For tests and the demo: drivers from driverDir (when given), and hook called with the driver
	// after each frame of that viewer's loop, once the scene is drawn. A null viewer sets the hook
	// of every viewer the library makes from then on (a null hook: none). False for a viewer that
	// is not this library's.
	__attribute__((visibility("default"))) bool
	VyxModelInspectorTestHook(IModelInspector* viewer, const char* driverDir,
	                          void (*hook)(VX3D::IDriver* driver, void* user), void* user)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (viewer && !own)
			return false;
		if (driverDir && *driverDir)
			VXMISC::CLibrary::addLibrarySearchPath(driverDir);
		if (!own)
		{
			DefaultHook.Hook = hook;
			DefaultHook.User = user;
			return true;
		}
		setFrameHook(*own, hook, user);
		return true;
	}

	// 1 when a caller hooks the frames of every viewer the library makes (the loop of such a
	// viewer ends by its hook, with a display or without), else 0.
	__attribute__((visibility("default"))) int VyxModelInspectorHooked()
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		return DefaultHook.Hook ? 1 : 0;
	}

	// For a shot, before the viewer's initUI: its 3D view is width x height, the kept place of its
	// window is neither read nor written, and frame k of its loop (from 1) shows the animations at
	// time (k - 1) / the animation window's frame rate. False for a viewer that is not this
	// library's or a size of 0.
	__attribute__((visibility("default"))) bool VyxModelInspectorShot(IModelInspector* viewer, unsigned width,
	                                                                  unsigned height)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (!own || width == 0 || height == 0)
			return false;
		own->setShot(width, height);
		return true;
	}

	// For a shot, with its frame of width x height RGBA pixels: null when something besides the
	// viewer's background shows; else why nothing was drawn, as far as the viewer knows. anyLoaded
	// (when given): whether a file opened gave the viewer a shape to draw. Null for a viewer that is
	// not this library's.
	__attribute__((visibility("default"))) const char* VyxModelInspectorNothingDrawn(IModelInspector* viewer,
	                                                                                 const unsigned char* rgba,
	                                                                                 unsigned width, unsigned height,
	                                                                                 int* anyLoaded)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (!own || !rgba)
			return nullptr;
		static std::string why;
		bool loaded = false;
		why = own->nothingDrawn(rgba, size_t(width) * height, loaded);
		if (anyLoaded)
			*anyLoaded = loaded ? 1 : 0;
		return why.empty() ? nullptr : why.c_str();
	}

	// For a shot, before Reset camera: the frame (from 1) it keeps, whose pose Reset camera frames.
	// False for a viewer that is not this library's.
	__attribute__((visibility("default"))) bool VyxModelInspectorShotFrame(IModelInspector* viewer, unsigned frame)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (!own)
			return false;
		own->setShotFrame(frame);
		return true;
	}

	// For a shot without a frame asked for: the frame (from 1, on the shot's clock) at which the
	// particle systems the last Reset camera framed have developed, their particles filling nearly
	// the widest box it measured; 0 with none, or for a viewer that is not this library's.
	__attribute__((visibility("default"))) unsigned VyxModelInspectorDevelopedFrame(IModelInspector* viewer)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (!own || !own->getMainFrame() || own->getMainFrame()->EffectsDevelopedAt <= 0.f)
			return 0;
		return 1 + unsigned(std::lround(own->getMainFrame()->EffectsDevelopedAt * 30.f));
	}

	// Whether the viewer's driver takes textures of any size: 1 yes, 0 powers of 2 only, -1 no
	// driver yet (before initUI) or a viewer that is not this library's. For a caller whose own
	// textures are shown in the viewer.
	__attribute__((visibility("default"))) int VyxModelInspectorAnyTextureSize(IModelInspector* viewer)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		if (!dynamic_cast<CModelInspector*>(viewer) || !VX3D::CVYXU::Driver)
			return -1;
		return VX3D::CVYXU::Driver->supportNonPowerOfTwoTextures() ? 1 : 0;
	}

	// addAnimation for an animation read from a file: the entry records the file's path, as the
	// state file saves it. The viewer takes the animation; false for a viewer that is not this
	// library's (the animation is deleted).
	__attribute__((visibility("default"))) bool VyxModelInspectorAddAnimationFile(IModelInspector* viewer,
	                                                                              VX3D::CAnimation* animation,
	                                                                              const char* path, unsigned instance)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		if (!own || !path)
		{
			delete animation;
			return false;
		}
		own->addAnimationFile(animation, path, instance);
		return true;
	}

	// An instance group file opened as File Open opens it: its shapes found beside it or on the
	// search paths. False when it does not read (told in a box) or for a viewer that is not this
	// library's.
	__attribute__((visibility("default"))) bool VyxModelInspectorOpenInstanceGroup(IModelInspector* viewer,
	                                                                               const char* path)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		return own && path && own->loadInstanceGroup(path);
	}

	// Why the last group the viewer opened was refused though it was read (a shape of it that
	// cannot be read), after the group's file name; null when none was so refused.
	__attribute__((visibility("default"))) const char* VyxModelInspectorGroupError(IModelInspector* viewer)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		auto* own = dynamic_cast<CModelInspector*>(viewer);
		return own && !own->getGroupError().empty() ? own->getGroupError().c_str() : nullptr;
	}

	// For the export's result line and the shot: each texture the shape file names, with the file
	// the viewer draws (found beside the shape or on the search paths of the viewer's
	// configuration), else null and the line that tells it is not found. False when the file holds
	// no shape.
	__attribute__((visibility("default"))) bool VyxModelInspectorShapeTextures(
	    const char* shapePath, void (*each)(const char* texture, const char* found, const char* notFound, void* user),
	    void* user)
	{
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		if (!shapePath || !each)
			return false;
		static bool pathsRead = false;
		if (!pathsRead)
		{
			pathsRead = true;
			try
			{
				VXMISC::CConfigFile config;
				std::string passedOver;
				config.load(CModelInspector::getConfigPath(&passedOver));
				if (!passedOver.empty())
					vxwarning("Model inspector: %s", passedOver.c_str());
				CModelInspector::readSearchPaths(config);
			}
			catch (const VXMISC::Exception& e)
			{
				vxwarning("Model inspector: %s", e.what());
			}
		}
		VX3D::registerSerial3d();
		std::unique_ptr<VX3D::IShape> shape;
		try
		{
			VXMISC::CIFile file;
			if (!file.open(shapePath))
				return false;
			VX3D::CShapeStream stream;
			stream.serial(file);
			shape.reset(stream.getShapePointer());
		}
		catch (const VXMISC::Exception&)
		{
			return false;
		}
		if (!shape)
			return false;
		for (const std::string& texture : shapeTextureFiles(*shape))
		{
			const std::string found = findShapeTexture(texture, shapePath);
			const std::string line =
			    !found.empty() ? std::string() : greyTextureLine(shapePath, texture, TextureNotFound);
			each(texture.c_str(), found.empty() ? nullptr : found.c_str(), found.empty() ? line.c_str() : nullptr,
			     user);
		}
		return true;
	}
}
