/*
 * Keeps a set of clouds drifting around the viewer by recomputing them one at a time and drawing
 * each as a billboard. CCloudScape::init scatters the clouds and fills a schedule, anim turns
 * elapsed time into half steps, and makeHalfCloud uses them alternately: one builds a cloud's
 * density, the next lights it and renders its billboard. The schedule gives near clouds more turns
 * than far ones. The clouds share the work textures set up here, which store a volume as a grid of
 * slices. render sorts and draws the billboards; init must run before anim and render.
 */
#include "vyx/3d/cloud_scape.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/camera.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/scissor.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/common.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// Simulated seconds per half step when _NbHalfCloudToUpdate is 1. A larger count divides it: 2
// gives a half step every 0.02 s.
const double HalfStep = 0.04;

float randUnit()
{
	return float(crtRand()) / float(CrtRandMax);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace
{

// A memory texture over a new zeroed block of w x h texels, owning it.
CTextureMem* makeWorkTexture(uint32 w, uint32 h, CBitmap::TPixelFormat format, ITexture::TWrapMode wrap, bool target,
                             uint8*& block)
{
	const uint32 bytes = w * h * (format == CBitmap::Alpha ? 1 : 4);
	block = new uint8[bytes]();
	auto* tex = new CTextureMem(block, bytes, true, false, w, h, format);
	tex->setWrapS(wrap);
	tex->setWrapT(wrap);
	tex->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	tex->setReleasable(false);
	tex->setRenderTarget(target);
	tex->generate();
	return tex;
}

// The unlit default, testing nothing against depth and writing no depth.
void initWorkMaterial(CMaterial& mat)
{
	mat.initUnlit();
	mat.setZFunc(CMaterial::ZAlways);
	mat.setZWrite(false);
}

// Stage 0 replaces colour and alpha by the given arguments.
void replaceStage0(CMaterial& mat, CMaterial::TTexSource rgb, CMaterial::TTexOperand rgbOperand,
                   CMaterial::TTexSource alpha, CMaterial::TTexOperand alphaOperand)
{
	mat.texEnvOpRGB(0, CMaterial::Replace);
	mat.texEnvArg0RGB(0, rgb, rgbOperand);
	mat.texEnvOpAlpha(0, CMaterial::Replace);
	mat.texEnvArg0Alpha(0, alpha, alphaOperand);
}

} // namespace

// Runs once; later calls return at the Init test, whatever sizes they ask for. The Depth slices
// are laid out as NbW by NbH tiles, so one 2D texture stands for the volume.
void CCloudSliceTextures::init(uint32 width, uint32 height, uint32 depth)
{
	if (Init)
		return;
	Width = nextPowerOf2(width);
	Height = nextPowerOf2(height);
	Depth = nextPowerOf2(depth);
	computeSliceGrid(Depth, NbW, NbH);
	uint8* block = nullptr;
	SliceAtlas = makeWorkTexture(NbW * Width, NbH * Height, CBitmap::RGBA, ITexture::Clamp, true, block);
	SecondAtlas = makeWorkTexture(NbW * Width, NbH * Height, CBitmap::RGBA, ITexture::Clamp, true, block);
	SliceBuffer = makeWorkTexture(Width, Height, CBitmap::RGBA, ITexture::Clamp, true, block);

	initWorkMaterial(LightingMaterial);
	LightingMaterial.setTexture(0, SliceAtlas);
	replaceStage0(LightingMaterial, CMaterial::Diffuse, CMaterial::SrcColor, CMaterial::Texture, CMaterial::SrcAlpha);
	LightingMaterial.setColor(CRGBA(0, 0, 0, 255));
	LightingMaterial.setBlend(true);
	// The target becomes colour * (1 - alpha) + target * alpha, so a texel of alpha 1 leaves the
	// target as it is and one of alpha 0 replaces it.
	LightingMaterial.setBlendFunc(CMaterial::BlendInvSrcAlpha, CMaterial::BlendSrcAlpha);

	initWorkMaterial(BillboardMaterial);
	BillboardMaterial.setTexture(0, SliceAtlas);
	// With blending off, the pass writes one minus the texel's alpha over the target: 0.25 becomes
	// 0.75.
	replaceStage0(BillboardMaterial, CMaterial::Diffuse, CMaterial::SrcColor, CMaterial::Texture,
	              CMaterial::InvSrcAlpha);
	BillboardMaterial.setColor(CRGBA(0, 0, 0, 255));
	BillboardMaterial.setBlend(false);

	// Stage 0 adds the diffuse colour to the texel and stage 1 multiplies the sum by the texel's
	// alpha, giving premultiplied colour. A texel of 0.4 with alpha 0.5 and the grey of 80 gives
	// (0.4 + 0.31) * 0.5, about 0.36. The source blend factor is therefore one.
	initWorkMaterial(MultiplyMaterial);
	MultiplyMaterial.setTexture(0, SecondAtlas);
	MultiplyMaterial.setTexture(1, SecondAtlas);
	MultiplyMaterial.setDoubleSided(true);
	MultiplyMaterial.texEnvOpRGB(0, CMaterial::Add);
	MultiplyMaterial.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
	MultiplyMaterial.texEnvArg1RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
	MultiplyMaterial.texEnvOpAlpha(0, CMaterial::Replace);
	MultiplyMaterial.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
	MultiplyMaterial.texEnvOpRGB(1, CMaterial::Modulate);
	MultiplyMaterial.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	MultiplyMaterial.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcAlpha);
	MultiplyMaterial.texEnvOpAlpha(1, CMaterial::Replace);
	MultiplyMaterial.texEnvArg0Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
	MultiplyMaterial.setColor(CRGBA(80, 80, 80, 255));
	MultiplyMaterial.setBlend(true);
	MultiplyMaterial.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendInvSrcAlpha);

	initWorkMaterial(ClearMaterial);
	ClearMaterial.setTexture(0, SliceBuffer);
	replaceStage0(ClearMaterial, CMaterial::Texture, CMaterial::SrcColor, CMaterial::Texture, CMaterial::SrcAlpha);
	ClearMaterial.setColor(CRGBA(255, 255, 255, 255));
	ClearMaterial.setBlend(false);
	Init = true;
}

