// The viewer object: its simple operations, start-up and close, entries, and the main loop.
#include "inspector.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "main_frame.h"
#include "message_helpers.h"
#include "scheme_bank_dlg.h"
#include "scheme_manager.h"
#include "shape_textures.h"
#include "sound_anim_dlg.h"
#include "sound_system.h"
#include "skeleton_scale_dlg.h"
#include "particle_dlg.h"
#include "start_stop_particle_system.h"
#include "vegetable_dlg.h"
#include "water_pool_editor.h"
#include "ui/framework.h"
#include "ui/model.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/font_generator.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/light.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/patch_rdr_pass.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/water_model.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/common.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/time_vx.h"
#include "win/float_control.h"
#include "window_places.h"
#include "animation_dlg.h"
#include "animation_set_dlg.h"
#include "color_windows.h"
#include "day_night_dlg.h"
#include "frame_delay_dlg.h"
#include "global_wind_dlg.h"
#include "light_group_factor.h"
#include "select_string.h"
#include "slot_dlg.h"
#include "tune_mrm_dlg.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

namespace
{
constexpr char Title[] = "Vyx model inspector";
// Virtual keys of the loop's shortcuts.
constexpr uint KeyEscape = 27, KeyF3 = 114;

std::atomic<bool> InstanceRunning{false};

// The state switch of every entry point.
#define MI_MANAGE_STATE() AFX_MANAGE_STATE(AfxGetStaticModuleState())

void warningBox(CWnd* owner, const std::string& text, const char* title = Title)
{
	::MessageBoxA(owner ? owner->m_hWnd : nullptr, text.c_str(), title, MB_OK | MB_ICONWARNING);
}

// The folder of a file opened searched for the files it names: the working folder for a name
// without one (the search paths take no empty folder).
void searchBeside(const std::string& file)
{
	const std::string folder = CFile::getPath(file);
	CPath::addSearchPath(folder.empty() ? "./" : folder, false, false);
}
} // namespace

bool isViewerRunning()
{
	return InstanceRunning.load();
}

CInstanceEntry::CInstanceEntry() : AnimationSet(false)
{
	ChannelMixer.setAnimationSet(&AnimationSet);
}

CInstanceEntry::~CInstanceEntry()
{
	if (MustDelete && CVYXU::Scene)
	{
		if (TransformShape)
			CVYXU::Scene->deleteInstance(TransformShape);
		if (Camera)
			CVYXU::Scene->deleteModel(Camera);
	}
}

// Construction and the simple operations -----------------------------------------------------

namespace
{
// The engine's singletons live in a context: the library makes its own when its host has none,
// and its logs with the first start-up.
bool OwnContext = false, OwnLogs = false;
bool ensureContext()
{
	if (IVyxContext::isContextInitialised())
		return false;
	new CApplicationContext;
	OwnContext = true;
	return true;
}

// Loaded through the engine's library loader, the library writes into its loader's logs once they
// are made (it then makes none of its own), its singletons staying its own.
class CViewerLibrary : public IVyxLibrary
{
public:
	void _onLibraryLoaded(IVyxContext& loader) override
	{
		if (++_Loads > 1 || !ensureContext() || !loader.getDebugCreated())
			return;
		setLogs(loader.getErrorLog(), loader.getWarningLog(), loader.getInfoLog(), loader.getDebugLog(),
		        loader.getAssertLog(), loader.getDefaultMemDisplayer(), loader.getDefaultMsgBoxDisplayer());
		_LoaderLogs = true;
	}
	void _onLibraryUnloaded() override
	{
		// The loader's logs may go before the library does.
		if (_Loads > 0 && --_Loads == 0 && _LoaderLogs)
		{
			setLogs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
			_LoaderLogs = false;
		}
	}
	void onLibraryLoaded(bool) override {}
	void onLibraryUnloaded(bool) override {}

private:
	static void setLogs(CLog* error, CLog* warning, CLog* info, CLog* debug, CLog* asserts, CMemDisplayer* memory,
	                    CMsgBoxDisplayer* boxes)
	{
		IVyxContext& context = IVyxContext::getInstance();
		context.setErrorLog(error);
		context.setWarningLog(warning);
		context.setInfoLog(info);
		context.setDebugLog(debug);
		context.setAssertLog(asserts);
		context.setDefaultMemDisplayer(memory);
		context.setDefaultMsgBoxDisplayer(boxes);
		context.setDebugCreated(error != nullptr);
	}
	sint32 _Loads = 0;
	bool _LoaderLogs = false;
};
} // namespace

VXMISC_DECL_LIBRARY_ENTRY(CViewerLibrary)

CModelInspector::CModelInspector() : _WaterPoolManager((ensureContext(), &VX3D::CWaterPoolManager::getInstance()))
{
	_FontManager.setMaxMemory(1000000);
	// Overflow and division by zero trap, the other exceptions give their default results.
	VXWIN::controlFp(VXWIN::FpInvalid | VXWIN::FpDenormal | VXWIN::FpUnderflow | VXWIN::FpInexact,
	                 VXWIN::FpExceptionMask);
	VX3D::CScene::registerBasics();
	VX3D::registerSerial3d();
}

CModelInspector::~CModelInspector()
{
	MI_MANAGE_STATE();
	destroyAndDeleteWindow(_MainFrame);
	destroyAndDeleteWindow(_SlotDlg);
	destroyAndDeleteWindow(_AnimationSetDlg);
	destroyAndDeleteWindow(_AnimationDlg);
	destroyAndDeleteWindow(_DayNightDlg);
	destroyAndDeleteWindow(_WaterPoolDlg);
	destroyAndDeleteWindow(_SoundAnimDlg);
	destroyAndDeleteWindow(_LightGroupDlg);
	destroyAndDeleteWindow(_ChooseBGColorDlg);
	destroyAndDeleteWindow(_ChooseSunColorDlg);
	destroyAndDeleteWindow(_VegetableDlg);
	destroyAndDeleteWindow(_GlobalWindDlg);
	destroyAndDeleteWindow(_SkeletonScaleDlg);
	destroyAndDeleteWindow(_TuneMRMDlg);
	// A viewer that was never closed (a failed start-up) still holds these two.
	destroyAndDeleteWindow(_ChooseFrameDelayDlg);
	destroyAndDeleteWindow(_ParticleDlg);
	// The windows of a shot are gone without a trace: the next viewer keeps its settings again.
	setSettingsKept(true);
	delete _FontGenerator;
	// Entries made without a scene (a state file read by a viewer never opened) are freed too.
	for (CInstanceEntry* e : _Instances)
		delete e;
	_Instances.clear();
	if (_UIOpened)
	{
		// Opened and never closed: what closeUI would have released.
		for (VX3D::CInstanceGroup* g : _InstanceGroups)
		{
			if (CVYXU::Scene)
				g->removeFromScene(*CVYXU::Scene);
			delete g;
		}
		releaseVegetableLandscape();
		delete _CloudScape;
		_MouseListener.removeFromServer(CVYXU::EventServer);
		if (_RootTransform && CVYXU::Scene)
			CVYXU::Scene->deleteModel(_RootTransform);
		CVYXU::release();
	}
}

bool CModelInspector::isInstanceRunning()
{
	return InstanceRunning.load();
}

void CModelInspector::setAutomaticAnimationSet(VX3D::CAnimationSet* animationSet)
{
	if (CVYXU::Scene)
		CVYXU::Scene->setAutomaticAnimationSet(animationSet);
	else
		delete animationSet;
}

