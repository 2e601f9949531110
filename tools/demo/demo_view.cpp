/*
 * Loads shapes, instance groups, a skeleton with its animation and landscape zones into the
 * engine's global scene, draws them off-screen and hands the frames back as bitmaps. init must
 * succeed first: it opens the driver and sets _Ready, which the loaders and draw check. load fills
 * _Instances and the animation objects, and starts by unloading everything, the landscape
 * included, so loadLandscape comes after it. worldBox measures what is loaded, frame turns that
 * box into the camera that draw renders with, and project uses the same camera to place points on
 * the picture. contactSheet and writePNG then work on the bitmaps alone.
 */
#include "demo_view.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/animation.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/landscape_user.h"
#include "vyx/3d/play_list_manager.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/common.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"

using namespace VXMISC;
using namespace VX3D;

namespace VXDEMO
{

namespace
{
// A file found through the search paths (the name itself when it is a path that exists).
std::string found(const std::string& name)
{
	// An existing path wins over the search paths; callers take an empty result as not found.
	if (CFile::fileExists(name))
		return name;
	return CPath::lookup(name, false, false);
}
} // namespace

CDemoView::CDemoView() = default;

CDemoView::~CDemoView()
{
	release();
}

bool CDemoView::init(const std::string& driverDir, uint32_t width, uint32_t height, std::string& error)
{
	release();
	if (!driverDir.empty())
		CLibrary::addLibrarySearchPath(driverDir);
	try
	{
		// The driver can fail by returning false or by throwing. Both ways out release the engine
		// here, because _Ready is still false and release() would do nothing.
		if (!CVYXU::init(width, height, CViewport(), 32, true, 0, true, false))
		{
			error = "the OpenGL driver makes no off-screen frame (no EGL context)";
			CVYXU::release();
			return false;
		}
	}
	catch (const Exception& e)
	{
		error = std::string("the OpenGL driver does not load: ") + e.what();
		CVYXU::release();
		return false;
	}
	_Width = width;
	_Height = height;
	_Ready = true;
	// What a user of the driver does once the display is open: textures of any size when the
	// driver takes them.
	_SavedNonPowerOfTwo = CTextureFile::SupportNonPowerOfTwoTextures;
	// This switch is shared by the whole process, so the old value is kept for release() to put
	// back.
	CTextureFile::SupportNonPowerOfTwoTextures = CVYXU::Driver->supportNonPowerOfTwoTextures();
	CScene& scene = *CVYXU::Scene;
	scene.enableLightingSystem(true);
	scene.setAmbientGlobal(CRGBA(0, 0, 0, 255));
	setLight(Ambient, Diffuse);
	scene.setSunSpecular(CRGBA(0, 0, 0, 255));
	_PlayLists = std::make_unique<CPlayListManager>();
	return true;
}

void CDemoView::release()
{
	if (!_Ready)
		return;
	// The scene's contents go first: unload needs the scene that CVYXU::release() ends, and does
	// nothing once _Ready is false.
	unload();
	_PlayLists.reset();
	CVYXU::release();
	CTextureFile::SupportNonPowerOfTwoTextures = _SavedNonPowerOfTwo;
	_Ready = false;
}

std::string CDemoView::renderer() const
{
	return _Ready ? CVYXU::Driver->getVideocardName() : std::string();
}

void CDemoView::unloadLandscape()
{
	_Landscape.reset();
}

// Replaces the landscape loaded before, even when it then fails. On each failure the half-built
// landscape is dropped and error says why.
bool CDemoView::loadLandscape(const std::string& bank, const std::string& farBank, const std::string& zoneDir,
                              const CVector& around, float radius, std::string& error)
{
	unloadLandscape();
	if (!_Ready)
	{
		error = "no driver";
		return false;
	}
	try
	{
		_Landscape = std::make_unique<CLandscapeUser>(CVYXU::Scene);
		_Landscape->setZoneDirectory(zoneDir);
		// An unlit zone shows its tiles as they are.
		_Landscape->setupStaticLight(CRGBA(255, 255, 255, 255), CRGBA(255, 255, 255, 255), 1.f);
		_Landscape->loadTileBanks(bank, farBank);
		_Landscape->loadAllZonesAround(around, radius);
		std::vector<std::string> zones;
		_Landscape->getLoadedZoneNames(zones);
		// Finding no zone near the point raises no exception, so the list of loaded zones is what
		// tells.
		if (zones.empty())
		{
			error = "no zone around the point in " + zoneDir;
			unloadLandscape();
			return false;
		}
		IProgressCallback progress;
		_Landscape->flushTiles(progress);
		// The whole zone in near tiles, within the camera's reach.
		_Landscape->setTileNear(1000.f);
	}
	catch (const Exception& e)
	{
		error = std::string("the landscape does not load: ") + e.what();
		unloadLandscape();
		return false;
	}
	return true;
}

void CDemoView::unload()
{
	if (!_Ready)
		return;
	unloadLandscape();
	CScene& scene = *CVYXU::Scene;
	if (_Skeleton)
		_Skeleton->registerToChannelMixer(nullptr, "");
	// The playlist manager outlives each model, so it has to forget the playlist before that is
	// deleted; otherwise the next draw would animate freed memory.
	if (_PlayList)
		_PlayLists->removePlaylist(_PlayList);
	delete _Mixer;
	delete _PlayList;
	_Mixer = nullptr;
	_PlayList = nullptr;
	// The mixer was given a plain pointer to this set, so the set goes after it.
	_AnimationSet.reset();
	// The shapes at the origin are this view's; the group's go with the group.
	for (size_t i = 0; i < _Own && i < _Instances.size(); ++i)
	{
		// A skin is detached before it is deleted, and the skeleton is deleted last, so neither is
		// left pointing at the other.
		if (_Skeleton)
			_Skeleton->detachSkeletonSon(_Instances[i]);
		scene.deleteInstance(_Instances[i]);
	}
	_Instances.clear();
	_Own = 0;
	if (_Group)
	{
		_Group->removeFromScene(scene);
		_Group.reset();
	}
	if (_Skeleton)
		scene.deleteInstance(_Skeleton);
	_Skeleton = nullptr;
	_Begin = _Length = 0;
}

// Loads in the order of dependence: shapes, group, skeleton, animation. The former model is gone
// even if this one fails, and every failure after that leaves the view empty with the reason in
// error.
bool CDemoView::load(const CModelFiles& files, std::string& error)
{
	unload();
	if (!_Ready)
	{
		error = "no driver";
		return false;
	}
	// Textures go to the driver as the shapes load: its context is the current one.
	CVYXU::Driver->activate();
	CScene& scene = *CVYXU::Scene;
	for (const std::string& name : files.Shapes)
	{
		CTransformShape* t = scene.createInstance(name);
		if (!t)
		{
			error = "cannot load the shape " + name;
			unload();
			return false;
		}
		_Instances.push_back(t);
		// Kept up to date after each shape, so that an unload halfway through deletes exactly
		// those created. With 2 shapes and a group of 3, _Own is 2 and _Instances[4] is the
		// group's instance 2.
		_Own = _Instances.size();
	}
	if (!files.InstanceGroup.empty())
	{
		const std::string path = found(files.InstanceGroup);
		CIFile f;
		if (path.empty() || !f.open(path))
		{
			error = "cannot open the instance group " + files.InstanceGroup;
			unload();
			return false;
		}
		_Group = std::make_unique<CInstanceGroup>();
		try
		{
			_Group->serial(f);
		}
		catch (const Exception& e)
		{
			error = files.InstanceGroup + ": " + e.what();
			// This group never reached the scene, so it is dropped before unload, which would
			// otherwise try to remove it from there.
			_Group.reset();
			unload();
			return false;
		}
		if (!_Group->addToScene(scene, CVYXU::Driver))
		{
			error = "the instance group " + files.InstanceGroup + " is not added to the scene";
			unload();
			return false;
		}
		for (uint32 i = 0; i < _Group->getNumInstance(); ++i)
			if (CTransformShape* t = _Group->getInstanceModel(i))
				_Instances.push_back(t);
			else
			{
				std::string shape;
				_Group->resolveShapeName(i, shape);
				error = "the instance group's shape " + shape + " does not load";
				unload();
				return false;
			}
	}
	if (!files.Skeleton.empty())
	{
		_Skeleton = dynamic_cast<CSkeletonModel*>(scene.createInstance(files.Skeleton));
		if (!_Skeleton)
		{
			error = "cannot load the skeleton " + files.Skeleton;
			unload();
			return false;
		}
		// Shapes were pushed first and in order, so index i means the same in both lists. The
		// group's instances are not bound.
		for (size_t i = 0; i < files.Shapes.size(); ++i)
			if (!_Skeleton->bindSkin(_Instances[i]))
			{
				error = files.Shapes[i] + " does not bind to the skeleton " + files.Skeleton;
				unload();
				return false;
			}
	}
	if (!files.Animation.empty())
	{
		const std::string path = found(files.Animation);
		CIFile f;
		if (path.empty() || !f.open(path))
		{
			error = "cannot open the animation " + files.Animation;
			unload();
			return false;
		}
		auto* animation = new CAnimation;
		try
		{
			animation->serial(f);
		}
		catch (const Exception& e)
		{
			// Nothing else holds the animation until addAnimation, so a failed read has to free it
			// here.
			delete animation;
			error = files.Animation + ": " + e.what();
			unload();
			return false;
		}
		_Begin = animation->getBeginTime();
		// An animation from 0.5 to 2.0 gives 1.5; an end before the beginning gives 0, not a
		// negative length.
		_Length = std::max(0.f, animation->getEndTime() - animation->getBeginTime());
		_AnimationSet = std::make_unique<CAnimationSet>();
		const uint32 id =
		    _AnimationSet->addAnimation(CFile::getFilenameWithoutExtension(files.Animation).c_str(), animation);
		_AnimationSet->build();
		_Mixer = new CChannelMixer;
		_Mixer->setAnimationSet(_AnimationSet.get());
		// With a skeleton, only the skeleton is registered to the mixer and the bound skins follow
		// its bones; without one, each instance is, the group's included.
		if (_Skeleton)
			_Skeleton->registerToChannelMixer(_Mixer, "");
		else
			for (CTransformShape* t : _Instances)
				t->registerToChannelMixer(_Mixer, "");
		_PlayList = new CAnimationPlaylist;
		_PlayList->setAnimation(0, id);
		// With its origin at 0, the time passed to draw is the animation's own time.
		_PlayList->setTimeOrigin(0, 0);
		_PlayList->setWrapMode(0, CAnimationPlaylist::Clamp);
		_PlayLists->addPlaylist(_PlayList, _Mixer);
	}
	return true;
}

// Covers the instances' boxes where they stand and, with a skeleton, its bones at each of the
// given times. It draws a frame for each time, so the scene is left at the last one. The landscape
// is not counted.
CAABBox CDemoView::worldBox(const std::vector<double>& times)
{
	CAABBox box;
	bool first = true;
	auto add = [&](const CVector& p)
	{
		// The first point replaces the box, so the default box's own extent never gets into the
		// result.
		if (first)
			box.setCenter(p), box.setHalfSize(CVector::Zero), first = false;
		else
			box.extend(p);
	};
	for (size_t i = 0; i < _Instances.size(); ++i)
	{
		CTransformShape* t = _Instances[i];
		if (!t->Shape)
			continue;
		CAABBox local;
		t->Shape->getAABBox(local);
		CMatrix m;
		if (i >= _Own)
			_Group->getInstanceMatrix(uint32(i - _Own), m);
		const CAABBox world = CAABBox::transformAABBox(m, local);
		add(world.getMin());
		add(world.getMax());
	}
	if (_Skeleton)
	{
		CBitmap scratch;
		// Bones get their world matrices from a drawn frame; the picture itself is thrown away. No
		// times means the animation's first moment.
		for (double t : times.empty() ? std::vector<double>{_Begin} : times)
		{
			draw(t, scratch);
			for (const CBone& bone : _Skeleton->Bones)
				add(bone.getWorldMatrix().getPos());
		}
	}
	return box;
}

// Elevation is in radians and must stay short of a right angle: looking straight down, forward and
// upAxis are parallel and their cross product gives no right vector.
void CDemoView::frame(const CAABBox& box, bool zUp, float elevation)
{
	const CVector size = box.getHalfSize() * 2;
	// Up is +Y (or +Z); the camera looks across the longer of the two horizontal axes.
	const CVector upAxis = zUp ? CVector(0, 0, 1) : CVector(0, 1, 0);
	// With Z up, a box of 8 by 3 is seen from -Y, its long side across the picture.
	const bool alongX = size.x >= (zUp ? size.y : size.z);
	const float azimuth = 0.5f; // radians off the side view
	CVector side =
	    zUp ? (alongX ? CVector(0, -1, 0) : CVector(1, 0, 0)) : (alongX ? CVector(0, 0, 1) : CVector(1, 0, 0));
	CVector across =
	    zUp ? (alongX ? CVector(1, 0, 0) : CVector(0, 1, 0)) : (alongX ? CVector(1, 0, 0) : CVector(0, 0, -1));
	CVector toCamera = side * std::cos(azimuth) + across * std::sin(azimuth);
	toCamera = toCamera * std::cos(elevation) + upAxis * std::sin(elevation);
	toCamera.normalize();
	const CVector forward = -toCamera;
	CVector right = forward ^ upAxis;
	right.normalize();
	CVector up = right ^ forward;
	up.normalize();

	// The distance at which the box's corners all fall inside both fields of view.
	const float aspect = float(_Width) / float(_Height);
	// _Fov is the horizontal angle: at tanX 0.5 and an aspect of 2, tanY is 0.25.
	const float tanX = std::tan(_Fov / 2), tanY = tanX / aspect;
	const CVector centre = box.getCenter();
	float distance = 0, depth = 0;
	for (int c = 0; c < 8; ++c)
	{
		const CVector h = box.getHalfSize();
		const CVector d((c & 1) ? h.x : -h.x, (c & 2) ? h.y : -h.y, (c & 4) ? h.z : -h.z);
		const float x = std::fabs(d * right), y = std::fabs(d * up), z = d * forward;
		// A corner x to the side and z beyond the centre is in view when x / (distance + z) <=
		// tanX, hence distance >= x / tanX - z. With x 2, tanX 0.5 and z -1 (nearer the camera)
		// that asks for 5.
		distance = std::max({distance, x / tanX - z, y / tanY - z});
		depth = std::max(depth, std::fabs(z));
	}
	distance = std::max(distance * 1.15f, 1e-3f);
	const CVector eye = centre + toCamera * distance;
	CMatrix m;
	m.identity();
	m.setRot(right, forward, up);
	m.setPos(eye);
	CCamera& camera = *CVYXU::Camera;
	camera.setTransformMode(ITransformable::DirectMatrix);
	camera.setMatrix(m);
	const float radius = box.getHalfSize().norm();
	// At distance 11.5 and radius 4 the near plane is 6.7. With radius 12 the difference is
	// negative, so 0.115 is used: a perspective near plane must be positive.
	const float znear = std::max(distance - radius * 1.2f, distance * 0.01f);
	camera.setPerspectiveFrustum(_Fov, aspect, znear, distance + radius * 1.2f);
	_Camera = m;
	// The light comes from behind the camera, above and to its left.
	CVector light = forward * 0.75f - up * 0.5f + right * 0.3f;
	light.normalize();
	CVYXU::Scene->setSunDirection(light);
}

// Sets the scene's sun only, so init must have made the scene, and a later init goes back to
// Ambient and Diffuse.
void CDemoView::setLight(CRGBA ambient, CRGBA diffuse)
{
	CVYXU::Scene->setSunAmbient(ambient);
	CVYXU::Scene->setSunDiffuse(diffuse);
}

bool CDemoView::draw(double time, CBitmap& picture)
{
	if (!_Ready)
		return false;
	// Another driver of the process (the viewer's) may have made its own context current.
	CVYXU::Driver->activate();
	CScene& scene = *CVYXU::Scene;
	// Playlists move before the scene does, so that the frame rendered shows the pose of this
	// time.
	_PlayLists->animate(time);
	scene.animate(time);
	CVYXU::clearBuffers(Background);
	scene.render();
	// Read before the swap, after which the back buffer's content is not guaranteed.
	const bool read = CVYXU::Driver->getBuffer(picture);
	CVYXU::swapBuffers();
	return read;
}

// Gives pixels from the picture's top left corner for the camera last set by frame. False means at
// or behind the eye; a point beside the picture still returns true, with coordinates outside it.
bool CDemoView::project(const CVector& p, float& x, float& y) const
{
	const CCamera& camera = *CVYXU::Camera;
	const CMatrix& m = _Camera;
	const CVector d = p - m.getPos();
	const float depth = d * m.getJ();
	if (depth <= 0)
		return false;
	float left, right, bottom, top, znear, zfar;
	camera.getFrustumPlanes(left, right, bottom, top, znear, zfar);
	// Similar triangles bring the point onto the near plane: 2 to the right at depth 4 with znear
	// 1 is 0.5. Between planes -1 and 1 on a width of 800, x is then 600.
	const float sx = (d * m.getI()) * znear / depth, sy = (d * m.getK()) * znear / depth;
	x = (sx - left) / (right - left) * float(_Width);
	y = (top - sy) / (top - bottom) * float(_Height);
	return true;
}

CBitmap contactSheet(const std::vector<CBitmap>& pictures)
{
	CBitmap sheet;
	if (pictures.empty())
		return sheet;
	const uint32 w = pictures[0].getWidth() / 2, h = pictures[0].getHeight() / 2;
	// Rounded up: 5 pictures take 3 rows, and the last cell stays white.
	const uint32 columns = 2, rows = uint32(pictures.size() + 1) / 2;
	sheet.resize(w * columns, h * rows, CBitmap::RGBA);
	auto& out = sheet.getPixels();
	for (uint32 i = 0; i < out.size(); ++i)
		out[i] = 255;
	for (size_t k = 0; k < pictures.size(); ++k)
	{
		const CBitmap& p = pictures[k];
		if (p.getPixelFormat() != CBitmap::RGBA)
			continue;
		// In a cell of the first one's size (an odd last row or column is dropped): one of another
		// size is cut at the cell's edges, or leaves the rest of it blank.
		const uint32 pw = std::min(w, p.getWidth() / 2), ph = std::min(h, p.getHeight() / 2);
		const auto& in = p.getPixels();
		const uint32 stride = p.getWidth();
		// Cells fill row by row: picture 3 goes to column 1, row 1.
		const uint32 ox = uint32(k % columns) * w, oy = uint32(k / columns) * h;
		for (uint32 y = 0; y < ph; ++y)
			for (uint32 x = 0; x < pw; ++x)
				for (uint32 c = 0; c < 4; ++c)
				{
					// Each output pixel is the mean of a 2 by 2 block, a on its upper row and b
					// just below. The 2 added rounds to nearest: 10, 10, 11, 11 gives 44 / 4 = 11.
					const size_t a = (size_t(2 * y) * stride + 2 * x) * 4 + c, b = a + size_t(stride) * 4;
					out[(size_t(oy + y) * sheet.getWidth() + ox + x) * 4 + c] =
					    uint8((in[a] + in[a + 4] + in[b] + in[b + 4] + 2) / 4);
				}
	}
	return sheet;
}

bool writePNG(CBitmap& picture, const std::string& path)
{
	COFile f;
	if (!f.open(path, false, false, true))
		return false;
	if (!picture.writePNG(f, 24))
		return false;
	f.close();
	return true;
}

} // namespace VXDEMO
