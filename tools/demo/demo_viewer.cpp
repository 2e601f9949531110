/*
 * Runs a model viewer from a shared library on a script of steps tied to frame numbers, then
 * measures the frames it kept. The shoot functions build a list of steps and hand it to
 * runInViewer, which loads the library, installs frameHook and enters the viewer's loop. The hook
 * reads frames back and lets steps work the viewer's windows by control id, then posts the key
 * that ends the loop. State is shared through a CSession on runInViewer's stack and through the
 * process-wide message box handler and dialog scripts. The remaining functions work on pictures
 * and geometry: they count changed pixels, project points through a shot's matrices and rasterise
 * an expected silhouette to compare with a drawn one.
 */
#include "demo_viewer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "demo_view.h"
#include "model_inspector.h"
#include "vyx/3d/camera.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "win/message_box.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VXDEMO
{

namespace
{
using TTestHook = bool (*)(IModelInspector* viewer, const char* driverDir, void (*hook)(VX3D::IDriver*, void*),
                           void* user);

// The steps run after their frames, the frames kept, then the keys that end the loop.
struct CSession
{
	IModelInspector* Viewer = nullptr;
	const std::vector<CViewerStep>* Steps = nullptr;
	std::vector<CViewerShot>* Shots = nullptr;
	// Frames seen by frameHook; the first one drawn is number 1.
	uint32_t Frames = 0;
	size_t Next = 0;
	// The frame in which the latest step ran. The end of the loop is timed from it, including when
	// that step failed.
	uint32_t LastAt = 0;
	bool ReadBackFailed = false;
	std::string Error;
	// Once set, no further step runs and the hook only waits for the loop to leave.
	bool Ending = false;
};

// Borrowed, not owned. It is read when runInViewer loads a library for the first time, so it has
// to be set before that and stay valid.
IVyxContext* ViewerLogs = nullptr;

constexpr UINT KeyDown = 0x100, Escape = 27, Command = 0x111, ExitCommand = 32824;

// Called by the viewer for its frames, with the CSession as user. Steps run strictly in list
// order, so they should be sorted by AtFrame: one for frame 1 listed after one for frame 3 waits
// until frame 3. Several due steps run in the same call.
void frameHook(VX3D::IDriver* driver, void* user)
{
	auto& s = *static_cast<CSession*>(user);
	++s.Frames;
	HWND view = reinterpret_cast<HWND>(driver->getDisplay());
	const std::vector<CViewerStep>& steps = *s.Steps;
	while (!s.Ending && s.Next < steps.size() && steps[s.Next].AtFrame <= s.Frames)
	{
		const CViewerStep& step = steps[s.Next++];
		// Recorded before the step can fail, so that a failure here still satisfies the equality
		// test below and posts Escape in this same call.
		s.LastAt = s.Frames;
		if (step.Keep)
		{
			// The picture is taken before the step's action. A step that both keeps and acts
			// therefore shows the state left by earlier steps, and its own action first shows in a
			// later frame.
			CViewerShot shot;
			shot.Frames = s.Frames;
			if (!driver->getBuffer(shot.Picture))
			{
				s.ReadBackFailed = true;
				s.Ending = true;
				break;
			}
			// The matrices are stored with the picture so that projectInShot and silhouette can
			// later place world points exactly where this frame drew them.
			shot.View = driver->getViewMatrix();
			shot.Projection = driver->getFrustumMatrix();
			s.Shots->push_back(std::move(shot));
		}
		if (step.Do && !step.Do(*s.Viewer, view, s.Error))
			s.Ending = true;
	}
	// An empty step list ends here at once; LastAt is then still 0, which is why the tests below
	// use at least 1.
	if (!s.Ending && s.Next == steps.size())
		s.Ending = true;
	// Escape is posted once, in the frame of the last step. With that step in frame 9, Exit
	// follows from frame 18 on if the loop is still running. Both are posted rather than sent, so
	// the hook returns before the viewer handles them.
	if (s.Ending && s.Frames == std::max(s.LastAt, 1u))
		::PostMessageA(view, KeyDown, Escape, 0);
	else if (s.Ending && s.Frames > std::max(s.LastAt, 1u) + 8)
		// A loop that missed its key: the frame's Exit.
		::PostMessageA(::GetParent(view), Command, ExitCommand, 0);
}

// The viewer's message boxes, recorded and answered by their default button.
class CBoxes : public VXWIN::CScriptedMessageBoxes
{
public:
	// Swaps itself in and remembers the handler it replaced, which the destructor puts back.
	// Instances have to be destroyed in reverse order of creation, as scoped locals are, for the
	// right handler to return.
	CBoxes() : _Before(VXWIN::setMessageBoxHandler(this)) {}
	~CBoxes() override { VXWIN::setMessageBoxHandler(_Before); }
	CBoxes(const CBoxes&) = delete;
	CBoxes& operator=(const CBoxes&) = delete;

private:
	VXWIN::IMessageBoxHandler* _Before;
};

// The dialog of that template among the windows and their children.
HWND findDialog(const std::vector<HWND>& windows, int templateId)
{
	// Depth first, so a match nested under an earlier window wins over a later top-level one. Dead
	// windows are skipped together with their children.
	for (HWND w : windows)
	{
		const VXUI::CWindowState state = VXUI::state(w);
		if (!state.Alive)
			continue;
		if (state.TemplateId == templateId)
			return w;
		if (HWND child = findDialog(state.Children, templateId))
			return child;
	}
	return nullptr;
}

// Null with the error filled when either the dialog or the control is missing, so callers can pass
// on a failed lookup without testing it first.
HWND control(HWND dialog, int id, std::string& error)
{
	HWND c = dialog ? ::GetDlgItem(dialog, id) : nullptr;
	if (!c)
		error = "the viewer's window " + std::to_string(VXUI::state(dialog).TemplateId) + " has no control " +
		        std::to_string(id);
	return c;
}

// The text in what serves the error message alone; the button is found by id.
bool clicked(HWND dialog, int id, const char* what, std::string& error)
{
	HWND c = control(dialog, id, error);
	if (!c)
		return false;
	// A refused click is reported as a failure, since a user could not press that button either.
	if (!VXUI::click(c))
	{
		error = std::string("the viewer's ") + what + " button is hidden or disabled";
		return false;
	}
	return true;
}
} // namespace

// The command goes to the view's parent and is sent, not posted, so the frame has handled it by
// the time this returns. Callers rely on that to look up the window it opened straight afterwards.
// True means the command was delivered, not that it had an effect.
bool viewerCommand(HWND view, unsigned command, std::string& error)
{
	HWND frame = view ? ::GetParent(view) : nullptr;
	if (!frame)
	{
		error = "the viewer's view has no frame";
		return false;
	}
	::SendMessageA(frame, Command, command, 0);
	return true;
}

// Returns the tool window of that template, shown. The command is sent only when the window is
// absent or hidden, so one that is already open is left as it is.
HWND viewerToolWindow(HWND view, int templateId, unsigned command, std::string& error)
{
	HWND dialog = findDialog(VXUI::topLevelWindows(), templateId);
	if (!dialog || !VXUI::state(dialog).Visible)
	{
		if (!viewerCommand(view, command, error))
			return nullptr;
		// Looked up again because the command may just have created the window.
		dialog = findDialog(VXUI::topLevelWindows(), templateId);
	}
	if (!dialog || !VXUI::state(dialog).Visible)
	{
		error = "the viewer's command " + std::to_string(command) + " shows no window " + std::to_string(templateId);
		return nullptr;
	}
	return dialog;
}

// Types the frame number as a user would; the pose shows in frames drawn after this, which is why
// callers keep their picture some frames later.
bool setViewerFrame(HWND view, int frame, std::string& error)
{
	// The animation window, its current frame edit.
	HWND dialog = viewerToolWindow(view, 1004, 32845, error);
	HWND edit = dialog ? control(dialog, 1035, error) : nullptr;
	if (!edit)
		return false;
	if (!VXUI::typeText(edit, std::to_string(frame)))
	{
		error = "the viewer's current frame cannot be typed in";
		return false;
	}
	return true;
}

// Needs an instance selected in the viewer. Each stage is checked by its visible result, the
// tree's roots and then the play list's items, because a click alone does not tell whether the
// viewer accepted the file.
bool playAnimationInViewer(HWND view, const std::string& animation, std::string& error)
{
	// The animation set window: Add animation through its file dialog, then the animation (the
	// tree's last root) selected and inserted into the play list.
	HWND dialog = viewerToolWindow(view, 1002, 32836, error);
	if (!dialog)
		return false;
	// The answer is set before the click, as the file dialog comes up while the click is being
	// handled.
	VXUI::scriptFileDialog(animation);
	if (!clicked(dialog, 1022, "Add animation", error))
	{
		// The button was never pressed, so the waiting answer is withdrawn; otherwise the next
		// file dialog of any kind would receive this animation's name.
		VXUI::scriptFileDialog(std::nullopt);
		return false;
	}
	HWND tree = control(dialog, 1021, error), list = control(dialog, 1197, error);
	if (!tree || !list)
		return false;
	const std::vector<HTREEITEM> roots = VXUI::treeRoots(tree);
	if (roots.empty())
	{
		error = "the viewer did not add " + animation + " (no instance selected, or it does not read)";
		return false;
	}
	if (!VXUI::selectTreeItem(tree, roots.back()))
	{
		error = "the viewer's animation cannot be selected";
		return false;
	}
	if (!clicked(dialog, 1026, "Insert", error))
		return false;
	// An empty list after Insert means the animation was not taken, although the button itself
	// worked.
	if (VXUI::state(list).Items.empty())
	{
		error = "the viewer's play list stays empty";
		return false;
	}
	return true;
}

bool showViewerLandscape(HWND view, std::string& error)
{
	// The vegetable window's Show landscape box: the landscape is built on the first check.
	HWND dialog = viewerToolWindow(view, 1090, 32872, error);
	if (!dialog || !clicked(dialog, 1257, "Show landscape", error))
		return false;
	// The box is read back after the click: a box left unchecked is the sign that no landscape was
	// built.
	if (VXUI::state(control(dialog, 1257, error)).Check == 0)
	{
		error = "the viewer does not build its test landscape";
		return false;
	}
	return true;
}

// Adds one pool through the editor's prompt and then saves the bank to wpf. It fails before saving
// if the pool list did not grow by exactly one.
bool addWaterPoolInViewer(HWND view, uint32_t id, const std::string& name, const std::string& wpf, std::string& error)
{
	HWND dialog = viewerToolWindow(view, 3666, 32873, error);
	if (!dialog)
		return false;
	HWND pools = control(dialog, 1211, error);
	if (!pools)
		return false;
	// Counted first because the editor may already list pools: with 2 before, only 3 afterwards
	// counts as success.
	const size_t before = VXUI::state(pools).Items.size();
	// The pool id prompt.
	VXUI::scriptDialog(1092,
	                   [id, name](HWND prompt)
	                   {
		                   ::SetDlgItemTextA(prompt, 1219, std::to_string(id).c_str());
		                   ::SetDlgItemTextA(prompt, 1220, name.c_str());
		                   ::SendMessageA(prompt, Command, IDOK, 0);
	                   });
	// The script above has to be in place by now, since the prompt is answered while this click is
	// handled.
	const bool added = clicked(dialog, 1218, "Add pool", error);
	// Cleared whether or not the prompt appeared, so that a leftover script cannot answer a later
	// dialog.
	VXUI::clearDialogScripts();
	if (!added)
		return false;
	if (VXUI::state(pools).Items.size() != before + 1)
	{
		error = "the viewer's water pool editor added no pool " + std::to_string(id);
		return false;
	}
	VXUI::scriptFileDialog(wpf);
	if (!clicked(dialog, 1206, "Save", error))
	{
		VXUI::scriptFileDialog(std::nullopt);
		return false;
	}
	return true;
}

// Call this before the first runInViewer on a folder: a viewer library that is already loaded is
// not given the logs again.
void setViewerLogs(IVyxContext* logs)
{
	ViewerLogs = logs;
}

// Returns true only if the skeleton and shapes loaded, no step failed, every step marked Keep gave
// a shot and the viewer raised no message box. On success shots holds one entry per kept step, in
// step order, so callers may index it by that count.
bool runInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                 const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                 CRGBA background, const std::vector<CViewerStep>& steps, std::vector<CViewerShot>& shots,
                 std::vector<std::string>& boxes, std::string& error)
{
	namespace fs = std::filesystem;
	shots.clear();
	boxes.clear();
	// A folder that cannot be created is not reported here; the copy into it then fails and gives
	// the reason.
	std::error_code ec;
	fs::create_directories(folder, ec);
	// The library runs from a copy beside its configuration file. A copy that already exists is
	// reused as it stands and not refreshed from viewerLibrary, whereas the configuration is
	// written anew on each run.
	const fs::path copy = fs::path(folder) / fs::path(viewerLibrary).filename();
	if (!fs::exists(copy) && !fs::copy_file(viewerLibrary, copy, ec))
	{
		error = "cannot copy the viewer library into " + folder + ": " + ec.message();
		return false;
	}
	{
		// The braces close the stream, and so flush the file, before the viewer library is loaded.
		std::ofstream cfg(fs::path(folder) / "model_inspector.cfg");
		cfg << config;
		if (!cfg)
		{
			error = "cannot write model_inspector.cfg in " + folder;
			return false;
		}
	}
	// Kept loaded: the viewers' engine state lives in it.
	void* already = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
	// With RTLD_NOLOAD a handle comes back only if the library is already in the process, but it
	// still counts as a reference, so it is given back. The pointer serves as a flag from here on.
	if (already)
		::dlclose(already);
	void* module = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!module)
	{
		error = std::string("the viewer library does not load: ") + ::dlerror();
		return false;
	}
	// A library just loaded is handed the logs before it writes a line, as the engine's loader does.
	if (auto* entry = static_cast<IVyxLibrary**>(::dlsym(module, "VyxLibraryEntry"));
	    !already && ViewerLogs && entry && *entry)
		(*entry)->_onLibraryLoaded(*ViewerLogs);
	// All three exports are resolved before a viewer is made, so a library lacking one is refused
	// with nothing to undo.
	auto get = reinterpret_cast<TModelInspectorGetInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_GET_INTERFACE));
	auto release =
	    reinterpret_cast<TModelInspectorReleaseInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_RELEASE_INTERFACE));
	auto hook = reinterpret_cast<TTestHook>(::dlsym(module, "VyxModelInspectorTestHook"));
	if (!get || !release || !hook)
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
	// In place before initUI, so that boxes raised while starting are recorded as well instead of
	// waiting for a user.
	CBoxes recorded;
	CSession session;
	session.Viewer = viewer;
	session.Steps = &steps;
	session.Shots = &shots;
	// The hook comes before initUI because it also brings the driver's folder. It keeps a pointer
	// to session, a local here, so the viewer has to be released before this function returns, as
	// both paths below do.
	hook(viewer, driverDir.c_str(), &frameHook, &session);
	if (!viewer->initUI(nullptr))
	{
		release(viewer);
		error = "the viewer does not start (no driver)";
		return false;
	}
	std::vector<std::string> files = shapes;
	const bool loaded = viewer->loadMesh(files, skeleton.c_str());
	viewer->setBackGroundColor(background);
	viewer->resetCamera();
	// The loop blocks here until frameHook's key or Exit command ends it. If loading failed it is
	// not entered, but the window is still closed and the viewer released.
	if (loaded)
		viewer->go();
	viewer->closeUI();
	release(viewer);
	for (const VXWIN::CMessageBoxCall& box : recorded.Calls)
		boxes.push_back(box.Caption + ": " + box.Text);
	// The number of shots owed. The test below compares it with those taken, so a loop that ended
	// early, before its later steps, is caught even when no step reported an error.
	size_t kept = 0;
	for (const CViewerStep& step : steps)
		kept += step.Keep;
	// The first cause wins: a load failure, then a step's own message, then missing frames. A
	// message box counts only if none of these occurred.
	if (!loaded)
		error = "the viewer cannot read the skeleton " + skeleton;
	else if (!session.Error.empty())
		error = session.Error;
	else if (session.ReadBackFailed || shots.size() != kept)
		error = "the viewer drew " + std::to_string(session.Frames) + " frames and " + std::to_string(shots.size()) +
		        " of the " + std::to_string(kept) + " frames to keep were read back";
	// Any box fails the run, even a purely informative one; the others remain available in boxes.
	if (error.empty() && !boxes.empty())
		error = "the viewer said \"" + boxes.front() + "\"";
	return error.empty();
}