// Uses the same tiled layout as CCloudSliceTextures, so equal dimensions make the two line up
// slice for slice.
void CCloudMaskTexture::init(uint32 width, uint32 height, uint32 depth, const std::string& fileName)
{
	if (Texture)
		return;
	Width = nextPowerOf2(width);
	Height = nextPowerOf2(height);
	Depth = nextPowerOf2(depth);
	computeSliceGrid(Depth, NbW, NbH);
	MemSize = NbW * Width * NbH * Height;
	Mem = new uint8[MemSize]();
	if (fileName.empty())
	{
		const float w = float(Width), h = float(Height), d = float(Depth);
		for (uint32 j = 0; j < NbH; ++j)
			for (uint32 i = 0; i < NbW; ++i)
			{
				const uint32 s = i + j * NbW;
				for (uint32 l = 0; l < Height; ++l)
					for (uint32 k = 0; k < Width; ++k)
					{
						const float dz = float(s) + 0.5f - d / 2, dx = float(k) + 0.5f - w / 2,
						            dy = float(l) + 0.5f - h / 2;
						// g is the squared distance from the volume's centre, scaled to reach 1 on
						// the ellipsoid that touches the volume's faces. The mask rises from about
						// 32 at the centre towards 255 at that surface and is 255 outside. With a
						// Depth of 32, slice 0 has dz = -15.5, so near its middle g is about 0.94
						// and the mask 241.
						const float g = dz * dz / (d * d / 4) + dx * dx / (w * w / 4) + dy * dy / (h * h / 4);
						Mem[k + Width * (i + (l + j * Height) * NbW)] = g < 1.f ? uint8(g * 223 + 32) : 255;
					}
			}
	}
	Texture = new CTextureMem(Mem, MemSize, true, false, NbW * Width, NbH * Height, CBitmap::Alpha);
	Texture->setWrapS(ITexture::Repeat);
	Texture->setWrapT(ITexture::Repeat);
	Texture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	Texture->setReleasable(false);
	Texture->generate();

	Material.initUnlit();
	Material.setTexture(0, Texture);
	Material.texEnvOpAlpha(0, CMaterial::Add);
	Material.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
	Material.texEnvArg1Alpha(0, CMaterial::Diffuse, CMaterial::SrcAlpha);
	Material.setColor(CRGBA(255, 255, 255, 255));
	Material.setBlend(true);
	Material.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
	Material.setZFunc(CMaterial::ZAlways);
	Material.setZWrite(false);
}

