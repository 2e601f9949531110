// The viewer object behind the library's interface: its entries, tool windows, settings, the
// configuration it reads and the loop it runs.
#ifndef VX_MI_INSPECTOR_H
#define VX_MI_INSPECTOR_H

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model_inspector.h"
#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/matrix.h"
#include "vyx/pacs/u_global_position.h"

class CWnd;
namespace VXMISC
{
class CBitmap;
class CConfigFile;
} // namespace VXMISC
namespace VX3D
{
class CLandscape;
class CLandscapeModel;
class CParticleSystemManager;
class CTextureFile;
class CTileBank;
class CTileVegetableDesc;
class CVisualCollisionEntity;
class CVisualCollisionManager;
class CFontGenerator;
class CTransform;
class CTransformShape;
class CTransformUser;
class CSkeletonModel;
class IDriver;
class ITrack;
} // namespace VX3D

namespace VXMI
{

class CMainFrame;
class CAnimationDlg;
class CMainDlg;
class CAnimationSetDlg;
class CParticleDlg;
class CDayNightDlg;
class CWaterPoolEditor;
class CVegetableDlg;
class CSoundAnimDlg;
class CLightGroupFactor;
class CChooseFrameDelay;
class CChooseBGColorDlg;
class CChooseSunColorDlg;
class CSkeletonScaleDlg;
class CTuneMrmDlg;
class CGlobalWindDlg;

// One animation slot of an entry, as the slot windows edit it and the state file keeps it;
// times are in frames.
struct CSlotSetup
{
	std::string AnimationName;
	std::string SkeletonWeightName;
	VXMISC::sint32 Offset = 0;
	VXMISC::sint32 StartBlendTime = 0;
	VXMISC::sint32 EndBlendTime = 0;
	float StartWeight = 1.f;
	float EndWeight = 1.f;
	float Smoothness = 1.f;
	float SpeedFactor = 1.f;
	// 0 clamp, 1 repeat, 2 disable.
	VXMISC::sint32 WrapMode = 0;
	bool SkeletonInverted = false;
	bool Enable = true;

	void serial(VXMISC::IStream& f);
};

// What the state file keeps of an entry: how to rebuild it.
struct CInstanceSave
{
	std::vector<std::string> PlayList;
	CSlotSetup SlotSetups[VX3D::CChannelMixer::NumAnimationSlot];
	VX3D::CCameraDesc CameraSetup;
	bool IsCamera = false;
	std::string ShapeFilename;
	VXMISC::sint32 SkeletonId = -1;
	std::string BindBoneName;
	bool IsSkeleton = false;
	std::vector<std::string> AnimationFileNames;
	std::vector<std::string> SkeletonWeightFileNames;

	void serial(VXMISC::IStream& f);
};

// The live record of one entry; its index in the entry list is what the add operations return.
class CInstanceEntry
{
public:
	CInstanceEntry();
	~CInstanceEntry();
	CInstanceEntry(const CInstanceEntry&) = delete;
	CInstanceEntry& operator=(const CInstanceEntry&) = delete;

	// The enabled slot setups into the play list, their frames turned into seconds.
	void setupPlaylist(float frameRate);

	VX3D::CCamera* Camera = nullptr;
	VX3D::CTransformShape* TransformShape = nullptr;
	VX3D::CAnimationSet AnimationSet;
	VX3D::CChannelMixer ChannelMixer;
	bool MustDelete = false;
	// A member of an instance group, which a state file cannot keep; the group's file when it
	// was opened from one.
	bool InGroup = false;
	std::string GroupFile;
	CInstanceSave Saved;
	VX3D::CAnimationPlaylist SlotPlaylist;
};

// A sound animation in play during a frame: its name and the span, local to its animation.
struct CSoundTrackStep
{
	std::string Name;
	float From = 0.f, To = 0.f;
	// The markers at To play too.
	bool ToIncluded = false;
};

class CModelInspector : public IModelInspector
{
public:
	// Called each frame around the scene's drawing.
	class IMainLoopCallBack
	{
	public:
		virtual void goPostRender() = 0;
		virtual void goPreRender() = 0;

	protected:
		~IMainLoopCallBack() = default;
	};