// Gives three shots on success: the skin at Frames[0], the skin at Frames[1], and the landscape
// alone, all through the same camera. The last one can serve as the empty picture for
// figureAgainst.
bool shootSkinOnLandscape(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                          const CSkinOnLand& session, std::vector<CViewerShot>& shots, std::string& error)
{
	// The folder of the first shape becomes a search path, so the other shapes and the skeleton
	// are found by name if they lie beside it.
	const std::string skin = session.Shapes.empty() ? std::string() : CFile::getPath(session.Shapes[0]),
	                  land = session.LandFolder, zones = session.ZoneFolder;
	// The bank names its tiles compressed (.dds): the viewer finds the TGA ones under that name.
	const std::string config = "search_pathes = { \"" + skin + "\", \"" + land + "\", \"" + zones +
	                           "\" };\n"
	                           "extensions_remapping = { \"tga\", \"dds\" };\n"
	                           "scene_light_enabled = 1;\n"
	                           "scene_light_sun_ambiant = { 90, 90, 90 };\n"
	                           "scene_light_sun_dir = { -1, 1, -1 };\n"
	                           "veget_tile_bank = \"demo.bank\";\n"
	                           "veget_tile_far_bank = \"demo.farbank\";\n"
	                           "veget_landscape_zones = { \"1_AA.zone\" };\n"
	                           "veget_landscape_tile_near = 1000;\n"
	                           "veget_landscape_ambient = { 255, 255, 255 };\n"
	                           "veget_landscape_diffuse = { 255, 255, 255 };\n";
	// Eye and Target are offsets from CharacterSpot, not world positions.
	VX3D::CCameraDesc camera;
	camera.Pos = CharacterSpot + session.Eye;
	camera.TargetPos = CharacterSpot + session.Target;
	camera.TargetMode = true;
	camera.UseFov = true;
	camera.Fov = 1.1f;
	// The lambdas below capture locals and the session by reference. That holds because
	// runInViewer returns only after the loop has ended.
	std::vector<CViewerStep> steps(3);
	steps[0].AtFrame = 1;
	steps[0].Do = [&](IModelInspector& viewer, HWND view, std::string& why)
	{
		// The order matters: the animation is added while the skin is the loaded instance, and the
		// current frame is set last, when a play list exists to apply it to.
		if (!playAnimationInViewer(view, session.Animation, why) || !showViewerLandscape(view, why))
			return false;
		viewer.addCamera(camera, "demo_camera");
		// The first scene camera.
		return viewerCommand(view, 32914, why) && setViewerFrame(view, session.Frames[0], why);
	};
	// A frame drawn with what the step set, then one more with the camera the scene took at its end.
	steps[1].AtFrame = 4;
	// Keeps the pose of Frames[0] set at frame 1, then asks for Frames[1], which the next step
	// keeps at frame 6.
	steps[1].Keep = true;
	steps[1].Do = [&](IModelInspector&, HWND view, std::string& why)
	{ return setViewerFrame(view, session.Frames[1], why); };
	steps[2].AtFrame = 6;
	steps[2].Keep = true;
	// Done after the second picture is taken, so the pool editor cannot affect either skin shot.
	if (!session.WaterPoolBank.empty())
		steps[2].Do = [&](IModelInspector&, HWND view, std::string& why)
		{ return addWaterPoolInViewer(view, 7, "demo_pool", session.WaterPoolBank, why); };
	// The landscape alone, through the same camera.
	CViewerStep bare;
	bare.AtFrame = 7;
	bare.Do = [&](IModelInspector& viewer, HWND view, std::string& why)
	{
		viewer.removeAllInstancesFromScene();
		// The camera is added and chosen again after the scene is emptied, to keep this picture
		// aligned pixel for pixel with the two before it.
		viewer.addCamera(camera, "demo_camera");
		return viewerCommand(view, 32914, why);
	};
	steps.push_back(bare);
	CViewerStep keep;
	// Two frames after the change, so that the kept frame is drawn with the instances gone and the
	// camera applied.
	keep.AtFrame = 9;
	keep.Keep = true;
	steps.push_back(keep);
	std::vector<std::string> boxes;
	return runInViewer(viewerLibrary, driverDir, folder, config, session.Shapes, session.Skeleton,
	                   CSkinOnLand::Background, steps, shots, boxes, error);
}