void CModelInspector::setAmbientColor(const CRGBA& color)
{
	if (CVYXU::Driver)
		CVYXU::Driver->setAmbientColor(color);
	if (CVYXU::Scene)
		CVYXU::Scene->setAmbientGlobal(color);
}

void CModelInspector::setBackGroundColor(const CRGBA& color)
{
	_BackgroundColor = color;
}

void CModelInspector::setLight(uint8 index, const VX3D::CLight& light)
{
	if (!CVYXU::Driver)
		return;
	CVYXU::Driver->enableLight(index, true);
	CVYXU::Driver->setLight(index, light);
}

void CModelInspector::setWaterPoolManager(VX3D::CWaterPoolManager& manager)
{
	_WaterPoolManager = &manager;
}

void CModelInspector::setupSceneLightingSystem(bool enable, const CVector& sunDirection, CRGBA sunAmbient,
                                               CRGBA sunDiffuse, CRGBA sunSpecular)
{
	VX3D::CScene* scene = CVYXU::Scene;
	if (!scene)
		return;
	scene->enableLightingSystem(enable);
	scene->setSunAmbient(sunAmbient);
	scene->setSunDiffuse(sunDiffuse);
	scene->setSunSpecular(sunSpecular);
	scene->setSunDirection(sunDirection);
}

uint32 CModelInspector::addInstanceGroup(VX3D::CInstanceGroup* group)
{
	const uint32 first = uint32(_Instances.size());
	if (!group)
		return first;
	if (CVYXU::Scene)
	{
		group->addToScene(*CVYXU::Scene, CVYXU::Driver);
		group->unfreezeHRC();
		if (group->getRootModel() && _RootTransform)
			_RootTransform->hrcLinkSon(group->getRootModel());
	}
	for (uint32 i = 0; i < group->getNumInstance(); ++i)
	{
		auto* entry = new CInstanceEntry;
		entry->TransformShape = group->getInstanceModel(i);
		entry->InGroup = true;
		group->resolveShapeName(i, entry->Saved.ShapeFilename);
		_Instances.push_back(entry);
	}
	_InstanceGroups.push_back(group);
	return first;
}

void CModelInspector::removeAllInstancesFromScene()
{
	MI_MANAGE_STATE();
	for (CInstanceEntry* e : _Instances)
		delete e;
	_Instances.clear();
	_Cameras.clear();
	_CurrentCamera = -1;
	_SelectedInstance = -1;
	for (VX3D::CInstanceGroup* g : _InstanceGroups)
	{
		if (CVYXU::Scene)
			g->removeFromScene(*CVYXU::Scene);
		delete g;
	}
	_InstanceGroups.clear();
	_GlobalRetriever = nullptr;
	if (_ObjectLightTest && CVYXU::Scene)
		CVYXU::Scene->deleteInstance(_ObjectLightTest);
	_ObjectLightTest = nullptr;
	if (CVYXU::ShapeBank)
		CVYXU::ShapeBank->reset();
	if (CVYXU::Driver && CVYXU::Driver->isActive())
	{
		if (_AnimationSetDlg)
			_AnimationSetDlg->refresh(true);
		if (_SlotDlg)
			_SlotDlg->refresh();
		if (_SoundAnimDlg)
			_SoundAnimDlg->refresh();
	}
	if (InstanceRunning.load() && _SkeletonScaleDlg)
		_SkeletonScaleDlg->setSkeletonToEdit(nullptr, "");
}

void CModelInspector::addMainLoopCallBack(IMainLoopCallBack* callback)
{
	_CallBackList.push_back(callback);
}

void CModelInspector::removeMainLoopCallBack(IMainLoopCallBack* callback)
{
	const auto it = std::find(_CallBackList.begin(), _CallBackList.end(), callback);
	vxassertmsg(it != _CallBackList.end(), ("it != _CallBackList.end()"));
	if (it != _CallBackList.end())
		_CallBackList.erase(it);
}

void CModelInspector::selectTextureSet(uint32 index)
{
	MI_MANAGE_STATE();
	for (CInstanceEntry* e : _Instances)
		if (auto* mbi = dynamic_cast<VX3D::CMeshBaseInstance*>(e->TransformShape))
			mbi->selectTextureSet(index);
}

void CModelInspector::shuffleTextureSet()
{
	MI_MANAGE_STATE();
	for (CInstanceEntry* e : _Instances)
		if (auto* mbi = dynamic_cast<VX3D::CMeshBaseInstance*>(e->TransformShape))
			mbi->selectTextureSet(uint32(crtRand() % 8));
}

// Entries ---------------------------------------------------------------------------------------

void CModelInspector::registerShape(VX3D::IShape* shape, const char* name)
{
	VX3D::CShapeBank* bank = CVYXU::ShapeBank;
	if (bank->getPresentState(name) != VX3D::CShapeBank::NotPresent)
		delete shape;
	else
		bank->add(name, shape);
}

void CModelInspector::handOverPicture(const VX3D::IShape& shape, const std::string& texture, const std::string& path,
                                      VXMISC::CBitmap& picture)
{
	VX3D::CTextureFile* taker = nullptr;
	forEachShapeTexture(shape,
	                    [&](VX3D::ITexture& t, const std::string& file, bool)
	                    {
		                    if (!taker && file == texture)
			                    taker = dynamic_cast<VX3D::CTextureFile*>(&t);
	                    });
	if (taker)
		handOverPicture(*taker, texture, path, picture);
}

bool CModelInspector::handOverPicture(VX3D::CTextureFile& taker, const std::string& texture, const std::string& path,
                                      VXMISC::CBitmap& picture)
{
	// The grey rule tells only how a grey picture reads: one channel, the same bytes taken as alpha
	// or as grey.
	using VXMISC::CBitmap;
	const CBitmap::TPixelFormat format = picture.getPixelFormat();
	if (format == CBitmap::Alpha || format == CBitmap::Luminance)
		picture.PixelFormat = taker.getGreyAsAlpha() ? CBitmap::Alpha : CBitmap::Luminance;
	if (format == CBitmap::RGBA || format == CBitmap::Alpha || format == CBitmap::Luminance)
		picture.setGreyAsAlpha(taker.getGreyAsAlpha());
	// Only a texture that would read the same file whole, with the same grey rule, and that would not
	// share a copy the driver holds already.
	if (!CVYXU::Driver || taker.goodGenerate() || taker.TextureDrvShare.get() || taker.getMipMapSkipAtLoad() != 0 ||
	    taker.getGreyAsAlpha() != picture.getGreyAsAlpha() || CPath::lookup(texture, false, false) != path ||
	    CVYXU::Driver->isTexturePresent(taker))
		return false;
	VX3D::CTextureFile::finishBitmapFromFile(picture, texture, path, false, taker.getExpandCanvasNonPOW2());
	taker.VXMISC::CBitmap::swap(picture);
	taker.validateGenerateFlag();
	// Uploaded now, its pixels go: no picture waits for the first frame, and the other textures of
	// the file share this copy.
	CVYXU::Driver->setupTexture(taker);
	return true;
}

const CModelInspector::CPictureCheck& CModelInspector::checkPicture(const std::string& path, VXMISC::CBitmap* read)
{
	// The file as it stands: a picture replaced since is read again.
	std::error_code error;
	const auto size = std::filesystem::file_size(path, error);
	const auto time = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, error);
	CPictureCheck now;
	now.AnySize = VX3D::CTextureFile::SupportNonPowerOfTwoTextures;
	now.Size = error ? 0 : uint64(size);
	now.Time = error ? 0 : sint64(time.time_since_epoch().count());
	const auto known = _PictureChecks.find(path);
	if (!error && known != _PictureChecks.end() && known->second.AnySize == now.AnySize &&
	    known->second.Size == now.Size && known->second.Time == now.Time)
		return known->second;
	now.Reason = greyPictureReason(path, now.AnySize, &now.Grey, read);
	CPictureCheck& kept = _PictureChecks[path];
	kept = now;
	// A file that cannot be told apart from its next state is read again then.
	if (error)
		kept.Time = -1;
	return kept;
}

