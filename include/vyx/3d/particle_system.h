// CParticleSystem: one running particle effect. It owns an ordered list of processes (located
// groups), keeps the settings of the whole effect, the matrices that place it, its level of
// detail and global colour, and steps its processes pass by pass.
#ifndef VX3D_PARTICLE_SYSTEM_H
#define VX3D_PARTICLE_SYSTEM_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/particle_system_process.h"
#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VXSOUND
{
// Declared inside VXSOUND so that setParticleSoundMixer names the sound library's class; the same
// line within VX3D would declare a different, unrelated type.
class UAudioMixer;
}

namespace VX3D
{

using VXMISC::sint64;
using VXMISC::uint64;

// Forward declarations are enough because this header uses these types through pointers and
// references. Code that calls into them needs their own headers.
class CParticleSystemShape;
class CParticleSystemModel;
class CScene;
class CPSEmitter;
class CPSTargetLocatedBindable;
class UPSSoundServer;

// Lifetime goes by reference count: a model holds its system through a CSmartPtr, so a shared
// system lasts as long as its last holder. Code that keeps a plain pointer does not prolong it.
class CParticleSystem : public VXMISC::CRefCount
{
	friend struct CPSReadGuardAccess;

public:
	// last is an upper bound for range checks and loops, not a condition to set. A new system
	// starts with none.
	enum TDestroyCondition
	{
		none = 0,
		noMoreParticles,
		noMoreParticlesAndEmitters,
		last
	};
	enum TAnimType
	{
		AnimVisible = 0,
		AnimInCluster,
		AnimAlways,
		LastValue
	};
	// UserBehaviour is 5, in the middle of the range, and PresetLast is 10. A test such as preset
	// < UserBehaviour therefore misses the presets 6 to 9. Compare with UserBehaviour by equality
	// and use PresetLast as the bound.
	enum TPresetBehaviour
	{
		EnvironmentFX = 0,
		RunningEnvironmentFX,
		SpellFX,
		LoopingSpellFX,
		MinorFX,
		UserBehaviour,
		MovingLoopingFX,
		SpawnedEnvironmentFX,
		GroundFX,
		Projectile,
		PresetLast
	};

	// The system basis: the model's world matrix.
	struct CCoordSystemInfo
	{
		// Borrowed, and null until a matrix is given. InvMatrix is a separate value, so writing to
		// the pointed matrix does not update the inverse; it has to be recomputed as well.
		const CMatrix* Matrix = nullptr;
		CMatrix InvMatrix;
		CVector OldPos = CVector(0, 0, 0);
		CVector CurrentDeltaPos = CVector(0, 0, 0);
	};
	// The optional user basis, while some object uses it.
	struct CUserCoordSystemInfo
	{
		CCoordSystemInfo CoordSystemInfo;
		CMatrix UserBasisToFXBasis;
		CMatrix FXBasisToUserBasis;
		// Sixteen bits wide, while addRefForUserSysCoordInfo takes a 32-bit number, so the total
		// of the references held has to stay within 65535.
		uint16 NumRef = 0;
	};

	CParticleSystem();
	virtual ~CParticleSystem();
	// A memberwise copy would leave two systems with the same raw process pointers, user basis and
	// external id entries, each acting as their owner.
	CParticleSystem(const CParticleSystem&) = delete;
	CParticleSystem& operator=(const CParticleSystem&) = delete;

	// Version 19. Stored through IStream::serialPtr, so that the owners named inside the process
	// records resolve to this system.
	void serial(VXMISC::IStream& f);

	// Process list.
	bool attach(CParticleSystemProcess* ptr);
	void remove(CParticleSystemProcess* ptr);
	CParticleSystemProcess* detach(uint32 index);
	bool merge(CParticleSystemShape* pss);
	CParticleSystemProcess* getProcess(uint32 index);
	const CParticleSystemProcess* getProcess(uint32 index) const;
	// Processes are addressed by position from 0, so the last valid index for getProcess is this
	// count minus one, and an empty system has none.
	uint32 getNbProcess() const { return uint32(_ProcessVect.size()); }
	bool isProcess(const CParticleSystemProcess* process) const;
	uint32 getIndexOf(const CParticleSystemProcess& process) const;
	void updateProcessIndices();