	// What the lighting test's object is lit by: the surface lighting of a group at the object's
	// place on the collision surfaces.
	class CMILogicInfo : public VX3D::ILogicInfo
	{
	public:
		void getStaticLightSetup(VXMISC::CRGBA sunAmbient, std::vector<VX3D::CPointLightInfluence>& pointLightList,
		                         VXMISC::uint8& sunContribution, VXMISC::CRGBA& localAmbient) override;
		VXPACS::UGlobalPos GPos;
		VX3D::CInstanceGroup* IG = nullptr;
		VXPACS::UGlobalRetriever* GlobalRetriever = nullptr;
	};

	CModelInspector();
	~CModelInspector() override;
	CModelInspector(const CModelInspector&) = delete;
	CModelInspector& operator=(const CModelInspector&) = delete;

	// The interface.
	bool initUI(VxWindowTag* parent) override;
	bool isInstanceRunning() override;
	void go() override;
	void closeUI() override;
	// Asks the editors about their unsaved work before the viewer closes: false keeps it open.
	bool mayClose();
	// Before a command replaces or removes the skeleton the scale editor edits: its unsaved scales
	// are asked about. False cancels the command.
	bool mayReplaceEditedSkeleton();
	VXMISC::sint32 addMesh(VX3D::IShape* shape, const char* name, VXMISC::sint32 skelIndex, const char* bindBoneName,
	                       bool createInstance) override;
	VXMISC::sint32 addSkel(VX3D::IShape* skeleton, const char* name) override;
	VXMISC::uint32 addCamera(const VX3D::CCameraDesc& camera, const char* name) override;
	void removeAllInstancesFromScene() override;
	bool loadMesh(std::vector<std::string>& meshFilenames, const char* skeleton) override;
	void resetCamera() override;
	void addAnimation(VX3D::CAnimation* animation, const char* name, VXMISC::uint32 instance) override;
	void setAutomaticAnimationSet(VX3D::CAnimationSet* animationSet) override;
	void setAmbientColor(const VXMISC::CRGBA& color) override;
	void setBackGroundColor(const VXMISC::CRGBA& color) override;
	void setLight(VXMISC::uint8 index, const VX3D::CLight& light) override;
	void setWaterPoolManager(VX3D::CWaterPoolManager& manager) override;
	VXMISC::uint32 addInstanceGroup(VX3D::CInstanceGroup* group) override;
	void setupSceneLightingSystem(bool enable, const VXMISC::CVector& sunDirection, VXMISC::CRGBA sunAmbient,
	                              VXMISC::CRGBA sunDiffuse, VXMISC::CRGBA sunSpecular) override;
	void enableDynamicObjectLightingTest(VXPACS::UGlobalRetriever* retriever, VX3D::CInstanceGroup* group) override;

	// Callbacks, not owned; registration order is call order.
	void addMainLoopCallBack(IMainLoopCallBack* callback);
	void removeMainLoopCallBack(IMainLoopCallBack* callback);

	void selectTextureSet(VXMISC::uint32 index);
	void shuffleTextureSet();
	void setCurrentCamera(VXMISC::sint32 index);
	bool loadInstanceGroup(const char* fileName);
	// A particle system's record is read only when its instance first shows: read once here, as
	// its file loads, before any instance of it is in the scene. Throws the stream's exception when
	// it does not read; any other shape passes.
	static void readSystemOnce(VX3D::IShape* shape);