// Counts pixels whose red, green and blue differences from the background add up to more than the
// tolerance; alpha is ignored. On a ground of 128, 128, 128 a pixel of 130, 127, 128 differs by 3
// and does not count at a tolerance of 3. Another pixel format gives 0, the same as an empty
// picture.
size_t offBackground(const CBitmap& picture, CRGBA background, int tolerance)
{
	if (picture.getPixelFormat() != CBitmap::RGBA)
		return 0;
	const auto& p = picture.getPixels();
	// Bounded by the buffer as well as by the stated size, so a short buffer is not read past its
	// end.
	const size_t pixels = std::min(size_t(picture.getWidth()) * picture.getHeight(), size_t(p.size()) / 4);
	size_t n = 0;
	for (size_t i = 0; i < pixels; ++i)
	{
		const uint8* c = &p[i * 4];
		n += std::abs(c[0] - background.R) + std::abs(c[1] - background.G) + std::abs(c[2] - background.B) > tolerance;
	}
	return n;
}

// Marks where two pictures of the same scene differ, one with the figure and one without. Left,
// Right, Top and Bottom are inclusive: changes at (3, 5) and (7, 2) give 3 to 7 across and 2 to 5
// down. Pictures of unequal size or another format give a default figure with an empty mask.
CFigure figureAgainst(const CBitmap& frame, const CBitmap& without)
{
	CFigure figure;
	const uint32 w = frame.getWidth(), h = frame.getHeight();
	if (without.getWidth() != w || without.getHeight() != h || frame.getPixelFormat() != CBitmap::RGBA ||
	    without.getPixelFormat() != CBitmap::RGBA)
		return figure;
	figure.Mask.assign(size_t(w) * h, 0);
	// Started past the right and bottom edges so that the first changed pixel always lowers them;
	// put back to 0 at the end if nothing changed.
	figure.Left = int(w);
	figure.Top = int(h);
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
		{
			const uint8* p = &frame.getPixels()[(size_t(y) * w + x) * 4];
			const uint8* q = &without.getPixels()[(size_t(y) * w + x) * 4];
			// A summed difference of up to 12 is taken as the same colour.
			if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 12)
				continue;
			figure.Mask[size_t(y) * w + x] = 1;
			++figure.Pixels;
			figure.Left = std::min(figure.Left, int(x));
			figure.Right = std::max(figure.Right, int(x));
			figure.Top = std::min(figure.Top, int(y));
			figure.Bottom = std::max(figure.Bottom, int(y));
		}
	if (!figure.Pixels)
		figure.Left = figure.Top = 0;
	return figure;
}

