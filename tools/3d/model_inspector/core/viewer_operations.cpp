// The viewer object's further operations: the animation shot into numbered pictures, textures
// read again, the view's camera, the three debug matrices and the scene's global wind.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "file_dialog.h"
#include "inspector.h"
#include "main_frame.h"
#include "particle_dlg.h"
#include "sound_anim_dlg.h"
#include "sound_anim_view.h"
#include "ui/framework.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/viewport.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "message_helpers.h"
#include "prompts.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

namespace
{
constexpr char Title[] = "Vyx model inspector";

void warning(CWnd* owner, const std::string& text)
{
	::MessageBoxA(owner && owner->m_hWnd ? owner->m_hWnd : nullptr, text.c_str(), Title, MB_OK | MB_ICONWARNING);
}
} // namespace

// Asks for a file name and a picture size, resizes the main frame to suit, then for each frame
// sets the clock, animates, renders, reads the buffer back and writes one picture. Cancelling
// either prompt changes nothing. The first picture that cannot be written ends the whole shot, and
// those already written stay. The frame keeps its new size and the clock its last frame
// afterwards.
void CModelInspector::shootScene()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver || !_MainFrame || !_AnimationDlg)
		return;
	const auto picked =
	    askFileToSave(_MainFrame, {".tga", "*.tga", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
	                               "Targa Files (*.tga)|*.tga|Jpeg Files (*.jpg)|*.jpg|All Files (*.*)|*.*||"});
	if (!picked)
		return;
	CSelectMovieSize movieSize(_MainFrame);
	if (movieSize.DoModal() != IDOK)
		return;

	// The frame grows by what the view lacks; place and z-order stay.
	RECT frame{};
	_MainFrame->GetWindowRect(&frame);
	uint32 viewWidth = 0, viewHeight = 0;
	driver->getWindowSize(viewWidth, viewHeight);
	// Borders and bars keep their size, so only the difference is added: a frame 1040 wide around
	// a view of 1000 becomes 1040 + 800 - 1000 = 840 for a movie 800 wide.
	const int width = int(frame.right - frame.left) + int(movieSize.Width) - int(viewWidth);
	const int height = int(frame.bottom - frame.top) + int(movieSize.Height) - int(viewHeight);
	_MainFrame->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
	driver->swapBuffers();
	driver->setupViewport(VX3D::CViewport());

	const std::string& path = *picked;
	const size_t slash = path.find_last_of("/\\");
	const size_t dot = path.rfind('.');
	// A dot counts only after the last slash: "shots.v2/run" has no extension and stays whole as
	// the base, while "shots/run.tga" splits into "shots/run" and "tga".
	const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
	const std::string base = hasExtension ? path.substr(0, dot) : path;
	const std::string extension = hasExtension ? path.substr(dot + 1) : std::string();
	// Only the comparison uses the lower-case copy; the file names keep the extension as typed.
	// "JPG" selects JPEG, and anything other than jpg is written as 32-bit Targa.
	std::string lower = extension;
	std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	const bool jpeg = lower == "jpg";

	driver->activate();
	const int start = int(_AnimationDlg->StartFrame), end = int(_AnimationDlg->EndFrame);
	const float speed = _AnimationDlg->Speed;
	// Both ends are included, so 0 to 29 gives 30 pictures; an end before the start gives none.
	// Fractions of the range are cut off.
	for (int i = start; i <= end; ++i)
	{
		// The clock moves first because the time is read back from it: frame 45 at 30 frames per
		// second is 1.5 seconds.
		_AnimationDlg->jumpToFrame(float(i));
		setupInstancesAnimation(_AnimationDlg->getCurrentTime());
		// The step is one frame in whole milliseconds, 33 at 30 frames per second; a speed that is
		// not positive gives 0 instead of a division by zero.
		animateSceneAndClouds(_CloudScape, speed > 0 ? uint64(1000.f / speed) : 0);
		for (CInstanceEntry* e : _Instances)
			e->ChannelMixer.eval(false);

		driver->clearRGBABuffer(_BackgroundColor);
		driver->clearZBuffer(1.f);
		// The loop walks a copy, so a callback that adds or removes list entries during its call
		// does not invalidate the iteration. The list is copied again for the post-render pass,
		// which therefore sees such changes.
		for (IMainLoopCallBack* callback : std::vector<IMainLoopCallBack*>(_CallBackList))
			callback->goPreRender();
		if (_CloudScape)
			_CloudScape->render();
		if (CVYXU::Scene)
			CVYXU::Scene->render();
		for (IMainLoopCallBack* callback : std::vector<IMainLoopCallBack*>(_CallBackList))
			callback->goPostRender();
		driver->swapBuffers();

		VXMISC::CBitmap picture;
		// The driver hands the rows from the top, as the picture files keep them.
		driver->getBuffer(picture);
		char number[16];
		// Padding keeps the files in frame order when sorted by name: frame 7 of "run.tga" becomes
		// "run0007.tga". Frames from 10000 on simply take more digits, and the buffer holds any
		// int.
		std::snprintf(number, sizeof(number), "%04d", i);
		const std::string name = base + number + "." + extension;
		COFile file;
		if (!file.open(name, false, false, true))
		{
			warning(_MainFrame, openForWriteFailedText(name, errno));
			return;
		}
		try
		{
			if (jpeg)
				picture.writeJPG(file, 255);
			else
				picture.writeTGA(file, 32);
			// Closed inside the try block, so that an exception raised while closing is reported
			// like one raised while writing.
			file.close();
		}
		catch (const Exception& e)
		{
			warning(_MainFrame, "Error during writing of the file " + name + " : " + fileErrorText(e));
			return;
		}
	}
}