	// Configuration: the path of model_inspector.cfg beside the library (whose folder also holds
	// default.scb and default.micgf), the file read (the user's own in the configuration folder,
	// else that one; logged), the driver choice and the full read.
	static std::string getModulePath();
	// passedOver: why a file of the user's was passed over, else empty.
	static std::string getConfigPath(std::string* passedOver = nullptr);
	void readDriverConfig();
	void loadConfigFile();
	// The configuration's search_pathes, recursive_search_pathes and extensions_remapping, added
	// to the file lookup.
	// The search paths and remappings of the configuration, the paths also kept in kept (in order,
	// with whether each is recursive) when given.
	static void readSearchPaths(VXMISC::CConfigFile& config, std::vector<std::pair<std::string, bool>>* kept = nullptr);
	// One line on standard error for each texture of the shape drawn grey, once per shape and
	// texture.
	void tellGreyTextures(const VX3D::IShape& shape, const std::string& name);
	// The same for the tile textures of the test landscape's bank, named by the bank's file; the
	// pictures drawn go into pictures by their path, when given, for loadTile to hand over.
	void tellGreyTileTextures(const VX3D::CTileBank& bank, std::map<std::string, VXMISC::CBitmap>* pictures = nullptr);
	// Loads the landscape's tile and sets up its textures on the driver, each from the picture of
	// its file in pictures when there is one (taken from it), as flushTiles does from the files.
	static void loadTile(VX3D::CLandscape& landscape, VXMISC::sint32 tile,
	                     std::map<std::string, VXMISC::CBitmap>& pictures);
	// What the viewer's check found of the picture file at path: why it is drawn grey (empty when
	// drawn) and whether it holds one grey channel. Read once while the file stays as it was;
	// read, when given, receives the picture when it is read now and drawn.
	struct CPictureCheck
	{
		std::string Reason;
		bool Grey = false;
		bool AnySize = false;
		VXMISC::uint64 Size = 0;
		VXMISC::sint64 Time = 0;
	};
	const CPictureCheck& checkPicture(const std::string& path, VXMISC::CBitmap* read = nullptr);
	// The picture the check read from path becomes the driver copy of the shape's first texture of
	// that file, so that drawing it does not read it again.
	void handOverPicture(const VX3D::IShape& shape, const std::string& texture, const std::string& path,
	                     VXMISC::CBitmap& picture);
	// The same for the texture given; false when it would not read the same picture.
	static bool handOverPicture(VX3D::CTextureFile& taker, const std::string& texture, const std::string& path,
	                            VXMISC::CBitmap& picture);
	// Where getModulePath takes the library's file when set (tests); empty: the library itself.
	static std::string ModuleFileForTests;

	void updateCameraFrustums();
	// The frame range of the slot windows, the animation window and the sound-animation editor.
	void setAnimTime(float animStart, float animEnd);
	// The animation window's speed, in frames per second.
	float getFrameRate() const;

	// The entries' animation: each frame's play lists and mixers, the play-list root motion, the
	// sound animations in play, and what keeps the mixers bound to the sets.
	void setupInstancesAnimation(float t);
	void accumulateRootMotion(VXMISC::CMatrix& m, VX3D::CAnimation* animation, float nextTime, float time,
	                          VX3D::ITrack* pos, VX3D::ITrack* rot, VX3D::ITrack* nextPos, VX3D::ITrack* nextRot,
	                          bool chain);
	// The sound markers the animation window's last step passed, once each.
	void playSoundTrack();
	// currentIncluded: the markers at currentTime play too (the end of the clock's range).
	void evalSoundTrack(float lastTime, float currentTime, bool currentIncluded = false);
	// The sound animations of an entry's play list that the span between the two times meets.
	static std::vector<CSoundTrackStep> soundTrackSteps(CInstanceEntry& entry, float lastTime, float currentTime,
	                                                    bool currentIncluded = false);
	void resetAnimation(VXMISC::uint32 entry);
	void reinitChannels();
	void enableRootChannels();
	void enableFXs(bool start);
	// The entry whose model the sound animations play at (-1: the origin).
	static VXMISC::sint32 SoundSourceIndex;

	// Loading into entries; the file names as given.
	void loadAnimation(const char* fileName, VXMISC::uint32 instance);
	void loadSWT(const char* fileName, VXMISC::uint32 instance);
	void addInstanceAnimation(VX3D::CAnimation* animation, const char* fileName, const char* name,
	                          VXMISC::uint32 instance);
	// As addAnimation, for an animation read from that file: the state file names the file.
	void addAnimationFile(VX3D::CAnimation* animation, const std::string& fileName, VXMISC::uint32 instance);
	// A bone of the first skeleton entry, picked in the list dialog.
	bool chooseBone(const std::string& title, VX3D::CSkeletonModel*& skeleton, VXMISC::uint32& bone,
	                std::string* skeletonShapeName = nullptr, std::string* boneName = nullptr);
	bool isSkeletonPresent() const;