	// The optional argument receives the object that makes the duration endless; leave it null
	// when the yes or no is enough. findEmitterLoop takes its argument in the same way.
	bool hasFiniteDuration(CPSLocatedBindable** lastingForeverObj = nullptr);
	bool findEmitterLoop(CPSEmitter** loopEmitter = nullptr);
	void setBypassMaxNumIntegrationSteps(bool on);
	bool getBypassMaxNumIntegrationSteps() const { return _BypassMaxNumIntegrationSteps; }
	void onDurationChanged();

	// Settings.
	void applyPresetBehaviour(uint32 preset);
	// Gives a TPresetBehaviour value as a plain integer. A new system gives 5, UserBehaviour,
	// until a preset is recorded.
	uint32 getBehaviourType() const { return _LifePreset; }
	static const char* getPresetName(uint32 preset);
	void setAnimType(TAnimType animType);
	TAnimType getAnimType() const { return _AnimType; }
	void setDestroyCondition(TDestroyCondition dc);
	TDestroyCondition getDestroyCondition() const { return _DestroyCondition; }
	void setDestroyModelWhenOutOfRange(bool on);
	bool getDestroyModelWhenOutOfRange() const { return _RemoveModelWhenOutOfRange; }
	// A second name for setDestroyModelWhenOutOfRange. It reads like a query but it sets the flag;
	// the query is getDestroyModelWhenOutOfRange.
	void doesDestroyWhenOutOfRange(bool on) { setDestroyModelWhenOutOfRange(on); }
	void setReleaseRscWhenHidden(bool on);
	bool getReleaseRscWhenHidden() const { return _ReleaseRscWhenHidden; }
	// Writes the flag and nothing else. The body does not go through checkPreset, so the preset
	// reported by getBehaviourType stays as it was. The other inline setters of this group work
	// the same way.
	void setForceLifeTimeUpdate(bool on) { _ForceLifeTimeUpdate = on; }
	bool getForceLifeTimeUpdate() const { return _ForceLifeTimeUpdate; }
	void enableAccurateIntegration(bool on) { _AccurateIntegration = on; }
	bool isAccurateIntegrationEnabled() const { return _AccurateIntegration; }
	void setAccurateIntegrationParams(TAnimationTime threshold, uint32 maxNbIntegrations, bool canSlowDown,
	                                  bool keepEllapsedTimeForLifeUpdate);
	TAnimationTime getTimeTheshold() const { return _TimeThreshold; }
	uint32 getMaxNbIntegrations() const { return _MaxSteps; }
	bool getMotionSlowDown() const { return _MotionSlowDown; }
	void enableSharing(bool on) { _Sharable = on; }
	bool isSharingEnabled() const { return _Sharable; }
	void setForceGlobalColorLightingFlag(bool on) { _ForceGlobalLighting = on; }
	bool getForceGlobalColorLightingFlag() const { return _ForceGlobalLighting; }
	void enableEmitThreshold(bool on) { _ClampEmissionPeriod = on; }
	bool isEmitThresholdEnabled() const { return _ClampEmissionPeriod; }
	void setAutoCountFlag(bool on) { _AutoCount = on; }
	bool getAutoCountFlag() const { return _AutoCount; }
	void setHiddenFlag(bool hidden) { _Hidden = hidden; }
	bool isHidden() const { return _Hidden; }

	// Stores the plain pointer and takes no reference, as do the setters for the driver, font
	// generator and font manager. The caller keeps the object alive for as long as the system may
	// use it.
	void setScene(CScene* scene) { _Scene = scene; }
	CScene* getScene() const { return _Scene; }
	void setDriver(IDriver* driver) { _Driver = driver; }
	IDriver* getDriver() const { return _Driver; }
	void setFontGenerator(CFontGenerator* fg) { _FontGenerator = fg; }
	CFontGenerator* getFontGenerator() { return _FontGenerator; }
	const CFontGenerator* getFontGenerator() const { return _FontGenerator; }
	void setFontManager(CFontManager* fm) { _FontManager = fm; }
	CFontManager* getFontManager() { return _FontManager; }
	const CFontManager* getFontManager() const { return _FontManager; }
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }

	// The element selected in the editor.
	void setCurrentEditedElement(CPSLocated* loc = nullptr, uint32 index = 0, CPSLocatedBindable* bd = nullptr)
	{
		// The three values form one selection and are stored as given, with no check that bd
		// belongs to loc or that index exists in it. Calling with no arguments clears the
		// selection.
		_EditedLocated = loc;
		_EditedIndex = index;
		_EditedBindable = bd;
	}
	void getCurrentEditedElement(CPSLocated*& loc, uint32& index, CPSLocatedBindable*& bd) const
	{
		loc = _EditedLocated;
		index = _EditedIndex;
		bd = _EditedBindable;
	}

	// Queries over the processes.
	bool hasParticles() const;
	bool hasEmitters() const;
	bool locatedsHaveParticles() const;
	bool hasOpaqueObjects() const;
	bool hasTransparentObjects() const;
	bool hasLightableObjects() const;
	bool hasActiveEmitters() const;
	bool hasBoundEmitters() const;
	uint32 getMaxParticleCount() const;
	uint32 getParticleCount() const;

	// Forwarders.
	void stepProcesses(TPSProcessPass pass);
	void setZBias(float value);
	void enumTexs(TPSTextureList& dest, IDriver& drv);
	void onShow(bool shown);
	void setEmittersActive(bool active);
	void setSystemDate(float date);
	TAnimationTime getSystemDate() const { return _SystemDate; }
	// An integer date held apart from the TAnimationTime of getSystemDate, so the two are not
	// interchangeable.
	uint64 getDate() const { return _Date; }
	// The scene date of the last animation, for a system shared by several models.
	sint64 getLastAnimDate() const { return _LastAnimDate; }
	void setLastAnimDate(sint64 date) { _LastAnimDate = date; }
	void shrinkToCurrentSizes();
	void stopSound();
	void reactivateSound();

	// Box.
	void computeBBox(VXMISC::CAABBox& aabbox);
	void recomputeBBox(VXMISC::CAABBox& aabbox);
	void setPrecomputedBBox(const VXMISC::CAABBox& precompBBox);
	const VXMISC::CAABBox& getPrecomputedBBox() const { return _PreComputedBBox; }
	// Changes the mode alone; the stored box keeps its value until something computes or sets it.
	void setAutoComputeBBox(bool enable) { _ComputeBBox = enable; }
	bool getAutoComputeBBox() const { return _ComputeBBox; }

	// Step.
	void step(TPSProcessPass pass, TAnimationTime ellapsedTime, CParticleSystemShape& shape,
	          CParticleSystemModel& model);
	bool isDestroyConditionVerified() const;
	TAnimationTime getDestroyDelay() const;
	// Writes the delay but leaves _AutoDestroyDelay as it was, and that flag starts true. Use
	// setAutoComputeDelayBeforeDeathConditionTest to change the mode.
	void setDelayBeforeDeathConditionTest(TAnimationTime delay) { _DestroyDelay = delay; }
	void setAutoComputeDelayBeforeDeathConditionTest(bool on);
	bool getAutoComputeDelayBeforeDeathConditionTest() const { return _AutoDestroyDelay; }
	float estimateDuration() const;

	// Bases.
	void setSysMat(const CMatrix* m);
	void setUserMatrix(const CMatrix* m);
	// The view matrix and its inverse are members held by value, unlike the two bases, which are
	// reached through a pointer to a matrix kept elsewhere.
	void setViewMatrix(const CMatrix& m);
	const CMatrix& getSysMat() const;
	const CMatrix& getInvertedSysMat() const;
	const CMatrix& getUserMatrix() const;
	const CMatrix& getInvertedUserMatrix() const;
	const CMatrix& getUserToFXMatrix() const;
	const CMatrix& getFXToUserMatrix() const;
	const CMatrix& getViewMat() const { return _ViewMat; }
	const CMatrix& getInvertedViewMat() const { return _InvertedViewMat; }
	const CCoordSystemInfo& getCoordSystemInfo() const { return _CoordSystemInfo; }
	// Null while no object uses the user basis, so test the result before reading it.
	const CUserCoordSystemInfo* getUserCoordSystemInfo() const { return _UserCoordSystemInfo; }
	// numRefs lets one call count several users at once. Each reference added must be given back
	// through releaseRefForUserSysCoordInfo, with matching totals.
	void addRefForUserSysCoordInfo(uint32 numRefs = 1);
	void releaseRefForUserSysCoordInfo(uint32 numRefs = 1);
	void matrixModeChanged(CParticleSystemProcess* proc, TPSMatrixMode oldMode, TPSMatrixMode newMode);
	void interpolateFXPosDelta(CVector& dest, TAnimationTime deltaT);
	void interpolateUserPosDelta(CVector& dest, TAnimationTime deltaT);

