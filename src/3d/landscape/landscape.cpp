/*
 * Manages a terrain built from zones of patches: zones are copied in and compiled, tessellation
 * faces are split and merged around a viewpoint, and the result is drawn in tile, lightmap and far
 * passes. Work on the mesh sits between refreshGlobalsAndLock, which copies this landscape's
 * settings into the module-wide CLandscapeGlobals and locks the vertex buffers, and
 * unlockRenderBuffers. Blocks whose faces changed wait in a queue that flushTessBlockChanges
 * empties afterwards. Rendering needs a driver from setDriver and draws what clip and refine left
 * behind.
 */
#include "vyx/3d/landscape.h"

#include <algorithm>
#include <limits>

#include "vyx/3d/driver.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/landscape_vegetable_block.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Module-wide values, as at load until a landscape writes them.

float CLandscapeGlobals::FarTransitionDistance = 10.f;
uint CLandscapeGlobals::MaxTileSubdivision = 0;
float CLandscapeGlobals::TileNearDistance = 50.f;
float CLandscapeGlobals::TileFarDistance = 50.f + 20.f;
float CLandscapeGlobals::TileNearDistanceSq = 50.f * 50.f;
float CLandscapeGlobals::TileFarDistanceSq = 70.f * 70.f;
// Inverse width of the fade band in squared distance, here 1 / (4900 - 2500) = 1 / 2400, kept so
// that a fade needs no division.
float CLandscapeGlobals::OOTileDistanceDeltaSq = 1.f / (70.f * 70.f - 50.f * 50.f);
float CLandscapeGlobals::TileTexelSize = 128.f;
// Bias and scale map 0..1 onto texel centres: with 128 texels, 0 goes to 0.5 / 128 and 1 goes to
// 127.5 / 128, so filtering stays inside the tile.
float CLandscapeGlobals::TileTexelBias128 = 0.5f / 128.f;
float CLandscapeGlobals::TileTexelScale128 = 1.f - 1.f / 128.f;
float CLandscapeGlobals::TileTexelBias256 = 0.5f / 256.f;
float CLandscapeGlobals::TileTexelScale256 = 1.f - 1.f / 256.f;
float CLandscapeGlobals::Threshold = 0.001f;
float CLandscapeGlobals::OOThreshold = 1.f / 0.001f;
CVector CLandscapeGlobals::RefineOrigin;
CBSphere CLandscapeGlobals::FarTileBounds;
CBSphere CLandscapeGlobals::NearTileBounds;
CVector CLandscapeGlobals::PZBModelPosition;
// These three point into the landscape that last ran refreshGlobalsAndLock, and are null before
// the first one does.
CLandscapeVBAllocator* CLandscapeGlobals::CurrentFar0VBAllocator = nullptr;
CLandscapeVBAllocator* CLandscapeGlobals::CurrentFar1VBAllocator = nullptr;
CLandscapeVBAllocator* CLandscapeGlobals::CurrentTileVBAllocator = nullptr;
CFarVertexBufferInfo CLandscapeGlobals::CurrentFar0VBInfo;
CFarVertexBufferInfo CLandscapeGlobals::CurrentFar1VBInfo;
CNearVertexBufferInfo CLandscapeGlobals::CurrentTileVBInfo;
bool CLandscapeGlobals::UseVertexProgram = false;
uint32 CLandscapeGlobals::RefineDate = 0;
uint32 CLandscapeGlobals::RenderDate = 0;
CPlane CLandscapeGlobals::CurrentClipPlanes[4];
uint32 CLandscapeGlobals::PassTriWritePosition = 0;
CIndexBuffer::TFormat CLandscapeGlobals::PassTriIndexFormat = CIndexBuffer::Indices32;
uint32 CLandscapeGlobals::PassTriCount = 0;
// Write cursor into the locked index array; it holds an address only between initPassTriArray and
// drawPassTriArray.
uint32* CLandscapeGlobals::PassTriCurPtr = nullptr;
uint32 CLandscapeGlobals::PassProfile[CLandscapeGlobals::NumPassProfiles] = {};
IDriver* CLandscapeGlobals::PassDriver = nullptr;
uint32 CLandscapeGlobals::ProfileCounters[8] = {};
uint32 CLandscapeGlobals::SplitPassCount = 0;

// One index buffer serves all landscapes in turn. As a function-local static it is built on the
// first call, whatever the order in which other static objects start.
CIndexBuffer& CLandscapeGlobals::passTriArray()
{
	static CIndexBuffer ib("CLandscapeGlobals::PassTriArray");
	return ib;
}

// ---------------------------------------------------------------------------------------------
// Bind errors.

EBadBind::EBadBind(const EBadBind& o) : Exception(o), BindErrors(o.BindErrors), _Output(o._Output) {}

EBadBind::~EBadBind() = default;

// The text is rebuilt in _Output at each call, so the returned pointer lasts only until the next
// call or the end of this object. Building strings can throw, and nothing may leave a noexcept
// function, so a failure returns whatever was written so far.
const char* EBadBind::what() const noexcept
{
	try
	{
		_Output = "Landscape Bind Error in (3DSMax indices!! (+1) ): ";
		for (size_t i = 0; i < BindErrors.size(); ++i)
		{
			if (i % 4 == 0)
				_Output += "\n";
			const uint32 zoneId = BindErrors[i].ZoneId;
			// Zone 515 gives 515 >> 8 = 2, shown as 3, and 515 & 255 = 3, shown as AD; patch 0 is
			// shown as 1.
			_Output += toString("zone%3d_%c%c.patch%3d;   ", int(zoneId >> 8) + 1, char('A' + (zoneId & 255) / 26),
			                    char('A' + (zoneId & 255) % 26), int(BindErrors[i].PatchId + 1));
		}
	}
	catch (...)
	{
	}
	return _Output.c_str();
}

// ---------------------------------------------------------------------------------------------
// Lifetime and parameters.

CLandscape::CLandscape()
{
	_SplitTestList.init(0.0625f, 2048, 0.7f, 16);
	_MergeTestList.init(0.0625f, 2048, 0.7f, 0);
	_Vegetables = new CVegetableManager(50000, 5000, 20, 60.f);
	_DynamicLightmap = new CTextureDLM(512, 256);
	setupStaticLight(CRGBA(255, 255, 255), CRGBA(0, 0, 0), 1.f);
	// With 65536 entries, a 16-bit tile number cannot index past the end; a null entry means no
	// tile is registered there yet.
	TileInfos.resize(65536, nullptr);
	_TileTextureGroup = new CTextureGroup("Landscape");
	_NearTextureGroup = new CTextureGroup("LandscapeLightmap");
	_FarTextureGroup = new CTextureGroup("LandscapeFar");

	CIndexBuffer& ib = CLandscapeGlobals::passTriArray();
	ib.setFormat(CIndexBuffer::Indices32);
	// The array is shared, so it is only enlarged here; another landscape may already have asked
	// for more.
	if (ib.getNumIndexes() < 1000)
		ib.setNumIndexes(1000);
	ib.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
}

CLandscape::~CLandscape()
{
	// Zones go first: removing them unlocks the render buffers, which calls into _Vegetables while
	// it must still exist.
	clear();
	delete _Vegetables;
	_Vegetables = nullptr;
	_DynamicLightmap = nullptr;
}

void CLandscape::setZFunc(CMaterial::TZFunc val)
{
	_TilePassMaterial.setZFunc(val);
	_FarPassMaterial.setZFunc(val);
}

void CLandscape::init()
{
	_FarPassMaterial.initUnlit();
	// Alpha in both stages comes from the vertex colour, so when render turns blending on for the
	// second far level, that level fades over what is already drawn.
	_FarPassMaterial.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	// Stage 0 carries the far texture, stage 1 the dynamic lightmap.
	_FarPassMaterial.texEnvOpAlpha(0, CMaterial::Replace);
	_FarPassMaterial.texEnvArg0Alpha(0, CMaterial::Diffuse, CMaterial::SrcAlpha);
	_FarPassMaterial.texEnvOpAlpha(1, CMaterial::Replace);
	_FarPassMaterial.texEnvArg0Alpha(1, CMaterial::Diffuse, CMaterial::SrcAlpha);
	_FarPassMaterial.texEnvOpRGB(0, CMaterial::Replace);
	_FarPassMaterial.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
	// The dynamic lightmap is added to the far texture's colour, so a black lightmap leaves the
	// ground as it was.
	_FarPassMaterial.texEnvOpRGB(1, CMaterial::Add);
	_FarPassMaterial.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
	_FarPassMaterial.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	_TilePassMaterial.initUnlit();
	// The grid has to exist before addZone inserts patch boxes into it.
	_PatchGrid.create(128, 16.f);
	_ULNearCursor = nullptr;
	_ULNearBlockCursor = 0;
}

CScene* CLandscape::getScene() const
{
	return _OwnerModel ? _OwnerModel->getOwnerScene() : nullptr;
}