// Walks the materials of each loaded instance and has the driver reset every texture they use. A
// texture used by several materials is reset once per use; instances without a model and empty
// stages are skipped.
void CModelInspector::reloadTextures()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver)
		return;
	for (CInstanceEntry* e : _Instances)
	{
		VX3D::CTransformShape* model = e->TransformShape;
		if (!model)
			continue;
		for (uint32 m = 0; m < model->getNumMaterial(); ++m)
			if (VX3D::CMaterial* material = model->getMaterial(m))
			{
				for (uint8 stage = 0; stage < 4; ++stage)
					if (VX3D::ITexture* texture = material->getTexture(stage))
						driver->resetSharedTexture(*texture);
				// The lightmaps too, so that a new bake is seen.
				for (uint32 l = 0; l < material->getNumLightMaps(); ++l)
					if (VX3D::ITexture* lightmap = material->getLightMap(l))
						driver->resetSharedTexture(*lightmap);
			}
	}
}

void CModelInspector::setCurrentCamera(sint32 index)
{
	// -1 selects no entry of the list. With three cameras, -1, 0, 1 and 2 are accepted; the test
	// for negatives comes before the cast, which would turn them into huge sizes.
	const bool valid = index == -1 || (index >= 0 && size_t(index) < _Cameras.size());
	vxassertmsg(valid, ("(currentCamera == -1) ||(currentCamera < (sint)_Cameras.size ())"));
	// An index out of range keeps the camera.
	if (valid)
		_CurrentCamera = index;
}

// The debug matrices ------------------------------------------------------------------------------

void CModelInspector::drawNamedMatrix(const CMatrix& matrix, const std::string& name, CRGBA colour, float offset)
{
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver || !_FontGenerator)
		return;
	// Axes and label share the matrix's origin, but the label is shifted along world Z by the
	// offset. The callers pass -0.2, 0.2 and 0, so the three names stay apart when their matrices
	// coincide.
	VX3D::CPSUtil::displayBasis(driver, matrix, CMatrix(), 1.f, *_FontGenerator, _FontManager);
	VX3D::CPSUtil::print(driver, name, *_FontGenerator, _FontManager, matrix.getPos() + CVector(0, 0, offset), 10.f,
	                     colour);
}

void CModelInspector::drawFXMatrix()
{
	// The text is fetched from the resources on the first call only and then kept.
	static const std::string label = getStrRsc(32878);
	const CMatrix matrix = _ParticleDlg ? _ParticleDlg->getPSMatrix() : CMatrix();
	drawNamedMatrix(matrix, label, CRGBA(0, 0, 255, 255), -0.2f);
}

void CModelInspector::drawFXUserMatrix()
{
	static const std::string label = getStrRsc(32876);
	vxassertmsg(_ParticleDlg, ("_ParticleDlg"));
	drawNamedMatrix(_FXUserMatrix, label, CRGBA(255, 0, 0, 255), 0.2f);
}

void CModelInspector::drawSceneMatrix()
{
	static const std::string label = getStrRsc(32877);
	CMatrix matrix;
	if (_RootTransform)
	{
		// Updated before it is read, so that the axes follow the root's latest placement.
		_RootTransform->updateMatrix();
		matrix = _RootTransform->getMatrix();
	}
	drawNamedMatrix(matrix, label, CRGBA(255, 255, 255, 255), 0.f);
}

// The wind ------------------------------------------------------------------------------------

void CModelInspector::setGlobalWindPower(float power)
{
	if (!_MainFrame)
		return;
	// 1.7 is kept as 1 and -0.2 as 0. The frame's copy is the one getGlobalWindPower returns, so
	// the clamped value goes there as well as to the scene, and it is kept even while there is no
	// scene.
	power = std::clamp(power, 0.f, 1.f);
	_MainFrame->GlobalWindPower = power;
	if (CVYXU::Scene)
		CVYXU::Scene->setGlobalWindPower(power);
}

// Without a main frame there is no kept value, and full power is reported.
float CModelInspector::getGlobalWindPower() const
{
	return _MainFrame ? _MainFrame->GlobalWindPower : 1.f;
}

void CModelInspector::refreshSoundAnimView()
{
	if (_SoundAnimDlg)
		_SoundAnimDlg->refresh();
}