// Gives two shots, from frames 3 and 5, each after a sleep in an earlier step, so the particles
// have moved between them.
bool shootParticleSystem(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                         const std::string& ps, std::vector<CViewerShot>& shots, std::string& error)
{
	// The system's time follows the clock: time for the particles to fly before each kept frame
	// (the first frames alone take no set time).
	const auto fly = [](IModelInspector&, HWND, std::string&)
	{
		::usleep(600 * 1000);
		return true;
	};
	std::vector<CViewerStep> steps(3);
	steps[0].AtFrame = 1;
	steps[0].Do = fly;
	steps[1].AtFrame = 3;
	steps[1].Keep = true;
	steps[1].Do = fly;
	steps[2].AtFrame = 5;
	steps[2].Keep = true;
	std::vector<std::string> boxes;
	return runInViewer(viewerLibrary, driverDir, folder, "search_pathes = { \"" + CFile::getPath(ps) + "\" };\n", {ps},
	                   std::string(), ParticleBackground, steps, shots, boxes, error);
}

namespace
{
// The windows shown as windows of their own: the top-level ones and the popups they own.
void ownWindows(HWND window, std::vector<HWND>& out)
{
	const VXUI::CWindowState state = VXUI::state(window);
	if (!state.Alive)
		return;
	// A window without the child style is added, but the search goes on through child windows too,
	// because a popup can be owned by one. Owners come before what they own.
	if (!(state.Style & WS_CHILD))
		out.push_back(window);
	for (HWND child : state.Children)
		ownWindows(child, out);
}

std::vector<HWND> shownWindows()
{
	std::vector<HWND> all, shown;
	for (HWND w : VXUI::topLevelWindows())
		ownWindows(w, all);
	for (HWND w : all)
		if (VXUI::state(w).Visible)
			shown.push_back(w);
	return shown;
}

// Right and bottom edges are exclusive: rectangles that merely touch, one ending at 100 and the
// other starting at 100, do not overlap.
bool overlaps(const RECT& a, const RECT& b)
{
	return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// How many separate bands of rows of the rectangle (screen coordinates) hold dark pixels, as
// lines of text do on a light ground.
int textBands(const CBitmap& picture, POINT origin, const RECT& box)
{
	// Screen coordinates become picture coordinates by subtracting origin, and the loops are
	// clipped to the picture, so a box partly or wholly outside it is harmless.
	int bands = 0;
	bool inBand = false;
	const int w = int(picture.getWidth()), h = int(picture.getHeight());
	for (int y = std::max(0, int(box.top - origin.y)); y < std::min(h, int(box.bottom - origin.y)); ++y)
	{
		int dark = 0;
		for (int x = std::max(0, int(box.left - origin.x)); x < std::min(w, int(box.right - origin.x)); ++x)
		{
			const uint8* p = &picture.getPixels()[(size_t(y) * size_t(w) + size_t(x)) * 4];
			// Dark means a channel sum below 270, or under 90 on average.
			dark += p[0] + p[1] + p[2] < 3 * 90;
		}
		// A row needs two dark pixels, so a vertical line one pixel wide does not join the bands.
		// Rows holding 0, 5, 6, 0, 3 dark pixels make two bands: one begins at the 5 and another
		// at the 3.
		if (dark >= 2 && !inBand)
			++bands;
		inBand = dark >= 2;
	}
	return bands;
}

// The pixels of the window's place on the screen, where no other shown window lies, that differ
// from the background.
size_t shownOffBackground(const CBitmap& picture, POINT origin, HWND window, CRGBA background)
{
	RECT place{};
	if (!VXUI::screenPlace(window, place))
		return 0;
	std::vector<RECT> over;
	for (HWND w : shownWindows())
	{
		RECT r{};
		// The parent is left out because its rectangle contains the window itself; counting it as
		// a cover would exclude every pixel.
		if (w != window && w != ::GetParent(window) && VXUI::screenPlace(w, r) && overlaps(r, place))
			over.push_back(r);
	}
	size_t n = 0;
	const int w = int(picture.getWidth()), h = int(picture.getHeight());
	for (LONG y = place.top; y < place.bottom; ++y)
		for (LONG x = place.left; x < place.right; ++x)
		{
			const int px = int(x - origin.x), py = int(y - origin.y);
			if (px < 0 || py < 0 || px >= w || py >= h ||
			    std::any_of(over.begin(), over.end(),
			                [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }))
				continue;
			const uint8* c = &picture.getPixels()[(size_t(py) * size_t(w) + size_t(px)) * 4];
			n += std::abs(c[0] - background.R) + std::abs(c[1] - background.G) + std::abs(c[2] - background.B) > 24;
		}
	return n;
}
} // namespace

// Lays out the main window, the particle editor and its playback window on the toolkit's screen,
// plays the system and takes one picture of the whole. The last step checks what is visible in
// that picture, so true means those checks passed. The shot may be partly filled on failure.
bool shootViewerWindows(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                        const std::string& ps, const std::string& workspace, CViewerWindowsShot& shot,
                        std::string& error)
{
	if (!VXUI::openScreen())
	{
		error = "no display the window toolkit opens on";
		return false;
	}
	shot = CViewerWindowsShot();
	// Shared by the steps: the second one finds the editor, the third finds the playback window,
	// and the last reads both. They are valid only in that order.
	HWND editor = nullptr, playback = nullptr;
	std::vector<CViewerStep> steps(3);
	steps[0].AtFrame = 1;
	steps[0].Do = [](IModelInspector&, HWND view, std::string& why) { return viewerCommand(view, 32838, why); };
	// The workspace opened in the editor as a user opens it: its menu's Load, the file chosen.
	steps[1].AtFrame = 2;
	steps[1].Do = [&](IModelInspector&, HWND, std::string& why)
	{
		// Looked for one frame after the command that opens it.
		editor = findDialog(VXUI::topLevelWindows(), 1006);
		if (!editor || !VXUI::state(editor).Visible)
		{
			why = "the particle editor does not show";
			return false;
		}
		// Set before Load is sent, because the file dialog opens while that message is handled.
		VXUI::scriptFileDialog(workspace);
		::SendMessageA(editor, Command, 32969, 0);
		return true;
	};
	steps[2].AtFrame = 4;
	steps[2].Do = [&](IModelInspector& viewer, HWND view, std::string& why)
	{
		// The main window and the editor beside it, under the main window's bars, with its playback
		// window under it, alone: the tool windows an earlier session left open hidden. Where the
		// screen has no room for both side by side, the editor covers the view's right edge.
		const HWND frame = ::GetParent(view);
		std::vector<HWND> owned;
		for (HWND w : shownWindows())
			if (w != frame && w != editor && ::GetParent(w) != editor)
			{
				// The titles of the windows hidden are kept in the shot for the caller.
				shot.Hidden.push_back(VXUI::state(w).Text);
				::ShowWindow(w, SW_HIDE);
			}
			else if (w != frame && w != editor)
				owned.push_back(w);
		// Placed from the sizes the windows have now, so this follows the hiding and the search
		// for owned windows.
		RECT area{}, place{}, viewPlace{}, side{};
		if (!VXUI::screenWorkArea(area) || !VXUI::screenPlace(view, viewPlace))
		{
			why = "the main window does not show";
			return false;
		}
		::GetWindowRect(frame, &place);
		::GetWindowRect(editor, &side);
		// Beside the main window if it fits. With a work area 1280 wide and an editor of 300, a
		// main window ending at 900 puts it at 900, while one ending at 1200 puts it at 980, over
		// the last 220 pixels. The outer maximum keeps the left edge on screen if the editor is
		// wider than the area.
		const LONG x = std::max<LONG>(area.left, std::min<LONG>(place.right, area.right - (side.right - side.left)));
		::SetWindowPos(editor, nullptr, x, viewPlace.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
		::GetWindowRect(editor, &side);
		// The owned windows are stacked with gaps of 40: for an editor ending at 500, a first one
		// of height 200 goes to 540 and the next to 780. The editor's rectangle was read again
		// after the move to get these values right.
		LONG below = side.bottom + 40;
		for (HWND w : owned)
		{
			RECT r{};
			::GetWindowRect(w, &r);
			::SetWindowPos(w, nullptr, side.left, below, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
			below += r.bottom - r.top + 40;
		}
		// The shape's copy framed the camera; the editor's own copy plays alone from its Start.
		viewer.removeAllInstancesFromScene();
		playback = findDialog(VXUI::topLevelWindows(), 1019);
		if (!playback || !VXUI::state(playback).Visible)
		{
			why = "the particle editor shows no playback window";
			return false;
		}
		return clicked(playback, 1071, "particle editor's Start", why);
	};
	// The fountain rises and falls on the clock: some 1.5 s over as many frames as come.
	for (uint32_t frame = 5; frame < 35; ++frame)
	{
		// One short sleep per frame rather than a single long one, so that the view keeps being
		// drawn while the system plays.
		CViewerStep wait;
		wait.AtFrame = frame;
		wait.Do = [](IModelInspector&, HWND, std::string&)
		{
			::usleep(50 * 1000);
			return true;
		};
		steps.push_back(wait);
	}
	// Once the windows are laid out and the view drawn again a few times: the picture, and what a
	// user sees in it.
	CViewerStep picturing;
	picturing.AtFrame = 36;
	picturing.Do = [&](IModelInspector&, HWND view, std::string& why)
	{
		// Gives the toolkit about 0.2 s to process pending painting before the screen is read, as
		// the viewer's own loop is held up inside this step.
		for (int i = 0; i < 10; ++i)
		{
			VXUI::pumpScreen();
			::usleep(20 * 1000);
		}
		std::vector<uint8_t> rgba;
		int width = 0, height = 0;
		// The screen position of the picture's top left pixel, needed to find windows in it.
		POINT origin{};
		if (!VXUI::screenPicture(rgba, width, height, &origin))
		{
			why = "the screen shows none of the viewer's windows";
			return false;
		}
		CBitmap& picture = shot.Picture;
		// Sized to the screen picture first, so the copy fits as long as four bytes per pixel were
		// delivered.
		picture.resize(width, height, CBitmap::RGBA);
		std::copy(rgba.begin(), rgba.end(), picture.getPixels().getPtr());
		// The main window's menu and tool bars, over its view: under no other window, the menu's
		// labels shown.
		const HWND frame = ::GetParent(view);
		RECT framePlace{}, viewPlace{};
		if (!VXUI::screenPlace(frame, framePlace) || !VXUI::screenPlace(view, viewPlace))
		{
			why = "the main window does not show";
			return false;
		}
		// The strip between the top of the main window and the top of its view. Any other shown
		// window touching it fails the step.
		const RECT menuRow{framePlace.left, framePlace.top, framePlace.right, viewPlace.top};
		for (HWND w : shownWindows())
		{
			RECT r{};
			if (w != frame && VXUI::screenPlace(w, r) && overlaps(r, menuRow))
			{
				why = "\"" + VXUI::state(w).Text + "\" covers the main window's menu bar";
				return false;
			}
		}
		// Only the first 240 pixels from the left are searched, where the menu begins.
		if (textBands(picture, origin, RECT{menuRow.left, menuRow.top, menuRow.left + 240, menuRow.bottom}) < 1)
		{
			why = "the main window's menu bar shows no label";
			return false;
		}
		// The editor's tree: the workspace and its system, each a row.
		HWND tree = nullptr;
		for (HWND c : VXUI::state(editor).Children)
			if (VXUI::state(c).Kind == VXUI::KindTree)
				tree = c;
		RECT treePlace{};
		if (!tree || !VXUI::screenPlace(tree, treePlace))
		{
			why = "the particle editor shows no tree";
			return false;
		}
		// Each row of text counts as one band, so two are expected at least; an empty or unloaded
		// workspace shows fewer.
		const int rows = textBands(picture, origin, treePlace);
		if (rows < 2)
		{
			why =
			    "the particle editor's tree shows " + std::to_string(rows) + " rows, not the workspace and its system";
			return false;
		}
		// The editor's panel counts the particles of the system it plays, which the view shows.
		HWND count = control(playback, 1380, why), date = control(playback, 1381, why);
		if (!count || !date)
			return false;
		shot.Particles = VXUI::state(count).Text;
		shot.SystemDate = VXUI::state(date).Text;
		int particles = 0, most = 0;
		// Both numbers have to be read and the first be above zero. A label of "Num particles :
		// 120 / 500" passes with 120, whereas 0 / 500 is reported as not playing.
		if (std::sscanf(shot.Particles.c_str(), "Num particles : %d / %d", &particles, &most) != 2 || particles <= 0)
		{
			why = "the particle editor's panel says \"" + shot.Particles + "\": its system does not play";
			return false;
		}
		const size_t drawn = shownOffBackground(picture, origin, view, ParticleBackground);
		// The counter alone does not prove that anything is visible, so at least 100 uncovered
		// pixels of the view must differ from the background.
		if (drawn < 100)
		{
			why = "the view shows " + std::to_string(drawn) + " pixels of the playing system";
			return false;
		}
		return true;
	};
	steps.push_back(picturing);
	std::vector<CViewerShot> shots;
	std::vector<std::string> boxes;
	const bool ok =
	    runInViewer(viewerLibrary, driverDir, folder, "search_pathes = { \"" + CFile::getPath(ps) + "\" };\n", {ps},
	                std::string(), ParticleBackground, steps, shots, boxes, error);
	// Reached after success and failure alike, since the only early return comes before the screen
	// was opened.
	VXUI::closeScreen();
	return ok;
}

// The path is set as the file dialog's answer before the command that opens the dialog. If the
// command cannot be delivered the answer is withdrawn, so that no later dialog takes it.
bool openInViewer(HWND view, const std::string& path, std::string& error)
{
	VXUI::scriptFileDialog(path);
	if (viewerCommand(view, 57601, error))
		return true;
	VXUI::scriptFileDialog(std::nullopt);
	return false;
}

// The viewer starts with no shapes; the group is opened through its file command in frame 1 and
// kept in frame 4.
bool shootInstanceGroup(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                        const std::string& ig, std::vector<CViewerShot>& shots, std::string& error)
{
	std::vector<CViewerStep> steps(2);
	steps[0].AtFrame = 1;
	steps[0].Do = [&](IModelInspector&, HWND view, std::string& why) { return openInViewer(view, ig, why); };
	steps[1].AtFrame = 4;
	steps[1].Keep = true;
	const std::string config = "search_pathes = { \"" + CFile::getPath(ig) +
	                           "\" };\n"
	                           "scene_light_enabled = 1;\n"
	                           "scene_light_sun_ambiant = { 90, 90, 90 };\n"
	                           "scene_light_sun_dir = { -1, 1, -1 };\n";
	std::vector<std::string> boxes;
	return runInViewer(viewerLibrary, driverDir, folder, config, {}, std::string(), CSkinOnLand::Background, steps,
	                   shots, boxes, error);
}

namespace
{
// The steps after the viewer's reset camera, seen through the camera when one is given: added as
// a scene camera through the interface and chosen by its command before the first step.
bool runThroughCamera(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                      const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                      CRGBA background, std::vector<CViewerStep> steps, std::vector<CViewerShot>& shots,
                      std::string& error, const VX3D::CCameraDesc* camera)
{
	// The camera is held by pointer and has to outlive the run. Its step goes to the front because
	// frameHook follows list order, so every later step acts with this camera already chosen.
	if (camera)
	{
		CViewerStep look;
		look.Do = [camera](IModelInspector& viewer, HWND view, std::string& why)
		{
			viewer.addCamera(*camera, "demo_camera");
			// The first scene camera.
			return viewerCommand(view, 32914, why);
		};
		steps.insert(steps.begin(), look);
	}
	std::vector<std::string> boxes;
	return runInViewer(viewerLibrary, driverDir, folder, config, shapes, skeleton, background, steps, shots, boxes,
	                   error);
}
} // namespace

// On failure shot is left untouched.
bool shootInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                   const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                   CRGBA background, CViewerShot& shot, std::string& error, const VX3D::CCameraDesc* camera)
{
	std::vector<CViewerStep> steps(1);
	steps[0].AtFrame = 3;
	steps[0].Keep = true;
	std::vector<CViewerShot> shots;
	const bool ok = runThroughCamera(viewerLibrary, driverDir, folder, config, shapes, skeleton, background, steps,
	                                 shots, error, camera);
	// Index 0 exists here, because runInViewer succeeds only if as many shots were taken as there
	// are Keep steps, in this case one.
	if (ok)
		shot = std::move(shots[0]);
	return ok;
}

bool shootPlayedInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                         const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                         const std::string& animation, int frame, CRGBA background, CViewerShot& rest,
                         CViewerShot& played, std::string& error, const VX3D::CCameraDesc* camera)
{
	std::vector<CViewerStep> steps(2);
	steps[0].AtFrame = 3;
	steps[0].Keep = true;
	// As keeping precedes acting, the rest picture at frame 3 is taken before the animation is
	// added, and the played one three frames after the pose is set.
	steps[0].Do = [&](IModelInspector&, HWND view, std::string& why)
	{ return playAnimationInViewer(view, animation, why) && setViewerFrame(view, frame, why); };
	steps[1].AtFrame = 6;
	steps[1].Keep = true;
	std::vector<CViewerShot> shots;
	if (!runThroughCamera(viewerLibrary, driverDir, folder, config, shapes, skeleton, background, steps, shots, error,
	                      camera))
		return false;
	rest = std::move(shots[0]);
	played = std::move(shots[1]);
	return true;
}

// Computes with the demo's own view the pose that the viewer should show for the same animation
// frame. Without a skeleton the result has no bones.
CPlayedPose playedPose(CDemoView& view, const std::string& animation, int frame)
{
	CPlayedPose pose;
	pose.Animation = animation;
	pose.Frame = frame;
	if (!view.skeleton())
		return pose;
	CBitmap scratch;
	// Drawn for its effect on the skeleton alone; the picture is discarded. The frame number
	// becomes a time after the animation's start: at 30 frames a second, frame 15 would be 0.5 s
	// in.
	view.draw(view.animationBegin() + double(frame) / ViewerFrameRate, scratch);
	for (const VX3D::CBone& bone : view.skeleton()->Bones)
	{
		// Inverting the inverse bind matrix gives the bone's place at rest. A bone counts as
		// moving if its position or either of two axes is off by more than a thousandth, so a bone
		// turning on the spot is found too.
		const CMatrix bind = bone.getBoneBase().InverseBindMatrix.inverted(), &now = bone.getWorldMatrix();
		pose.Bones.push_back(now.getPos());
		if ((bind.getPos() - now.getPos()).norm() > 1e-3f || (bind.getI() - now.getI()).norm() > 1e-3f ||
		    (bind.getJ() - now.getJ()).norm() > 1e-3f)
			pose.Moving.insert(pose.Moving.end(), {bind.getPos(), now.getPos()});
	}
	return pose;
}

// Sets differ to the number of changed pixels and away to those outside the box of the moving
// points, widened by margin. Both shots need the same camera, as the points are projected through
// the played one alone.
void playedDifference(const CViewerShot& rest, const CViewerShot& played, const std::vector<CVector>& moving,
                      float margin, size_t& differ, size_t& away)
{
	differ = away = 0;
	// An inverted box, ready to be extended. If no point can be projected it stays inverted, and
	// every changed pixel counts as away for any ordinary margin.
	float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
	for (const CVector& p : moving)
	{
		float x = 0, y = 0;
		if (projectInShot(played, p, x, y))
			x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
	}
	const CFigure changed = figureAgainst(played.Picture, rest.Picture);
	const uint32 w = played.Picture.getWidth();
	differ = changed.Pixels;
	for (size_t i = 0; i < changed.Mask.size(); ++i)
		if (changed.Mask[i])
		{
			const float cx = float(i % w) + 0.5f, cy = float(i / w) + 0.5f;
			// With a box from 100 to 200 across and a margin of 10, pixel 215 has its centre at
			// 215.5, beyond 210, and is counted.
			away += cx < x0 - margin || cx > x1 + margin || cy < y0 - margin || cy > y1 + margin;
		}
}

// Looks at the points from the -Y side, slightly above, aimed at the centre of their box.
VX3D::CCameraDesc frontCamera(const std::vector<CVector>& points)
{
	CAABBox box;
	// The first point sets the box and the others extend it, so that whatever the box starts with
	// does not count as a point.
	for (size_t i = 0; i < points.size(); ++i)
		if (i)
			box.extend(points[i]);
		else
			box.setMinMax(points[i], points[i]);
	const CVector centre = box.getCenter();
	// The minimum keeps the camera off its target when all points coincide.
	const float radius = std::max(box.getHalfSize().norm(), 0.01f);
	VX3D::CCameraDesc camera;
	camera.TargetMode = true;
	camera.UseFov = true;
	camera.Fov = 1.1f;
	// Some 3 radii away: the sphere fits the narrower, vertical field of a wide frame.
	const float elevation = 0.3f, distance = 3.f * radius;
	camera.TargetPos = centre;
	// The direction has length 1, so distance is exact: for a radius of 2 it is 6, and the camera
	// stands 5.73 back and 1.77 up from the centre.
	camera.Pos = centre + CVector(0, -std::cos(elevation), std::sin(elevation)) * distance;
	return camera;
}

// Reads a shape file's triangles where an instance of it would stand. False means the file does
// not open or read, is not a mesh of the two handled kinds, or has no triangles; the output lists
// may be partly filled then.
bool shapeTriangles(const std::string& shapeFile, std::vector<CVector>& vertices, std::vector<uint32_t>& triangles)
{
	vertices.clear();
	triangles.clear();
	CIFile in;
	if (!in.open(shapeFile))
		return false;
	VX3D::CShapeStream stream;
	try
	{
		stream.serial(in);
	}
	catch (const Exception&)
	{
		return false;
	}
	// The stream hands over a pointer that is owned from here on, so each return below frees the
	// shape.
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	auto* base = dynamic_cast<VX3D::CMeshBase*>(shape.get());
	if (!base)
		return false;
	// An instance stands where the shape's default transform puts it.
	const CVector pos = base->getDefaultPos()->getDefaultValue(), pivot = base->getDefaultPivot()->getDefaultValue();
	CMatrix place;
	// Rotation and scale are wrapped between the pivot and its negative, so they act about the
	// pivot: with a pivot at x = 1 and a scale of 2, a vertex at x = 2 lands on x = 3 while the
	// pivot stays.
	place.translate(pos + pivot);
	place.rotateByQuat(base->getDefaultRotQuat()->getDefaultValue());
	place.scaleByVector(base->getDefaultScale()->getDefaultValue());
	place.translate(-pivot);
	auto placed = [&]()
	{
		for (CVector& v : vertices)
			v = place.mulPoint(v);
		return !triangles.empty();
	};
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape.get()))
	{
		std::vector<uint32> t;
		if (!mesh->getMeshGeom().retrieveVertices(vertices) || !mesh->getMeshGeom().retrieveTriangles(t))
			return false;
		triangles.assign(t.begin(), t.end());
		// A skin follows its skeleton, which stands in its bind pose.
		if (mesh->getMeshGeom().isSkinned())
			return !triangles.empty();
		return placed();
	}
	auto* mrm = dynamic_cast<VX3D::CMeshMRM*>(shape.get());
	if (!mrm || !mrm->getMeshGeom().getNbLod())
		return false;
	const VX3D::CMeshMRMGeom& g = mrm->getMeshGeom();
	const VX3D::CVertexBuffer& vb = g.getVertexBuffer();
	VX3D::CVertexBufferRead read;
	vb.lock(read);
	// The whole vertex buffer is copied so that the indices remain valid without remapping; some
	// vertices may belong to no triangle of the level used.
	for (uint32 i = 0; i < vb.getNumVertices(); ++i)
		vertices.push_back(*static_cast<const CVector*>(read.getVertexCoordPointer(i)));
	// Only the last level of detail is taken, with the triangles of all its passes joined in one
	// list.
	const uint32 lod = g.getNbLod() - 1;
	for (uint32 p = 0; p < g.getNbRdrPass(lod); ++p)
	{
		const VX3D::CIndexBuffer& ib = g.getRdrPassPrimitiveBlock(lod, p);
		VX3D::CIndexBufferRead indices;
		ib.lock(indices);
		// Indices are stored in 16 or 32 bits; both are widened to the 32 bits of the output.
		for (uint32 i = 0; i < ib.getNumIndexes(); ++i)
			triangles.push_back(ib.getFormat() == VX3D::CIndexBuffer::Indices32
			                        ? static_cast<const uint32*>(indices.getPtr())[i]
			                        : static_cast<const uint16*>(indices.getPtr())[i]);
	}
	if (g.isSkinned())
		return !triangles.empty();
	return placed();
}