// Fills a ramp of 256 colours where entry i weighs diffuse times multiply by i and ambient by 256
// - i. If a channel exceeds 256, the three are divided by the brightest one, which keeps the hue
// of an overbright light instead of clipping it.
void CLandscape::setupStaticLight(const CRGBA& diffuse, const CRGBA& ambient, float multiply)
{
	const sint m = sint(multiply * 256);
	const sint d[3] = {diffuse.R, diffuse.G, diffuse.B}, a[3] = {ambient.R, ambient.G, ambient.B};
	for (sint i = 0; i < 256; ++i)
	{
		sint v[3];
		sint top = 0;
		for (int c = 0; c < 3; ++c)
		{
			// Fixed point with 256 as one. White diffuse, black ambient and multiply 1 give entry
			// 255 the value (255 * 256 * 255 >> 8) >> 8 = 254, which the halving below stores as
			// 127.
			v[c] = (((d[c] * m * i) >> 8) + a[c] * (256 - i)) >> 8;
			top = std::max(top, v[c]);
		}
		// Half intensity: the brightest channel stays at or under 128.
		const sint div = std::max(top, sint(256));
		uint8 out[3];
		for (int c = 0; c < 3; ++c)
			out[c] = uint8(std::min(sint(255), std::max(sint(0), v[c] * 128 / div)));
		_StaticLightTable[i] = CRGBA(out[0], out[1], out[2], 255);
	}
}

void CLandscape::setAutomaticLightDirection(const CVector& dir)
{
	_AutoLightDirection = dir;
	_AutoLightDirection.normalize();
}

// Negative values count as zero, and setting the current value again costs nothing.
void CLandscape::setThreshold(float thre)
{
	if (thre < 0)
		thre = 0;
	if (thre != _RefineThreshold)
	{
		_RefineThreshold = thre;
		// Makes render refill the vertex buffers when a vertex program is in use; the flag below
		// makes the next refine test the whole of both lists instead of just the faces that are
		// due.
		_ThresholdChangePending = 1.f;
		_FullRetestPending = true;
	}
}

// A distance under _FarTransitionDistance is raised to it, so the tile zone cannot end inside the
// far transition.
void CLandscape::setTileNear(float tileNear)
{
	if (tileNear < _FarTransitionDistance)
		tileNear = _FarTransitionDistance;
	if (tileNear != _TileNearDistance)
	{
		// Stored before the globals are refreshed, so that the zones already work with the new
		// distance during the reset.
		_TileNearDistance = tileNear;
		// The reset frees entries of this landscape's buffers: locked, queue flushed.
		refreshGlobalsAndLock(_LastRefineCenter);
		for (auto& z : Zones)
			z.second->resetFarRendering();
		unlockRenderBuffers(false);
		flushTessBlockChanges();
		_FullRetestPending = true;
	}
}

// Accepts 0 to 4 and ignores larger values. A change merges the zones' faces back to tile level,
// and later refines split them again under the new limit.
void CLandscape::setTileMaxSubdivision(uint tileDiv)
{
	vxassert(tileDiv <= 4);
	if (tileDiv > 4)
		return;
	if (sint32(tileDiv) != _MaxTileSubdivision)
	{
		// Set before refreshGlobalsAndLock, which copies it to the shared MaxTileSubdivision used
		// while merging.
		_MaxTileSubdivision = sint32(tileDiv);
		// Merging frees vertex-buffer entries and queues tess blocks: buffers locked, queue flushed.
		refreshGlobalsAndLock(_LastRefineCenter);
		for (auto& z : Zones)
			z.second->forceMergeAtTileLevel();
		unlockRenderBuffers(false);
		flushTessBlockChanges();
	}
}

// Takes the pass's texture out of the update ring. A null pass, or one whose texture is not a
// CTextureFar, is left alone.
void CLandscape::unlinkFarTexture(CPatchRdrPass* pass)
{
	CTextureFar* tex = pass ? dynamic_cast<CTextureFar*>(pass->TextureDiffuse.getPtr()) : nullptr;
	if (!tex)
		return;
	// The cursor must not stay on a texture that leaves. A texture that is its own successor is
	// the last in the ring, so the cursor becomes null.
	if (tex == _ULFarCursor)
		_ULFarCursor = tex->getNextUL() == tex ? nullptr : tex->getNextUL();
	tex->unlinkUL();
}

// ---------------------------------------------------------------------------------------------
// Zones.

namespace
{

CAABBox eraseBox(const CZone& zone)
{
	CAABBox box;
	box.setCenter(zone.getZoneBB().getCenter());
	// A zone with a half size of 100 is searched with 110; the margin lets patch boxes that reach
	// slightly over the zone's own box still be found.
	box.setHalfSize(zone.getZoneBB().getHalfSize() * 1.1f);
	return box;
}

// Why the zone's patches cannot be bound to each other (empty if they can): the tessellation walks these
// links both ways, so a neighbour within the zone binds back, and no patch is its own neighbour.
// Runs on a zone whose invariants hold.
std::string innerBindError(const CZone& zone)
{
	const sint numPatchs = zone.getNumPatchs();
	for (sint p = 0; p < numPatchs; ++p)
		for (uint32 e = 0; e < 4; ++e)
		{
			const CPatchInfo::CBindInfo& bind = zone.getPatchConnect(p)->BindEdges[e];
			// Links to other zones are not judged here, as the neighbour may not be loaded;
			// verifyBinds compares those later.
			if (bind.ZoneId != zone.getZoneId())
				continue;
			// NPatchs of 1, 2 or 4 counts the neighbours along the edge. The value 5 marks the
			// small side of such a division, with a single link to the larger patch.
			const uint32 n = bind.NPatchs, used = n == 5 ? 1 : n;
			for (uint32 k = 0; k < used; ++k)
			{
				const sint q = bind.Next[k];
				if (q == p)
					return toString("patch %d edge %u binds its own patch", int(p), e);
				const CPatchInfo::CBindInfo& back = zone.getPatchConnect(q)->BindEdges[bind.Edge[k]];
				bool bindsBack = false;
				if (n == 1)
					bindsBack = back.NPatchs == 1 && back.Next[0] == p && back.Edge[0] == e;
				else if (n == 5)
				{
					// Seen from the small side, the larger neighbour lists 2 or 4 patches, and one
					// of these entries must name this patch and this edge.
					if (back.NPatchs == 2 || back.NPatchs == 4)
						for (uint32 i = 0; i < back.NPatchs; ++i)
							bindsBack = bindsBack || (back.Next[i] == p && back.Edge[i] == e);
				}
				else
					bindsBack = back.NPatchs == 5 && back.Next[0] == p && back.Edge[0] == e;
				if (!bindsBack)
					return toString("patch %d edge %u is not bound back by patch %d edge %u", int(p), e, int(q),
					                uint32(bind.Edge[k]));
			}
		}
	return std::string();
}

} // namespace

// Copies the zone, compiles it against its neighbours and files its patches in the grid. Returns
// false, leaving the landscape unchanged, for an id already present or for a zone with broken
// tables. The caller keeps newZone, while the copy belongs to the landscape until removeZone
// deletes it. The zone map is handed to compile, not written here.
bool CLandscape::addZone(const CZone& newZone)
{
	refreshGlobalsAndLock(CVector());
	const uint16 zoneId = newZone.getZoneId();
	if (Zones.find(zoneId) != Zones.end())
	{
		unlockRenderBuffers(false);
		return false;
	}
	// Compile and bind index their tables with the zone's own values.
	std::string error = newZone.checkInvariants();
	// The order matters: innerBindError uses the Next values as patch indexes, so it may run only
	// after checkInvariants has found nothing.
	if (error.empty())
		error = innerBindError(newZone);
	if (!error.empty())
	{
		vxwarning("Landscape: zone %d refused: %s", int(zoneId), error.c_str());
		unlockRenderBuffers(false);
		return false;
	}

	CZone* zone = new CZone;
	zone->assignFrom(newZone);
	// Without an owner model in a scene there is nothing to resolve the light names against, so
	// the step is skipped.
	if (CScene* scene = getScene())
	{
		zone->getPointLightArray().resolveAnimatedLightIndices(*scene);
		zone->getPointLightArray().setPointLightFactor(*scene);
	}
	// Heights are applied before compile, and the patch boxes below are computed after both, so
	// the grid files the patches at their final height.
	zone->applyLandscapeHeightField(*this);
	zone->compile(this, Zones);

	// The same box that removeZone selects with. A patch out of its reach would stay in the grid
	// after its zone is deleted, which the assertion in the loop guards against.
	const CAABBox zoneBBForErase = eraseBox(*zone);
	for (sint i = 0; i < zone->getNumPatchs(); ++i)
	{
		CPatchIdentEx ident;
		ident.ZoneId = zoneId;
		ident.PatchId = uint16(i);
		// The grid keeps a plain pointer into the zone, so the entry must be erased before the
		// zone is deleted.
		ident.Patch = zone->getPatch(i);
		const CAABBox bb = ident.Patch->computeBBox();
		_PatchGrid.insert(bb.getMin(), bb.getMax(), ident);
		vxassert(zoneBBForErase.include(bb));
	}

	unlockRenderBuffers(false);
	flushTessBlockChanges();
	return true;
}