	// Level of detail.
	float getDistanceToViewer() const;
	float updateLODRatio();
	uint32 getLODLevel() const;
	void getLODVect(CVector& v, float& offset, TPSMatrixMode matrixMode);
	void setMaxViewDist(float maxDist);
	float getMaxViewDist() const { return _MaxViewDist; }
	void setLODRatio(float ratio);
	float getLODRatio() const { return _LODRatio; }
	float getOneMinusCurrentLODRatio() const { return _OneMinusCurrentLODRatio; }
	void setupAutoLOD(float startDistPercent, uint8 degradationExponent);
	float getAutoLODStartDistPercent() const { return _AutoLODStartDistPercent; }
	uint8 getAutoLODDegradationExponent() const { return _AutoLODDegradationExponent; }
	void setMaxDistLODBias(float lodBias);
	float getMaxDistLODBias() const { return _MaxDistLODBias; }
	void enableAutoLOD(bool on) { _AutoLOD = on; }
	bool isAutoLODEnabled() const { return _AutoLOD; }
	void setAutoLODMode(bool skipParticles) { _AutoLODSkipParticles = skipParticles; }
	bool getAutoLODMode() const { return _AutoLODSkipParticles; }
	float getAutoLODEmitRatio() const { return _AutoLODEmitRatio; }
	float getInvCurrentViewDist() const { return _InvCurrentViewDist; }

	// Load balancing.
	void enableLoadBalancing(bool on) { _LoadBalancing = on; }
	bool isLoadBalancingEnabled() const { return _LoadBalancing; }
	void updateWantedFaceCount();
	float getWantedFaceCount(float dist) const;
	void setGrantedFaceCount(uint32 nbFaces);
	uint32 getMaxWantedFaces() const { return _MaxWantedFaces; }

	// Global colour.
	void setColorAttenuationScheme(CPSAttribMaker<CRGBA>* scheme);
	CPSAttribMaker<CRGBA>* getColorAttenuationScheme() { return _ColorAttenuationScheme; }
	void updateGlobalColor(float dist);
	// Stores the colour alone. getGlobalColor and getGlobalColorLighted read other fields, so
	// their results do not change with this call.
	void setUserColor(CRGBA c) { _UserColor = c; }
	CRGBA getUserColor() const { return _UserColor; }
	void setLightingColor(CRGBA c) { _LightingColor = c; }
	CRGBA getLightingColor() const { return _LightingColor; }
	CRGBA getGlobalColor() const { return _GlobalColor; }
	CRGBA getGlobalColorLighted() const { return _GlobalColorLighted; }

	// User parameters, in [0, 1]; each may follow a named global value.
	static const uint32 MaxPSUserParam = 4;
	// Valid indices are 0 to 3, since _UserParam has four entries.
	void setUserParam(uint32 userParamIndex, float value);
	float getUserParam(uint32 userParamIndex) const;
	// An empty name unbinds.
	void bindGlobalValueToUserParam(const std::string& globalValueName, uint32 userParamIndex);
	std::string getGlobalValueName(uint32 userParamIndex) const;
	// Bit i set: user parameter i keeps its own value even when bound.
	void setBypassGlobalUserParamMask(uint8 mask) { _BypassGlobalUserParam = mask; }
	// The four low bits matter, one per parameter: a mask of 5 (binary 0101) means that parameters
	// 0 and 2 keep their own values while 1 and 3 follow their bound globals.
	uint8 getBypassGlobalUserParamMask() const { return _BypassGlobalUserParam; }
	void bypassGlobalUserParamValue(uint32 userParamIndex, bool byPass = true);
	bool isGlobalUserParamValueBypassed(uint32 userParamIndex) const;
	// The same on a bypass mask held elsewhere (a model's, before it has its system).
	static void bypassGlobalUserParamValue(uint8& mask, uint32 userParamIndex, bool byPass);
	static bool isGlobalUserParamValueBypassed(uint8 mask, uint32 userParamIndex);
	// The bound parameters take their global values (start of an animation pass).
	void applyGlobalUserParams();

