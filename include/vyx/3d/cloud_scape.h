// A sky of up to 256 clouds around the camera: which cloud is recomputed when, their drift with
// the wind, the fades of a setup change, the time budget per frame and the display back to front.
#ifndef VX3D_CLOUD_SCAPE_H
#define VX3D_CLOUD_SCAPE_H

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "vyx/3d/cloud.h"
#include "vyx/3d/material.h"
#include "vyx/3d/noise_3d.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint;

struct SCloudScapeSetup
{
	float TransitionTime = 120.f;
	float WindSpeed = 2.f;
	float CloudSpeed = 5.f;
	uint32 CloudCount = 25;
	VXMISC::CRGBA Ambient = VXMISC::CRGBA(120, 140, 160, 255);
	VXMISC::CRGBA Diffuse = VXMISC::CRGBA(255, 255, 255, 255);
};

struct SCloudSchedulerEntry
{
	sint32 CloudIndex = -1;
	sint32 StepsToNext = -1;
	uint32 Frame = 0;
	VXMISC::CRGBA Ambient;
	VXMISC::CRGBA Diffuse;
	uint8 Power = 0;
};

struct SCloudSchedulerAccel
{
	bool ValidPos = false;
	std::list<SCloudSchedulerEntry>::iterator Pos;
};

// The work textures shared by the clouds: a volume as a 2D atlas of slices, a second atlas and
// one slice, with the four materials that draw with them.
struct CCloudSliceTextures
{
	uint32 Width = 0, Height = 0, Depth = 0, NbW = 0, NbH = 0;
	bool Init = false;
	// RGBA render targets, each owning its block: NbW x Width by NbH x Height texels for the
	// atlases, Width x Height for the slice buffer.
	VXMISC::CSmartPtr<CTextureMem> SliceAtlas, SecondAtlas, SliceBuffer;
	// Lights a slice (the target is dimmed by the atlas's transparency), writes the billboard's
	// opacity, composites the lit slices, copies the slice buffer back.
	CMaterial LightingMaterial, BillboardMaterial, MultiplyMaterial, ClearMaterial;
	// Nothing when already done.
	void init(uint32 width, uint32 height, uint32 depth);
};

// The ellipsoid mask shared by the clouds: one alpha byte per texel of the atlas.
struct CCloudMaskTexture
{
	uint32 Width = 0, Height = 0, Depth = 0, NbW = 0, NbH = 0;
	// The mask's bytes, owned by the texture.
	uint8* Mem = nullptr;
	uint32 MemSize = 0;
	VXMISC::CSmartPtr<CTextureMem> Texture;
	CMaterial Material;
	// Nothing when already done. An empty name computes the ellipsoid.
	void init(uint32 width, uint32 height, uint32 depth, const std::string& fileName = std::string());
};

class CRunningAverage
{
public:
	explicit CRunningAverage(uint n = 0) { init(n); }
	void init(uint n);
	void addValue(float value);
	float getSum() const { return _Sum; }
	uint getNumValues() const { return _NumValues; }
	float getLastValue() const { return _LastValue; }

private:
	std::vector<float> _Values;
	uint _Index = 0;
	uint _NumValues = 0;
	float _Sum = 0.f;
	float _LastValue = 0.f;
};

class CCloudScape
{
public:
	static constexpr uint MaxClouds = 256;
	static constexpr uint ScheduleSize = 512;
	// Schedule steps one cloud may take to be rebuilt after a driver reset: two rounds and more.
	static constexpr uint MaxResetSteps = 4 * ScheduleSize;

	explicit CCloudScape(IDriver* driver);
	CCloudScape(const CCloudScape&) = delete;
	CCloudScape& operator=(const CCloudScape&) = delete;

	// Null: the default setup. Pre-computes the sky.
	void init(const SCloudScapeSetup* setup, CCamera* camera);
	// Starts when the running transition ends.
	void setNewSetup(const SCloudScapeSetup& setup);
	void anim(double dt, CCamera* camera);
	void render();
	uint32 getMemSize() const;

	void setQuality(float quality) { _Quality = quality; }
	float getQuality() const { return _Quality; }
	void setHalfCloudsPerStep(uint32 n) { _NbHalfCloudToUpdate = n; }
	void setDebugDisplay(bool enable) { _DebugDisplay = enable; }
	bool isDebugDisplay() const { return _DebugDisplay; }
	IDriver* getDriver() const { return _Driver; }

	const CCloud& getCloud(uint i) const { return _AllClouds[i]; }
	const CCloudSliceTextures& getSliceTextures() const { return _TexVolumes; }
	const CCloudMaskTexture& getMaskTexture() const { return _TexClamp; }
	// Shared with the clouds' drawing.
	CVertexBuffer& getQuadVertexBuffer() { return _VertexBuffer; }
	CMaterial& getQuadMaterial() { return _MatClear; }
	CMaterial& getBillboardMaterial() { return _MatBill; }
	uint8 getCloudPower(uint i) const { return _CloudPower[i]; }
	bool isCloudActive(uint i) const { return _ShouldProcessCloud[i]; }
	const SCloudScapeSetup& getCurrentSetup() const { return _CurrentCS; }
	const std::list<SCloudSchedulerEntry>& getSchedule() const { return _CloudScheduler; }
	double getLastStep() const { return _DeltaTime; }
	double getStepLimit() const { return _MaxDeltaTime; }
	double getGlobalTime() const { return _GlobalTime; }
	uint32 getResetCounter() const { return _ResetCounter; }

private:
	void makeHalfCloud();
	void appendEntry(sint32 cloud);
	// One of its billboards lost its driver copy.
	static bool billboardLost(const CCloud& c);
	// Distance from the camera (the origin) to the cloud's centre.
	static float centreDistance(const CCloud& c);

	uint32 _NbHalfCloudToUpdate = 1;
	double _GlobalTime = 0.;
	double _DeltaTime = 0.;
	double _DTRest = 0.;
	CRunningAverage _AverageFrameRate{16};
	bool _Generate = true;
	CCloud* _CurrentCloud = nullptr;
	double _TimeToChange = 0.;
	uint8 _CloudPower[MaxClouds] = {};
	bool _ShouldProcessCloud[MaxClouds] = {};
	SCloudScapeSetup _CurrentCS, _NewCS, _OldCS;
	double _TransitionTime = 0.;
	bool _IsIncomingCSS = false;
	SCloudScapeSetup _IncomingCSS;
	CCloudNoise3D _Noise;
	std::vector<CCloud> _AllClouds;
	std::list<SCloudSchedulerEntry> _CloudScheduler;
	SCloudSchedulerAccel _CloudSchedulerLastAdded[MaxClouds];
	uint32 _FrameCounter = 0;
	float _ExtrapolatedPriorities[MaxClouds] = {};
	std::pair<CCloud*, float> _SortedClouds[MaxClouds] = {};
	float _Quality = 160.f;
	bool _DebugDisplay = false;
	IDriver* _Driver;
	CVertexBuffer _VertexBuffer;
	CMaterial _MatClear;
	CMaterial _MatBill;
	CCamera* _ViewerCam = nullptr;
	CCloudSliceTextures _TexVolumes;
	CCloudMaskTexture _TexClamp;
	uint32 _ResetCounter = 0;
	double _LastAnimRenderTime = 0.;
	double _MaxDeltaTime = 0.1;
};

} // namespace VX3D

#endif