// Undoes addZone in reverse: the patches leave the grid, then the zone is released from its
// neighbours and deleted. An unknown id returns false.
bool CLandscape::removeZone(uint16 zoneId)
{
	refreshGlobalsAndLock(CVector());
	const TZoneMap::iterator found = Zones.find(zoneId);
	if (found == Zones.end())
	{
		unlockRenderBuffers(false);
		return false;
	}
	// The pointer is taken out of the iterator now, because release works on the map itself.
	CZone* zone = found->second;

	const CAABBox zoneBBForErase = eraseBox(*zone);
	_PatchGrid.clearSelection();
	_PatchGrid.select(zoneBBForErase.getMin(), zoneBBForErase.getMax());
	sint nPatchRemoved = 0;
	CQuadGrid<CPatchIdentEx>::CIterator it = _PatchGrid.begin();
	while (it != _PatchGrid.end())
	{
		// The enlarged box also catches patches of adjoining zones, and those have to stay.
		if ((*it).ZoneId == zoneId)
		{
			// erase returns the following entry, so the iterator is advanced by hand only when
			// nothing was erased.
			it = _PatchGrid.erase(it);
			++nPatchRemoved;
		}
		else
			++it;
	}
	vxassert(nPatchRemoved == zone->getNumPatchs());

	zone->release(Zones);
	delete zone;

	unlockRenderBuffers(false);
	flushTessBlockChanges();
	return true;
}

// Brings the landscape back to an empty state and forgets the driver, so render does nothing until
// setDriver is called again.
void CLandscape::clear()
{
	// The ids are copied first, since removeZone changes the map and would upset a loop running
	// over it.
	std::vector<uint16> zoneIds;
	listZoneIds(zoneIds);
	for (uint16 id : zoneIds)
	{
		const bool removed = removeZone(id);
		vxassert(removed);
		(void)removed;
	}
	_PatchGrid.clear();
	releaseAllTiles();
	_Far0VBAllocator.clear();
	_Far1VBAllocator.clear();
	_TileVBAllocator.clear();
	// Each far texture is unlinked before its pass is dropped, so the update ring never points to
	// a texture that is gone.
	for (CSmartPtr<CPatchRdrPass>& pass : _FarTexturePasses)
		unlinkFarTexture(pass);
	_FarTexturePasses.clear();
	_ULFarCursor = nullptr;
	_ULTotalFarPixels = 0;
	_RenderDriver = nullptr;
	// The shared pass array keeps no record of a driver that may go before it.
	CLandscapeGlobals::passTriArray().restoreLocalMemory();
}

void CLandscape::listZoneIds(std::vector<uint16>& zoneIds) const
{
	zoneIds.clear();
	zoneIds.reserve(Zones.size());
	for (const auto& z : Zones)
		zoneIds.push_back(z.first);
}

// The high byte plus one is the number and the low byte becomes two letters. For 1000, 1000 >> 8 =
// 3 gives 4, and 232 = 8 * 26 + 24 gives IY, so the name is 4_IY.
void CLandscape::makeZoneName(sint zoneId, std::string& zoneName)
{
	zoneName = toString("%d_%c%c", (zoneId >> 8) + 1, char('A' + (zoneId & 255) / 26), char('A' + (zoneId & 255) % 26));
}

const CZone* CLandscape::getZone(sint zoneId) const
{
	// Checked before the cast to 16 bits, where 65536 would wrap round and find zone 0.
	if (zoneId < 0 || zoneId > 0xFFFF)
		return nullptr;
	const TZoneMap::const_iterator it = Zones.find(uint16(zoneId));
	return it == Zones.end() ? nullptr : it->second;
}

CZone* CLandscape::getZone(sint zoneId)
{
	return const_cast<CZone*>(static_cast<const CLandscape*>(this)->getZone(zoneId));
}

namespace
{

// Checks that links between single patches agree in both directions and adds one record per bad
// edge, so a patch with two bad edges appears twice. If patch 3 edge 2 names patch 7 edge 0, then
// patch 7 edge 0 must name patch 3 edge 2.
void checkZoneBinds(const CZone& zone, const TZoneMap& zones, EBadBind& bindError)
{
	for (sint i = 0; i < zone.getNumPatchs(); ++i)
	{
		const CPatchConnect& pc = *zone.getPatchConnect(i);
		for (uint32 j = 0; j < 4; ++j)
		{
			const CPatchInfo::CBindInfo& bd = pc.BindEdges[j];
			// Divided edges and free borders are passed over; only one-to-one links are compared.
			if (bd.NPatchs != 1)
				continue;
			const TZoneMap::const_iterator it = zones.find(bd.ZoneId);
			// A neighbour that is not loaded is no error, as zones may come in any order.
			if (it == zones.end())
				continue;
			const CZone& other = *it->second;
			bool good = false;
			// A neighbour patch or edge the other zone does not have is a bad bind.
			if (bd.Next[0] < uint32(other.getNumPatchs()) && bd.Edge[0] < 4)
			{
				const CPatchInfo::CBindInfo& back = other.getPatchConnect(bd.Next[0])->BindEdges[bd.Edge[0]];
				good = back.NPatchs == 1 && back.Next[0] == uint32(i) && back.Edge[0] == j;
			}
			if (!good)
				bindError.BindErrors.emplace_back(zone.getZoneId(), uint32(i));
		}
	}
}

} // namespace

// Gathers the errors of all loaded zones before throwing, so that a single exception reports the
// whole set.
void CLandscape::verifyBinds()
{
	EBadBind bindError;
	for (const auto& z : Zones)
		checkZoneBinds(*z.second, Zones, bindError);
	if (!bindError.BindErrors.empty())
		throw EBadBind(bindError);
}

// Looks at the edges of one zone only. An id that is not loaded passes without an error.
void CLandscape::verifyBinds(uint16 zoneId)
{
	EBadBind bindError;
	const TZoneMap::const_iterator it = Zones.find(zoneId);
	if (it != Zones.end())
		checkZoneBinds(*it->second, Zones, bindError);
	if (!bindError.BindErrors.empty())
		throw EBadBind(bindError);
}

// ---------------------------------------------------------------------------------------------
// Frame update.

void CLandscape::setDriver(IDriver* drv)
{
	// A null driver or the current one changes nothing. For a new one only its abilities are read
	// here; the buffers move over at the next lockRenderBuffers.
	vxassert(drv);
	if (!drv || drv == _RenderDriver)
		return;
	_RenderDriver = drv;
	// An emulated vertex program counts as none, and the vertices are then geomorphed in software
	// by render.
	_VertexProgramOk = !drv->isVertexProgramEmulated() && drv->supportVertexProgram(CVertexProgram::vyxvp);
	// The larger of the vegetation's two buffer sizes.
	_DriverSupportsVegetation = _VertexProgramOk && drv->getMaxHardVertexCount() >= 50000;
}

// The globals are shared by all landscapes, so methods that work on the mesh write their own
// settings again before they start. The buffers are locked only if there is a driver; without one
// the lock count stays at zero and the matching unlockRenderBuffers has nothing to do.
void CLandscape::refreshGlobalsAndLock(const CVector& refineCenter)
{
	CLandscapeGlobals::FarTransitionDistance = _FarTransitionDistance;
	CLandscapeGlobals::MaxTileSubdivision = uint(_MaxTileSubdivision);
	CLandscapeGlobals::TileNearDistance = _TileNearDistance;
	CLandscapeGlobals::TileFarDistance = _TileNearDistance + 20;
	CLandscapeGlobals::TileNearDistanceSq = CLandscapeGlobals::TileNearDistance * CLandscapeGlobals::TileNearDistance;
	CLandscapeGlobals::TileFarDistanceSq = CLandscapeGlobals::TileFarDistance * CLandscapeGlobals::TileFarDistance;
	// The divisor equals 40 * near + 400, so the fixed gap of 20 keeps it above zero for any near
	// distance from zero up.
	CLandscapeGlobals::OOTileDistanceDeltaSq =
	    1.f / (CLandscapeGlobals::TileFarDistanceSq - CLandscapeGlobals::TileNearDistanceSq);
	CLandscapeGlobals::TileTexelSize = 128.f;
	CLandscapeGlobals::TileTexelBias128 = 0.5f / 128.f;
	CLandscapeGlobals::TileTexelScale128 = 1.f - 1.f / 128.f;
	CLandscapeGlobals::TileTexelBias256 = 0.5f / 256.f;
	CLandscapeGlobals::TileTexelScale256 = 1.f - 1.f / 256.f;
	CLandscapeGlobals::Threshold = _RefineThreshold;
	// A zero threshold takes the largest float instead of a division by zero, so products with it
	// do not start from infinity.
	CLandscapeGlobals::OOThreshold = _RefineThreshold == 0 ? std::numeric_limits<float>::max() : 1.f / _RefineThreshold;
	CLandscapeGlobals::RefineOrigin = refineCenter;
	CLandscapeGlobals::FarTileBounds = CBSphere(refineCenter, CLandscapeGlobals::TileFarDistance);
	CLandscapeGlobals::NearTileBounds = CBSphere(refineCenter, CLandscapeGlobals::TileNearDistance);
	CLandscapeGlobals::PZBModelPosition = _PZBModelPosition;
	CLandscapeGlobals::CurrentFar0VBAllocator = &_Far0VBAllocator;
	CLandscapeGlobals::CurrentFar1VBAllocator = &_Far1VBAllocator;
	CLandscapeGlobals::CurrentTileVBAllocator = &_TileVBAllocator;

	if (_RenderDriver)
		lockRenderBuffers();
}