void CModelInspector::tellGreyTextures(const VX3D::IShape& shape, const std::string& name)
{
	std::vector<std::string> greyAsAlpha;
	for (const std::string& texture : shapeTextureFiles(shape, &greyAsAlpha))
	{
		const std::string path = findShapeTexture(texture, name);
		VXMISC::CBitmap picture;
		const CPictureCheck* check = path.empty() ? nullptr : &checkPicture(path, &picture);
		const std::string reason = check ? check->Reason : TextureNotFound;
		// Read once: the texture draws the picture the check read (a particle system's are those of a
		// copy of its system, not the ones it draws).
		if (reason.empty() && picture.getWidth() != 0 && !dynamic_cast<const VX3D::CParticleSystemShape*>(&shape))
			handOverPicture(shape, texture, path, picture);
		const bool asAlpha = reason.empty() && check->Grey &&
		                     std::find(greyAsAlpha.begin(), greyAsAlpha.end(), texture) != greyAsAlpha.end();
		if ((!reason.empty() || asAlpha) && _ToldGreyTextures.insert(name + '\n' + texture).second)
			std::fprintf(stderr, "%s\n",
			             asAlpha ? greyAsAlphaTextureLine(name, texture).c_str()
			                     : greyTextureLine(name, texture, reason).c_str());
	}
}

void CModelInspector::tellGreyTileTextures(const VX3D::CTileBank& bank,
                                           std::map<std::string, VXMISC::CBitmap>* pictures)
{
	// The pictures kept for the tiles take at most this much memory together; the others are read
	// again as their tiles load.
	constexpr size_t KeptPicturesBytes = size_t(256) << 20;
	size_t kept = 0;
	for (const std::string& texture : tileTextureFiles(bank))
	{
		const std::string path = CPath::lookup(texture, false, false);
		VXMISC::CBitmap picture;
		std::string reason = path.empty() ? TextureNotFound : checkPicture(path, &picture).Reason;
		// The bank's TGA or PNG tile is there, but nothing maps its .dds name to it.
		if (path.empty() && toLower(CFile::getExtension(texture)) == "dds")
			for (const char* ext : {"tga", "png"})
			{
				const std::string own =
				    CPath::lookup(CFile::getFilenameWithoutExtension(texture) + "." + ext, false, false);
				if (own.empty())
					continue;
				reason += " (" + CFile::getFilename(own) + " is: tiles are read by their .dds names, so add { \"" +
				          ext + "\", \"dds\" } to extensions_remapping)";
				break;
			}
		if (reason.empty() && pictures && picture.getWidth() != 0 &&
		    kept + picture.getPixels().size() <= KeptPicturesBytes)
		{
			kept += picture.getPixels().size();
			(*pictures)[path].swap(picture);
		}
		const std::string name = path.empty() ? texture : CFile::getFilename(path);
		if (!reason.empty() && _ToldGreyTextures.insert(_Veget.TileBankName + '\n' + name).second)
			std::fprintf(stderr, "%s\n", greyTextureLine(_Veget.TileBankName, name, reason).c_str());
	}
}

void CModelInspector::loadTile(VX3D::CLandscape& landscape, sint32 tile,
                               std::map<std::string, VXMISC::CBitmap>& pictures)
{
	if (tile < 0 || tile >= 65536 || !CVYXU::Driver)
		return;
	for (const bool additive : {false, true})
		if (VX3D::CPatchRdrPass* pass = landscape.getTileRenderPass(uint16(tile), additive))
			for (VX3D::ITexture* texture : {pass->TextureDiffuse.getPtr(), pass->TextureAlpha.getPtr()})
			{
				if (!texture || texture->TextureDrvShare)
					continue;
				if (auto* file = dynamic_cast<VX3D::CTextureFile*>(texture))
				{
					const std::string path = CPath::lookup(file->getFileName(), false, false);
					if (auto picture = pictures.find(path);
					    picture != pictures.end() && handOverPicture(*file, file->getFileName(), path, picture->second))
						pictures.erase(picture);
				}
				if (!texture->TextureDrvShare)
					CVYXU::Driver->setupTexture(*texture);
			}
}

void CModelInspector::readSystemOnce(VX3D::IShape* shape)
{
	if (auto* pss = dynamic_cast<VX3D::CParticleSystemShape*>(shape))
		std::unique_ptr<VX3D::CParticleSystem>(pss->instantiateSystem(nullptr, true));
}

sint32 CModelInspector::addMesh(VX3D::IShape* shape, const char* name, sint32 skelIndex, const char* bindBoneName,
                                bool createInstance)
{
	MI_MANAGE_STATE();
	if (!CVYXU::Scene || !name)
	{
		delete shape;
		return -1;
	}
	// Every shape the viewer is given, from a file or built in memory.
	if (shape)
		tellGreyTextures(*shape, name);
	registerShape(shape, name);
	if (!createInstance)
		return -1;
	VX3D::CTransformShape* instance = CVYXU::Scene->createInstance(name);
	vxassertmsg(instance, ("pTrShape"));
	if (!instance)
		return -1;
	if (_RootTransform)
		_RootTransform->hrcLinkSon(instance);
	instance->setTransformMode(VX3D::ITransformable::RotQuat, CMatrix::ZXY);
	auto* entry = new CInstanceEntry;
	entry->TransformShape = instance;
	entry->MustDelete = true;
	entry->Saved.ShapeFilename = name;
	entry->Saved.SkeletonId = skelIndex;
	_Instances.push_back(entry);
	const uint32 index = uint32(_Instances.size() - 1);
	if (skelIndex != -1)
		bindToSkeleton(index, uint32(skelIndex), bindBoneName);
	return sint32(index);
}

// A skin binds whatever bone is named; a rigid shape sticks to the named bone, or to the one
// picked in the list dialog when no bone of that name is found.
void CModelInspector::bindToSkeleton(uint32 entryIndex, uint32 skeletonEntry, const char* bindBoneName)
{
	CInstanceEntry* skelEntry = skeletonEntry < _Instances.size() ? _Instances[skeletonEntry] : nullptr;
	auto* skeleton = skelEntry ? dynamic_cast<VX3D::CSkeletonModel*>(skelEntry->TransformShape) : nullptr;
	vxassertmsg(skeleton, ("transformSkel"));
	if (!skeleton)
		return;
	CInstanceEntry* entry = _Instances[entryIndex];
	VX3D::CTransformShape* instance = entry->TransformShape;
	VX3D::IShape* shape = CVYXU::ShapeBank->getShape(entry->Saved.ShapeFilename);
	bool skin = false;
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape))
		skin = mesh->getMeshGeom().isSkinned();
	else if (auto* mrm = dynamic_cast<VX3D::CMeshMRM*>(shape))
		skin = mrm->getMeshGeom().isSkinned();
	else if (dynamic_cast<VX3D::CMeshMRMSkinned*>(shape))
		skin = true;
	if (skin)
	{
		skeleton->bindSkin(instance);
		return;
	}
	entry->Saved.BindBoneName.clear();
	if (bindBoneName)
		for (uint32 b = 0; b < skeleton->Bones.size(); ++b)
			if (skeleton->Bones[b].getBoneName() == bindBoneName)
			{
				skeleton->stickObject(instance, b);
				entry->Saved.BindBoneName = bindBoneName;
				return;
			}
	std::vector<std::string> names;
	for (const VX3D::CBone& bone : skeleton->Bones)
		names.push_back(bone.getBoneName());
	CSelectString dialog(names,
	                     "Select a bone to stick " + CFile::getFilenameWithoutExtension(entry->Saved.ShapeFilename),
	                     _MainFrame, false);
	if (dialog.DoModal() == IDOK && dialog.Selection >= 0 && size_t(dialog.Selection) < names.size())
	{
		skeleton->stickObject(instance, uint32(dialog.Selection));
		entry->Saved.BindBoneName = names[size_t(dialog.Selection)];
	}
}