// ---------------------------------------------------------------------------------------------

void CRunningAverage::init(uint n)
{
	_Values.assign(n, 0.f);
	_Index = 0;
	_NumValues = 0;
	_Sum = 0.f;
	_LastValue = 0.f;
}

// Updates _Sum without walking the ring: the oldest value leaves and the new one enters. Slots
// start at 0, so the subtraction also holds before the ring is full. A ring of size 0 ignores the
// value.
void CRunningAverage::addValue(float value)
{
	if (_Values.empty())
		return;
	_Sum -= _Values[_Index];
	_Sum += value;
	_Values[_Index] = value;
	_LastValue = value;
	_Index = (_Index + 1) % uint(_Values.size());
	if (_NumValues < _Values.size())
		++_NumValues;
}

// ---------------------------------------------------------------------------------------------

CCloudScape::CCloudScape(IDriver* driver) : _Noise(driver), _Driver(driver), _VertexBuffer("CloudScape")
{
	_VertexBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
	                              CVertexBuffer::TexCoord1Flag);
	_VertexBuffer.setNumVertices(4);

	initWorkMaterial(_MatClear);
	_MatClear.setDoubleSided(true);
	_MatClear.setBlend(false);

	// Stage 0 the old billboard, stage 1 the new one, blended by the colour's alpha.
	_MatBill.initUnlit();
	replaceStage0(_MatBill, CMaterial::Texture, CMaterial::SrcColor, CMaterial::Texture, CMaterial::SrcAlpha);
	// Arg0 is the new billboard and Arg1 the old one, carried in Previous, so raising the colour's
	// alpha moves the picture from old to new.
	_MatBill.texEnvOpRGB(1, CMaterial::InterpolateDiffuse);
	_MatBill.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
	_MatBill.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	_MatBill.texEnvOpAlpha(1, CMaterial::InterpolateDiffuse);
	_MatBill.texEnvArg0Alpha(1, CMaterial::Texture, CMaterial::SrcAlpha);
	_MatBill.texEnvArg1Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
	_MatBill.setBlend(true);
	_MatBill.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendInvSrcAlpha);
	// Billboards neither test nor write depth, so their overlap depends on the far-to-near order
	// made by render.
	_MatBill.setZFunc(CMaterial::ZAlways);
	_MatBill.setZWrite(false);
	_MatBill.setDoubleSided(true);
	_MatBill.setAlphaTest(true);
	_MatBill.setAlphaTestThreshold(1.f / 128.f);
}

// True when a billboard texture exists but has no driver share. A cloud without textures does not
// count as lost.
bool CCloudScape::billboardLost(const CCloud& c)
{
	return (c._TexBill && !c._TexBill->TextureDrvShare.get()) ||
	       (c._TexOldBill && !c._TexOldBill->TextureDrvShare.get());
}

// _Pos is the lowest corner of the box, so half the size leads to its centre. The viewer is at the
// origin, because render drops the camera's position.
float CCloudScape::centreDistance(const CCloud& c)
{
	return (c._Pos + c._Size * 0.5f).norm();
}

// Adds the turn for frame _FrameCounter with the cloud's present power and colours, which
// makeHalfCloud applies later. A cloud of -1 marks an idle turn. The caller must raise
// _FrameCounter afterwards, or two turns would share a frame.
void CCloudScape::appendEntry(sint32 cloud)
{
	SCloudSchedulerEntry e;
	e.CloudIndex = cloud;
	e.Frame = _FrameCounter;
	e.Ambient = _CurrentCS.Ambient;
	e.Diffuse = _CurrentCS.Diffuse;
	if (cloud >= 0)
	{
		e.Power = _CloudPower[cloud];
		SCloudSchedulerAccel& acc = _CloudSchedulerLastAdded[cloud];
		// The cloud's previous entry now learns the gap to this one: a round-robin over 5 clouds
		// puts cloud 0 at frames 0 and 5, giving 5.
		if (acc.ValidPos)
			acc.Pos->StepsToNext = sint32(_FrameCounter - acc.Pos->Frame);
		_CloudScheduler.push_back(e);
		acc.ValidPos = true;
		// Being a std::list iterator, it survives pushes and the removal of other entries, until
		// its own entry is popped.
		acc.Pos = std::prev(_CloudScheduler.end());
	}
	else
		_CloudScheduler.push_back(e);
}