// Locks are counted: only the first one touches the buffers, and nested calls just raise the
// count.
void CLandscape::lockRenderBuffers()
{
	++_LockCount;
	if (_LockCount != 1)
		return;
	if (_RenderDriver)
	{
		// Allocators get the driver before they are locked, so the addresses handed out below
		// belong to buffers of the current driver.
		_Far0VBAllocator.updateDriver(_RenderDriver);
		_Far1VBAllocator.updateDriver(_RenderDriver);
		_TileVBAllocator.updateDriver(_RenderDriver);
		if (_DriverSupportsVegetation)
			_Vegetables->updateDriver(_RenderDriver);
	}
	_Far0VBAllocator.lockBuffer(CLandscapeGlobals::CurrentFar0VBInfo);
	_Far1VBAllocator.lockBuffer(CLandscapeGlobals::CurrentFar1VBInfo);
	_TileVBAllocator.lockBuffer(CLandscapeGlobals::CurrentTileVBInfo);
	_Vegetables->lockBuffers();
	CLandscapeGlobals::UseVertexProgram = _VertexProgramOk;
}

// Releases one level, and the buffers themselves only at the last level. From a count of 2 the
// first call leaves 1 and keeps the buffers locked, the second unlocks them. With force they are
// unlocked at whatever depth.
void CLandscape::unlockRenderBuffers(bool force)
{
	if (_LockCount == 1 || force)
	{
		_Far0VBAllocator.unlockBuffer();
		_Far1VBAllocator.unlockBuffer();
		_TileVBAllocator.unlockBuffer();
		_Vegetables->unlockBuffers();
		// Already zero here, so the decrement below is skipped and the count cannot go negative.
		_LockCount = 0;
	}
	if (_LockCount > 0)
		--_LockCount;
}

void CLandscape::clip(const CVector& refineCenter, const std::vector<CPlane>& pyramid)
{
	refreshGlobalsAndLock(refineCenter);
	for (auto& z : Zones)
		z.second->clip(pyramid);
	unlockRenderBuffers(false);
	// Clipping should only set visibility and queue no tess block, which is checked before the
	// flush.
	vxassert(_TessBlockModificationRoot.getNextToModify() == NULL);
	flushTessBlockChanges();
}

namespace
{

// The record of a face, fetched ahead of its test, a split or a merge.
void prefetchFace(const CTessFace* face)
{
	// Touches one address per 64 bytes, the step of a cache line. A prefetch is only a hint and
	// does not fault on a stale address, which is why a face that has been freed may still be
	// passed in.
	const char* p = reinterpret_cast<const char*>(face);
	for (size_t at = 0; at < sizeof(CTessFace); at += 64)
		__builtin_prefetch(p + at);
	// Records are not line aligned: the last may start a line further.
	__builtin_prefetch(p + sizeof(CTessFace) - 1);
}

// How many runs ahead of the face tested the walk fetches the first face of a run.
constexpr size_t RunsAhead = 4;

// Runs test on every face of list, the most recently linked first, until the list is empty.
// heads holds where the list's runs started when it was made, the last run first: the first
// faces of the runs ahead are fetched from it, as they are known before the walk reaches them
// (a face in heads may have left the list since, or been freed: it is only fetched).
template <class TTest>
void drainFaces(CTessFaceRingNode& list, const std::vector<CTessFaceRingNode*>& heads, TTest test)
{
	// heads[next - 1] is the next run's first face.
	size_t next = heads.size();
	// Fetches the first faces of the opening runs, since no earlier match in the loop could have
	// done it for them.
	for (size_t k = 1; k <= RunsAhead && k <= next; ++k)
		prefetchFace(static_cast<const CTessFace*>(heads[next - k]));
	while (!list.isAlone())
	{
		CTessFace* face = static_cast<CTessFace*>(list.getNext());
		// The run of this face, or the one after when its first face has gone.
		for (size_t k = 1; k <= 2 && k <= next; ++k)
			if (heads[next - k] == face)
			{
				// Drops the run just reached, along with a nearer one whose first face has gone.
				// With next = 10 and k = 1, next becomes 9 and heads[5], the fourth run from
				// there, is fetched.
				next -= k;
				if (next >= RunsAhead)
					prefetchFace(static_cast<const CTessFace*>(heads[next - RunsAhead]));
				break;
			}
		// While this face is tested, the next one's zone, the vertices and patch of the one after
		// and the record of the third are fetched (read before the test, which may free them).
		if (CTessFaceRingNode* n1 = face->getNext(); n1 != &list)
		{
			if (const CPatch* pa = static_cast<const CTessFace*>(n1)->Patch)
				__builtin_prefetch(pa->Zone);
			if (CTessFaceRingNode* n2 = n1->getNext(); n2 != &list)
			{
				const CTessFace* f2 = static_cast<const CTessFace*>(n2);
				for (const CTessVertex* v : {f2->VBase, f2->VLeft, f2->VRight})
					__builtin_prefetch(v);
				if (const CPatch* pa = f2->Patch)
				{
					__builtin_prefetch(&pa->Zone);
					__builtin_prefetch(&pa->TileLimitLevel);
				}
				if (CTessFaceRingNode* n3 = n2->getNext(); n3 != &list)
					prefetchFace(static_cast<const CTessFace*>(n3));
			}
		}
		test(face);
		// The test takes the face out; one that stays would be tested for ever.
		if (list.getNext() == face)
			face->unlinkSelf();
	}
}

} // namespace

// Adapts the tessellation to a new viewpoint. Faces whose turn has come move from the two test
// lists into local ones; merges are tested first, then splits until no new leaf appears.
// Vegetation follows while the buffers are still locked, and the changed blocks are rebuilt at the
// end.
void CLandscape::refine(const CVector& refineCenter)
{
	// Cleared even when refining is disabled, so the counters never show the figures of an earlier
	// frame.
	for (uint32& c : CLandscapeGlobals::ProfileCounters)
		c = 0;
	CLandscapeGlobals::SplitPassCount = 0;
	if (!_RefineEnabled)
		return;
	// Between refines no face is half split or merged: the stamps can be renewed.
	if (!_ShadowReceiverBuilt && _NextShadowStamp < -0x40000000)
		renumberShadowStamps();

	CTessFaceRingNode splitList, mergeList;
	_SplitHeads.clear();
	_MergeHeads.clear();
	// After a change of threshold or tile distance the filing of the faces no longer holds, so the
	// lists are emptied completely. Otherwise the distance moved since the last call decides which
	// faces are due.
	if (_FullRetestPending)
	{
		_FullRetestPending = false;
		_LastRefineCenter = refineCenter;
		_SplitTestList.shiftAll(splitList, &_SplitHeads);
		_MergeTestList.shiftAll(mergeList, &_MergeHeads);
	}
	else
	{
		const CVector delta = refineCenter - _LastRefineCenter;
		// Remembered in both branches, because the next delta is measured from the centre used
		// last.
		_LastRefineCenter = refineCenter;
		_SplitTestList.shift(delta, splitList, &_SplitHeads);
		_MergeTestList.shift(delta, mergeList, &_MergeHeads);
	}

	refreshGlobalsAndLock(refineCenter);
	++CLandscapeGlobals::RefineDate;

	// Both tests queue the filing of the faces they test.
	drainFaces(mergeList, _MergeHeads, [](CTessFace* f) { f->updateRefineMerge(); });
	_MergeTestList.flushQueued();
	// Faces from allocTessFace start in _NewLeaves and have not been tested. Splitting them may
	// create more, so passes repeat until one ends with that list empty.
	do
	{
		++CLandscapeGlobals::SplitPassCount;
		// The new leaves go first, as one run.
		if (!_NewLeaves.isAlone())
			_SplitHeads.push_back(_NewLeaves.getNext());
		// Empties _NewLeaves, so whatever it holds at the end of the pass was created during it.
		splitList.takeAllFrom(_NewLeaves);
		drainFaces(splitList, _SplitHeads, [](CTessFace* f) { f->updateRefineSplit(); });
		// The addresses belong to the finished pass; the next one pushes its single run afresh.
		_SplitHeads.clear();
		_SplitTestList.flushQueued();
	} while (!_NewLeaves.isAlone());

	{
		HTIMER_SCOPE("VX3D_Vegetable_Update");
		// Runs before the unlock, as the vegetation's own buffers are locked together with those
		// of the terrain.
		for (CLandscapeVegetableBlock* vb = _VegetableBlockList.Root; vb; vb = _VegetableBlockList.next(vb))
			vb->update(refineCenter, _Vegetables);
		_Vegetables->updateLighting();
	}

	unlockRenderBuffers(false);
	flushTessBlockChanges();
}

