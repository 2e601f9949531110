// The particle editor in the viewer on the null driver: small systems written as .ps files, and
// a workspace file naming them.
#ifndef VX_MI_PARTICLE_EDITOR_FIXTURE_H
#define VX_MI_PARTICLE_EDITOR_FIXTURE_H

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "particle_dlg.h"
#include "particle_workspace.h"
#include "viewer_files.h"
#include "viewer_fixture.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/skeleton_model.h"

namespace VXMITEST
{

// The rectangle a window fills last when it paints itself (empty when it fills none), and the ids
// of its shown controls that lie over a rectangle of its client: what covers a picture it draws.
inline RECT lastFillOnPaint(HWND window)
{
	VXUI::clearDrawCalls();
	RECT filled{};
	if (VXUI::paint(window))
		for (const VXUI::CDrawCall& call : VXUI::drawCalls())
			if (call.Window == window && call.Op == "FillRect")
				filled = call.Rect;
	return filled;
}
inline std::vector<int> controlsOver(HWND window, const RECT& area)
{
	std::vector<int> ids;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		if (!VXUI::state(c).Visible)
			continue;
		RECT r;
		::GetWindowRect(c, &r);
		::ScreenToClient(window, reinterpret_cast<POINT*>(&r.left));
		::ScreenToClient(window, reinterpret_cast<POINT*>(&r.right));
		if (r.left < area.right && area.left < r.right && r.top < area.bottom && area.top < r.bottom)
			ids.push_back(::GetDlgCtrlID(c));
	}
	return ids;
}

// Records the workspace's notifications.
class CWorkspaceEvents : public VXMI::CParticleWorkspace::IModificationCallback
{
public:
	int Workspace = 0, Node = 0, Skel = 0;
	void onWorkspaceModifiedChanged(VXMI::CParticleWorkspace&) override { ++Workspace; }
	void onNodeModifiedChanged(VXMI::CParticleWorkspace::CNode&) override { ++Node; }
	void onNodeSkelParentChanged(VXMI::CParticleWorkspace::CNode&) override { ++Skel; }
};

class CParticleEditorTest : public CViewerTest
{
protected:
	// Calls made by the test run in the library's module, as its windows' messages do.
	void SetUp() override
	{
		CViewerTest::SetUp();
		_PreviousState = AfxSetModuleState(AfxGetStaticModuleState());
	}
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		// A test stopped part way can leave files modified: closing then asks nobody (on screen
		// its prompt would wait for a user).
		if (HasFailure() && Viewer && Viewer->_ParticleDlg)
			if (VXMI::CParticleWorkspace* ws = editor().getWorkspace())
			{
				for (VXMISC::uint32 k = 0; k < ws->getNumNode(); ++k)
					ws->getNode(k)->setModified(false);
				ws->setModified(false);
			}
		CViewerTest::TearDown();
		AfxSetModuleState(_PreviousState);
	}
	// A system named name whose located "loc" holds count particles at (i, 0, 0) with a
	// rectangle emitter bound to it.
	static VX3D::CParticleSystem* makeSystem(const std::string& name, VXMISC::uint32 count)
	{
		auto* ps = new VX3D::CParticleSystem;
		ps->setName(name);
		auto* loc = new VX3D::CPSLocated;
		loc->setName("loc");
		ps->attach(loc);
		loc->resize(10);
		loc->bind(new VX3D::CPSEmitterRectangle);
		for (VXMISC::uint32 i = 0; i < count; ++i)
			loc->newElement(VXMISC::CVector(float(i), 0, 0), VXMISC::CVector(0, 0, 1));
		return ps;
	}
	std::string writePS(const std::string& fileName, const std::string& name = "fire", VXMISC::uint32 count = 2)
	{
		std::unique_ptr<VX3D::CParticleSystem> ps(makeSystem(name, count));
		VX3D::CParticleSystemShape shape;
		shape.buildFromPS(*ps);
		const std::string path = (Dir / fileName).string();
		writeShape(&shape, path);
		return path;
	}
	// A .pws in the test folder naming the files, as the editor writes it.
	std::string writeWorkspace(const std::string& fileName, const std::vector<std::string>& files)
	{
		const std::string path = (Dir / fileName).string();
		VXMI::CParticleWorkspace ws;
		ws.init(Viewer.get(), path, nullptr, nullptr);
		for (const std::string& f : files)
			ws.addNode((Dir / f).string());
		ws.save();
		return path;
	}
	static std::string readText(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
	static void writeText(const std::string& path, const std::string& text)
	{
		std::ofstream(path, std::ios::binary) << text;
	}
	VXMI::CParticleDlg& editor() { return *Viewer->_ParticleDlg; }
	// The skeleton body.skel (bones "root" and "hand") as the viewer's first instance, with a
	// strip bound to it.
	VX3D::CSkeletonModel* loadSkeleton()
	{
		std::vector<std::string> shapes = {writeStrip(Dir, "strip.shape")};
		if (!Viewer->loadMesh(shapes, writeSkeleton(Dir, "body.skel").c_str()) || Viewer->getNumInstance() == 0)
			return nullptr;
		return dynamic_cast<VX3D::CSkeletonModel*>(Viewer->getInstance(0)->TransformShape);
	}

private:
	AFX_MODULE_STATE* _PreviousState = nullptr;
};

// The editor open on the workspace w.pws of the systems "a" (a.ps) and "b" (b.ps), both loaded.
class CTwoSystemsTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		writePS("a.ps", "a");
		writePS("b.ps", "b");
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps", "b.ps"}));
		ws = editor().getWorkspace();
		ASSERT_TRUE(ws && ws->getNumNode() == 2 && ws->getNode(0)->isLoaded() && ws->getNode(1)->isLoaded());
	}

	VXMI::CParticleWorkspace* ws = nullptr;
};

} // namespace VXMITEST

#endif