// The order matters: the powers must be set before the schedule copies them, and the warm-up calls
// need both. A null setup keeps the values that _CurrentCS, _NewCS and _OldCS already hold.
void CCloudScape::init(const SCloudScapeSetup* setup, CCamera* camera)
{
	_ResetCounter = _Driver ? _Driver->getResetCounter() : 0;
	_ViewerCam = camera;
	_Noise.init(64, 64, 32);
	_AllClouds.assign(MaxClouds, CCloud(this));
	std::fill(std::begin(_CloudPower), std::end(_CloudPower), uint8(0));
	std::fill(std::begin(_ShouldProcessCloud), std::end(_ShouldProcessCloud), false);
	_TexVolumes.init(64, 32, 32);
	_TexClamp.init(64, 32, 32);
	if (setup)
	{
		_CurrentCS = *setup;
		_NewCS = *setup;
		_OldCS = *setup;
	}
	_IsIncomingCSS = false;
	_TransitionTime = 3600.;

	for (uint i = 0; i < MaxClouds; ++i)
	{
		CCloud& c = _AllClouds[i];
		c._VolumeTextures = &_TexVolumes;
		c._ClampTexture = &_TexClamp;
		CVector centre, size;
		for (;;)
		{
			centre.x = (1.f - 2.f * randUnit()) * 400.f;
			centre.y = (1.f - 2.f * randUnit()) * 400.f;
			centre.z = (1.f - 2.f * randUnit()) * 40.f + 85.f;
			size.x = (1.f - 2.f * randUnit()) * 10.f + 60.f;
			size.y = (1.f - 2.f * randUnit()) * 10.f + 30.f;
			size.z = (1.f - 2.f * randUnit()) * 10.f + 30.f;
			const float s = 0.3f * float(crtRand()) / float(CrtRandMax) + 0.7f;
			// Scales the box by 1.05 to 1.5, so its x side ends between 52.5 and 105 and the
			// others between 21 and 60.
			size *= 1.5f * s;
			bool again = std::sqrt(centre.x * centre.x + centre.y * centre.y) > 400.f;
			for (uint j = 0; j < i && !again; ++j)
			{
				const CCloud& o = _AllClouds[j];
				if (std::fabs(centre.x - o._Pos.x) < size.x / 2 + o._Size.x / 2 &&
				    std::fabs(centre.y - o._Pos.y) < size.y / 2 + o._Size.y / 2 &&
				    std::fabs(centre.z - o._Pos.z) < size.z / 2 + o._Size.z / 2)
					again = true;
			}
			if (!again)
				break;
		}
		c.init(64, 32, 32, 0.122f, 4);
		c._Pos = centre - size * 0.5f;
		c._LastX = c._Pos.x;
		c._Size = size;
		c._Elapsed = 0.;
		// A cloud takes two half steps, so a round-robin over 10 clouds at 0.04 s returns to each
		// after 0.8 s.
		c._Duration = 2. * double(_CurrentCS.CloudCount) * HalfStep / double(std::max<uint32>(_NbHalfCloudToUpdate, 1));
		if (i < _CurrentCS.CloudCount)
		{
			_CloudPower[i] = 255;
			_ShouldProcessCloud[i] = true;
		}
	}

	for (auto& p : _SortedClouds)
		p = std::pair<CCloud*, float>(nullptr, 0.f);
	for (SCloudSchedulerAccel& a : _CloudSchedulerLastAdded)
		a.ValidPos = false;
	_FrameCounter = 0;
	_CloudScheduler.clear();
	// Fills exactly ScheduleSize turns on consecutive frames. makeHalfCloud appends one for each
	// it removes, so the length stays constant.
	for (uint k = 0; k < ScheduleSize; ++k)
	{
		const uint32 n = _CurrentCS.CloudCount;
		appendEntry(n > 0 ? sint32(k % n) : -1);
		++_FrameCounter;
	}

	_GlobalTime = 0.;
	_DTRest = 0.;
	_Generate = true;
	_AverageFrameRate.init(16);
	for (uint k = 0; k < 16; ++k)
		_AverageFrameRate.addValue(0.04f);
	std::fill(std::begin(_ExtrapolatedPriorities), std::end(_ExtrapolatedPriorities), 0.f);

	// Warms up the clouds before the first render. 0.041 is just above HalfStep, so a call whose
	// step is not limited runs at least one half step.
	for (uint k = 0; k < ScheduleSize; ++k)
		anim(0.041, camera);
}