sint32 CModelInspector::addSkel(VX3D::IShape* skeleton, const char* name)
{
	MI_MANAGE_STATE();
	if (!CVYXU::Scene || !name)
	{
		delete skeleton;
		return -1;
	}
	registerShape(skeleton, name);
	VX3D::CTransformShape* instance = CVYXU::Scene->createInstance(name);
	vxassertmsg(instance, ("pTrShape"));
	if (!instance)
		return -1;
	auto* model = dynamic_cast<VX3D::CSkeletonModel*>(instance);
	if (!model)
	{
		// Not kept: nothing else would free it.
		CVYXU::Scene->deleteInstance(instance);
		return -1;
	}
	if (_RootTransform)
		_RootTransform->hrcLinkSon(model);
	model->setTransformMode(VX3D::ITransformable::RotQuat, CMatrix::ZXY);
	// Its clip box is fixed around its origin, which an animation may carry its bones far from: it
	// and its skins are drawn wherever the view looks.
	model->setUserClipping(true);
	auto* entry = new CInstanceEntry;
	entry->TransformShape = model;
	entry->MustDelete = true;
	entry->Saved.ShapeFilename = name;
	entry->Saved.IsSkeleton = true;
	entry->Saved.SkeletonId = -1;
	_Instances.push_back(entry);
	if (_SkeletonScaleDlg)
		_SkeletonScaleDlg->setSkeletonToEdit(model, name);
	return sint32(_Instances.size() - 1);
}

uint32 CModelInspector::addCamera(const VX3D::CCameraDesc& desc, const char* name)
{
	MI_MANAGE_STATE();
	auto* entry = new CInstanceEntry;
	if (CVYXU::Scene)
	{
		auto* camera = static_cast<VX3D::CCamera*>(CVYXU::Scene->createModel(VX3D::CameraClassId));
		if (_RootTransform)
			_RootTransform->hrcLinkSon(camera);
		camera->applyDesc(desc);
		entry->Camera = camera;
	}
	entry->MustDelete = true;
	entry->Saved.ShapeFilename = name ? name : "";
	entry->Saved.SkeletonId = -1;
	entry->Saved.CameraSetup = desc;
	entry->Saved.IsCamera = true;
	_Instances.push_back(entry);
	const uint32 index = uint32(_Instances.size() - 1);
	_Cameras.push_back(index);
	updateCameraFrustums();
	return index;
}

bool CModelInspector::loadMesh(std::vector<std::string>& meshFilenames, const char* skeleton)
{
	MI_MANAGE_STATE();
	if (skeleton && *skeleton)
		searchBeside(skeleton);
	VX3D::IShape* skeletonShape = nullptr;
	if (skeleton && *skeleton)
	{
		CIFile file;
		if (!file.open(skeleton))
		{
			warningBox(_MainFrame, openForReadFailedText(skeleton));
			return false;
		}
		try
		{
			VX3D::CShapeStream stream;
			stream.serial(file);
			skeletonShape = stream.getShapePointer();
		}
		catch (const Exception& e)
		{
			warningBox(_MainFrame, e.what());
			return false;
		}
	}
	sint32 skeletonIndex = -1, lastShape = -1;
	bool skeletonAdded = false;
	for (const std::string& name : meshFilenames)
	{
		searchBeside(name);
		CIFile file;
		if (!file.open(name))
		{
			warningBox(_MainFrame, openForReadFailedText(name));
			continue;
		}
		VX3D::IShape* shape = nullptr;
		try
		{
			VX3D::CShapeStream stream;
			stream.serial(file);
			shape = stream.getShapePointer();
		}
		catch (const Exception& e)
		{
			warningBox(_MainFrame, e.what());
			continue;
		}
		try
		{
			readSystemOnce(shape);
		}
		catch (const Exception& e)
		{
			delete shape;
			warningBox(_MainFrame, toString("%s: %s", name.c_str(), e.what()));
			continue;
		}
		if (skeletonShape && !skeletonAdded)
		{
			skeletonAdded = true;
			skeletonIndex = addSkel(skeletonShape, skeleton);
		}
		lastShape = addMesh(shape, name.c_str(), skeletonIndex, nullptr, true);
	}
	if (skeletonShape && !skeletonAdded)
		delete skeletonShape;
	if (skeletonIndex != -1)
		_SelectedInstance = skeletonIndex;
	else if (lastShape != -1)
		_SelectedInstance = lastShape;
	reinitChannels();
	refreshAnimationWindows();
	return true;
}