	// Named global values, shared by every system for the life of the program.
	static void setGlobalValue(const std::string& name, float value);
	static float getGlobalValue(const std::string& name);
	static void setGlobalVectorValue(const std::string& name, const CVector& value);
	// Returns a copy, so later changes to the global are not seen through it. Use a handle to
	// follow the value.
	static CVector getGlobalVectorValue(const std::string& name);
	// A handle on one global vector: its entry is never removed, so the handle stays valid.
	class CGlobalVectorValueHandle
	{
	public:
		const std::string& getName() const;
		const CVector& get() const;
		void set(const CVector& value);
		// A default-constructed handle has both pointers null and fails this test; check it before
		// calling getName, get or set.
		bool isValid() const { return _Name != nullptr && _Value != nullptr; }

	private:
		// Lets getGlobalVectorValueHandle fill the private pointers, which have no public setter.
		friend class CParticleSystem;
		const std::string* _Name = nullptr;
		CVector* _Value = nullptr;
	};
	// Keep the handle when a value is read or written often: it spares a search by name at each
	// access.
	static CGlobalVectorValueHandle getGlobalVectorValueHandle(const std::string& name);

	// Bound objects by external id.
	void registerLocatedBindableExternID(uint32 id, CPSLocatedBindable* lb);
	// Takes no id because several objects may share one. Erasing the map by key would also drop
	// the others with that id, so the entry has to be matched by its object.
	void unregisterLocatedBindableExternID(CPSLocatedBindable* lb);
	uint32 countBindablesWithExternID(uint32 id) const;
	// index chooses among the objects that share the id and runs from 0 to
	// countBindablesWithExternID(id) minus one.
	CPSLocatedBindable* getBindableByExternID(uint32 id, uint32 index);
	const CPSLocatedBindable* getBindableByExternID(uint32 id, uint32 index) const;
	// Counts registered entries, not distinct ids: two objects under id 7 and one under id 9 give
	// 3.
	uint32 getExternIDCount() const { return uint32(_ExternIDMap.size()); }
	uint32 getExternID(uint32 index) const;
	void getExternIDs(std::vector<uint32>& dest) const;

	// Processes ordered so that every emitting located comes before the locateds it emits into;
	// processes caught in a loop of emissions are left out.
	void getSortingByEmitterPrecedence(std::vector<uint32>& result) const;
	// The target bindables that act on target, once per time they target it.
	void getTargeters(const CPSLocated* target, std::vector<CPSTargetLocatedBindable*>& targeters);
	void checkIntegrity();
	// The emission hierarchy, on the info log.
	void dumpHierarchy();

	// Particle sounds: without a server, particles are silent.
	static void setSoundServer(UPSSoundServer* server);
	static void registerSoundServer(UPSSoundServer* server) { setSoundServer(server); }
	static UPSSoundServer* getSoundServer();
	// Serves particle sounds from a mixer (null: no sound).
	static void setParticleSoundMixer(VXSOUND::UAudioMixer* mixer);

	// Process-wide values of the step.
	static TAnimationTime RealEllapsedTime;
	// Static, so one set of values serves all systems. Read them within the step that set them;
	// stepping two systems on separate threads would mix their times.
	static TAnimationTime StepEllapsedTime;
	static float InvFrameTime;
	static float RealToStepTimeRatio;
	static bool InsideSimLoop;
	static bool InsideRemoveLoop;
	static CParticleSystemModel* CurrentModel;
	static bool ShowBBox;
	// Off by default: loading drops stored names.
	static bool LoadNames;

	// Work lists of the located code, built at load.
	static std::vector<VXMISC::CSmartPtr<CPSSpawnBuffer>>& spawnBuffers();
	// These lists are returned by reference and shared by all systems. Growing one may move its
	// storage, so do not hold an iterator or an element reference across an insertion.
	static std::vector<CVector>& creationPositions();
	static std::vector<uint32>& particleToRemove();
	static std::vector<sint32>& particleRemoveListIndex();

private:
	// A multimap because ids need not be unique.
	typedef std::multimap<uint32, CPSLocatedBindable*> TExternIDMap;
	// Map entries stay in place when others are inserted, which lets _UserParamGlobalValue point
	// straight at them. Each entry holds the name with its value, so a bound parameter can give
	// back both.
	typedef std::map<std::string, float> TGlobalValuesMap;