// Only stores the setup; anim takes it once the running transition is over. A second call before
// that replaces the first.
void CCloudScape::setNewSetup(const SCloudScapeSetup& setup)
{
	_IncomingCSS = setup;
	_IsIncomingCSS = true;
}

// Advances time by a limited step, updates the transition between setups, then runs the half steps
// that fit. Fog is off meanwhile, because the clouds are rendered through the same driver, and is
// put back afterwards.
void CCloudScape::anim(double dt, CCamera* camera)
{
	const double start = double(CTime::getLocalTime()) / 1000.;
	const bool fog = _Driver && _Driver->isFogActive();
	if (_Driver)
		_Driver->enableFog(false);
	_ViewerCam = camera;

	// A slow call is followed by less simulated time.
	if (dt != 0. && _LastAnimRenderTime > 0.02 && _LastAnimRenderTime / dt > 0.)
		_MaxDeltaTime = std::max(_MaxDeltaTime / 2., 0.005);
	else
		_MaxDeltaTime = std::min(_MaxDeltaTime + 0.002, 0.075);
	// The limit halves after a call slower than 20 ms, 0.075 to 0.0375 for instance, and otherwise
	// regains 0.002. The floor of 0.005 means that time moves on even when dt is 0.
	const double step = std::max(std::min(dt, _MaxDeltaTime), 0.005);
	_DeltaTime = step;
	_GlobalTime += step;
	_AverageFrameRate.addValue(float(step));

	const double T = _NewCS.TransitionTime, t = _TransitionTime;
	// The transition has run out, so its target becomes both the current and the starting setup. A
	// waiting setup is taken up only here, which restarts _TransitionTime at 0.
	if (T < t)
	{
		const uint32 previous = _CurrentCS.CloudCount;
		_CurrentCS = _NewCS;
		_OldCS = _NewCS;
		if (_IsIncomingCSS)
		{
			_IsIncomingCSS = false;
			_NewCS = _IncomingCSS;
			_TransitionTime = 0.;
			for (uint32 i = previous; i < _NewCS.CloudCount && i < MaxClouds; ++i)
			{
				_CloudPower[i] = 0;
				_AllClouds[i]._CloudPower = 0;
			}
		}
	}
	else
	{
		const float f = float(t / T);
		_CurrentCS.WindSpeed = _OldCS.WindSpeed + (_NewCS.WindSpeed - _OldCS.WindSpeed) * f;
		_CurrentCS.CloudSpeed = _OldCS.CloudSpeed + (_NewCS.CloudSpeed - _OldCS.CloudSpeed) * f;
		auto lerp = [f](uint8 a, uint8 b) { return uint8(float(a) + (float(b) - float(a)) * f); };
		_CurrentCS.Ambient = CRGBA(lerp(_OldCS.Ambient.R, _NewCS.Ambient.R), lerp(_OldCS.Ambient.G, _NewCS.Ambient.G),
		                           lerp(_OldCS.Ambient.B, _NewCS.Ambient.B), lerp(_OldCS.Ambient.A, _NewCS.Ambient.A));
		_CurrentCS.Diffuse = CRGBA(lerp(_OldCS.Diffuse.R, _NewCS.Diffuse.R), lerp(_OldCS.Diffuse.G, _NewCS.Diffuse.G),
		                           lerp(_OldCS.Diffuse.B, _NewCS.Diffuse.B), lerp(_OldCS.Diffuse.A, _NewCS.Diffuse.A));
		const uint32 a = std::min<uint32>(_OldCS.CloudCount, MaxClouds),
		             b = std::min<uint32>(_NewCS.CloudCount, MaxClouds);
		const double fade = 3. * T / 4.;
		if (a < b)
		{
			// The added clouds start one by one during the first quarter and each fades for three
			// quarters. With T 40 and a count going from 2 to 6, st is 2.5 and fade 30: cloud 2
			// fades from 0 to 30 and cloud 5 from 7.5 to 37.5.
			const double st = T / 4. / double(b - a);
			_CurrentCS.CloudCount = std::min<uint32>(b, uint32(t / st) + a + 1);
			for (uint32 m = 0; m < b - a; ++m)
			{
				const uint32 i = a + m;
				_ShouldProcessCloud[i] = true;
				// A waiting cloud gets power 1, not 0, because makeHalfCloud stops processing a
				// chosen cloud whose power is 0.
				if (double(m) * st > t)
					_CloudPower[i] = 1;
				else if (t > double(m) * st + fade)
					_CloudPower[i] = 255;
				else
					_CloudPower[i] = uint8((t - double(m) * st) * 255. / fade);
			}
		}
		else if (a > b)
		{
			const double st = T / 4. / double(a - b);
			// The old count stays until the transition settles, since the leaving clouds need
			// turns while they fade. The highest index goes first.
			_CurrentCS.CloudCount = a;
			for (uint32 m = 0; m < a - b; ++m)
			{
				const uint32 i = a - m - 1;
				if (double(m) * st > t)
					_CloudPower[i] = 255;
				else if (t > double(m) * st + fade)
					_CloudPower[i] = 0;
				else
					_CloudPower[i] = uint8(255. - (t - double(m) * st) * 255. / fade);
			}
		}
	}

	_DTRest += step;
	const double half = HalfStep / double(std::max<uint32>(_NbHalfCloudToUpdate, 1));
	// A step of 0.075 at 0.04 s per half step runs one and leaves 0.035 for the next call.
	// _TransitionTime advances by half steps too, not by step.
	while (half < _DTRest)
	{
		makeHalfCloud();
		_DTRest -= half;
		for (CCloud& c : _AllClouds)
			c._Elapsed += half;
		_TransitionTime += half;
	}

	if (_Driver)
		_Driver->enableFog(fog);
	// After a driver reset, active clouds are computed again until both their billboards are
	// back on the driver; a cloud the schedule does not reach in that time is left.
	if (_Driver && _Driver->getResetCounter() != _ResetCounter)
	{
		// Stored before the nested anim calls, which would otherwise enter this block again and
		// recurse.
		_ResetCounter = _Driver->getResetCounter();
		for (uint i = 0; i < MaxClouds; ++i)
		{
			const uint32 start = _FrameCounter;
			while (_ShouldProcessCloud[i] && billboardLost(_AllClouds[i]) && _FrameCounter - start < MaxResetSteps)
				anim(0.041, camera);
		}
	}
	_LastAnimRenderTime = double(CTime::getLocalTime()) / 1000. - start;
}