bool CModelInspector::loadInstanceGroup(const char* fileName)
{
	MI_MANAGE_STATE();
	_GroupError.clear();
	searchBeside(fileName);
	CIFile file;
	if (!file.open(fileName))
	{
		warningBox(_MainFrame, openForReadFailedText(fileName));
		return false;
	}
	auto* group = new VX3D::CInstanceGroup;
	try
	{
		group->serial(file);
	}
	catch (const Exception& e)
	{
		delete group;
		warningBox(_MainFrame, e.what());
		return false;
	}
	// Its shapes read before it joins the scene: a damaged one refuses the group, naming the file.
	if (CVYXU::ShapeBank)
		for (uint32 i = 0; i < group->getNumInstance(); ++i)
		{
			std::string name;
			group->resolveShapeName(i, name);
			// As the scene takes them: no excluded entry, nor a collision primitive.
			if (name.empty() || group->getInstance(i).ExcludedFromScene ||
			    toLower(CFile::getExtension(name)) == "pacs_prim")
				continue;
			// A file beside the group that does not open is told with why, not as a shape not found.
			const std::string beside = CFile::getPath(fileName) + name;
			if (!name.empty() && name[0] != '/' && CFile::fileExists(beside))
				if (const std::string why = CFile::whyNotReadable(beside); !why.empty())
				{
					delete group;
					warningBox(_MainFrame, beside + ": " + why);
					_GroupError = "its shape " + escapeForDisplay(name, ShownNameBytes) + " cannot be read: " + beside +
					              ": " + why;
					return false;
				}
			// The one beside the group is read as the group names its folder, so that what is told of
			// it names it so too, not as the search path found it ("./box.shape").
			std::error_code same;
			const std::string found = CPath::lookup(name, false, false);
			const bool readBeside = !found.empty() && std::filesystem::equivalent(found, beside, same) &&
			                        CVYXU::ShapeBank->getPresentState(name) == VX3D::CShapeBank::NotPresent;
			try
			{
				if (!readBeside)
					CVYXU::ShapeBank->load(name);
				else if (CIFile in; in.open(beside))
				{
					VX3D::CShapeStream stream;
					stream.serial(in);
					if (VX3D::IShape* shape = stream.getShapePointer())
					{
						CVYXU::ShapeBank->add(name, shape);
						if (CVYXU::ShapeBank->getShape(name) != shape)
							delete shape;
					}
				}
			}
			catch (const Exception& e)
			{
				// The stream's message names the file; another one (a class no build has) is damage.
				const std::string why = dynamic_cast<const EStream*>(&e) || found.empty()
				                            ? std::string(e.what())
				                            : (readBeside ? beside : found) + ": damaged (" + e.what() + ")";
				delete group;
				warningBox(_MainFrame, why);
				_GroupError = "its shape " + escapeForDisplay(name, ShownNameBytes) + " cannot be read: " + why;
				return false;
			}
		}
	const uint32 first = addInstanceGroup(group);
	for (uint32 i = first; i < _Instances.size(); ++i)
		_Instances[i]->GroupFile = fileName;
	// What the group's shapes draw grey, and those not found, once each.
	bool drawsAny = false;
	for (uint32 i = 0; i < group->getNumInstance(); ++i)
	{
		// An entry left out of the scene, or of no shape (a dummy's), is not drawn by design.
		const std::string& name = _Instances[first + i]->Saved.ShapeFilename;
		if (group->getInstance(i).ExcludedFromScene || name.empty())
			continue;
		drawsAny = true;
		VX3D::IShape* shape = CVYXU::ShapeBank ? CVYXU::ShapeBank->getShape(name) : nullptr;
		const std::string path = CPath::lookup(name, false, false);
		if (shape)
			tellGreyTextures(*shape, path.empty() ? name : path);
		else if (_ToldGreyTextures.insert(std::string(fileName) + '\n' + name).second)
		{
			std::fprintf(stderr, "%s: shape %s not found on the search paths: not drawn\n", fileName,
			             escapeForDisplay(name, ShownNameBytes).c_str());
			if (std::find(_ShapesNotFound.begin(), _ShapesNotFound.end(), name) == _ShapesNotFound.end())
				_ShapesNotFound.push_back(name);
		}
	}
	if (group->getNumInstance() == 0)
		_GroupsDrawingNothing.push_back(std::string(fileName) + " holds no instance");
	else if (!drawsAny)
		_GroupsDrawingNothing.push_back(std::string(fileName) +
		                                " holds no instance of a shape to draw (a dummy's names none; one left out "
		                                "of the scene is not drawn)");
	reinitChannels();
	return true;
}

void CModelInspector::resetCamera()
{
	MI_MANAGE_STATE();
	// The pose the first frame shows, at the clock's time, and not the skeleton's default pose: an
	// animation may put its root far from it.
	if (CVYXU::Scene)
	{
		float time = _AnimationDlg ? _AnimationDlg->getCurrentTime() : 0.f;
		// A shot frames the pose of the frame it keeps, on its clock.
		if (isShot() && _ShotFrame > 0 && _AnimationDlg && _AnimationDlg->Speed > 0.f)
			time = float(_ShotFrame - 1) / _AnimationDlg->Speed;
		setupInstancesAnimation(time);
		for (CInstanceEntry* e : _Instances)
			e->ChannelMixer.eval(false);
	}
	if (_MainFrame)
		_MainFrame->resetCamera();
}

// Start-up and close ----------------------------------------------------------------------------

bool CModelInspector::initUI(VxWindowTag* parent)
{
	MI_MANAGE_STATE();
	ensureContext();
	if (OwnContext && !OwnLogs)
	{
		OwnLogs = true;
		initDebugLogs();
		vxdebug("Vyx Model Inspector: initUI");
		CSheetId::initWithoutSheet();
	}
	_FontManager.setMaxMemory(2000000);
	// The setup's free TrueType face stands for the system's label font.
	_FontPath = CPath::lookup("DejaVuSans.ttf", false, false);
	if (_FontPath.empty())
		_FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	try
	{
		_FontGenerator = new VX3D::CFontGenerator(_FontPath);
	}
	catch (const Exception& e)
	{
		_FontGenerator = nullptr;
		vxwarning("Model inspector: no label font: %s", e.what());
	}
	const VX3D::CViewport viewport;

	readDriverConfig();
	// A driver of that kind only for its window procedure.
	VX3D::TWindowProc windowProc = nullptr;
	try
	{
		std::unique_ptr<VX3D::IDriver> driver(_Direct3d ? VX3D::CDRU::createD3DDriver() : VX3D::CDRU::createGlDriver());
		windowProc = driver->getWindowProcedure();
	}
	catch (const Exception& e)
	{
		vxwarning("Model inspector: %s", e.what());
		return false;
	}

	CWnd* parentWnd = parent ? CWnd::FromHandle(parent) : nullptr;
	// A shot neither reads nor writes what the windowed viewer keeps.
	setSettingsKept(!isShot());
	_MainFrame = new CMainFrame(this, windowProc);
	_MainFrame->persistSettings(true);
	const char* className =
	    AfxRegisterWndClass(0, nullptr, nullptr, ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(1074)));
	if (!_MainFrame->Create(className, Title, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | FWS_PREFIXTITLE,
	                        CFrameWnd::rectDefault, parentWnd, MAKEINTRESOURCE(1065),
	                        WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE))
	{
		vxwarning("Model inspector: the main frame cannot be made");
		return false;
	}
	if (!isShot())
		loadWindowPosition(_MainFrame, MainFramePlace, true);
	_MainFrame->ActivateFrame();
	_MainFrame->ShowWindow(SW_SHOW);
	_MainFrame->UpdateWindow();
	// A frame shown by the application in front comes in front.
	_MainFrame->SetForegroundWindow();

	CCreateContext context;
	context.m_pNewViewClass = RUNTIME_CLASS(CInspView);
	auto* view = static_cast<CInspView*>(_MainFrame->CreateView(&context, AFX_IDW_PANE_FIRST));
	if (!view)
	{
		vxwarning("Model inspector: the 3D view cannot be made");
		return false;
	}
	view->ShowWindow(SW_SHOW);
	_MainFrame->SetActiveView(view);
	_MainFrame->RecalcLayout();
	view->_MainFrame = _MainFrame;
	_MainFrame->ShowWindow(SW_SHOW);

	if (isShot())
		sizeFrameForShot(*view);
	RECT client{};
	view->GetClientRect(&client);
	_UIOpened = true;
	try
	{
		if (!CVYXU::init(uint(std::max<LONG>(client.right - client.left, 1)),
		                 uint(std::max<LONG>(client.bottom - client.top, 1)), viewport, 32, true,
		                 VX3D::vxWindow(view->m_hWnd), false, _Direct3d))
			return false;
	}
	catch (const Exception& e)
	{
		vxwarning("Model inspector: %s", e.what());
		return false;
	}
	CVYXU::Scene->setPolygonBalancingMode(VX3D::CLoadBalancingGroup::PolygonBalancingClamp);

	loadConfigFile();
	CVYXU::Driver->enableFog(_Fog);
	CVYXU::Driver->setupFog(_FogStart, _FogEnd, _FogColor);
	CSoundSystem::initSoundSystem();
	_RootTransform = CVYXU::Scene->createModel(VX3D::TransformClassId);
	setupSceneLightingSystem(_SceneLightEnabled, _SceneLightSunDir, _SceneLightSunAmbient, _SceneLightSunDiffuse,
	                         _SceneLightSunSpecular);
	updateCameraFrustums();
	_MainFrame->resetCamera();

	// The tool windows, each placed from its key with its own size.
	auto make = [](auto* window, CWnd* parentOfWindow)
	{
		window->createWindow(parentOfWindow);
		return window;
	};
	_AnimationSetDlg = make(new CAnimationSetDlg(this, _MainFrame), nullptr);
	_AnimationDlg = make(new CAnimationDlg(this, _MainFrame), nullptr);
	_SlotDlg = make(new CMainDlg(this, _MainFrame), nullptr);
	_ParticleDlg = make(new CParticleDlg(this, _MainFrame, _AnimationDlg), nullptr);
	_WaterPoolDlg = make(new CWaterPoolEditor(_WaterPoolManager, _MainFrame), nullptr);
	_DayNightDlg = make(new CDayNightDlg(this, _MainFrame), nullptr);
	_VegetableDlg = make(new CVegetableDlg(this, _MainFrame), nullptr);
	_GlobalWindDlg = make(new CGlobalWindDlg(this, _MainFrame), nullptr);
	_SoundAnimDlg = make(new CSoundAnimDlg(this, _AnimationDlg, _MainFrame), _MainFrame);
	_LightGroupDlg = make(new CLightGroupFactor(_MainFrame), _MainFrame);
	_ChooseFrameDelayDlg = make(new CChooseFrameDelay(this, _MainFrame), _MainFrame);
	_ChooseFrameDelayDlg->ActiveSystem = [this]() -> VX3D::CParticleSystem*
	{
		CParticleWorkspace::CNode* activeNode = _ParticleDlg ? _ParticleDlg->getActiveNode() : nullptr;
		if (!activeNode)
			return nullptr;
		vxassertmsg(activeNode->isLoaded(), ("activeNode->isLoaded()"));
		return activeNode->getPSPointer();
	};
	setBackGroundColor(_MainFrame->BackGroundColor);
	_ChooseBGColorDlg = make(new CChooseBGColorDlg(this, _MainFrame), _MainFrame);
	_ChooseSunColorDlg = make(new CChooseSunColorDlg(CVYXU::Scene, _MainFrame), _MainFrame);
	_SkeletonScaleDlg = make(new CSkeletonScaleDlg(this, _MainFrame), _MainFrame);
	_TuneMRMDlg = make(new CTuneMrmDlg(this, CVYXU::Scene, _MainFrame), _MainFrame);
	_MainFrame->updateToolWindows();
	setAnimTime(0.f, 100.f);

	_MouseListener.addToServer(CVYXU::EventServer);
	CVYXU::Driver->activate();
	CVYXU::Driver->enableUsedTextureMemorySum(true);

	// The default scheme bank and state file beside the library.
	const std::string folder = CFile::getPath(getModulePath());
	{
		CIFile file;
		if (file.open(folder + "default.scb"))
			try
			{
				CSchemeManager::getInstance().serial(file);
			}
			catch (const Exception& e)
			{
				warningBox(nullptr, std::string("Unable to load the default scheme bank file : ") + e.what(),
				           "Model Inspector");
			}
	}
	readDefaultStateFile(folder);

	_CloudScape = new VX3D::CCloudScape(CVYXU::Driver);
	_CloudScape->init(&_CloudScapeSetup, nullptr);
	return true;
}