// Refines by walking the zones directly rather than through the test lists, so the cost grows with
// the whole terrain instead of the movement. Patches can be left out beforehand with
// excludePatchFromFullRefine.
void CLandscape::refineAllZones(const CVector& refineCenter)
{
	refreshGlobalsAndLock(refineCenter);
	++CLandscapeGlobals::RefineDate;
	for (auto& z : Zones)
		z.second->refineAll();
	unlockRenderBuffers(false);
	flushTessBlockChanges();
}

// A zone that is not loaded is ignored, and the exclusion is not remembered for when it comes.
void CLandscape::excludePatchFromFullRefine(uint16 zoneId, uint patch, bool exclude)
{
	const TZoneMap::iterator it = Zones.find(zoneId);
	if (it != Zones.end())
		it->second->excludePatchFromRefineAll(patch, exclude);
}

void CLandscape::averageTesselationVertices()
{
	refreshGlobalsAndLock(CVector());
	++CLandscapeGlobals::RefineDate;
	for (auto& z : Zones)
		z.second->averageTesselationVertices();
	unlockRenderBuffers(false);
	vxassert(_TessBlockModificationRoot.getNextToModify() == NULL);
	flushTessBlockChanges();
}

// Rebuilds the face lists of the queued blocks. The callers here run it after unlockRenderBuffers,
// once their changes to the mesh are complete.
void CLandscape::flushTessBlockChanges()
{
	// The far face vectors of a few blocks are made, then filled together.
	CTessBlock* fills[CTessBlock::MaxFarFills];
	size_t numFills = 0;
	// The queue is always read from its front, so each block has to be removed below or the loop
	// would not end.
	while (CTessBlock* block = _TessBlockModificationRoot.getNextToModify())
	{
		// A block without a patch has nothing to rebuild and just leaves the queue. A true result
		// means that the new far vectors still need filling.
		CPatch* patch = block->getPatch();
		if (patch && patch->recreateTessBlockFaceVector(*block, false))
			fills[numFills++] = block;
		block->removeFromModifyList();
		if (numFills == CTessBlock::MaxFarFills)
		{
			CTessBlock::fillFaceVectorsFar(fills, numFills);
			numFills = 0;
		}
	}
	// Fills the last, partly used batch, which may hold no block at all.
	CTessBlock::fillFaceVectorsFar(fills, numFills);
}

// Drops and recreates the tile coordinates of the loaded patches, for use after the tile data
// behind them has changed.
void CLandscape::rebuildAllTileUvs()
{
	refreshGlobalsAndLock(CVector());
	for (auto& z : Zones)
		for (sint i = 0; i < z.second->getNumPatchs(); ++i)
		{
			CPatch* pa = z.second->getPatch(i);
			pa->deleteTileUvs();
			pa->recreateTileUvs();
		}
	unlockRenderBuffers(false);
	flushTessBlockChanges();
}

// ---------------------------------------------------------------------------------------------
// Render passes of the far textures and the tile lightmaps.

CPatchRdrPass* CLandscape::getFarRenderPass(CPatch* pPatch, uint farIndex, float& farUScale, float& farUBias,
                                            float& farVScale, float& farVBias, bool& bRot)
{
	// Finds room for a patch in the far textures and returns the pass that draws with it, adding a
	// texture if none has room. The outputs are cleared first, so an index outside 1 to 3 yields
	// null with zero scales and biases.
	vxassert(farIndex>0);
	farUScale = farVScale = farUBias = farVBias = 0;
	bRot = false;
	if (!pPatch || farIndex == 0 || farIndex > 3)
		return nullptr;
	// Each further level halves both sides: an order of 16 needs 64 texels at index 1, 32 at index
	// 2 and 16 at index 3.
	const uint w = (uint(pPatch->OrderS) * 4) >> (farIndex - 1), h = (uint(pPatch->OrderT) * 4) >> (farIndex - 1);
	_ULTotalFarPixels += sint32(w * h);

	CPatchRdrPass* best = nullptr;
	sint bestSize = -1;
	for (CSmartPtr<CPatchRdrPass>& pass : _FarTexturePasses)
	{
		CTextureFar* tex = static_cast<CTextureFar*>(pass->TextureDiffuse.getPtr());
		// Zero is an exact fit and ends the search. A positive result is a usable but looser fit,
		// of which the smallest wins, and a negative one rules the texture out.
		const sint fit = tex->fitPatch(pPatch, farIndex);
		if (fit == 0)
		{
			best = pass;
			break;
		}
		if (fit > 0 && (bestSize < 0 || fit < bestSize))
		{
			best = pass;
			bestSize = fit;
		}
	}
	if (!best)
	{
		CTextureFar* tex = new CTextureFar;
		tex->setTextureGroup(_FarTextureGroup);
		tex->setFarBank(&TileFarBank);
		// The first texture becomes the ring's cursor; later ones go in just before it, so they
		// are reached last.
		if (_ULFarCursor)
			tex->linkBeforeUL(_ULFarCursor);
		else
			_ULFarCursor = tex;
		CSmartPtr<CPatchRdrPass> pass = new CPatchRdrPass;
		pass->TextureDiffuse = tex;
		// The list shares ownership of the pass, which keeps the plain pointer in best valid after
		// the local smart pointer goes.
		_FarTexturePasses.push_back(pass);
		best = pass;
	}
	// Mind the order: allocatePatch takes both scales and then both biases, while this method's
	// own parameters alternate them.
	static_cast<CTextureFar*>(best->TextureDiffuse.getPtr())
	    ->allocatePatch(pPatch, farIndex, farUScale, farVScale, farUBias, farVBias, bRot);
	return best;
}

// Gives back what getFarRenderPass took. The index must be the one used then, or the pixel total
// drifts. The pass stays in the list, ready for other patches.
void CLandscape::freeFarRenderPass(CPatch* pPatch, CPatchRdrPass* pass, uint farIndex)
{
	if (!pPatch || !pass || farIndex == 0 || farIndex > 3)
		return;
	const uint w = (uint(pPatch->OrderS) * 4) >> (farIndex - 1), h = (uint(pPatch->OrderT) * 4) >> (farIndex - 1);
	_ULTotalFarPixels -= sint32(w * h);
	vxassert(_ULTotalFarPixels>=0);
	if (CTextureFar* tex = dynamic_cast<CTextureFar*>(pass->TextureDiffuse.getPtr()))
		tex->removePatch(pPatch, farIndex);
}

uint CLandscape::getTileLightMap(const CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE],
                                 CPatchRdrPass*& lightmapRdrPass)
{
	// The count covers free slots of all near textures together, so a new texture is made only
	// when none is left anywhere.
	if (_FreeNearLightmapSlots == 0)
	{
		CTextureNear* tex = new CTextureNear(512);
		tex->setTextureGroup(_NearTextureGroup);
		CSmartPtr<CPatchRdrPass> pass = new CPatchRdrPass;
		pass->TextureDiffuse = tex;
		_TextureNears.push_back(pass);
		_FreeNearLightmapSlots += tex->getNbAvailableTiles();
	}
	sint textNum = 0;
	// Takes the first texture with a free slot, which fills the early ones before the later ones.
	while (textNum < sint(_TextureNears.size()) &&
	       static_cast<CTextureNear*>(_TextureNears[size_t(textNum)]->TextureDiffuse.getPtr())->getNbAvailableTiles() ==
	           0)
		++textNum;
	vxassert(textNum<(sint)_TextureNears.size());
	// Failure shows as a null pass, not by the returned id, because 0 is also a valid id.
	if (textNum >= sint(_TextureNears.size()))
	{
		lightmapRdrPass = nullptr;
		return 0;
	}
	--_FreeNearLightmapSlots;
	CPatchRdrPass* pass = _TextureNears[size_t(textNum)];
	const uint slot = static_cast<CTextureNear*>(pass->TextureDiffuse.getPtr())->getTileAndFillRect(map);
	_ULTotalNearPixels += sint32(VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE);
	++_NumTileLightMaps;
	lightmapRdrPass = pass;
	// Texture number and slot are packed into one id, which the methods below take apart again by
	// division and remainder.
	return uint(textNum) * NumTileLightMapsPerTexture + slot;
}

// Cells are 10 texels apart, 51 to a row, taking 510 of the 512 texels. Slot 52 lies in column 1
// and row 1, so x and y are both 11 / 512; the added texel skips the cell's border.
void CLandscape::getTileLightMapUvScaleBias(uint tileLightMapId, CVector& uvScaleBias) const
{
	const uint slot = tileLightMapId % NumTileLightMapsPerTexture;
	const float texel = 1.f / 512.f;
	uvScaleBias.x = float(slot % 51) * 10.f * texel + texel;
	uvScaleBias.y = float(slot / 51) * 10.f * texel + texel;
	uvScaleBias.z = 4.f * texel;
}