// Alternates between two phases through _Generate. The first appends a turn, removes the front one
// and builds the density of its cloud; the second lights that cloud, kept in _CurrentCloud, and
// renders its billboard. After an idle turn _CurrentCloud is null and the second phase does
// nothing.
void CCloudScape::makeHalfCloud()
{
	const double half = HalfStep / double(std::max<uint32>(_NbHalfCloudToUpdate, 1));
	if (_Generate)
	{
		SCloudSchedulerEntry front = _CloudScheduler.front();
		const std::list<SCloudSchedulerEntry>::iterator frontIt = _CloudScheduler.begin();
		sint32 chosen = -1;
		if (front.CloudIndex >= 0 && _ShouldProcessCloud[front.CloudIndex] &&
		    (!_CloudSchedulerLastAdded[front.CloudIndex].ValidPos ||
		     _CloudSchedulerLastAdded[front.CloudIndex].Pos == frontIt))
		{
			// The cloud has no later turn, so it is chosen again to stay in the schedule. The
			// local copy needs the new gap as well, because front is read after its entry is
			// popped.
			chosen = front.CloudIndex;
			front.StepsToNext = sint32(ScheduleSize);
			frontIt->StepsToNext = sint32(ScheduleSize);
		}
		else if (_CurrentCS.CloudCount != 0)
		{
			float sum = 0.f;
			for (uint i = 0; i < MaxClouds; ++i)
				if (_ShouldProcessCloud[i])
				{
					const CCloud& c = _AllClouds[i];
					// Estimates where the cloud will be when the appended turn comes up,
					// ScheduleSize turns of two half steps away.
					const float x = c._LastX + 2.f * float(half * double(ScheduleSize)) * _CurrentCS.WindSpeed;
					const float d =
					    CVector(x + c._Size.x / 2, c._Pos.y + c._Size.y / 2, c._Pos.z + c._Size.z / 2).norm();
					// Priority falls with distance to the power 1.5: a cloud at 400 gets an eighth
					// of the priority of one at 100.
					_ExtrapolatedPriorities[i] = 1.f / (d * std::sqrt(d));
					sum += _ExtrapolatedPriorities[i];
				}
			uint32 total = 0;
			for (uint i = 0; i < MaxClouds; ++i)
				if (_ShouldProcessCloud[i])
				{
					// Turns priorities into a number of turns, at least one each; from here the
					// array holds those numbers.
					float slots = std::floor(float(ScheduleSize) / sum * _ExtrapolatedPriorities[i] + 0.5f);
					slots = std::max(slots, 1.f);
					_ExtrapolatedPriorities[i] = slots;
					total += uint32(slots);
				}
			// Rounding and the minimum of one can overfill the schedule, so clouds with more than
			// one turn give up one per round.
			while (total > ScheduleSize)
			{
				bool taken = false;
				for (uint i = 0; i < MaxClouds && total > ScheduleSize; ++i)
					if (_ShouldProcessCloud[i] && _ExtrapolatedPriorities[i] > 1.f)
					{
						_ExtrapolatedPriorities[i] -= 1.f;
						--total;
						taken = true;
					}
				if (!taken)
					break;
			}
			sint32 greatest = -10000;
			for (uint i = 0; i < MaxClouds; ++i)
				if (_ShouldProcessCloud[i])
				{
					const SCloudSchedulerAccel& acc = _CloudSchedulerLastAdded[i];
					// Frames since the last turn, less the gap the cloud should have. A cloud
					// absent from the schedule counts as 10000 and so comes first; ties go to the
					// lowest index.
					const sint32 lateness = acc.ValidPos ? sint32(_FrameCounter - acc.Pos->Frame) -
					                                           sint32(float(ScheduleSize) / _ExtrapolatedPriorities[i])
					                                     : 10000;
					if (lateness > greatest)
					{
						greatest = lateness;
						chosen = sint32(i);
					}
				}
			vxassert(chosen != -1);
		}

		if (chosen >= 0)
		{
			SCloudSchedulerAccel& acc = _CloudSchedulerLastAdded[chosen];
			if (acc.ValidPos)
			{
				// A faded-out cloud leaves processing but still gets the turn appended below,
				// which carries its power of 0.
				if (_CloudPower[chosen] == 0)
					_ShouldProcessCloud[chosen] = false;
			}
			else
				_AllClouds[chosen].clearBillboards(_ViewerCam);
		}
		appendEntry(chosen);

		// Without a newer turn, the stored iterator points at the entry about to be popped, so it
		// must be marked invalid first.
		if (front.CloudIndex >= 0 && _CloudSchedulerLastAdded[front.CloudIndex].ValidPos &&
		    _CloudSchedulerLastAdded[front.CloudIndex].Pos == frontIt)
			_CloudSchedulerLastAdded[front.CloudIndex].ValidPos = false;
		_CloudScheduler.pop_front();
		++_FrameCounter;

		// Looks for the removed cloud's next turn and takes power and colours from it, since the
		// billboard made now is the one to reach by then. If there is none, the front entry
		// serves, with a gap of one frame.
		std::list<SCloudSchedulerEntry>::iterator work = _CloudScheduler.end();
		for (auto it = _CloudScheduler.begin(); it != _CloudScheduler.end(); ++it)
			if (it->CloudIndex == front.CloudIndex)
			{
				work = it;
				break;
			}
		SCloudSchedulerEntry worked;
		if (work == _CloudScheduler.end())
		{
			front.StepsToNext = 1;
			worked = front;
		}
		else
			worked = *work;

		if (worked.CloudIndex < 0)
			_CurrentCloud = nullptr;
		else
		{
			CCloud& c = _AllClouds[worked.CloudIndex];
			_CurrentCloud = &c;
			// Seconds until the cloud's next turn: 5 frames at 0.04 s per half step give 0.4 s.
			// The wind for that time is applied at once, so the cloud is computed where it will be
			// then.
			_TimeToChange = 2. * half * double(front.StepsToNext);
			c._LastX += _CurrentCS.WindSpeed * float(_TimeToChange);
			c._Pos.x = c._LastX;
			const float cx = c._Pos.x + c._Size.x / 2, cy = c._Pos.y + c._Size.y / 2;
			const float e = std::sqrt(cx * cx + cy * cy);
			// Depends on horizontal distance alone: 0 up to 300, 127 at 350, 255 beyond 400.
			c._DistanceFade = e > 400.f ? 255 : (e > 300.f ? uint8((e - 300.f) / 100.f * 255.f) : 0);
			c._LastCloudPower = c._CloudPower;
			c._CloudPower = worked.Power;
			c._DiffuseColor = worked.Diffuse;
			c._AmbientColor = worked.Ambient;
			c.animate(double(_CurrentCS.CloudSpeed) * _TimeToChange);
			c.buildDensity(_Noise);
		}
	}
	else if (_CurrentCloud)
	{
		CCloud& c = *_CurrentCloud;
		c._Elapsed = 0.;
		c._Duration = _TimeToChange;
		c.computeLighting();
		if (c._Pos.x > 400.f)
		{
			c._Pos.x -= 800.f;
			// _LastX must wrap too, or the next turn would put the cloud back beyond the edge: 410
			// becomes -390 in both.
			c._LastX = c._Pos.x;
			c._WaitCount = 2;
		}
		const float radius = (c._Size * 0.5f).norm();
		const float d = centreDistance(c);
		// Large or near clouds get more texels, up to 128: a q of 50 gives 64. The test avoids
		// dividing by a distance of 0.
		const float q = d > 0.f ? _Quality * radius / d : 128.f;
		uint32 size = nextPowerOf2(uint32(std::min(q, 128.f)));
		c.renderBillboard(_ViewerCam, std::min<uint32>(size, 128));
	}
	_Generate = !_Generate;
}