// The main frame grown or shrunk by what its 3D view lacks of the shot's size.
void CModelInspector::sizeFrameForShot(CWnd& view)
{
	for (int pass = 0; pass < 2; ++pass)
	{
		RECT client{}, frame{};
		view.GetClientRect(&client);
		_MainFrame->GetWindowRect(&frame);
		const LONG dw = LONG(_ShotWidth) - (client.right - client.left),
		           dh = LONG(_ShotHeight) - (client.bottom - client.top);
		if (dw == 0 && dh == 0)
			return;
		_MainFrame->SetWindowPos(nullptr, 0, 0, frame.right - frame.left + dw, frame.bottom - frame.top + dh,
		                         SWP_NOMOVE | SWP_NOZORDER);
		_MainFrame->RecalcLayout();
	}
}

void CModelInspector::closeUI()
{
	MI_MANAGE_STATE();
	destroyAndDeleteWindow(_ChooseFrameDelayDlg);
	destroyAndDeleteWindow(_ParticleDlg);
	CSoundSystem::shutdownSoundSystem();
	if (!isShot() && CVYXU::Driver && CVYXU::Driver->isActive() && CVYXU::Driver->getDisplay() && _MainFrame &&
	    _MainFrame->m_hWnd)
		saveWindowPosition(_MainFrame, MainFramePlace);
	if (_MainFrame)
	{
		_MainFrame->persistSettings(false);
		destroyAndDeleteWindow(_MainFrame);
	}
	if (!_UIOpened)
		return;
	_MouseListener.removeFromServer(CVYXU::EventServer);
	releaseVegetableLandscape();
	removeAllInstancesFromScene();
	delete _CloudScape;
	_CloudScape = nullptr;
	if (_RootTransform && CVYXU::Scene)
		CVYXU::Scene->deleteModel(_RootTransform);
	_RootTransform = nullptr;
	CVYXU::release();
	_UIOpened = false;
}

// The main loop -------------------------------------------------------------------------------

bool isWindowOrChild(VxWindowTag* parent, VxWindowTag* window)
{
	for (HWND w = window; w; w = ::GetParent(w))
		if (w == parent)
			return true;
	return false;
}

void animateSceneAndClouds(VX3D::CCloudScape* clouds, uint64 elapsedMs)
{
	static sint64 start = 0, current = 0;
	static bool first = true;
	if (!clouds)
		return;
	if (first)
	{
		start = current = CTime::getLocalTime();
		first = false;
	}
	if (elapsedMs == 0)
		elapsedMs = uint64(std::max<sint64>(0, CTime::getLocalTime() - current));
	current += sint64(elapsedMs);
	const float t = float(double(current - start) * 0.001);
	if (CVYXU::Scene)
	{
		CVYXU::Scene->animate(t);
		clouds->anim(t, CVYXU::Scene->getCam());
	}
}

void CModelInspector::updateCameraFrustums()
{
	if (!CVYXU::Driver || !CVYXU::Camera)
		return;
	uint32 width = 0, height = 0;
	CVYXU::Driver->getWindowSize(width, height);
	const float aspect = height ? float(width) / float(height) : 0.f;
	// The test landscape, while it shows, wholly inside the far plane.
	const float zfar = std::max(_CameraFar, vegetableLandscapeFar());
	CVYXU::Camera->setPerspectiveFrustum(3.14159265358979f * _CameraFocal / 180.f, aspect, _CameraNear, zfar);
	for (uint32 index : _Cameras)
		// A camera without a field of view of its own keeps its frustum.
		if (index < _Instances.size() && _Instances[index]->Camera &&
		    _Instances[index]->Camera->isFovAnimationEnabled())
		{
			VX3D::CCamera* camera = _Instances[index]->Camera;
			camera->setPerspectiveFrustum(camera->getFov(), aspect, _CameraNear, zfar);
		}
}