	// The state file (.micgf): written from the entries, read by rebuilding them.
	void serial(VXMISC::IStream& f);
	static constexpr VXMISC::uint32 StateFileVersion = 4;
	const std::string& getWorkspaceFileName() const { return _WorkspaceFileName; }
	void setWorkspaceFileName(const std::string& name) { _WorkspaceFileName = name; }
	// The main frame's two commands on a chosen path: boxes report what fails.
	void loadStateFile(const std::string& path);
	void saveStateFile(const std::string& path);

	// Entries.
	VXMISC::uint32 getNumInstance() const { return VXMISC::uint32(_Instances.size()); }
	CInstanceEntry* getInstance(VXMISC::uint32 index)
	{
		return index < _Instances.size() ? _Instances[index] : nullptr;
	}
	VXMISC::sint32 getSelectedInstance() const { return _SelectedInstance; }
	void setSelectedInstance(VXMISC::sint32 index) { _SelectedInstance = index; }
	const std::vector<VXMISC::uint32>& getCameras() const { return _Cameras; }
	VXMISC::sint32 getCurrentCamera() const { return _CurrentCamera; }

	// Settings the main frame and the loop share.
	CMainFrame* getMainFrame() const { return _MainFrame; }
	VXMISC::CRGBA getBackGroundColor() const { return _BackgroundColor; }
	float getCameraFocal() const { return _CameraFocal; }
	const VXMISC::CVector& getSceneCenter() const { return _SceneCenter; }
	void setSceneCenter(const VXMISC::CVector& center) { _SceneCenter = center; }
	// The near and far planes of the viewer's camera (and of the scene cameras with a field of
	// view), which Reset camera fits to the scene.
	void setCameraClip(float znear, float zfar)
	{
		_CameraNear = znear;
		_CameraFar = zfar;
		updateCameraFrustums();
	}
	VX3D::CEvent3dMouseListener& getMouseListener() { return _MouseListener; }
	VX3D::CTransform* getRootTransform() const { return _RootTransform; }
	VXMISC::CMatrix& getFXUserMatrix() { return _FXUserMatrix; }
	VX3D::CFontManager& getFontManager() { return _FontManager; }
	VX3D::CFontGenerator* getFontGenerator() const { return _FontGenerator; }
	VXMISC::CMatrix& getObjectLightTestMatrix() { return _ObjectLightTestMatrix; }
	// The lighting test: its object (null while off), its logic info and its per-frame step.
	VX3D::CTransformShape* getObjectLightTest() const { return _ObjectLightTest; }
	const CMILogicInfo& getLogicInfo() const { return _LogicInfo; }
	void stepLightTest();
	bool _FXMatrixVisible = false;
	bool _FXUserMatrixVisible = false;
	bool _SceneMatrixVisible = false;
	bool _OcclusionTestMeshsVisible = false;

	// What the configuration read (for the tests and the tool windows).
	bool isDirect3d() const { return _Direct3d; }
	bool isFog() const { return _Fog; }
	float getFogStart() const { return _FogStart; }
	float getFogEnd() const { return _FogEnd; }
	VXMISC::CRGBA getFogColor() const { return _FogColor; }
	const VX3D::SCloudScapeSetup& getCloudScapeSetup() const { return _CloudScapeSetup; }
	float getCharacterScalePos() const { return _CharacterScalePos; }
	bool isSceneLightEnabled() const { return _SceneLightEnabled; }
	// The folders of the configuration's search paths, each with whether it is searched below.
	const std::vector<std::pair<std::string, bool>>& getConfigSearchPaths() const { return _ConfigSearchPaths; }
	const VXMISC::CVector& getSceneLightSunDir() const { return _SceneLightSunDir; }
	VXMISC::CRGBA getSceneLightSunAmbient() const { return _SceneLightSunAmbient; }
	VXMISC::CRGBA getSceneLightSunDiffuse() const { return _SceneLightSunDiffuse; }
	VXMISC::CRGBA getSceneLightSunSpecular() const { return _SceneLightSunSpecular; }
	const std::string& getObjectLightTestShape() const { return _ObjectLightTestShape; }
	VX3D::CCloudScape* getCloudScape() const { return _CloudScape; }
	VXMISC::sint32 getFrameDelay() const { return _FrameDelay; }
	VX3D::CWaterPoolManager* getWaterPoolManager() const { return _WaterPoolManager; }
	void setFrameDelay(VXMISC::sint32 delay) { _FrameDelay = delay; }
	// How many times the loop has waited for a change between frames.
	VXMISC::uint32 getChangeWaits() const { return _ChangeWaits; }