// Frees the slot and reverses the three counters raised by getTileLightMap, so an id may be
// released only once. An id past the last texture is ignored.
void CLandscape::releaseTileLightMap(uint tileLightMapId)
{
	const uint textNum = tileLightMapId / NumTileLightMapsPerTexture;
	vxassert(textNum<_TextureNears.size());
	if (textNum >= _TextureNears.size())
		return;
	static_cast<CTextureNear*>(_TextureNears[textNum]->TextureDiffuse.getPtr())
	    ->releaseTile(tileLightMapId % NumTileLightMapsPerTexture);
	++_FreeNearLightmapSlots;
	_ULTotalNearPixels -= sint32(VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE);
	--_NumTileLightMaps;
}

// Writes new colours into a slot already held; its id and coordinates stay valid and no counter
// moves.
void CLandscape::refillTileLightMap(uint tileLightMapId, const CRGBA map[VX_TILE_LIGHTMAP_SIZE * VX_TILE_LIGHTMAP_SIZE])
{
	const uint textNum = tileLightMapId / NumTileLightMapsPerTexture;
	vxassert(textNum<_TextureNears.size());
	if (textNum >= _TextureNears.size())
		return;
	static_cast<CTextureNear*>(_TextureNears[textNum]->TextureDiffuse.getPtr())
	    ->refillRect(tileLightMapId % NumTileLightMapsPerTexture, map);
}

// ---------------------------------------------------------------------------------------------
// Tile callbacks, shadow reception and the near update-lighting ring.

void CLandscape::notifyTileAdded(const CTileCreatedInfo& info)
{
	// Called straight from the loop over the list, so a callback should not add or remove
	// callbacks while it runs.
	for (ITileCallback* cb : _TileCallbacks)
		cb->onTileAdded(info);
}

void CLandscape::notifyTileRemoved(sint64 tileId)
{
	for (ITileCallback* cb : _TileCallbacks)
		cb->onTileRemoved(tileId);
}

void CLandscape::linkPatchToNearRing(CPatch* patch)
{
	// The first patch becomes the cursor. Later ones are linked before it, which puts them at the
	// end of the round.
	if (!_ULNearCursor)
		_ULNearCursor = patch;
	else
		patch->linkBeforeNearUL(_ULNearCursor);
}

void CLandscape::unlinkPatchFromNearRing(CPatch* patch)
{
	if (patch == _ULNearCursor)
	{
		// The cursor steps to the next patch, or to null if this was the only one. The block
		// cursor counted within the patch that leaves, so it starts again at zero.
		_ULNearCursor = patch->getNextNearUL() == patch ? nullptr : patch->getNextNearUL();
		_ULNearBlockCursor = 0;
	}
	// A patch without a successor was never linked, so there is nothing to undo.
	if (patch->getNextNearUL())
		patch->unlinkNearUL();
}

// ---------------------------------------------------------------------------------------------
// Rendering.

namespace
{

// The lock of the pass triangle array between init and draw; null outside.
CIndexBufferReadWrite*& passTriLock()
{
	static CIndexBufferReadWrite* lock = nullptr;
	return lock;
}

} // namespace

// Opens the shared index array for one pass. The tile and far render calls that follow write their
// indexes at PassTriCurPtr and count triangles in PassTriCount, and drawPassTriArray closes it.
// numIndexes must cover the whole pass, at three per triangle.
void CLandscape::initPassTriArray(CPatchRdrPass& /* pass */, uint32 numIndexes)
{
	using G = CLandscapeGlobals;
	CIndexBuffer& ib = G::passTriArray();
	ib.setFormat(CIndexBuffer::Indices32);
	if (ib.getNumIndexes() != numIndexes)
		ib.setNumIndexes(numIndexes);
	vxassert(!CLandscapeGlobals::passTriArray().isLocked());
	if (ib.isLocked())
		return;
	// Static because the lock has to outlive this call and last until drawPassTriArray releases
	// it.
	static CIndexBufferReadWrite lock;
	ib.lock(lock);
	G::PassTriCurPtr = static_cast<uint32*>(lock.getPtr());
	G::PassTriWritePosition = 0;
	G::PassTriIndexFormat = ib.getFormat();
	G::PassTriCount = 0;
	passTriLock() = &lock;
}

void CLandscape::drawPassTriArray(CMaterial& mat)
{
	using G = CLandscapeGlobals;
	CIndexBuffer& ib = G::passTriArray();
	vxassert(CLandscapeGlobals::passTriArray().isLocked());
	// Unlocked before drawing, since the driver is about to read the buffer; the cursor is cleared
	// because its address ends with the lock.
	if (CIndexBufferReadWrite* lock = passTriLock())
		lock->unlock();
	passTriLock() = nullptr;
	G::PassTriCurPtr = nullptr;
	// A pass that wrote no triangle, or a call made outside render, where PassDriver is null,
	// draws nothing.
	if (G::PassTriCount > 0 && G::PassDriver)
	{
		G::PassDriver->activeIndexBuffer(ib);
		G::PassDriver->renderTriangles(mat, 0, G::PassTriCount);
	}
	G::PassTriCount = 0;
}

// Dynamic lighting: every context's lightmap is cleared, each light is added to the patches its
// box and sphere reach, and each light of the last frame lets go of its patch.
void CLandscape::applyDynamicLights(const std::vector<CPointLight*>& pls)
{
	refreshGlobalsAndLock(CVector::Zero);
	const auto forEachContextPatch = [&](auto f)
	{
		for (CPatchDLMContext* ctx = _PatchDLMContextList.Root; ctx;)
		{
			// The call may delete the context.
			CPatchDLMContext* next = CTessList<CPatchDLMContext>::next(ctx);
			f(ctx->getPatch());
			ctx = next;
		}
	};
	forEachContextPatch([](CPatch* p) { p->beginDLMLighting(); });
	// Kept from one call to the next.
	_DLMLights.resize(pls.size());
	// Null entries keep their index, so _DLMLights[i] still matches pls[i]; the slot may hold an
	// older light and is skipped again below.
	for (size_t i = 0; i < pls.size(); ++i)
		if (pls[i])
			_DLMLights[i].compile(*pls[i], _PointLightDiffuse, _DLMMaxRange);
	for (size_t i = 0; i < pls.size(); ++i)
	{
		if (!pls[i])
			continue;
		const CPatchDLMPointLight& pl = _DLMLights[i];
		_PatchGrid.clearSelection();
		// The grid gives a rough choice by box. The sphere test then drops patches that only the
		// corners of the box reach, before the costlier lighting.
		_PatchGrid.select(pl.BBox.getMin(), pl.BBox.getMax());
		for (auto it = _PatchGrid.begin(); it != _PatchGrid.end(); ++it)
		{
			CPatch* pa = (*it).Patch;
			if (!pa || !pa->Zone)
				continue;
			if (pa->Zone->getPatchSphere(pa->PatchId).intersect(pl.BSphere))
				pa->addDLMLight(pl);
		}
	}
	forEachContextPatch([](CPatch* p) { p->endDLMLighting(); });
	unlockRenderBuffers(false);
}

uint CLandscape::getDLMMemoryLoad() const
{
	size_t load = size_t(_DynamicLightmap ? _DynamicLightmap->getSize() * 4 : 0);
	for (const CPatchDLMContext* ctx = _PatchDLMContextList.Root; ctx; ctx = CTessList<CPatchDLMContext>::next(ctx))
		load += ctx->getMemoryUsage();
	return uint(load);
}

namespace
{

// f(context, patch) for each context whose patch is drawn, in list order.
template <class F> void forDrawnDLMContexts(CTessList<CPatchDLMContext>& list, F f)
{
	// The successor is read after f has run, so f must not delete its context.
	for (CPatchDLMContext* ctx = list.Root; ctx; ctx = CTessList<CPatchDLMContext>::next(ctx))
	{
		const CPatch* pa = ctx->getPatch();
		if (pa && !pa->isRenderClipped())
			f(*ctx, *pa);
	}
}

} // namespace

void CLandscape::setupTilePassMaterial(uint pass)
{
	CMaterial& m = _TilePassMaterial;
	m.texEnvOpRGB(0, CMaterial::Replace);
	m.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
	m.texEnvOpAlpha(0, CMaterial::Replace);
	m.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
	// Stage 1 starts as a copy of stage 0, so nothing lingers from the previous pass; each case
	// then overrides only what it needs.
	m.setTexEnvMode(1, m.getTexEnvMode(0));
	switch (pass)
	{
		case VX3D_TILE_PASS_RGB0:
			// The base layer is opaque and covers whatever lies behind; the later passes blend
			// onto it.
			m.setBlend(false);
			break;
		case VX3D_TILE_PASS_RGB1:
		case VX3D_TILE_PASS_RGB2:
			m.setBlend(true);
			m.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
			// Colour passes through from stage 0 while alpha comes from the second texture, so
			// that texture masks where the layer shows.
			m.texEnvOpRGB(1, CMaterial::Replace);
			m.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
			m.texEnvOpAlpha(1, CMaterial::Replace);
			m.texEnvArg0Alpha(1, CMaterial::Texture, CMaterial::SrcAlpha);
			break;
		case VX3D_TILE_PASS_ADD:
			m.setBlend(true);
			m.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendOne);
			// Alpha is the constant 255 times the mask of stage 1, and the masked colour is added
			// to the frame.
			m.texEnvArg0Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
			m.texConstantColor(0, CRGBA(255, 255, 255, 255));
			m.texEnvOpRGB(1, CMaterial::Replace);
			m.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
			m.texEnvOpAlpha(1, CMaterial::Modulate);
			m.texEnvArg0Alpha(1, CMaterial::Texture, CMaterial::SrcAlpha);
			m.texEnvArg1Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
			break;
		case VX3D_TILE_PASS_LIGHTMAP:
			m.setBlend(true);
			// Multiplies the frame by the source colour, here the sum of tile and dynamic
			// lightmaps: a frame value of 200 under a light of 128 becomes about 100.
			m.setBlendFunc(CMaterial::BlendZero, CMaterial::BlendSrcColor);
			m.texEnvOpRGB(1, CMaterial::Add);
			m.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
			m.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcColor);
			break;
		default:
			vxstop;
			break;
	}
}