namespace
{
// A point in clip space.
struct CClip
{
	float X, Y, Z, W;
};

CClip lerp(const CClip& a, const CClip& b, float t)
{
	return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t, a.W + (b.W - a.W) * t};
}

// Fills the pixels whose centre is inside the triangle, of either winding.
void fillTriangle(const float (&x)[3], const float (&y)[3], uint32_t width, uint32_t height, std::vector<uint8_t>& mask)
{
	// Twice the signed area. A flat triangle is dropped, since pixel centres lying along its line
	// would otherwise pass the test below.
	const float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
	if (area == 0.f)
		return;
	// The bounds are clamped to the picture, so a triangle wholly outside leaves an empty range
	// and nothing is written beyond the mask.
	const int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
	const int x1 = std::min(int(width) - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
	const int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
	const int y1 = std::min(int(height) - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
	for (int py = y0; py <= y1; ++py)
		for (int px = x0; px <= x1; ++px)
		{
			const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
			const float w0 = (x[1] - cx) * (y[2] - cy) - (y[1] - cy) * (x[2] - cx);
			const float w1 = (x[2] - cx) * (y[0] - cy) - (y[2] - cy) * (x[0] - cx);
			const float w2 = (x[0] - cx) * (y[1] - cy) - (y[0] - cy) * (x[1] - cx);
			// The centre is inside when all three edge values share a sign, zero included. For
			// (0,0), (2,0), (0,2) the centre (0.5, 0.5) gives 2, 1, 1 and is filled; (1.5, 1.5)
			// gives -2, 3, 3 and is not.
			if ((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0))
				mask[size_t(py) * width + size_t(px)] = 1;
		}
}
} // namespace

// Converts a world point to pixels from the top left, using the same axis change as silhouette.
// True means in front of the camera, not within the frame: coordinates may be negative or past the
// size. Behind the camera x and y are left unchanged.
bool projectInShot(const CViewerShot& shot, const CVector& point, float& x, float& y)
{
	float p[16];
	shot.Projection.get(p);
	const CVector e = shot.View.mulPoint(point);
	// The view space has +Y ahead and +Z up, while the projection expects y up and -z ahead.
	const float ex = e.x, ey = e.z, ez = -e.y;
	const float cx = p[0] * ex + p[4] * ey + p[8] * ez + p[12], cy = p[1] * ex + p[5] * ey + p[9] * ez + p[13];
	const float cw = p[3] * ex + p[7] * ey + p[11] * ez + p[15];
	if (cw <= 0.f)
		return false;
	// In a frame of 800 by 600, clip ratios of 0.5 and 0.5 fall on x = 600 and y = 150; y is
	// flipped because pixel rows count downwards.
	x = (cx / cw + 1.f) * 0.5f * float(shot.Picture.getWidth());
	y = (1.f - cy / cw) * 0.5f * float(shot.Picture.getHeight());
	return true;
}

// Tests the corners of the points' axis-aligned box, which is stricter than testing the points
// themselves. No points means false.
bool boxInShot(const CViewerShot& shot, const std::vector<CVector>& points)
{
	if (points.empty())
		return false;
	CVector lo = points[0], hi = points[0];
	for (const CVector& p : points)
	{
		lo.minOf(lo, p);
		hi.maxOf(hi, p);
	}
	const float w = float(shot.Picture.getWidth()), h = float(shot.Picture.getHeight());
	for (int c = 0; c < 8; ++c)
	{
		// The three bits of c choose the high or low side of each axis: 5 takes high x, low y,
		// high z.
		const CVector corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
		float x = 0, y = 0;
		// Half a pixel of rounding: a box on the framed sphere touches the frame's edges.
		if (!projectInShot(shot, corner, x, y) || x < -0.5f || y < -0.5f || x > w + 0.5f || y > h + 0.5f)
			return false;
	}
	return true;
}

// Rasterises the mesh as a mask, 1 where a triangle covers the pixel's centre, with the top row
// first as in the read-back frames. No depth is needed, because overlapping triangles just set the
// same pixel again.
std::vector<uint8_t> silhouette(const std::vector<CVector>& vertices, const std::vector<uint32_t>& triangles,
                                const CMatrix& view, const CMatrix& projection, uint32_t width, uint32_t height,
                                bool twoSided)
{
	std::vector<uint8_t> mask(size_t(width) * height, 0);
	float p[16];
	projection.get(p);
	// The view space looks down +Y with +Z up; the projection takes the driver's eye space
	// (x right, y up, looking down -z).
	std::vector<CClip> clip(vertices.size());
	for (size_t i = 0; i < vertices.size(); ++i)
	{
		const CVector e = view.mulPoint(vertices[i]);
		const float ex = e.x, ey = e.z, ez = -e.y;
		clip[i] = {p[0] * ex + p[4] * ey + p[8] * ez + p[12], p[1] * ex + p[5] * ey + p[9] * ez + p[13],
		           p[2] * ex + p[6] * ey + p[10] * ez + p[14], p[3] * ex + p[7] * ey + p[11] * ez + p[15]};
	}
	for (size_t t = 0; t + 2 < triangles.size(); t += 3)
	{
		// A triangle with an index beyond the vertices is skipped rather than read out of range.
		if (triangles[t] >= clip.size() || triangles[t + 1] >= clip.size() || triangles[t + 2] >= clip.size())
			continue;
		// Clipped by the near plane (z >= -w), as the driver clips it.
		std::vector<CClip> in = {clip[triangles[t]], clip[triangles[t + 1]], clip[triangles[t + 2]]}, out;
		// Walks the edges and keeps the part in front of the plane, leaving no points, 3 or 4 in
		// ordinary cases. The crossing lies at da / (da - db): for distances 1 and -3 it is a
		// quarter of the way from a to b.
		for (size_t i = 0; i < in.size(); ++i)
		{
			const CClip& a = in[i];
			const CClip& b = in[(i + 1) % in.size()];
			const float da = a.Z + a.W, db = b.Z + b.W;
			if (da >= 0)
				out.push_back(a);
			if ((da >= 0) != (db >= 0))
				out.push_back(lerp(a, b, da / (da - db)));
		}
		if (out.size() < 3)
			continue;
		std::vector<float> sx(out.size()), sy(out.size());
		bool visible = true;
		for (size_t i = 0; i < out.size(); ++i)
		{
			// Dividing by a w of zero or less would mirror or blow up the point, so the whole
			// polygon is left out.
			if (out[i].W <= 0.f)
				visible = false;
			else
			{
				sx[i] = (out[i].X / out[i].W + 1.f) * 0.5f * float(width);
				sy[i] = (1.f - out[i].Y / out[i].W) * 0.5f * float(height);
			}
		}
		if (!visible)
			continue;
		if (!twoSided)
		{
			// Screen y runs down: a front face (counter-clockwise in the driver) turns clockwise here.
			float area = 0;
			for (size_t i = 0; i < out.size(); ++i)
				area += sx[i] * sy[(i + 1) % out.size()] - sx[(i + 1) % out.size()] * sy[i];
			// Points (0,0), (0,2), (2,0) sum to -4 and are drawn; the reverse order gives 4 and is
			// dropped, as is a flat polygon with 0.
			if (area >= 0)
				continue;
		}
		// Clipping a triangle by a plane leaves it convex, so a fan from the first point covers
		// it: four points give triangles 0, 1, 2 and 0, 2, 3.
		for (size_t i = 1; i + 1 < out.size(); ++i)
		{
			const float x[3] = {sx[0], sx[i], sx[i + 1]}, y[3] = {sy[0], sy[i], sy[i + 1]};
			fillTriangle(x, y, width, height, mask);
		}
	}
	return mask;
}

// Compares what was drawn with the expected mask away from outlines. Disagree counts both kinds of
// error, pixels drawn where none were expected and the reverse. A wrong format or mask size gives
// a default result, so callers should look at Compared as well.
CSilhouetteMatch compareSilhouette(const CBitmap& picture, CRGBA background, const std::vector<uint8_t>& expected)
{
	CSilhouetteMatch match;
	const uint32 w = picture.getWidth(), h = picture.getHeight();
	if (picture.getPixelFormat() != CBitmap::RGBA || expected.size() != size_t(w) * h)
		return match;
	const auto& pixels = picture.getPixels();
	auto drawn = [&](uint32 x, uint32 y)
	{
		// The read-back frame has its top row first.
		const uint8* p = &pixels[(size_t(y) * w + x) * 4];
		// Here each channel is tested by itself against 3, unlike the summed differences elsewhere
		// in these functions.
		return std::abs(int(p[0]) - background.R) > 3 || std::abs(int(p[1]) - background.G) > 3 ||
		       std::abs(int(p[2]) - background.B) > 3;
	};
	// The outermost pixels are left out so that the neighbourhood test stays inside the mask.
	for (uint32 y = 1; y + 1 < h; ++y)
		for (uint32 x = 1; x + 1 < w; ++x)
		{
			const uint8_t here = expected[size_t(y) * w + x];
			bool band = false;
			for (int dy = -1; dy <= 1 && !band; ++dy)
				for (int dx = -1; dx <= 1 && !band; ++dx)
					band = expected[size_t(int(y) + dy) * w + size_t(int(x) + dx)] != here;
			// A pixel with a different neighbour lies on an outline, where rounding may settle
			// coverage either way. For an isolated expected square of 4 by 4, only its inner 2 by
			// 2 pixels are compared and counted as covered.
			if (band)
				continue;
			++match.Compared;
			match.Covered += here;
			match.Disagree += drawn(x, y) != (here != 0);
		}
	return match;
}

} // namespace VXDEMO