void CModelInspector::go()
{
	MI_MANAGE_STATE();
	vxassertmsg(!InstanceRunning.load(), ("!_InstanceRunning"));
	InstanceRunning.store(true);
	// Edits made from now on are asked about again.
	if (_ParticleDlg)
		_ParticleDlg->closeAgreed(false);
	_LoopError.clear();
	_LastTicks = CTime::getPerformanceTicks();
	// On screen, frames come as the display shows them.
	if (VXUI::screenOpen() && CVYXU::Driver)
		CVYXU::Driver->setSwapInterval(1);
	try
	{
		for (;;)
		{
			if (!_MainFrame || !_MainFrame->m_hWnd || !CVYXU::Driver)
				break;
			bool wait = false;
			if (isWindowOrChild(_MainFrame->m_hWnd, ::GetForegroundWindow()))
			{
				if (!goFrame())
					break;
				// Input handled in the frame shows in the next one, straight away.
				wait = VXUI::screenOpen() && !frameShowsMotion() && !_MessagesInFrame;
			}
			else
				waitForeground();
			if (!CVYXU::Driver || !CVYXU::Driver->isActive())
				break;
			if (CVYXU::AsyncListener.isKeyPushed(KeyEscape) && mayClose())
				break;
			if (wait)
				waitForChange();
		}
	}
	catch (const Exception& e)
	{
		// An engine failure in a frame ends the loop with its reason, kept for the caller, which
		// closes as usual.
		_LoopError = e.what();
		warningBox(_MainFrame && _MainFrame->m_hWnd ? _MainFrame : nullptr, e.what());
	}
	InstanceRunning.store(false);
}

bool CModelInspector::mayReplaceEditedSkeleton()
{
	MI_MANAGE_STATE();
	return !_SkeletonScaleDlg || !_SkeletonScaleDlg->m_hWnd || _SkeletonScaleDlg->askToSaveBeforeClose();
}

bool CModelInspector::mayClose()
{
	MI_MANAGE_STATE();
	if (!mayReplaceEditedSkeleton())
		return false;
	if (_SoundAnimDlg && _SoundAnimDlg->m_hWnd && !_SoundAnimDlg->askToSaveBeforeClose())
		return false;
	if (_VegetableDlg && _VegetableDlg->m_hWnd && !_VegetableDlg->askToSaveBeforeClose())
		return false;
	if (_WaterPoolDlg && _WaterPoolDlg->m_hWnd && !_WaterPoolDlg->askToSaveBeforeClose())
		return false;
	if (!askToSaveSchemeBank(_MainFrame && _MainFrame->m_hWnd ? _MainFrame : nullptr))
		return false;
	// Last: once the particle editor agrees, it asks nothing more.
	if (_ParticleDlg && _ParticleDlg->m_hWnd)
	{
		if (!_ParticleDlg->checkModifiedBeforeClose())
			return false;
		_ParticleDlg->closeAgreed(true);
	}
	return true;
}

void CModelInspector::waitForeground()
{
	MSG msg;
	for (;;)
	{
		if (::GetMessageA(&msg, nullptr, 0, 0) <= 0)
			return;
		::TranslateMessage(&msg);
		::DispatchMessageA(&msg);
		if (!_MainFrame || !_MainFrame->m_hWnd || !::IsWindow(_MainFrame->m_hWnd) ||
		    isWindowOrChild(_MainFrame->m_hWnd, ::GetForegroundWindow()))
			return;
	}
}

namespace
{
// A shape that bends in the scene's wind (a tree's vertex program).
bool bendsInWind(VX3D::IShape* shape)
{
	VX3D::IMeshVertexProgram* program = nullptr;
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape))
		program = mesh->getMeshGeom().getMeshVertexProgram();
	else if (auto* mrm = dynamic_cast<VX3D::CMeshMRM*>(shape))
		program = mrm->getMeshGeom().getMeshVertexProgram();
	return dynamic_cast<VX3D::CMeshVPWindTree*>(program) != nullptr;
}
} // namespace

bool particleSystemsPlay(const VX3D::CParticleSystemManager& manager)
{
	// A system moves on the scene's clock or on a time step of its own; the particle editor's
	// stopped and paused ones take neither and stay as they are.
	for (const VX3D::CParticleSystemModel* model : manager.getModelList())
		if (model->isAutoGetEllapsedTimeEnabled() || model->getEllapsedTime() != 0.f)
			return true;
	return false;
}

bool CModelInspector::sceneMovesByItself() const
{
	VX3D::CScene* scene = CVYXU::Scene;
	if (!scene)
		return false;
	if (particleSystemsPlay(scene->getParticleSystemManager()))
		return true;
	const bool wind = getGlobalWindPower() > 0.f;
	if (wind && _VegetLandscape && _VegetEnabled && _VegetLandscape->getVisibility() != VX3D::CTransform::Hide)
		return true;
	for (CInstanceEntry* e : _Instances)
	{
		VX3D::CTransformShape* model = e->TransformShape;
		if (!model)
			continue;
		if (dynamic_cast<VX3D::CWaterModel*>(model))
			return true;
		VX3D::IShape* shape = model->Shape;
		auto* mesh = dynamic_cast<VX3D::CMeshBase*>(shape);
		if (mesh && mesh->getAutoAnim() && scene->getAutomaticAnimationSet())
			return true;
		if (wind && bendsInWind(shape))
			return true;
	}
	return false;
}

bool CModelInspector::frameShowsMotion()
{
	// The cloud layer's slow drift goes on at the waiting frames' pace.
	bool moves = _AnimationDlg && _AnimationDlg->Playing;
	moves = moves || sceneMovesByItself();
	if (_ParticleDlg && _ParticleDlg->getStartStopDlg())
	{
		const auto state = _ParticleDlg->getStartStopDlg()->getState();
		moves = moves || state == CStartStopParticleSystem::PlayingOne || state == CStartStopParticleSystem::PlayingAll;
	}
	// The view or what the mouse moves changed since the frame before.
	float view[16], model[16];
	_MouseListener.getViewMatrix().get(view);
	_MouseListener.getModelMatrix().get(model);
	moves = moves || std::memcmp(view, _ShownView, sizeof(view)) != 0 ||
	        std::memcmp(model, _ShownModel, sizeof(model)) != 0;
	std::memcpy(_ShownView, view, sizeof(view));
	std::memcpy(_ShownModel, model, sizeof(model));
	return moves;
}

void CModelInspector::waitForChange()
{
	++_ChangeWaits;
	const uint64 start = CTime::getLocalTime();
	MSG msg;
	while (CTime::getLocalTime() - start < 250)
	{
		if (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) || !_MainFrame || !_MainFrame->m_hWnd)
			return;
		sleepMs(25);
	}
}