	// The tool windows, made by initUI.
	CAnimationDlg* _AnimationDlg = nullptr;
	CMainDlg* _SlotDlg = nullptr;
	CAnimationSetDlg* _AnimationSetDlg = nullptr;
	CParticleDlg* _ParticleDlg = nullptr;
	CDayNightDlg* _DayNightDlg = nullptr;
	CWaterPoolEditor* _WaterPoolDlg = nullptr;
	CVegetableDlg* _VegetableDlg = nullptr;
	CSoundAnimDlg* _SoundAnimDlg = nullptr;
	CLightGroupFactor* _LightGroupDlg = nullptr;
	CChooseFrameDelay* _ChooseFrameDelayDlg = nullptr;
	CChooseBGColorDlg* _ChooseBGColorDlg = nullptr;
	CChooseSunColorDlg* _ChooseSunColorDlg = nullptr;
	CSkeletonScaleDlg* _SkeletonScaleDlg = nullptr;
	CTuneMrmDlg* _TuneMRMDlg = nullptr;
	CGlobalWindDlg* _GlobalWindDlg = nullptr;

	// The status line of the last active frame.
	const std::string& getStatusText() const { return _StatusText; }
	// A shot (set before initUI): the 3D view is width x height, the kept place of the main frame is
	// neither read nor written, and frame k of the loop (from 1) shows the animations at time
	// (k - 1) / the animation window's frame rate, the animation window's position.
	void setShot(VXMISC::uint32 width, VXMISC::uint32 height)
	{
		_ShotWidth = width;
		_ShotHeight = height;
		_ShotFrames = 0;
	}
	bool isShot() const { return _ShotWidth != 0 && _ShotHeight != 0; }
	// The frame (from 1) a shot keeps, whose pose Reset camera frames; 0 for the loop's first.
	void setShotFrame(VXMISC::uint32 frame) { _ShotFrame = frame; }
	// Why a frame (RGBA pixels) that shows only the background drew nothing, as far as the viewer
	// knows: each shape not found, each material of opacity 0, else where its faces may be. Empty
	// when something shows. anyLoaded: whether any file opened gave a shape to draw.
	std::string nothingDrawn(const VXMISC::uint8* rgba, size_t pixels, bool& anyLoaded) const;
	// What ended the last loop on an error; empty when it ended as usual.
	const std::string& getLoopError() const { return _LoopError; }
	// Why the last loadInstanceGroup refused a group it read, in words that follow its file's
	// name; empty when it refused none so, or the group itself could not be read.
	const std::string& getGroupError() const { return _GroupError; }

	// Shooting the animation into numbered pictures, textures read again, the view's camera, the
	// debug matrices and the scene's wind.
	void shootScene();
	void reloadTextures();
	VXMISC::uint32 getNumCamera() const { return VXMISC::uint32(_Cameras.size()); }
	// The entry index of the n-th camera, -1 beyond the last.
	VXMISC::sint32 getCamera(VXMISC::uint32 n) const { return n < _Cameras.size() ? VXMISC::sint32(_Cameras[n]) : -1; }
	void drawFXMatrix();
	void drawFXUserMatrix();
	void drawSceneMatrix();
	// Clamped to [0, 1], kept by the main frame; 1 without one.
	void setGlobalWindPower(float power);
	float getGlobalWindPower() const;
	void refreshSoundAnimView();
	CMainDlg* getSlotDlg() const { return _SlotDlg; }