// Draws one frame. Old render lists are cleared, the zones pre-render and fill the vertex buffers,
// lost buffers are refilled, and vertices are geomorphed in software where no vertex program runs.
// Only then are the buffers unlocked and drawn: tiles first, then both far levels, then
// vegetation. The pyramid's four planes become the clip planes of the tess blocks.
void CLandscape::render(const CVector& refineCenter, const CVector& frontVector, const CPlane pyramid[4],
                        bool doTileAddPass)
{
	using G = CLandscapeGlobals;
	IDriver* driver = _RenderDriver;
	vxassert(driver);
	if (!driver)
		return;
	CScene* scene = getScene();
	IShadowProjectCallback* wrapper = scene ? scene->getShadowProjectCallback() : nullptr;
	if (wrapper)
		wrapper->begin();

	++G::RenderDate;
	for (uint32& c : G::PassProfile)
		c = 0;
	refreshGlobalsAndLock(refineCenter);

	{
		HTIMER_SCOPE("VX3D_Landscape_Render_Clear");
		for (CSmartPtr<CPatchRdrPass>& pass : _FarTexturePasses)
			pass->clearAllRenderList();
		// Elements of a set are const. The cast holds only as long as the render lists play no
		// part in the set's ordering.
		for (const CPatchRdrPass& pass : _TileRdrPassSet)
			const_cast<CPatchRdrPass&>(pass).clearAllRenderList();
		for (CSmartPtr<CPatchRdrPass>& pass : _TextureNears)
			pass->clearAllRenderList();
	}
	{
		HTIMER_SCOPE("VX3D_Landscape_Render_PreRender");
		for (uint i = 0; i < VX3D_TESSBLOCK_NUM_CLIP_PLANE; ++i)
			G::CurrentClipPlanes[i] = pyramid[i];
		// The patches of the zones not clipped out, for the software geomorph, listed as the zones
		// are walked. A zone's are geomorphed once the next listed zone is pre-rendered, while
		// what both read of them is still at hand and the walk can fetch ahead into the next,
		// until a buffer is reallocated (its lock may have moved): the buffers are then filled
		// again and every listed patch geomorphed after the pre-render. A patch's geomorph writes
		// its own slots only, from its vertices and the frame, so the later pre-render of other
		// patches changes nothing it wrote.
		std::vector<CPatch*>& patches = _SoftGeomorphPatches;
		patches.clear();
		_SoftGeomorphDone = !_VertexProgramOk;
		size_t geomorphed = 0;
		const auto geomorphListed = [&](size_t end)
		{
			// Once one buffer has been reallocated the flag stays false for this walk, which
			// leaves the whole list to the later geomorph.
			for (const CLandscapeVBAllocator* a : {&_Far0VBAllocator, &_Far1VBAllocator, &_TileVBAllocator})
				_SoftGeomorphDone = _SoftGeomorphDone && !a->reallocationOccurs();
			// The last argument is the number of patches already listed beyond this range, which
			// may be fetched ahead.
			if (_SoftGeomorphDone && end > geomorphed)
				CPatch::computeSoftGeomorph(patches.data() + geomorphed, end - geomorphed, patches.size() - end);
			geomorphed = end;
		};
		for (auto& z : Zones)
		{
			CZone& zone = *z.second;
			zone.preRender();
			const size_t n = size_t(zone.getNumPatchs());
			if (!_VertexProgramOk && n > 0 && zone.getClipState() != CZone::ClipOut)
			{
				// The list is filled by stepping from the first patch, which relies on a zone
				// keeping its patches side by side in memory.
				CPatch* const first = zone.getPatch(0);
				const size_t at = patches.size();
				patches.resize(at + n);
				for (size_t i = 0; i < n; ++i)
					patches[at + i] = first + i;
				// Stops before this zone's own patches. With zones of 10 and 20 patches, the
				// second zone's turn handles 0 to 9, and the call after the loop handles 10 to 29.
				geomorphListed(at);
			}
		}
		if (!_VertexProgramOk)
			geomorphListed(patches.size());
	}

	CLandscapeVBAllocator* const allocators[3] = {&_Far0VBAllocator, &_Far1VBAllocator, &_TileVBAllocator};
	{
		HTIMER_SCOPE("VX3D_Landscape_Render_Refill");
		bool lost = false;
		// A buffer the driver no longer holds lost its content.
		for (CLandscapeVBAllocator* a : allocators)
			lost = lost || a->reallocationOccurs() ||
			       (a->getNumVerticesAllocated() > 0 && a->getDriver() && !a->getVertexBuffer().isResident());
		if (lost)
			_MustRefillVB = true;
		// Software geomorph rewrites the visible vertices each frame, so only the vertex program
		// path must refill after a new threshold.
		if (_VertexProgramOk && _ThresholdChangePending != 0)
		{
			_ThresholdChangePending = 0;
			_MustRefillVB = true;
		}
		if (_MustRefillVB)
		{
			_MustRefillVB = false;
			// The refill overwrites what was geomorphed during the walk, so that work has to be
			// done again.
			_SoftGeomorphDone = false;
			for (CLandscapeVBAllocator* a : allocators)
				a->resetReallocation();
			// A forced unlock followed by a fresh lock renews the buffer addresses in the globals
			// before anything is written through them.
			unlockRenderBuffers(true);
			refreshGlobalsAndLock(refineCenter);
			for (auto& z : Zones)
				if (z.second->getClipState() != CZone::ClipOut)
					for (sint i = 0; i < z.second->getNumPatchs(); ++i)
						z.second->getPatch(i)->fillVBIfVisible();
		}
	}
	{
		HTIMER_SCOPE("VX3D_Landscape_Render_SoftGeomorph");
		if (!_VertexProgramOk && !_SoftGeomorphDone)
			CPatch::computeSoftGeomorph(_SoftGeomorphPatches.data(), _SoftGeomorphPatches.size());
	}
	for (CLandscapeVBAllocator* a : allocators)
		a->resetReallocation();
	// Nothing writes vertices after this point, and the driver needs the buffers unlocked at any
	// depth to draw from them.
	unlockRenderBuffers(true);

	if (_VertexProgramOk)
	{
		// Where each program keeps its own constants both need them; where constants are shared,
		// one upload through the first program serves both.
		const uint n = driver->hasPerProgramConstants() ? 2 : 1;
		for (uint vp = 0; vp < n; ++vp)
		{
			CVertexProgramLandscape* prog = _TileVBAllocator.getVertexProgram(vp);
			if (!prog)
				continue;
			_TileVBAllocator.activateVP(vp);
			driver->setProgramConstantMatrix(0, prog->getBuiltinIndex(IProgram::ModelViewProjection),
			                                 IDriver::ModelViewProjection, IDriver::Identity);
			driver->setProgramConstant4f(0, prog->m_Idx.ProgramConstants0, 0, 1, 0.5f, 0);
			driver->setProgramConstant4f(0, prog->m_Idx.RefineCenter, refineCenter, 0);
			driver->setProgramConstant4f(0, prog->m_Idx.TileDist, G::TileFarDistanceSq, G::OOTileDistanceDeltaSq, 0, 0);
			driver->setProgramConstantFog(0, prog->getBuiltinIndex(IProgram::Fog));
			driver->setProgramConstant4f(0, prog->m_Idx.PZBModelPosition, _PZBModelPosition, 0);
		}
	}

	{
		HTIMER_SCOPE("VX3D_Landscape_Render_Tile");
		// One walk of the contexts: the tile patches' copied now, the far patches' listed for
		// their copy after the tile passes.
		_FarDLMContexts.clear();
		forDrawnDLMContexts(_PatchDLMContextList,
		                    [this](CPatchDLMContext& ctx, const CPatch& p)
		                    {
			                    // A patch with Far0 at zero and Far1 above it is passing between
			                    // levels, so it is copied now and listed for the far copy as well.
			                    if (p.Far0 == 0)
				                    ctx.copyToTexture(0, CRGBA(255, 255, 255, 255));
			                    if (p.Far0 > 0 || p.Far1 > 0)
				                    _FarDLMContexts.push_back(&ctx);
		                    });
		_TileVBAllocator.activate(0);
		G::PassDriver = driver;
		const CRGBA fogColor = driver->getFogColor();
		// The additive layer follows the lightmap, whose multiplication would otherwise darken it
		// too.
		static const uint TileOrder[5] = {VX3D_TILE_PASS_RGB0, VX3D_TILE_PASS_RGB1, VX3D_TILE_PASS_RGB2,
		                                  VX3D_TILE_PASS_LIGHTMAP, VX3D_TILE_PASS_ADD};
		for (uint passNum : TileOrder)
		{
			if (passNum == VX3D_TILE_PASS_ADD && !doTileAddPass)
				continue;
			if (_VertexProgramOk && passNum == VX3D_TILE_PASS_LIGHTMAP)
				_TileVBAllocator.activate(1);
			else if (_VertexProgramOk && passNum == VX3D_TILE_PASS_ADD)
				_TileVBAllocator.activate(0);
			setupTilePassMaterial(passNum);
			for (uint stage = 0; stage < 3; ++stage)
				_TilePassMaterial.setTexture(uint8(stage), nullptr);
			// The base pass has already been fogged, so later fog must be neutral: black adds
			// nothing in the additive pass, and white leaves the frame unchanged when multiplied.
			const CRGBA passFog = passNum == VX3D_TILE_PASS_ADD        ? CRGBA(0, 0, 0, 255)
			                      : passNum == VX3D_TILE_PASS_LIGHTMAP ? CRGBA(255, 255, 255, 255)
			                                                           : fogColor;
			driver->setupFog(driver->getFogStart(), driver->getFogEnd(), passFog);

			// The faces a pass's tile list holds in the face list of that pass.
			const auto faceCount = [](CPatchRdrPass& pass, uint listPass, uint facePass)
			{
				uint32 n = 0;
				// The first number of a face vector is its face count, so the array can be sized
				// exactly before anything is written.
				for (CRdrTileEntry* e = pass.getRdrTileRoot(listPass); e; e = e->Next)
					if (const uint32* fv = e->TileMaterial->TileFaceVectors[facePass])
						n += fv[0];
				return n;
			};
			if (passNum == VX3D_TILE_PASS_RGB0)
			{
				for (const CPatchRdrPass& cpass : _TileRdrPassSet)
				{
					CPatchRdrPass& pass = const_cast<CPatchRdrPass&>(cpass);
					const uint32 n = 3 * faceCount(pass, passNum, passNum);
					if (n == 0)
						continue;
					initPassTriArray(pass, n);
					_TilePassMaterial.setTexture(0, pass.TextureDiffuse);
					for (CRdrTileEntry* e = pass.getRdrTileRoot(passNum); e; e = e->Next)
						e->TileMaterial->renderTilePassRGB0();
					drawPassTriArray(_TilePassMaterial);
				}
			}
			else if (passNum == VX3D_TILE_PASS_LIGHTMAP)
			{
				_TilePassMaterial.setTexture(0, _DynamicLightmap);
				// Without a vertex program, stage 0 must read the third coordinate set to place
				// the dynamic lightmap; the route is put back after the pass.
				if (!_VertexProgramOk)
					driver->routeStageToTexCoord(0, 2);
				for (CSmartPtr<CPatchRdrPass>& pass : _TextureNears)
				{
					// The lightmap pass has its own tile lists but draws the faces of the base
					// layer, so the count uses the RGB0 vectors.
					const uint32 n = 3 * faceCount(*pass, passNum, VX3D_TILE_PASS_RGB0);
					if (n == 0)
						continue;
					initPassTriArray(*pass, n);
					_TilePassMaterial.setTexture(1, pass->TextureDiffuse);
					for (CRdrTileEntry* e = pass->getRdrTileRoot(passNum); e; e = e->Next)
						e->TileMaterial->renderTilePassLightmap();
					drawPassTriArray(_TilePassMaterial);
				}
				if (!_VertexProgramOk)
					driver->routeStageToTexCoord(0, 0);
			}
			else
			{
				for (const CPatchRdrPass& cpass : _TileRdrPassSet)
				{
					CPatchRdrPass& pass = const_cast<CPatchRdrPass&>(cpass);
					const uint32 n = 3 * faceCount(pass, passNum, passNum);
					if (n == 0)
						continue;
					initPassTriArray(pass, n);
					for (CRdrTileEntry* e = pass.getRdrTileRoot(passNum); e; e = e->Next)
						e->TileMaterial->renderTile(passNum);
					if (G::PassTriCount > 0)
					{
						_TilePassMaterial.setTexture(0, pass.TextureDiffuse);
						_TilePassMaterial.setTexture(1, pass.TextureAlpha);
					}
					drawPassTriArray(_TilePassMaterial);
				}
			}
		}
		driver->setupFog(driver->getFogStart(), driver->getFogEnd(), fogColor);
	}

	{
		HTIMER_SCOPE("VX3D_Landscape_Render_DLM");
		// Has to wait until the tile passes have drawn with the first copies, and to finish before
		// the far passes bind the same lightmap.
		for (CPatchDLMContext* ctx : _FarDLMContexts)
			ctx->copyToTexture(1, CRGBA(255, 255, 255, 255));
	}

	const auto renderFar = [&](int far)
	{
		CLandscapeVBAllocator& alloc = far == 0 ? _Far0VBAllocator : _Far1VBAllocator;
		alloc.activate(0);
		// The first far level is opaque; the second is blended over it through the vertex alpha.
		_FarPassMaterial.setBlend(far == 1);
		_FarPassMaterial.setTexture(1, _DynamicLightmap);
		for (CSmartPtr<CPatchRdrPass>& farPass : _FarTexturePasses)
		{
			CPatchRdrPass* pass = farPass;
			// An upper bound that sizes the index array; the number drawn is what the patches
			// actually write.
			const uint32 numTris = pass->getRdrFarFaces(uint(far)).MaxFaces;
			if (numTris == 0)
				continue;
			initPassTriArray(*pass, 3 * numTris);
			ITexture* tex = pass->TextureDiffuse;
			_FarPassMaterial.setTexture(0, tex);
			if (tex && tex->touched())
				driver->setupTexture(*tex);
			CPatch::renderFar(*pass, uint(far));
			drawPassTriArray(_FarPassMaterial);
		}
	};
	{
		HTIMER_SCOPE("VX3D_Landscape_Render_Far0");
		renderFar(0);
	}
	{
		HTIMER_SCOPE("VX3D_Landscape_Render_Far1");
		renderFar(1);
	}

	// Unbinds the textures so that the materials do not hold on to them between frames.
	for (uint8 stage = 0; stage < 4; ++stage)
	{
		_TilePassMaterial.setTexture(stage, nullptr);
		_FarPassMaterial.setTexture(stage, nullptr);
	}
	G::PassDriver = nullptr;
	if (_VertexProgramOk)
		driver->activeVertexProgram(nullptr);
	if (wrapper)
		wrapper->end();

	// Vegetation takes the dynamic lightmap of its tiles in one constant colour.
	if (isVegetableActive())
	{
		// Divides the vegetation colour by the light's diffuse: 64 against 127 gives 64 * 256 /
		// 128 = 128. The added one avoids a division by zero, and the result is capped at 255.
		const auto channel = [&](uint8 veg, uint8 mat)
		{ return uint8(std::min(255u, uint(veg) * 256 / (uint(mat) + 1))); };
		const CRGBA c(channel(_DLMVegetationColor.R, _PointLightDiffuse.R),
		              channel(_DLMVegetationColor.G, _PointLightDiffuse.G),
		              channel(_DLMVegetationColor.B, _PointLightDiffuse.B), 255);
		// Comes after the terrain passes, because these copies replace the lightmap content they
		// were drawn with.
		forDrawnDLMContexts(_PatchDLMContextList,
		                    [&c](CPatchDLMContext& ctx, const CPatch& p)
		                    {
			                    if (p.MasterBlock.TileMaterialCount > 0)
				                    ctx.copyToTexture(2, c);
		                    });
	}
	// Reset even when vegetation is off, so the count then reads zero rather than the last active
	// frame's figure.
	_Vegetables->resetNumFacesRendered();
	if (isVegetableActive())
	{
		const std::vector<CPlane> planes(pyramid, pyramid + 4);
		_Vegetables->render(refineCenter, frontVector, planes, _DynamicLightmap, driver);
	}
}

// ---------------------------------------------------------------------------------------------
// Pools.

CTessFace* CLandscape::allocTessFace()
{
	// Each new face joins _NewLeaves, right after the head, so refine will test it and meets the
	// newest first.
	CTessFace* f = _FacePool.allocate();
	f->linkAfter(_NewLeaves);
	return f;
}

void CLandscape::freeTessFace(CTessFace* f)
{
	if (!f)
		return;
	// The face may sit in any ring, so it is unlinked before the pool can reuse its memory;
	// otherwise its neighbours would still point at it.
	f->unlinkSelf();
	_FacePool.free(f);
}

} // namespace VX3D