namespace
{

// Whether a shape's box is not finite, as a vertex that is not finite makes it (and puts the whole
// view out).
bool boxNotFinite(const VX3D::IShape* shape)
{
	if (!shape)
		return false;
	VXMISC::CAABBox box;
	shape->getAABBox(box);
	const VXMISC::CVector c = box.getCenter(), h = box.getHalfSize();
	// One NaN or infinity among the six numbers is enough.
	for (float f : {c.x, c.y, c.z, h.x, h.y, h.z})
		if (!std::isfinite(f))
			return true;
	return false;
}

// The faces of a mesh's or an MRM mesh's most detailed level; -1 for another shape.
float facesOf(VX3D::IShape* shape)
{
	// A null shape fails both casts and gives -1, so a missing shape is not mistaken for a mesh
	// with 0 faces.
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape))
		return mesh->getMeshGeom().getNumTriangles(0.f);
	if (auto* mrm = dynamic_cast<VX3D::CMeshMRM*>(shape))
		return mrm->getMeshGeom().getNumTriangles(0.f);
	return -1.f;
}

// The scene drawn again with the other side of its faces culled, into depths: false without a
// driver or a scene. The cull mode is given back.
bool drawnFromBehind(std::vector<float>& depths)
{
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver || !CVYXU::Scene)
		return false;
	const uint32 cull = driver->getCullMode();
	driver->setCullMode(cull == 0 ? 1 : 0);
	// Clearing drops the first pass's depths, so what is read back comes from this pass alone. A
	// caller that needs the earlier depths must read them before.
	driver->clearZBuffer(1.f);
	CVYXU::Scene->render();
	driver->setCullMode(cull);
	driver->getZBuffer(depths);
	return true;
}

} // namespace

// Returns an empty text as soon as one pixel differs from the background, otherwise the likely
// reasons joined by "; ". Reasons known from the loaded data come first; the depth buffer is
// consulted only when they yield none. That last step may render the scene again, so the picture
// has to be read from the driver before this call.
std::string CModelInspector::nothingDrawn(const uint8* rgba, size_t pixels, bool& anyLoaded) const
{
	anyLoaded = false;
	// Set before any return, so the caller can rely on it whatever the text says.
	for (const CInstanceEntry* e : _Instances)
		anyLoaded = anyLoaded || (e->TransformShape && e->TransformShape->Shape);
	const CRGBA back = _BackgroundColor;
	for (size_t i = 0; i < pixels; ++i)
	{
		// Four bytes per pixel: pixel 3 starts at byte 12. Its fourth byte, the alpha, is not
		// compared.
		const uint8* p = rgba + i * 4;
		if (p[0] != back.R || p[1] != back.G || p[2] != back.B)
			return std::string();
	}
	std::string why;
	auto add = [&why](const std::string& reason) { why += (why.empty() ? "" : "; ") + reason; };
	for (const std::string& shape : _ShapesNotFound)
		add("shape " + escapeForDisplay(shape, ShownNameBytes) + " not found");
	for (const std::string& group : _GroupsDrawingNothing)
		add(group);
	for (const CInstanceEntry* e : _Instances)
		if (e->TransformShape && boxNotFinite(e->TransformShape->Shape))
			add(e->Saved.ShapeFilename + " has a vertex that is not finite");
	for (const CInstanceEntry* e : _Instances)
		if (e->TransformShape && facesOf(e->TransformShape->Shape.getPtr()) == 0.f)
			add(e->Saved.ShapeFilename + " has no faces");
	// The cast also drops entries without a shape. Opacity 0 hides a material only while it
	// blends, so both are tested.
	for (const CInstanceEntry* e : _Instances)
		if (auto* mesh = dynamic_cast<const VX3D::CMeshBaseInstance*>(e->TransformShape))
			for (uint32 m = 0; m < mesh->getNumMaterial(); ++m)
				if (mesh->getMaterial(m)->getBlend() && mesh->getMaterial(m)->getOpacity() == 0)
					add("material " + std::to_string(m) + " of " + e->Saved.ShapeFilename + " has opacity 0");
	if (why.empty())
	{
		// Faces in view and facing leave their depth, whatever their colour.
		std::vector<float> depths;
		// Cleared depth is 1, so anything smaller was left by a drawn face. The list is captured
		// by reference, which lets the same test serve again after the second pass refills it.
		const auto anyDepth = [&depths]
		{ return std::any_of(depths.begin(), depths.end(), [](float z) { return z < 1.f; }); };
		if (CVYXU::Driver)
			CVYXU::Driver->getZBuffer(depths);
		// The order matters: drawnFromBehind overwrites the depths that the second anyDepth then
		// tests. Without a driver the list stays empty and the last, vaguest answer is given.
		if (anyDepth())
			why = "its faces are in view, drawn in the background's colour";
		else if (drawnFromBehind(depths) && anyDepth())
			why = "its faces are seen from behind, from the +X +Y +Z side Reset camera looks from: they are drawn "
			      "from their front only";
		else
			why = "its faces may be seen from behind or lie outside the view";
	}
	return why;
}

} // namespace VXMI