	// The vegetable test landscape, from the veget_ keys of the configuration; what they hold
	// amiss is added to problems (readConfigKey).
	void loadVegetableConfig(VXMISC::CConfigFile& config, std::string& problems);
	// Builds it when it does not exist; true when it exists afterwards.
	bool createVegetableLandscape();
	// Its collision entity, manager and model go (the close does it).
	void releaseVegetableLandscape();
	void showVegetableLandscape();
	void hideVegetableLandscape();
	void enableVegetableDisplay(bool enable);
	bool isVegetableDisplayEnabled() const { return _VegetEnabled; }
	void setVegetableSet(const VX3D::CTileVegetableDesc& desc);
	void setVegetableWindPower(float power);
	void setVegetableWindBendStart(float bendMin);
	void setVegetableWindFrequency(float frequency);
	float getVegetableWindPower() const { return _Veget.WindPower; }
	float getVegetableWindBendStart() const { return _Veget.WindBendMin; }
	float getVegetableWindFrequency() const { return _Veget.WindFreq; }
	void setSnapCameraToGround(bool snap) { _VegetSnapToGround = snap; }
	bool isSnapCameraToGround() const { return _VegetSnapToGround; }
	// The camera matrix put on the ground (plus the snap height) when snapping is on and the
	// ground is found; false leaves it.
	bool snapCameraToGround(VXMISC::CMatrix& matrix);
	VX3D::CLandscapeModel* getVegetableLandscape() const { return _VegetLandscape; }

	// What the veget_ keys gave; the diffuse is less the ambient, the light direction normalised.
	struct CVegetableSettings
	{
		std::string TileBankName, FarBankName, TextureName;
		std::vector<std::string> ZoneNames;
		// The zone key was there (an empty list builds a landscape without zones).
		bool ZoneListDefined = false;
		float Threshold = 0.003f, TileNear = 50.f, SnapHeight = 1.7f;
		VXMISC::CRGBA LandscapeAmbient = VXMISC::CRGBA(80, 80, 80, 255);
		VXMISC::CRGBA LandscapeDiffuse = VXMISC::CRGBA(255, 255, 255, 255);
		VXMISC::CRGBA Ambient = VXMISC::CRGBA(80, 80, 80, 255);
		VXMISC::CRGBA Diffuse = VXMISC::CRGBA(175, 175, 175, 255);
		VXMISC::CVector LightDir = VXMISC::CVector(0, 0.70710678f, -0.70710678f);
		VXMISC::CVector WindDir = VXMISC::CVector(0.5f, 0.5f, 0);
		float WindFreq = 0.5f, WindPower = 1.f, WindBendMin = 0.f;
	};
	const CVegetableSettings& getVegetableSettings() const { return _Veget; }

	// The sound animation window shows the selected entry again.
	void refreshSoundAnimWindow();

private:
	bool goFrame();
	void waitForeground();
	// On screen, when the last frame showed nothing that plays or moves and handled no message
	// but timers: the next one waits for input (a message), a few frames a second at least.
	bool frameShowsMotion();
	// Something in the scene changes from one frame to the next by the clock alone: a particle
	// system, water, an automatic animation, what bends in a blowing wind.
	bool sceneMovesByItself() const;
	void waitForChange();
	void bindToSkeleton(VXMISC::uint32 entry, VXMISC::uint32 skeletonEntry, const char* bindBoneName);
	void registerShape(VX3D::IShape* shape, const char* name);
	void refreshAnimationWindows();
	// Into the entry's set under that name, recorded as read from fileName, and played in slot 0.
	void playAnimation(VX3D::CAnimation* animation, const std::string& animationName, const std::string& fileName,
	                   VXMISC::uint32 instance);
	void readDefaultStateFile(const std::string& folder);
	void sizeFrameForShot(CWnd& view);

