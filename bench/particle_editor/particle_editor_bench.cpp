// The particle editor in the viewer on the null driver: rebuilding the workspace tree of a system
// of 3 located groups of 10,000 particles each (one item per particle), and the playback
// control's per-frame work over 50 playing systems. Reports items and systems per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "inspector.h"
#include "particle_dlg.h"
#include "particle_tree_ctrl.h"
#include "particle_workspace.h"
#include "start_stop_particle_system.h"
#include "ui/framework.h"
#include "ui/model.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMI;
using namespace VXMISC;

namespace
{

// Boxes are answered by their default button, silently.
class CQuietBoxes : public VXWIN::IMessageBoxHandler
{
public:
	VXWIN::sint32 show(const VXWIN::CMessageBoxCall& call) override
	{
		return VXWIN::messageBoxDefaultAnswer(call.Type);
	}
};

// The viewer with its editor, in a folder of its own, for the life of the program.
class CEditorSetup
{
public:
	CEditorSetup()
	{
		if (!IVyxContext::isContextInitialised())
			static CApplicationContext context;
		Dir = std::filesystem::temp_directory_path() / ("vyx_particle_editor_bench_" + std::to_string(::getpid()));
		std::filesystem::create_directories(Dir);
		// The log beside the bench's files, not in the working folder.
		initDebugLogs(Dir.string().c_str(), true, true);
		AfxSetModuleState(AfxGetStaticModuleState());
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		std::ofstream(Dir / "model_inspector.cfg") << "\n";
		CModelInspector::ModuleFileForTests = (Dir / "libmodel_inspector_dll_r.so").string();
		VXWIN::CRegistry::instance().setStorageFile("");
		VXWIN::setMessageBoxHandler(&_Boxes);
		Viewer = std::make_unique<CModelInspector>();
		Ok = Viewer->initUI(nullptr);
	}
	~CEditorSetup()
	{
		if (Ok)
			Viewer->closeUI();
		Viewer.reset();
		VXUI::reset();
		VXWIN::setMessageBoxHandler(nullptr);
		std::error_code ignored;
		std::filesystem::remove_all(Dir, ignored);
	}
	CParticleDlg& editor() { return *Viewer->_ParticleDlg; }

	// A system of `located` groups of `count` particles each, with an emitter bound to each.
	std::string writePS(const std::string& fileName, uint32 located, uint32 count)
	{
		VX3D::CParticleSystem ps;
		ps.setName(fileName);
		for (uint32 l = 0; l < located; ++l)
		{
			auto* loc = new VX3D::CPSLocated;
			loc->setName("loc " + std::to_string(l));
			ps.attach(loc);
			loc->resize(count);
			loc->bind(new VX3D::CPSEmitterRectangle);
			for (uint32 i = 0; i < count; ++i)
				loc->newElement(CVector(float(i), float(l), 0), CVector(0, 0, 1));
		}
		VX3D::CParticleSystemShape shape;
		shape.buildFromPS(ps);
		const std::string path = (Dir / fileName).string();
		VX3D::CShapeStream ss(&shape);
		COFile file(path);
		ss.serial(file);
		file.close();
		return path;
	}
	// Opens a workspace naming the files in the editor.
	void openWorkspace(const std::string& name, const std::vector<std::string>& files)
	{
		const std::string path = (Dir / name).string();
		{
			CParticleWorkspace ws;
			ws.init(Viewer.get(), path, nullptr, nullptr);
			for (const std::string& f : files)
				ws.addNode((Dir / f).string());
			ws.save();
		}
		editor().loadWorkspace(path);
	}

	std::filesystem::path Dir;
	std::unique_ptr<CModelInspector> Viewer;
	bool Ok = false;

private:
	CQuietBoxes _Boxes;
};

// Made at the first benchmark, closed by main before the window layer's statics go.
std::unique_ptr<CEditorSetup> Setup;

CEditorSetup& setup()
{
	if (!Setup)
		Setup = std::make_unique<CEditorSetup>();
	return *Setup;
}

void BM_RebuildTreeOf3LocatedOf10000Particles(benchmark::State& state)
{
	CEditorSetup& s = setup();
	if (!s.Ok)
	{
		state.SkipWithError("the viewer did not open");
		return;
	}
	s.writePS("big.ps", 3, 10000);
	s.openWorkspace("big.pws", {"big.ps"});
	CParticleWorkspace* ws = s.editor().getWorkspace();
	CParticleTreeCtrl* tree = s.editor().getTree();
	if (!ws || ws->getNumNode() != 1 || !ws->getNode(0)->isLoaded())
	{
		state.SkipWithError("the system did not load");
		return;
	}
	for (auto _ : state)
	{
		tree->reset();
		tree->buildTreeFromWorkspace(*ws);
		benchmark::DoNotOptimize(tree->GetRootItem());
	}
	state.counters["items"] = double(tree->GetCount());
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree->GetCount()));
	s.editor().closeWorkspace();
}
BENCHMARK(BM_RebuildTreeOf3LocatedOf10000Particles)->Unit(benchmark::kMillisecond);

void BM_PlaybackPreRenderOver50PlayingSystems(benchmark::State& state)
{
	CEditorSetup& s = setup();
	if (!s.Ok)
	{
		state.SkipWithError("the viewer did not open");
		return;
	}
	std::vector<std::string> files;
	for (int k = 0; k < 50; ++k)
		files.push_back(s.writePS("s" + std::to_string(k) + ".ps", 1, 20));
	for (std::string& f : files)
		f = CFile::getFilename(f);
	s.openWorkspace("many.pws", files);
	CParticleWorkspace* ws = s.editor().getWorkspace();
	CStartStopParticleSystem* playback = s.editor().getStartStopDlg();
	if (!ws || ws->getNumNode() != 50)
	{
		state.SkipWithError("the systems did not load");
		return;
	}
	playback->changeActiveNode(ws->getNode(0));
	playback->startMultiple();
	for (auto _ : state)
		playback->goPreRender();
	state.SetItemsProcessed(int64_t(state.iterations()) * 50);
	playback->stop();
	s.editor().closeWorkspace();
}
BENCHMARK(BM_PlaybackPreRenderOver50PlayingSystems)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	Setup.reset();
	benchmark::Shutdown();
	return 0;
}