// One frame; false when the frame's window went during it.
bool CModelInspector::goFrame()
{
	VX3D::IDriver* driver = CVYXU::Driver;
	VX3D::CScene* scene = CVYXU::Scene;
	driver->activate();
	if (_AnimationDlg && isShot())
	{
		// A shot's clock: one frame of the animation window's rate per frame drawn.
		_AnimationDlg->PreviousPos = _AnimationDlg->CurrentPos;
		_AnimationDlg->CurrentPos = float(_ShotFrames++);
	}
	else if (_AnimationDlg)
		_AnimationDlg->advanceFrame();
	if (_SoundAnimDlg)
		_SoundAnimDlg->updateTime();
	if (_LightGroupDlg)
		_LightGroupDlg->apply();
	// The animation-set window's mode, from its controls.
	if (_AnimationSetDlg && _AnimationSetDlg->m_hWnd)
		_AnimationSetDlg->UpdateData(TRUE);
	const float now = _AnimationDlg ? _AnimationDlg->getCurrentTime() : 0.f;
	setupInstancesAnimation(now);
	playSoundTrack();
	for (CInstanceEntry* e : _Instances)
		e->ChannelMixer.eval(false);
	// A shot's scene (its particle systems, its clouds) by the shot's clock too, so that the same
	// command draws the same frame at every run.
	const float rate = _AnimationDlg ? _AnimationDlg->Speed : 0.f;
	animateSceneAndClouds(_CloudScape, isShot() && rate > 0.f ? uint64(1000.f / rate) : 0);

	driver->clearRGBABuffer(_BackgroundColor);
	driver->clearZBuffer(1.f);
	for (IMainLoopCallBack* callback : std::vector<IMainLoopCallBack*>(_CallBackList))
		callback->goPreRender();
	if (_CloudScape)
		_CloudScape->render();
	scene->render();
	for (IMainLoopCallBack* callback : std::vector<IMainLoopCallBack*>(_CallBackList))
		callback->goPostRender();
	if (_OcclusionTestMeshsVisible)
		scene->renderOcclusionTestMeshs();

	VX3D::CPrimitiveProfile in, out;
	driver->profileRenderedPrimitives(in, out);

	if (_MainFrame->ObjectMode == 1)
	{
		driver->setupModelMatrix(CMatrix());
		const CVector hotSpot = _MouseListener.getHotSpot();
		const float h = _HotSpotSize / 2;
		VX3D::CDRU::drawColoredLine(hotSpot - CVector(h, 0, 0), hotSpot + CVector(h, 0, 0), _HotSpotColor, *driver);
		VX3D::CDRU::drawColoredLine(hotSpot - CVector(0, h, 0), hotSpot + CVector(0, h, 0), _HotSpotColor, *driver);
		VX3D::CDRU::drawColoredLine(hotSpot - CVector(0, 0, h), hotSpot + CVector(0, 0, h), _HotSpotColor, *driver);
	}
	if (CVYXU::AsyncListener.isKeyPushed(KeyF3))
		driver->setPolygonMode(VX3D::IDriver::TPolygonMode((int(driver->getPolygonMode()) + 1) % 3));
	if (_FXMatrixVisible)
		drawFXMatrix();
	if (_FXUserMatrixVisible)
		drawFXUserMatrix();
	if (_SceneMatrixVisible)
		drawSceneMatrix();
	if (_SkeletonScaleDlg)
		_SkeletonScaleDlg->drawSelection();

	// Shortcuts: 1 to 9 and O bring the frame forward, R does not.
	static const std::pair<uint, UINT> shortcuts[] = {{'1', 32845}, {'2', 32836}, {'3', 32837}, {'4', 32838},
	                                                  {'5', 32871}, {'6', 32873}, {'7', 32872}, {'8', 32883},
	                                                  {'9', 32902}, {'O', 57601}};
	bool activate = false;
	for (const auto& [key, command] : shortcuts)
		if (CVYXU::AsyncListener.isKeyPushed(key))
		{
			_MainFrame->runCommand(command);
			activate = true;
			if (!_MainFrame->m_hWnd)
				return false;
		}
	if (CVYXU::AsyncListener.isKeyPushed('R'))
		_MainFrame->runCommand(32910);
	if (activate)
		_MainFrame->SetActiveWindow();

	const uint64 ticks = CTime::getPerformanceTicks();
	const double elapsed = CTime::ticksToSeconds(ticks - _LastTicks);
	const double fps = elapsed > 0 ? 1.0 / elapsed : 1000.0;
	_LastTicks = ticks;
	int tracks = 0, playing = 0;
	CSoundSystem::getSoundCounts(tracks, playing);
	CVYXU::Camera->updateMatrix();
	const uint32 triangles = in.NPoints + in.NLines + in.NTriangles + 2 * in.NQuads + in.NTriangleStrips;
	const float distance = (CVYXU::Camera->getMatrix().getPos() - _SceneCenter).norm();
	// The numbers through the engine's locale-free formatter, whatever the host's locale.
	const std::string status =
	    std::string(_Direct3d ? "Direct3d" : "OpenGL") + " - Nb tri: " + std::to_string(triangles) +
	    " -Texture used (Mo): " + formatReal("%5.2f", double(driver->profileUsedTextureMemory()) / 1048576.0) +
	    " - Texture allocated (Mo): " +
	    formatReal("%5.2f", double(driver->profileAllocatedTextureMemory()) / 1048576.0) +
	    " - Distance: " + formatReal("%5.0f", double(distance)) + " - Sounds: " + std::to_string(tracks) + "/" +
	    std::to_string(playing) + " - Fps: " + formatReal("%03.1f", fps);
	_StatusText = status;
	_MainFrame->setStatusText(status.c_str());
	if (_VegetableDlg && _VegetableDlg->m_hWnd)
		_VegetableDlg->SetDlgItemText(
		    1267, _VegetLandscape ? std::to_string(_VegetLandscape->Landscape.getVegetableFaceCount()).c_str() : "0");

	driver->swapBuffers();

	if (_MainFrame->ObjectMode == 2 && _CurrentCamera != -1)
	{
		CInstanceEntry* info = _Instances[_Cameras[size_t(_CurrentCamera)]];
		vxassertmsg(info->Camera, ("info->Camera"));
		if (info->Camera)
			scene->setCam(info->Camera);
	}
	else if (_MainFrame->ObjectMode != 2)
		scene->setCam(CVYXU::Camera);
	if (_MainFrame->ObjectMode == 1)
		_MouseListener.setMouseMode(VX3D::U3dMouseListener::objectMode);
	else
	{
		_MouseListener.setMouseMode(VX3D::U3dMouseListener::firstPersonMode);
		_MouseListener.setSpeed(_MainFrame->MoveSpeed);
	}
	updateCameraFrustums();
	const CMatrix& m = _MouseListener.getViewMatrix();
	// The frame laid out to its size after the start's Reset camera, or resized since, with the
	// camera unmoved: framed again for the view's field.
	_MainFrame->followViewSize(m);
	switch (_MainFrame->MoveMode)
	{
		case 2:
			if (_ParticleDlg)
				_ParticleDlg->setElementMatrix(_MouseListener.getModelMatrix());
			break;
		case 4:
			if (_ParticleDlg)
				_ParticleDlg->setPSWorldMatrix(_MouseListener.getModelMatrix());
			break;
		case 5:
			_FXUserMatrix = _MouseListener.getModelMatrix();
			break;
		case 3:
			_ObjectLightTestMatrix = _MouseListener.getModelMatrix();
			break;
		case 1:
			if (_RootTransform)
			{
				_RootTransform->setTransformMode(VX3D::ITransformable::DirectMatrix);
				_RootTransform->setMatrix(_MouseListener.getModelMatrix());
			}
			break;
		default:
			vxassertmsg(_MainFrame->isMoveCamera(), ("_MainFrame->isMoveCamera()"));
			CVYXU::Camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
			CVYXU::Camera->setMatrix(m);
			{
				CMatrix snapped = m;
				if (snapCameraToGround(snapped))
				{
					_MouseListener.setMatrix(snapped);
					CVYXU::Camera->setMatrix(snapped);
				}
			}
			break;
	}
	stepLightTest();

	CVYXU::EventServer.pump();
	// The windows' timers that are due (on screen), handled with the other messages.
	VXUI::pumpTimers();
	MSG msg;
	_MessagesInFrame = false;
	while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
	{
		_MessagesInFrame = _MessagesInFrame || (msg.message != WM_TIMER && msg.message != WM_PAINT);
		::TranslateMessage(&msg);
		::DispatchMessageA(&msg);
	}
	if (!_MainFrame || !_MainFrame->m_hWnd)
		return false;
	CSoundSystem::updateListener(_MouseListener.getViewMatrix());
	CSoundSystem::update();
	if (_FrameDelay)
		sleepMs(uint32(_FrameDelay));
	if (CWinApp* app = AfxGetApp())
		app->OnIdle(0);
	return true;
}

} // namespace VXMI