	CMainFrame* _MainFrame = nullptr;
	VXMISC::sint32 _SelectedInstance = -1;
	VXMISC::sint32 _CurrentCamera = -1;
	VXMISC::CMatrix _FXUserMatrix;
	std::vector<VXMISC::uint32> _Cameras;
	std::vector<CInstanceEntry*> _Instances;
	VX3D::CEvent3dMouseListener _MouseListener;
	VXMISC::CRGBA _HotSpotColor = VXMISC::CRGBA(255, 255, 0, 255);
	float _HotSpotSize = 10.f;
	VXMISC::CRGBA _BackgroundColor = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CVector _SceneCenter = VXMISC::CVector(0, 0, 0);
	std::vector<VX3D::CInstanceGroup*> _InstanceGroups;
	std::set<std::string> _ToldGreyTextures;
	// The pictures checked, by path.
	std::map<std::string, CPictureCheck> _PictureChecks;
	// The shapes an opened instance group names that were found nowhere, each once.
	std::vector<std::string> _ShapesNotFound;
	// Why each opened instance group that draws no shape at all draws none.
	std::vector<std::string> _GroupsDrawingNothing;
	VX3D::CFontManager _FontManager;
	VX3D::CFontGenerator* _FontGenerator = nullptr;
	std::string _FontPath;
	std::vector<IMainLoopCallBack*> _CallBackList;
	VXMISC::sint32 _FrameDelay = 0;
	float _CameraFocal = 75.f;
	float _CameraNear = 0.1f, _CameraFar = 1000.f;
	VX3D::CWaterPoolManager* _WaterPoolManager;
	bool _SceneLightEnabled = false;
	std::vector<std::pair<std::string, bool>> _ConfigSearchPaths;
	float _ShownView[16] = {};
	float _ShownModel[16] = {};
	bool _MessagesInFrame = false;
	VXMISC::uint32 _ChangeWaits = 0;
	VXMISC::CVector _SceneLightSunDir;
	VXMISC::CRGBA _SceneLightSunAmbient, _SceneLightSunDiffuse, _SceneLightSunSpecular;
	VXPACS::UGlobalRetriever* _GlobalRetriever = nullptr;
	VX3D::CTransformShape* _ObjectLightTest = nullptr;
	std::string _ObjectLightTestShape;
	VXMISC::CMatrix _ObjectLightTestMatrix;
	CMILogicInfo _LogicInfo;
	float _CharacterScalePos = 1.f;
	bool _Direct3d = false;
	bool _Fog = false;
	float _FogStart = 0.f, _FogEnd = 1.f;
	VXMISC::CRGBA _FogColor = VXMISC::CRGBA(0, 0, 0, 255);
	VX3D::SCloudScapeSetup _CloudScapeSetup;
	VX3D::CCloudScape* _CloudScape = nullptr;
	VX3D::CTransform* _RootTransform = nullptr;
	// The frame rate's previous ticks, taken before the first active frame.
	VXMISC::uint64 _LastTicks = 0;
	std::string _StatusText;
	std::string _LoopError;
	std::string _GroupError;
	bool _UIOpened = false;
	VXMISC::uint32 _ShotWidth = 0, _ShotHeight = 0, _ShotFrames = 0, _ShotFrame = 0;
	std::string _WorkspaceFileName;

	// The vegetable test landscape.
	void drawNamedMatrix(const VXMISC::CMatrix& matrix, const std::string& name, VXMISC::CRGBA colour, float offset);
	CVegetableSettings _Veget;
	bool _VegetEnabled = true;
	bool _VegetSnapToGround = true;
	VX3D::CLandscapeModel* _VegetLandscape = nullptr;
	// The zones' bounding boxes together; empty without zones.
	std::optional<VXMISC::CAABBox> _VegetZonesBox;
	// While the test landscape shows, how far the far plane must reach for the whole of it to be
	// drawn from the camera (0 when it does not show).
	float vegetableLandscapeFar();
	VX3D::CVisualCollisionManager* _VegetCollisionManager = nullptr;
	VX3D::CVisualCollisionEntity* _VegetCollisionEntity = nullptr;
};

// Whether window is parent or one of its descendants.
bool isWindowOrChild(VxWindowTag* parent, VxWindowTag* window);
// Advances the scene and the cloud layer (nothing without a cloud layer); 0 ms: by the clock.
void animateSceneAndClouds(VX3D::CCloudScape* clouds, VXMISC::uint64 elapsedMs);
// Whether a particle system of the manager changes from one frame to the next by the clock.
bool particleSystemsPlay(const VX3D::CParticleSystemManager& manager);
// Its own file when it opens, else its bare name in the search paths, else itself.
std::string findFileInPath(const std::string& name);

// Runs read on the key when the file has it; a value read cannot take keeps the setting, the
// reason (file, line, key) added as a line of problems.
void readConfigKey(VXMISC::CConfigFile& config, const char* name, std::string& problems,
                   const std::function<void(VXMISC::CConfigFile::CConfigVar&)>& read);
// The three integers of a colour key, each 0 to 255, into colour's R, G and B.
void readConfigColour(VXMISC::CConfigFile::CConfigVar& var, VXMISC::CRGBA& colour);
// The running flag of the process.
bool isViewerRunning();

} // namespace VXMI

#endif