// Computes no cloud. Fog is put back at the end, but the view, frustum, viewport and scissor set
// here stay on the driver.
void CCloudScape::render()
{
	if (!_Driver)
		return;
	const bool fog = _Driver->isFogActive();
	_Driver->enableFog(false);
	if (_ViewerCam)
	{
		CMatrix view = _ViewerCam->getWorldMatrix();
		// Only the camera's rotation remains, so the clouds stay around the viewer wherever the
		// camera moves.
		view.setPos(CVector(0.f, 0.f, 0.f));
		view.invert();
		_Driver->setupScissor(CScissor(0.f, 0.f, 1.f, 1.f));
		CViewport vp;
		vp.initFullScreen();
		_Driver->setupViewport(vp);
		const CFrustum& f = _ViewerCam->getFrustum();
		_Driver->setFrustum(f.Left, f.Right, f.Bottom, f.Top, f.Near, f.Far, f.Perspective);
		_Driver->setupViewMatrix(view);
		CMatrix id;
		id.identity();
		_Driver->setupModelMatrix(id);
	}
	for (uint i = 0; i < MaxClouds; ++i)
		_SortedClouds[i] = std::pair<CCloud*, float>(&_AllClouds[i], centreDistance(_AllClouds[i]));
	for (uint i = 0; i < MaxClouds; ++i)
		for (uint j = i + 1; j < MaxClouds; ++j)
			if (_SortedClouds[j].second > _SortedClouds[i].second)
				std::swap(_SortedClouds[i], _SortedClouds[j]);
	// A cloud coming in may have only _CloudPower set and one going out only _LastCloudPower, so
	// both are tested.
	for (const auto& p : _SortedClouds)
		if (p.first->_CloudPower != 0 || p.first->_LastCloudPower != 0)
			p.first->drawBillboard(_ViewerCam);
	_Driver->enableFog(fog);
}

// Counts the old and new billboards at 4 bytes a texel, not the shared work textures: two of 64 x
// 64 make 32768 bytes.
uint32 CCloudScape::getMemSize() const
{
	uint32 n = 0;
	for (const CCloud& c : _AllClouds)
		n += 4 * c._BillSize * c._BillSize + 4 * c._OldBillSize * c._OldBillSize;
	return n;
}

} // namespace VX3D