	// Tests nothing: it overwrites the preset with UserBehaviour each time. Code that applies a
	// preset must record its number after any setter that calls this, or the number is lost.
	void checkPreset() { _LifePreset = UserBehaviour; }
	void serialRecord(VXMISC::IStream& f);
	void computeAutoLODEmitRatio();

	VXMISC::CAABBox _PreComputedBBox;
	IDriver* _Driver = nullptr;
	// Order matters, as a position in this vector is the index that the public methods exchange.
	// The vector holds plain pointers, so clearing it frees no process.
	std::vector<CParticleSystemProcess*> _ProcessVect;
	CFontGenerator* _FontGenerator = nullptr;
	CFontManager* _FontManager = nullptr;
	CCoordSystemInfo _CoordSystemInfo;
	CUserCoordSystemInfo* _UserCoordSystemInfo = nullptr;
	CMatrix _ViewMat;
	CMatrix _InvertedViewMat;
	uint64 _Date = 0;
	// Starts at -1, before a scene date of 0, so a first animation at date 0 is not taken for one
	// already done.
	sint64 _LastAnimDate = -1;
	// The selection owns nothing; clear it when the selected object is destroyed.
	CPSLocated* _EditedLocated = nullptr;
	CPSLocatedBindable* _EditedBindable = nullptr;
	uint32 _EditedIndex = 0;
	CScene* _Scene = nullptr;
	std::string _Name;
	TAnimationTime _TimeThreshold = 0.15f;
	TAnimationTime _SystemDate = 0.f;
	uint32 _MaxSteps = 2;
	float _LODRatio = 0.5f;
	// Not derived from the _LODRatio setting: they start at 0 and 0.5, and 1 - 0.5 would be 0.5.
	float _OneMinusCurrentLODRatio = 0.f;
	float _MaxViewDist = 300.f;
	float _MaxDistLODBias = 0.05f;
	// The inverse of _MaxViewDist, 1/300 for the starting 300. The two must change together, and a
	// distance of zero has no inverse.
	float _InvMaxViewDist = 1.f / 300.f;
	float _InvCurrentViewDist = 1.f / 300.f;
	float _AutoLODEmitRatio = 0.f;
	TDestroyCondition _DestroyCondition = none;
	// Mutable so that const queries such as getDestroyDelay may store a computed delay. It starts
	// negative, which is no real delay.
	mutable TAnimationTime _DestroyDelay = -1.f;
	uint32 _MaxWantedFaces = 0;
	TAnimType _AnimType = AnimInCluster;
	// The size must stay equal to MaxPSUserParam.
	float _UserParam[4] = {0.f, 0.f, 0.f, 0.f};
	// Null, or the entries of the global values the parameters follow (while one is bound).
	TGlobalValuesMap::value_type** _UserParamGlobalValue = nullptr;
	uint8 _BypassGlobalUserParam = 0;
	// Starts at UserBehaviour rather than 0, because 0 is a real preset, EnvironmentFX.
	uint32 _LifePreset = UserBehaviour;
	TExternIDMap _ExternIDMap;
	CPSAttribMaker<CRGBA>* _ColorAttenuationScheme = nullptr;
	CRGBA _GlobalColor = CRGBA::White;
	CRGBA _GlobalColorLighted = CRGBA::White;
	CRGBA _LightingColor = CRGBA::White;
	CRGBA _UserColor = CRGBA::White;
	bool _ComputeBBox = true;
	bool _BBoxTouched = true;
	bool _AccurateIntegration = true;
	bool _MotionSlowDown = true;
	bool _RemoveModelWhenOutOfRange = false;
	bool _ReleaseRscWhenHidden = false;
	bool _Sharable = false;
	bool _AutoLOD = false;
	bool _ForceLifeTimeUpdate = false;
	bool _AutoLODSkipParticles = false;
	bool _LoadBalancing = true;
	bool _ClampEmissionPeriod = true;
	bool _BypassMaxNumIntegrationSteps = false;
	bool _AutoCount = false;
	bool _ForceGlobalLighting = false;
	bool _AutoDestroyDelay = true;
	// Starts true like _WasHidden, so the two agree until setHiddenFlag(false) makes them differ.
	bool _Hidden = true;
	bool _WasHidden = true;
	float _AutoLODStartDistPercent = 0.1f;
	uint8 _AutoLODDegradationExponent = 1;
};

} // namespace VX3D

#endif
