/*
 * Builds, relights and draws vegetation held in four shared vertex buffers, lit or unlit, each in
 * a hard and a soft version. A clip block holds sort blocks, which hold instance groups; a group
 * reserves its arrays with reserveIgCompile and is then filled by addInstance, which bakes
 * matrices and colours into vertices. Lighted groups form a ring that the update functions walk
 * with a budget counted in vertices. render draws the opaque passes and deals the sorted
 * transparent blocks out to blend layer models, which draw later and call back for their render
 * state.
 */
#include "vyx/3d/vegetable_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vegetable_blend_layer_model.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Maps 0 to 1 onto 0 to 255, rounding down, so 0.5 gives 127. The negated comparison sends NaN to
// 0 along with negative values, and values of 1 or more give 255, because casting a float outside
// the byte range is undefined.
uint8 toByte(float f)
{
	const float v = std::floor(255.f * f);
	if (!(v > 0.f))
		return 0;
	return v >= 255.f ? uint8(255) : uint8(v);
}

// Shifting by 8 divides by 256 instead of 255, so 200 times 128 gives 100, but 255 times 255 gives
// 254. The alpha of a is passed through.
CRGBA modulateRGB(CRGBA a, CRGBA b)
{
	return CRGBA(uint8((uint32(a.R) * b.R) >> 8), uint8((uint32(a.G) * b.G) >> 8), uint8((uint32(a.B) * b.B) >> 8),
	             a.A);
}

// Converts between RGBA and BGRA byte order in either direction, since applying it twice restores
// the colour.
CRGBA swapRB(CRGBA c)
{
	return CRGBA(c.B, c.G, c.R, c.A);
}

// The sort value of a projection, saturated to the 16-bit range.
sint16 sortValue(float v)
{
	// NaN fails the first test and becomes -32768; both limits are checked before the cast because
	// converting an out-of-range float to sint16 is undefined.
	const float f = std::floor(v);
	if (!(f > -32768.f))
		return sint16(-32768);
	if (f > 32767.f)
		return sint16(32767);
	return sint16(f);
}

// Keeps an allocator's mirror locked around a burst of writes when the caller did not.
class CLockGuard
{
public:
	// _Mine records whether this guard took the lock. An allocator already locked by lockBuffers
	// is left as it is, so a guard cannot end a lock that belongs to the caller.
	explicit CLockGuard(CVegetableVBAllocator& a) : _A(a), _Mine(a.isVBHardOk() && !a.bufferLocked())
	{
		if (_Mine)
			_A.lockBuffer();
	}
	~CLockGuard()
	{
		if (_Mine)
			_A.unlockBuffer();
	}
	CLockGuard(const CLockGuard&) = delete;
	CLockGuard& operator=(const CLockGuard&) = delete;

private:
	CVegetableVBAllocator& _A;
	bool _Mine;
};

// Finds one vertex component by bytes: vertex 3 of a 48-byte format with offset 12 lies at 3 * 48
// + 12 = 156.
template <class T> T* at(uint8* base, uint32 vertex, uint32 size, uint32 off)
{
	return reinterpret_cast<T*>(base + size_t(vertex) * size + off);
}

// The colours an instance writes: primary, secondary and its two point lights'.
struct CInstanceColours
{
	// The alpha channels of these two carry dlmUV.U and dlmUV.V, not an opacity.
	CRGBA Primary, Secondary;
	CRGBA PointLights[2];
};

// An instance's write into an allocator's mirror: the allocator kept locked, the shape's
// vertices read, the mirror written, and the colours in the mirror's byte order.
struct CInstanceWrite
{
	// The point lights' colours are the lights' modulated by the instance's diffuse colour.
	CInstanceWrite(CVegetableVBAllocator& alloc, CVertexBuffer& shapeVB, CRGBA primary, CRGBA secondary,
	               const CVegetableLightInfo& lights, CRGBA diffuse)
	    : Keep(alloc),
	      DstVB(alloc.getSoftwareVertexBuffer()), Colours{
	                                                  primary, secondary, {CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255)}}
	{
		// Slots beyond NumLights keep the opaque black set above, and a third light or more is
		// ignored because PointLights has two entries.
		for (uint32 i = 0; i < lights.NumLights && i < 2; ++i)
		{
			Colours.PointLights[i] = modulateRGB(lights.Color[i], diffuse);
			Colours.PointLights[i].A = 255;
		}
		// Turning the colours over once here is enough: the lighting code treats R, G and B alike,
		// so its results come out in the order of its inputs and can be written as they are.
		if (alloc.isBGRA())
			for (CRGBA* c : {&Colours.Primary, &Colours.Secondary, &Colours.PointLights[0], &Colours.PointLights[1]})
				*c = swapRB(*c);
		shapeVB.lock(Src);
		DstVB.lock(Dst);
		Base = static_cast<uint8*>(Dst.getVertexCoordPointer(0));
		VertexSize = DstVB.getVertexSize();
	}

	// Declared first, so that it is built before the buffer locks and destroyed after them; moving
	// it down would release the allocator's lock while Src and Dst still stand.
	CLockGuard Keep;
	CVertexBuffer& DstVB;
	CInstanceColours Colours;
	CVertexBufferRead Src;
	CVertexBufferReadWrite Dst;
	uint8* Base = nullptr;
	uint32 VertexSize = 0;
};

} // namespace

// At least one blend layer is made, because render divides by their number. The models do not
// exist before createVegetableBlendLayersModels, so the layer slots start as null.
CVegetableManager::CVegetableManager(uint32 maxVertexVbHardUnlit, uint32 maxVertexVbHardLighted, uint32 nbBlendLayers,
                                     float blendLayerDistMax)
    : _NumBlendLayers(std::max(nbBlendLayers, uint32(1))), _BlendLayerDistMax(blendLayerDistMax)
{
	vxassert((uint)(CVegetableVBAllocator::VBTypeCount) == 2);
	_HardAllocators[CVegetableVBAllocator::VBTypeLighted].init(CVegetableVBAllocator::VBTypeLighted,
	                                                           maxVertexVbHardLighted);
	_HardAllocators[CVegetableVBAllocator::VBTypeUnlit].init(CVegetableVBAllocator::VBTypeUnlit, maxVertexVbHardUnlit);
	_SoftAllocators[CVegetableVBAllocator::VBTypeLighted].init(CVegetableVBAllocator::VBTypeLighted, 0);
	_SoftAllocators[CVegetableVBAllocator::VBTypeUnlit].init(CVegetableVBAllocator::VBTypeUnlit, 0);

	_DirectionalLight = CVector(0.f, 1.f, -1.f).normed();
	// One full turn in 64 steps: entry 0 is 1, entry 16 about 0 and entry 32 is -1. render reads
	// it half a turn ahead for the wind table.
	for (uint i = 0; i < 64; ++i)
		_CosTable[i] = float(std::cos(2.0 * 3.14159265358979323846 * i / 64.0));
	for (uint i = 0; i < 64; ++i)
		_WindLut[i] = _WindLutDelta[i] = CVector2f(0.f, 0.f);

	_ZSortModelLayers.assign(_NumBlendLayers, nullptr);
	_ZSortModelLayersUW.assign(_NumBlendLayers, nullptr);

	_Material.initUnlit();
	_Material.setAlphaTest(true);
	_Material.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
}

CVegetableManager::~CVegetableManager()
{
	for (auto& pass : _VertexPrograms)
		for (auto& vp : pass)
			vp = nullptr;
	_ActiveVertexProgram = nullptr;
	// The layer models leave the scene; those the scene deleted first were forgotten already.
	if (_Scene)
		for (auto* v : {&_ZSortModelLayers, &_ZSortModelLayersUW})
			for (CVegetableBlendLayerModel*& m : *v)
				if (m)
				{
					// Cleared before deleteModel, because the model's destructor otherwise calls
					// forgetBlendLayerModel on a manager that is being destroyed.
					m->VegetableManager = nullptr;
					m->SortBlocks.clear();
					_Scene->deleteModel(m);
					m = nullptr;
				}
	_Scene = nullptr;
}

bool CVegetableManager::doubleSidedRdrPass(uint32 rdrPass)
{
	vxassert(rdrPass<VX3D_VEGETABLE_NRDRPASS);
	return rdrPass == VX3D_VEGETABLE_RDRPASS_LIGHTED_2SIDED || rdrPass == VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED ||
	       rdrPass == VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT;
}

// ---------------------------------------------------------------------------------------------
// Driver.

void CVegetableManager::updateDriver(IDriver* driver)
{
	vxassert(driver);
	if (!driver)
		return;
	for (CVegetableVBAllocator& a : _HardAllocators)
		a.updateDriver(driver);
	for (CVegetableVBAllocator& a : _SoftAllocators)
		a.updateDriver(driver);
	// Vertex programs are made again for a new driver, one with fog and one without for each pass.
	// render calls this function on every frame with visible blocks, so the test also avoids
	// rebuilding them each time.
	if (driver != _LastDriver)
	{
		_LastDriver = driver;
		for (uint32 pass = 0; pass < VX3D_VEGETABLE_NRDRPASS; ++pass)
		{
			initVertexProgram(pass, true);
			initVertexProgram(pass, false);
		}
	}
}

void CVegetableManager::initVertexProgram(uint32 rdrPass, bool fogEnabled)
{
	vxassert(_LastDriver);
	if (rdrPass >= VX3D_VEGETABLE_NRDRPASS)
		return;
	_VertexPrograms[rdrPass][fogEnabled ? 1 : 0] = new CVertexProgramVeget(rdrPass, fogEnabled);
}

// Holds the locks over a burst of addInstance and lighting calls, whose CLockGuard then finds the
// buffers locked and leaves them so. Without it each call locks and unlocks its hard allocator on
// its own.
void CVegetableManager::lockBuffers()
{
	for (CVegetableVBAllocator& a : _HardAllocators)
		a.lockBuffer();
	for (CVegetableVBAllocator& a : _SoftAllocators)
		a.lockBuffer();
	_BuffersLocked = true;
}

void CVegetableManager::unlockBuffers()
{
	for (CVegetableVBAllocator& a : _HardAllocators)
		a.unlockBuffer();
	for (CVegetableVBAllocator& a : _SoftAllocators)
		a.unlockBuffer();
	_BuffersLocked = false;
}

CVegetableVBAllocator& CVegetableManager::getVBAllocatorForRdrPassAndVBHardMode(uint32 rdrPass, bool vbHardMode)
{
	// The z-sorted pass shares the unlit allocator with the two plain unlit passes, so a vertex
	// count taken from it covers the three of them.
	CVegetableVBAllocator* set = vbHardMode ? _HardAllocators : _SoftAllocators;
	switch (rdrPass)
	{
		case VX3D_VEGETABLE_RDRPASS_LIGHTED:
		case VX3D_VEGETABLE_RDRPASS_LIGHTED_2SIDED:
			return set[CVegetableVBAllocator::VBTypeLighted];
		case VX3D_VEGETABLE_RDRPASS_UNLIT:
		case VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED:
		case VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT:
			return set[CVegetableVBAllocator::VBTypeUnlit];
		default:
			vxassertmsg(false, ("getVBAllocatorForRdrPassAndVBHardMode"));
			return _SoftAllocators[CVegetableVBAllocator::VBTypeLighted];
	}
}

// ---------------------------------------------------------------------------------------------
// Vegetation objects.

CVegetableClipBlock* CVegetableManager::createClipBlock()
{
	CVegetableClipBlock* cb = _ClipBlockPool.allocate();
	// A block without instance groups waits in the idle list, and createIg moves it to the active
	// one that render walks.
	_IdleClipBlockList.append(cb);
	return cb;
}

// Deletion goes from the inside out: groups, then sort blocks, then the clip block. A block
// without sort blocks can have no groups, so it stands in the idle list it is removed from.
void CVegetableManager::deleteClipBlock(CVegetableClipBlock* clipBlock)
{
	if (!clipBlock)
		return;
	vxassert(clipBlock->_SortBlockList.size() == 0);
	// Its sort blocks would be left pointing at freed memory: kept.
	if (clipBlock->_SortBlockList.size() != 0)
		return;
	_IdleClipBlockList.remove(clipBlock);
	_ClipBlockPool.free(clipBlock);
}

// center and radius have to be right from the start, because addInstance turns triangle positions
// into 16-bit sort values relative to them and does not revisit the values stored earlier.
CVegetableSortBlock* CVegetableManager::createSortBlock(CVegetableClipBlock* clipBlock, const CVector& center,
                                                        float radius)
{
	vxassert(clipBlock);
	if (!clipBlock)
		return nullptr;
	CVegetableSortBlock* sb = _SortBlockPool.allocate();
	sb->_Owner = clipBlock;
	sb->_Center = center;
	sb->_Radius = radius;
	clipBlock->_SortBlockList.append(sb);
	return sb;
}

// Refused while instance groups are left, since they point back to the block through _SortOwner.
void CVegetableManager::deleteSortBlock(CVegetableSortBlock* sortBlock)
{
	if (!sortBlock)
		return;
	vxassert(sortBlock->_InstanceGroupList.size() == 0);
	if (sortBlock->_InstanceGroupList.size() != 0)
		return;
	// No layer may keep it for a draw.
	for (auto* v : {&_ZSortModelLayers, &_ZSortModelLayersUW})
		for (CVegetableBlendLayerModel* m : *v)
			if (m)
				m->SortBlocks.erase(std::remove(m->SortBlocks.begin(), m->SortBlocks.end(), sortBlock),
				                    m->SortBlocks.end());
	sortBlock->_Owner->_SortBlockList.remove(sortBlock);
	_SortBlockPool.free(sortBlock);
}

CVegetableInstanceGroup* CVegetableManager::createIg(CVegetableSortBlock* sortBlock)
{
	vxassert(sortBlock);
	if (!sortBlock)
		return nullptr;
	CVegetableInstanceGroup* ig = _InstanceGroupPool.allocate();
	ig->_SortOwner = sortBlock;
	ig->_ClipOwner = sortBlock->_Owner;
	CVegetableClipBlock* cb = ig->_ClipOwner;
	// The first group makes the clip block active. The count must be tested before it is raised,
	// or the block would stay idle and not be drawn.
	if (cb->_NumIgs == 0)
	{
		_IdleClipBlockList.remove(cb);
		_ActiveClipBlockList.append(cb);
	}
	++cb->_NumIgs;
	sortBlock->_InstanceGroupList.append(ig);
	// A sort block draws its sorted triangles from one vertex buffer, so its groups share one mode
	// for this pass and a new group takes over the mode in force.
	ig->_RdrPass[VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT].HardMode = sortBlock->ZSortHardMode;
	return ig;
}

void CVegetableManager::deleteIg(CVegetableInstanceGroup* ig)
{
	if (!ig)
		return;
	// When the relight stands at this group, the ring moves on to the next one and starts it from
	// its first pass. A group alone in the ring points to itself, which leaves no root.
	if (ig == _ULRootIg)
	{
		_ULRootIg = ig->_ULNext == ig ? nullptr : ig->_ULNext;
		_LightUpdatePass = 0;
		_LightUpdateInstance = 0;
	}
	// The min keeps the unsigned total from wrapping below zero.
	_LightUpdateTotalVertices -= std::min(_LightUpdateTotalVertices, ig->_ULNumVertices);
	ig->unlinkUL();

	for (uint32 pass = 0; pass < VX3D_VEGETABLE_NRDRPASS; ++pass)
	{
		CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[pass];
		const size_t numVertices = vegetRdrPass.NVertices;
		vxassert((uint)numVertices == vegetRdrPass.NVertices);
		CVegetableVBAllocator& alloc = getVBAllocatorForRdrPassAndVBHardMode(pass, vegetRdrPass.HardMode);
		// Slots go back to the allocator of the pass's present mode, which a swap may have
		// changed. NVertices counts the filled entries; the rest of Vertices is reserved space
		// without slots.
		for (uint32 i = 0; i < vegetRdrPass.NVertices && i < vegetRdrPass.Vertices.size(); ++i)
			alloc.deleteVertex(vegetRdrPass.Vertices[i]);
		vegetRdrPass.Vertices.clear();
	}

	CVegetableSortBlock* sb = ig->_SortOwner;
	CVegetableClipBlock* cb = ig->_ClipOwner;
	// The sort block's triangles still include those of this group, so it is marked dirty.
	if (ig->_HasZSortPassInstances)
		sb->_Dirty = true;
	sb->_InstanceGroupList.remove(ig);
	_InstanceGroupPool.free(ig);

	--cb->_NumIgs;
	if (cb->_NumIgs == 0)
	{
		_ActiveClipBlockList.remove(cb);
		_IdleClipBlockList.append(cb);
	}
}

// ---------------------------------------------------------------------------------------------
// Shapes.

CVegetableShape* CVegetableManager::getVegetableShape(const std::string& shapeName)
{
	// Shapes are loaded once and owned by _Shapes, so the pointers handed out last as long as the
	// entry. A failed load is not stored: it returns null and the next request tries the file
	// again.
	auto found = _Shapes.find(shapeName);
	if (found != _Shapes.end())
		return found->second.get();
	auto shape = std::make_unique<CVegetableShape>();
	try
	{
		if (!shape->loadShape(shapeName))
		{
			vxwarning("CVegetableManager::getVegetableShape could not load shape file '%s'", shapeName.c_str());
			return nullptr;
		}
	}
	catch (const Exception& e)
	{
		vxwarning("CVegetableManager::getVegetableShape error while loading shape file '%s' : '%s'", shapeName.c_str(),
		          e.what());
		return nullptr;
	}
	CVegetableShape* ret = shape.get();
	_Shapes.emplace(shapeName, std::move(shape));
	return ret;
}

// ---------------------------------------------------------------------------------------------
// Instances.

uint32 CVegetableManager::getRdrPassInfoForShape(const CVegetableShape* shape, TVegetableWater vegetWaterState,
                                                 bool& instanceLighted, bool& instanceDoubleSided, bool& instanceZSort,
                                                 bool& destLighted, bool& precomputeLighting) const
{
	instanceLighted = shape->Lighted;
	instanceDoubleSided = shape->DoubleSided;
	// A shape crossing the water cannot be sorted above or under it.
	instanceZSort = shape->AlphaBlend && vegetWaterState != WaterIntersect;
	// A lighted shape goes one of two ways: its normals are written for the vertex program
	// (destLighted), or its light is computed into the vertex colours (precomputeLighting), in
	// which case it is drawn in an unlit pass. Both are false for an unlit shape.
	destLighted = instanceLighted && !shape->PrecomputedLighting;
	precomputeLighting = instanceLighted && shape->PrecomputedLighting;
	if (destLighted)
		return instanceDoubleSided ? VX3D_VEGETABLE_RDRPASS_LIGHTED_2SIDED : VX3D_VEGETABLE_RDRPASS_LIGHTED;
	// A single-sided shape takes the plain unlit pass even when it blends, so instanceZSort can be
	// true without the z-sorted pass being chosen. addInstance therefore compares the pass itself.
	if (!instanceDoubleSided)
		return VX3D_VEGETABLE_RDRPASS_UNLIT;
	return instanceZSort ? VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT : VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED;
}

void CVegetableManager::reserveIgAddInstances(CVegetableInstanceGroupReserve& reserve, const CVegetableShape* shape,
                                              TVegetableWater vegetWaterState, uint32 numInstances) const
{
	if (!shape)
		return;
	bool lighted, doubleSided, zsort, destLighted, precompute;
	const uint32 pass =
	    getRdrPassInfoForShape(shape, vegetWaterState, lighted, doubleSided, zsort, destLighted, precompute);
	auto& r = reserve._RdrPass[pass];
	// Counts add up over the calls, so several shapes can share a group. The water state has to be
	// the one later given to addInstance, because it can change the pass and the room would be
	// reserved in the wrong place.
	r.NVertices += numInstances * shape->VB.getNumVertices();
	r.NTriangles += (numInstances * shape->getNumIndices()) / 3;
	// Shapes with precomputed light count here as well, since their colours are rewritten when the
	// light changes.
	if (lighted)
		r.NLightedInstances += numInstances;
}

// Runs once on an empty group, before addInstance. Arrays get their final size here, and
// addInstance refuses an instance that does not fit instead of growing them.
void CVegetableManager::reserveIgCompile(CVegetableInstanceGroup* ig, const CVegetableInstanceGroupReserve& reserve)
{
	vxassert(ig);
	if (!ig)
		return;
	for (const CVegetableRdrPass& vegetRdrPass : ig->_RdrPass)
	{
		vxassert(vegetRdrPass.TriangleIndices.getNumIndexes()==0);
		vxassert(vegetRdrPass.TriangleLocalIndices.size()==0);
		vxassert(vegetRdrPass.Vertices.size()==0);
		vxassert(vegetRdrPass.LightedInstances.size()==0);
	}
	vxassert(ig->_TriangleQuadrantOrderArray.size()==0);
	vxassert(ig->_TriangleQuadrantOrderNumTriangles==0);

	for (uint32 pass = 0; pass < VX3D_VEGETABLE_NRDRPASS; ++pass)
	{
		CVegetableRdrPass& p = ig->_RdrPass[pass];
		const auto& r = reserve._RdrPass[pass];
		// Index width follows the buffer: 16 bits in hard mode, 32 bits in soft mode.
		p.TriangleIndices.setFormat(p.HardMode ? CIndexBuffer::Indices16 : CIndexBuffer::Indices32);
		p.TriangleIndices.setNumIndexes(r.NTriangles * 3);
		p.TriangleLocalIndices.resize(size_t(r.NTriangles) * 3);
		p.Vertices.resize(r.NVertices);
		p.LightedInstances.resize(r.NLightedInstances);
	}
	const uint32 t = reserve._RdrPass[VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT].NTriangles;
	ig->_TriangleQuadrantOrderArray.resize(size_t(VX3D_VEGETABLE_NUM_QUADRANT) * t);
	// The quadrants lie one after another in a single array, t values each: with t = 100, quadrant
	// 3 begins at 300. The pointers are set after the resize and would dangle if the array were
	// moved by another one.
	if (t > 0)
		for (uint q = 0; q < VX3D_VEGETABLE_NUM_QUADRANT; ++q)
			ig->_TriangleQuadrantOrders[q] = ig->_TriangleQuadrantOrderArray.data() + size_t(q) * t;
}

// The checks that can refuse the instance come before a slot is allocated or a count raised, so a
// refusal leaves the group as it was.
void CVegetableManager::addInstance(CVegetableInstanceGroup* ig, CVegetableShape* shape, const CMatrix& mat,
                                    const CRGBAF& ambientColor, const CRGBAF& diffuseColor, float bendFactor,
                                    float bendPhase, float bendFreqFactor, float blendDistMax,
                                    TVegetableWater vegetWaterState, CVegetableUV8 dlmUV)
{
	vxassert(ig && shape);
	if (!ig || !shape)
		return;
	bool instanceLighted, instanceDoubleSided, instanceZSort, destLighted, precomputeLighting;
	const uint32 rdrPass = getRdrPassInfoForShape(shape, vegetWaterState, instanceLighted, instanceDoubleSided,
	                                              instanceZSort, destLighted, precomputeLighting);
	CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[rdrPass];
	const bool bestSided = precomputeLighting && shape->BestSidedLighting;
	const bool zsortPass = rdrPass == VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT;

	const uint32 numNewVertices = shape->VB.getNumVertices();
	const uint32 numNewIndices = shape->getNumIndices();
	const uint32 numNewTris = numNewIndices / 3;
	// Beyond the reservation: a caller error, nothing is written.
	vxassert(vegetRdrPass.NVertices + numNewVertices <= vegetRdrPass.Vertices.size());
	vxassert(vegetRdrPass.NTriangles * 3 + numNewIndices <= vegetRdrPass.TriangleIndices.getNumIndexes());
	if (vegetRdrPass.NVertices + numNewVertices > vegetRdrPass.Vertices.size() ||
	    vegetRdrPass.NTriangles * 3 + numNewIndices > vegetRdrPass.TriangleIndices.getNumIndexes() ||
	    vegetRdrPass.NTriangles * 3 + numNewIndices > vegetRdrPass.TriangleLocalIndices.size())
		return;
	if (zsortPass)
	{
		vxassert((ig->_TriangleQuadrantOrderNumTriangles + numNewTris) * VX3D_VEGETABLE_NUM_QUADRANT <=
		         ig->_TriangleQuadrantOrderArray.size());
		if ((ig->_TriangleQuadrantOrderNumTriangles + numNewTris) * VX3D_VEGETABLE_NUM_QUADRANT >
		    ig->_TriangleQuadrantOrderArray.size())
			return;
		// The sort block numbers its triangles in 16 bits: an instance past that is left out.
		CVegetableSortBlock* sb = ig->_SortOwner;
		// The 16-bit numbering covers the whole sort block, so the triangles of its other groups
		// count too. Since triangles are added after this test, the sum stays within MaxTriangles
		// and the subtraction below does not wrap.
		uint32 sorted = 0;
		for (const CVegetableInstanceGroup* g = sb->_InstanceGroupList.Root; g;
		     g = CTessList<CVegetableInstanceGroup>::next(g))
			sorted += g->_TriangleQuadrantOrderNumTriangles;
		if (numNewTris > CVegetableSortBlock::MaxTriangles - sorted)
		{
			if (!sb->_FullTold)
				vxwarning("CVegetableManager: a blended vegetable of %u triangles is not drawn: its tile holds %u "
				          "sorted triangles, at most %u",
				          numNewTris, sorted, CVegetableSortBlock::MaxTriangles);
			sb->_FullTold = true;
			return;
		}
	}
	if (instanceLighted)
	{
		vxassert(vegetRdrPass.NLightedInstances < vegetRdrPass.LightedInstances.size());
		if (vegetRdrPass.NLightedInstances >= vegetRdrPass.LightedInstances.size())
			return;
	}

	// Colours.
	const CRGBA diffuse(toByte(diffuseColor.R), toByte(diffuseColor.G), toByte(diffuseColor.B), 255);
	const CRGBA ambient(toByte(ambientColor.R), toByte(ambientColor.G), toByte(ambientColor.B), 255);
	CRGBA primary, secondary;
	if (instanceLighted)
	{
		// Material colour times light colour, computed here and again in updateInstanceLighting
		// when the light changes; the two places must use the same formula.
		primary = modulateRGB(diffuse, _LightDiffuse);
		secondary = modulateRGB(ambient, _LightAmbient);
	}
	else
		primary = secondary = diffuse;
	primary.A = dlmUV.U;
	secondary.A = dlmUV.V;

	// A multiple of 1/16, so that the phase stays continuous where it wraps at 16.
	const float freqFactor = std::floor(bendFreqFactor * 16.f + 0.5f) / 16.f;

	// Allocator, leaving hard mode first when the instance would not fit.
	if (vegetRdrPass.HardMode)
	{
		CVegetableVBAllocator& hard = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, true);
		if (hard.exceedMaxVertexInBufferHard(numNewVertices))
		{
			if (!zsortPass)
				swapIgRdrPassHardMode(ig, rdrPass);
			else
			{
				CVegetableSortBlock* sb = ig->_SortOwner;
				vxassert(ig->_SortOwner->ZSortHardMode);
				// The sorted triangles of the block come from one buffer, so every group leaves
				// hard mode together, this one included. The block's own flag follows, and groups
				// created later start in soft mode.
				for (CVegetableInstanceGroup* g = sb->_InstanceGroupList.Root; g;
				     g = CTessList<CVegetableInstanceGroup>::next(g))
					if (g->_RdrPass[rdrPass].HardMode)
						swapIgRdrPassHardMode(g, rdrPass);
				sb->ZSortHardMode = false;
			}
		}
	}
	// Fetched after the swap, which may have changed HardMode.
	CVegetableVBAllocator& alloc = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, vegetRdrPass.HardMode);

	// Matrices.
	CMatrix rot = mat;
	rot.setPos(CVector(0, 0, 0));
	// Normals take the inverse transpose, which keeps them perpendicular to the surface when the
	// plant is scaled unevenly. The translation is removed first because it has no meaning for
	// directions.
	CMatrix normalMat = rot.inverted();
	normalMat.transpose3x3();
	const CVector instancePos = mat.getPos();
	CVegetableClipBlock* clipBlock = ig->_ClipOwner;
	clipBlock->extendSphere(instancePos);

	if (zsortPass)
		_ZSortPositions.resize(numNewVertices);

	// Slots first: growing a buffer is not allowed under a write lock.
	shape->InstanceVertices.resize(numNewVertices);
	// The slots need not be consecutive. InstanceVertices maps the shape's vertex i to its slot
	// and is scratch space in the shape, overwritten by the next instance.
	for (uint32 i = 0; i < numNewVertices; ++i)
		shape->InstanceVertices[i] = alloc.allocateVertex();
	{
		// The byte order is known once the slots exist: the first ones make the mirror.
		CInstanceWrite w(alloc, shape->VB, primary, secondary, ig->LightInfo, diffuse);
		const CVertexBufferRead& src = w.Src;
		const CVertexBuffer& dstVB = w.DstVB;
		uint8* const base = w.Base;
		const uint32 vsize = w.VertexSize;
		const CInstanceColours& colours = w.Colours;
		const uint32 offPos = dstVB.getValueOffEx(CVertexBuffer::Position);
		const uint32 offNormal = destLighted ? dstVB.getValueOffEx(CVertexBuffer::Normal) : 0;
		const uint32 offTC0 = dstVB.getValueOffEx(CVertexBuffer::TexCoord0);
		const uint32 offTC1 = dstVB.getValueOffEx(CVertexBuffer::TexCoord1);
		const uint32 offTC2 = dstVB.getValueOffEx(CVertexBuffer::TexCoord2);
		const uint32 offCol = dstVB.getValueOffEx(CVertexBuffer::PrimaryColor);
		const uint32 offSpec = dstVB.getValueOffEx(CVertexBuffer::SecondaryColor);
		const bool shapeHasNormals = (shape->VB.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;

		for (uint32 i = 0; i < numNewVertices; ++i)
		{
			const uint32 vid = shape->InstanceVertices[i];
			const CVector& p = *static_cast<const CVector*>(src.getVertexCoordPointer(i));
			const float* uv0 = static_cast<const float*>(src.getTexCoordPointer(i, 0));
			const float* uv1 = static_cast<const float*>(src.getTexCoordPointer(i, 1));
			// The shape stores how strongly a vertex bends in the first component of its second
			// texture coordinate.
			const float bendWeight = uv1[0] * bendFactor;
			const CVector rotated = rot.mulVector(p);
			// The vertex bends around its own foot at z = 0 or around the plant's origin. The
			// position is stored relative to that centre and the centre itself in TexCoord2: p =
			// (1, 0, 2), unrotated in a plant at (10, 0, 0), gives in BendCenterZ mode (0, 0, 2)
			// and (11, 0, 0), which add up to the world position (11, 0, 2).
			const CVector bendCenter =
			    shape->BendCenterMode == BendCenterZ ? rot.mulVector(CVector(p.x, p.y, 0.f)) : CVector(0, 0, 0);
			const CVector rel = rotated - bendCenter;
			float* pos = at<float>(base, vid, vsize, offPos);
			pos[0] = rel.x;
			pos[1] = rel.y;
			pos[2] = rel.z;
			// The unlit format has a fourth position component for weight times distance from the
			// centre, and TexCoord1 then takes the bare distance. The lit format stores the weight
			// in TexCoord1 instead.
			if (!destLighted)
				pos[3] = bendWeight * rel.norm();
			float* tc2 = at<float>(base, vid, vsize, offTC2);
			const CVector center = instancePos + bendCenter;
			tc2[0] = center.x;
			tc2[1] = center.y;
			tc2[2] = center.z;
			const CVector world = instancePos + rotated;
			clipBlock->extendBBoxOnly(world);
			if (zsortPass)
				_ZSortPositions[i] = world;

			CRGBA color = colours.Primary;
			// A shape without normals is lit as if it faced straight up in its own space.
			const CVector n =
			    shapeHasNormals ? *static_cast<const CVector*>(src.getNormalCoordPointer(i)) : CVector(0, 0, 1);
			if (precomputeLighting)
			{
				vxassert(!destLighted);
				// Normalised, because normalMat scales along with the plant and the light factor
				// is read from the dot product.
				const CVector nn = normalMat.mulVector(n).normed();
				if (bestSided)
					computeVertexLightingBestSided(nn, _DirectionalLight, colours.Primary, colours.Secondary,
					                               ig->LightInfo, colours.PointLights, &color);
				else
					computeVertexLighting(nn, _DirectionalLight, colours.Primary, colours.Secondary, ig->LightInfo,
					                      colours.PointLights, &color);
			}
			else if (destLighted)
			{
				const CVector rn = normalMat.mulVector(n);
				float* nd = at<float>(base, vid, vsize, offNormal);
				nd[0] = rn.x;
				nd[1] = rn.y;
				nd[2] = rn.z;
			}
			*at<CRGBA>(base, vid, vsize, offCol) = color;
			*at<CRGBA>(base, vid, vsize, offSpec) = colours.Secondary;

			float* tc0 = at<float>(base, vid, vsize, offTC0);
			tc0[0] = uv0[0];
			tc0[1] = uv0[1];
			float* tc1 = at<float>(base, vid, vsize, offTC1);
			tc1[0] = destLighted ? bendWeight : rel.norm();
			tc1[1] = bendPhase;
			tc1[2] = freqFactor;
			if (zsortPass)
				tc1[3] = blendDistMax / 10.f;
		}
		w.Dst.unlock();
		for (uint32 i = 0; i < numNewVertices; ++i)
			alloc.flushVertex(shape->InstanceVertices[i]);
	}
	clipBlock->updateSphere();

	if (zsortPass)
	{
		CVegetableSortBlock* sb = ig->_SortOwner;
		sb->_Dirty = true;
		ig->_HasZSortPassInstances = true;
		// One flag serves the whole sort block, so the last instance decides. Shapes crossing the
		// water do not get here, as they are kept out of the z-sorted pass.
		if (vegetWaterState == WaterAbove)
			sb->_UnderWater = false;
		else if (vegetWaterState == WaterUnder)
			sb->_UnderWater = true;
		const uint32 offset = ig->_TriangleQuadrantOrderNumTriangles;
		ig->_TriangleQuadrantOrderNumTriangles += numNewTris;
		vxassert(ig->_TriangleQuadrantOrderNumTriangles * VX3D_VEGETABLE_NUM_QUADRANT <=
		         ig->_TriangleQuadrantOrderArray.size());
		// A projection of one radius becomes 32768 / 16 = 2048, so projections up to 16 radii fit
		// before sortValue saturates. With a radius of 8 the scale is 256 and a projection of 4
		// becomes 1024. A radius of 0 gives equal sort values instead of a division by zero.
		const float scale = sb->_Radius > 0.f ? 32768.f / (sb->_Radius * 16.f) : 0.f;
		for (uint32 j = 0; j < numNewTris; ++j)
		{
			const uint32* t = &shape->TriangleIndices[size_t(j) * 3];
			const CVector c =
			    (_ZSortPositions[t[0]] + _ZSortPositions[t[1]] + _ZSortPositions[t[2]]) * (1.f / 3.f) - sb->_Center;
			// One value per quadrant direction, measured from the sort block's centre so that
			// triangles of different groups can be compared. A frame then needs no new projection,
			// just the choice of a quadrant.
			for (uint q = 0; q < VX3D_VEGETABLE_NUM_QUADRANT; ++q)
				ig->_TriangleQuadrantOrders[q][offset + j] = sortValue(scale * (c * CVegetableQuadrant::Dirs[q]));
		}
	}

	// Indices.
	const uint32 offVertex = vegetRdrPass.NVertices;
	// Both offsets come from the counts before this instance, which are therefore raised after the
	// indices are written.
	const uint32 offTriIdx = vegetRdrPass.NTriangles * 3;
	vxassert(offVertex + numNewVertices <= vegetRdrPass.Vertices.size());
	vxassert(offTriIdx + numNewIndices <= vegetRdrPass.TriangleIndices.getNumIndexes());
	vxassert(offTriIdx + numNewIndices <= vegetRdrPass.TriangleLocalIndices.size());
	std::copy(shape->InstanceVertices.begin(), shape->InstanceVertices.end(),
	          vegetRdrPass.Vertices.begin() + offVertex);
	{
		CIndexBufferReadWrite iba;
		vegetRdrPass.TriangleIndices.lock(iba);
		const bool is16 = iba.getFormat() == CIndexBuffer::Indices16;
		for (uint32 k = 0; k < numNewIndices; ++k)
		{
			// The drawn index is the buffer slot, while TriangleLocalIndices keeps the place in
			// Vertices: for the second plant of a 4-vertex shape, local 2 becomes 4 + 2 = 6.
			// swapIgRdrPassHardMode needs this to write the indices again when the slots change.
			const uint32 local = shape->TriangleIndices[k];
			const uint32 slot = shape->InstanceVertices[local];
			if (is16)
				static_cast<uint16*>(iba.getPtr())[offTriIdx + k] = uint16(slot);
			else
				static_cast<uint32*>(iba.getPtr())[offTriIdx + k] = slot;
			vegetRdrPass.TriangleLocalIndices[offTriIdx + k] = offVertex + local;
		}
	}
	vegetRdrPass.NTriangles += numNewTris;
	vegetRdrPass.NVertices += numNewVertices;

	if (instanceLighted)
	{
		ig->_ULNumVertices += numNewVertices;
		_LightUpdateTotalVertices += numNewVertices;
		// _ULNext pointing to the group itself marks one that is not linked yet, so a group enters
		// the ring once, just before the root, and is reached last in the current turn.
		if (!_ULRootIg)
			_ULRootIg = ig;
		else if (ig != _ULRootIg && ig->_ULNext == ig)
			ig->linkBeforeUL(_ULRootIg);
		// Material colours are kept without the light, and the first vertex as a place in Vertices
		// rather than a slot, so the record stays right when the light or the buffer changes.
		CVegetableLightedInstance& li = vegetRdrPass.LightedInstances[vegetRdrPass.NLightedInstances];
		li.Shape = shape;
		li.NormalMat = normalMat;
		li.MatAmbient = ambient;
		li.MatDiffuse = diffuse;
		li.DlmUV = dlmUV;
		li.StartIdInRdrPass = offVertex;
		++vegetRdrPass.NLightedInstances;
	}
}

void CVegetableManager::swapIgRdrPassHardMode(CVegetableInstanceGroup* ig, uint32 rdrPass)
{
	vxassert(ig && rdrPass < VX3D_VEGETABLE_NRDRPASS);
	if (!ig || rdrPass >= VX3D_VEGETABLE_NRDRPASS)
		return;
	CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[rdrPass];
	CVegetableVBAllocator& srcAllocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, vegetRdrPass.HardMode);
	CVegetableVBAllocator& dstAllocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, !vegetRdrPass.HardMode);
	const uint32 vbSize = srcAllocator.getSoftwareVertexBuffer().getVertexSize();
	vxassert(vbSize == dstAllocator.getSoftwareVertexBuffer().getVertexSize());

	// New slots first, then the copy under one lock of each buffer.
	std::vector<uint32> newIds(vegetRdrPass.NVertices);
	for (uint32& id : newIds)
		id = dstAllocator.allocateVertex();
	{
		CLockGuard keep(dstAllocator);
		CVertexBufferRead src;
		srcAllocator.getSoftwareVertexBuffer().lock(src);
		CVertexBufferReadWrite dst;
		dstAllocator.getSoftwareVertexBuffer().lock(dst);
		const uint8* s = static_cast<const uint8*>(src.getVertexCoordPointer(0));
		uint8* d = static_cast<uint8*>(dst.getVertexCoordPointer(0));
		// Between buffers of different colour orders the colours are turned over.
		const bool turnColors = srcAllocator.isBGRA() != dstAllocator.isBGRA();
		const uint32 colorOffs[2] = {
		    dstAllocator.getSoftwareVertexBuffer().getValueOffEx(CVertexBuffer::PrimaryColor),
		    dstAllocator.getSoftwareVertexBuffer().getValueOffEx(CVertexBuffer::SecondaryColor)};
		for (uint32 i = 0; i < vegetRdrPass.NVertices; ++i)
		{
			uint8* out = d + size_t(newIds[i]) * vbSize;
			// A plain byte copy works because both allocators use the same vertex size and layout,
			// apart from the colour order handled below.
			std::memcpy(out, s + size_t(vegetRdrPass.Vertices[i]) * vbSize, vbSize);
			if (turnColors)
				for (uint32 off : colorOffs)
					std::swap(out[off], out[off + 2]);
			srcAllocator.deleteVertex(vegetRdrPass.Vertices[i]);
			vegetRdrPass.Vertices[i] = newIds[i];
		}
		dst.unlock();
		src.unlock();
		for (uint32 i = 0; i < vegetRdrPass.NVertices; ++i)
			dstAllocator.flushVertex(newIds[i]);
	}

	vxassert(vegetRdrPass.TriangleIndices.getNumIndexes() == vegetRdrPass.TriangleLocalIndices.size());
	const bool toHard = !vegetRdrPass.HardMode;
	vegetRdrPass.TriangleIndices.setFormat(toHard ? CIndexBuffer::Indices16 : CIndexBuffer::Indices32);
	{
		CIndexBufferReadWrite iba;
		vegetRdrPass.TriangleIndices.lock(iba);
		const uint32 n = std::min(vegetRdrPass.NTriangles * 3, uint32(vegetRdrPass.TriangleLocalIndices.size()));
		for (uint32 i = 0; i < n; ++i)
		{
			const uint32 v = vegetRdrPass.Vertices[vegetRdrPass.TriangleLocalIndices[i]];
			if (toHard)
				static_cast<uint16*>(iba.getPtr())[i] = uint16(v);
			else
				static_cast<uint32*>(iba.getPtr())[i] = v;
		}
	}
	// Set last, since the allocators and the index format above are chosen from the old value.
	vegetRdrPass.HardMode = toHard;
}

// ---------------------------------------------------------------------------------------------
// Settings.

void CVegetableManager::setGlobalDensity(float density)
{
	_DensityFactor = std::clamp(density, 0.f, 1.f);
	// clamp passes NaN through; it becomes full density.
	if (!(_DensityFactor == _DensityFactor))
		_DensityFactor = 1.f;
}

void CVegetableManager::loadTexture(const std::string& textureFileName)
{
	CSmartPtr<CTextureFile> tex = new CTextureFile(textureFileName);
	tex->setFilterMode(ITexture::Linear, ITexture::LinearMipMapLinear);
	tex->setWrapS(ITexture::Clamp);
	tex->setWrapT(ITexture::Clamp);
	// Stage 1, because render puts the lightmap into stage 0.
	_Material.setTexture(1, tex);
}

// The direction reaches the vertex programs on the next draw, but the colours are baked into the
// vertices and change as updateLighting or updateLightingAll gets to them.
void CVegetableManager::setDirectionalLight(const CRGBA& ambient, const CRGBA& diffuse, const CVector& lightDir)
{
	_DirectionalLight = lightDir.normed();
	_LightAmbient = ambient;
	_LightDiffuse = diffuse;
}

void CVegetableManager::setWind(const CVector& windDir, float windFreq, float windPower, float windBendMin)
{
	// The height component is dropped: wind acts horizontally.
	_WindDir = CVector(windDir.x, windDir.y, 0.f).normed();
	_WindFreq = windFreq;
	_WindPower = windPower;
	_WindBendMin = std::clamp(windBendMin, 0.f, 1.f);
}

// ---------------------------------------------------------------------------------------------
// Lighting update.

void CVegetableManager::updateLighting()
{
	// The first call just sets the clock, so dt is 0 instead of a jump from an unset time.
	if (!_LightUpdateTimeValid)
	{
		_LightUpdateLastTime = _LightUpdateTime;
		_LightUpdateTimeValid = true;
	}
	const double dt = _LightUpdateTime - _LightUpdateLastTime;
	_LightUpdateLastTime = _LightUpdateTime;
	// Counted in vertices: 0.04 of time at frequency 0.5 with 10000 lighted vertices adds 200.
	_LightUpdateBudget += float(dt * _LightUpdateFrequency * _LightUpdateTotalVertices);
	// An unused budget never exceeds one full relight.
	_LightUpdateBudget = std::min(_LightUpdateBudget, float(_LightUpdateTotalVertices));
	runLightingBudget();
}

void CVegetableManager::updateLightingAll()
{
	_LightUpdateBudget = float(_LightUpdateTotalVertices);
	runLightingBudget();
}

void CVegetableManager::runLightingBudget()
{
	// A full turn of the ring that spent nothing ends the walk: groups whose lighted instances have
	// no vertex would keep it turning.
	CVegetableInstanceGroup* turnStart = _ULRootIg;
	float budgetAtTurnStart = _LightUpdateBudget;
	while (_LightUpdateBudget > 0.f && _ULRootIg)
	{
		// False means the budget ran out inside the group, which stays root and is resumed by the
		// next call.
		if (!updateLightingIGPart())
			continue;
		_ULRootIg = _ULRootIg->_ULNext;
		if (_ULRootIg == turnStart)
		{
			if (_LightUpdateBudget == budgetAtTurnStart)
				break;
			budgetAtTurnStart = _LightUpdateBudget;
		}
	}
}

bool CVegetableManager::updateLightingIGPart()
{
	vxassert(_ULRootIg);
	CVegetableInstanceGroup* ig = _ULRootIg;
	if (!ig)
		return true;
	ig->LightInfo.computeCurrentColors();
	while (_LightUpdateBudget > 0.f)
	{
		if (_LightUpdatePass >= VX3D_VEGETABLE_NRDRPASS)
		{
			_LightUpdatePass = _LightUpdateInstance = 0;
			return true;
		}
		const CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[_LightUpdatePass];
		// Only the records that were filled: a reservation larger than what was added leaves empty ones.
		const uint32 numInstances =
		    std::min(vegetRdrPass.NLightedInstances, uint32(vegetRdrPass.LightedInstances.size()));
		if (_LightUpdateInstance < numInstances)
		{
			// The last instance may push the budget below zero, and updateLighting adds to that
			// debt, so it is paid back later.
			_LightUpdateBudget -= float(updateInstanceLighting(ig, _LightUpdatePass, _LightUpdateInstance));
			++_LightUpdateInstance;
			if (_LightUpdateInstance < numInstances)
				continue;
		}
		++_LightUpdatePass;
		_LightUpdateInstance = 0;
	}
	// The budget ended exactly with the last pass: the group is done all the same.
	if (_LightUpdatePass >= VX3D_VEGETABLE_NRDRPASS)
	{
		_LightUpdatePass = _LightUpdateInstance = 0;
		return true;
	}
	return false;
}

uint32 CVegetableManager::updateInstanceLighting(CVegetableInstanceGroup* ig, uint32 rdrPassId, uint32 instanceId)
{
	vxassert(ig);
	vxassert(rdrPassId<VX3D_VEGETABLE_NRDRPASS);
	if (!ig || rdrPassId >= VX3D_VEGETABLE_NRDRPASS)
		return 0;
	CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[rdrPassId];
	vxassert(instanceId<vegetRdrPass.LightedInstances.size());
	if (instanceId >= vegetRdrPass.LightedInstances.size())
		return 0;
	const CVegetableLightedInstance& record = vegetRdrPass.LightedInstances[instanceId];
	CVegetableShape* shape = record.Shape;
	vxassert(shape);
	if (!shape)
		return 0;
	vxassert(shape->Lighted);
	const uint32 numVertices = shape->VB.getNumVertices();
	// Nothing is written, but the cost is still returned, so the walk keeps spending its budget.
	if (size_t(record.StartIdInRdrPass) + numVertices > vegetRdrPass.Vertices.size())
		return numVertices;

	const bool precompute = shape->PrecomputedLighting;
	const bool bestSided = precompute && shape->BestSidedLighting;
	const bool destLighted = !precompute;
	CRGBA primary = modulateRGB(record.MatDiffuse, _LightDiffuse);
	primary.A = record.DlmUV.U;
	CRGBA secondary = modulateRGB(record.MatAmbient, _LightAmbient);
	secondary.A = record.DlmUV.V;

	CVegetableVBAllocator& alloc = getVBAllocatorForRdrPassAndVBHardMode(rdrPassId, vegetRdrPass.HardMode);
	CInstanceWrite w(alloc, shape->VB, primary, secondary, ig->LightInfo, record.MatDiffuse);
	const CInstanceColours& colours = w.Colours;
	const uint32 offCol = w.DstVB.getValueOffEx(CVertexBuffer::PrimaryColor);
	const uint32 offSpec = w.DstVB.getValueOffEx(CVertexBuffer::SecondaryColor);
	const bool shapeHasNormals = (shape->VB.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
	for (uint32 i = 0; i < numVertices; ++i)
	{
		const uint32 vid = vegetRdrPass.Vertices[record.StartIdInRdrPass + i];
		// Precomputed light already contains the secondary colour, so the primary is the one that
		// is rewritten.
		if (precompute)
		{
			vxassert(!destLighted);
			const CVector n =
			    shapeHasNormals ? *static_cast<const CVector*>(w.Src.getNormalCoordPointer(i)) : CVector(0, 0, 1);
			const CVector nn = record.NormalMat.mulVector(n).normed();
			CRGBA color;
			if (bestSided)
				computeVertexLightingBestSided(nn, _DirectionalLight, colours.Primary, colours.Secondary, ig->LightInfo,
				                               colours.PointLights, &color);
			else
				computeVertexLighting(nn, _DirectionalLight, colours.Primary, colours.Secondary, ig->LightInfo,
				                      colours.PointLights, &color);
			*at<CRGBA>(w.Base, vid, w.VertexSize, offCol) = color;
		}
		else
		{
			*at<CRGBA>(w.Base, vid, w.VertexSize, offCol) = colours.Primary;
			*at<CRGBA>(w.Base, vid, w.VertexSize, offSpec) = colours.Secondary;
		}
	}
	w.Dst.unlock();
	for (uint32 i = 0; i < numVertices; ++i)
		alloc.flushVertex(vegetRdrPass.Vertices[record.StartIdInRdrPass + i]);
	return numVertices;
}

namespace
{

// k = floor(f x 256) of a lighting factor, 0 to 256.
uint32 lightFactor(float f)
{
	if (!(f > 0.f))
		return 0;
	const float k = std::floor(f * 256.f);
	// A full factor gives 256, not 255, so that light * 256 >> 8 returns the light unchanged; 0.5
	// gives 128.
	return k >= 256.f ? 256u : uint32(k);
}

uint8 addSat(uint32 a, uint32 b)
{
	return uint8(std::min(a + b, 255u));
}

// c + (light x k >> 8), per channel saturated; alpha of c kept.
CRGBA addLight(CRGBA c, CRGBA light, uint32 k)
{
	return CRGBA(addSat(c.R, (light.R * k) >> 8), addSat(c.G, (light.G * k) >> 8), addSat(c.B, (light.B * k) >> 8),
	             c.A);
}

void vertexLighting(const CVector& normal, const CVector& lightDir, CRGBA primaryRGBA, CRGBA secondaryRGBA,
                    const CVegetableLightInfo& lightInfo, const CRGBA pointLightColors[2], CRGBA* dst, bool bestSided)
{
	auto factor = [&](const CVector& dir)
	{
		// Light directions point away from the light, so a surface facing it has a negative
		// product: normal (0, 0, 1) under direction (0, 0, -1) gives -1 and a factor of 256. The
		// best-sided variant takes the absolute value and lights surfaces from behind too.
		const float d = normal * dir;
		return lightFactor(bestSided ? std::fabs(d) : -d);
	};
	CRGBA c(0, 0, 0, 0);
	c = addLight(c, primaryRGBA, factor(lightDir));
	c = addLight(c, secondaryRGBA, 256);
	for (uint32 i = 0; i < lightInfo.NumLights && i < 2; ++i)
		c = addLight(c, pointLightColors[i], factor(lightInfo.Direction[i]));
	// The additions started from alpha 0; the alpha of the primary holds dlmUV.U and must reach
	// the vertex.
	c.A = primaryRGBA.A;
	*dst = c;
}

} // namespace

void CVegetableManager::computeVertexLighting(const CVector& normal, const CVector& lightDir, CRGBA primaryRGBA,
                                              CRGBA secondaryRGBA, const CVegetableLightInfo& lightInfo,
                                              const CRGBA pointLightColors[2], CRGBA* dst)
{
	vertexLighting(normal, lightDir, primaryRGBA, secondaryRGBA, lightInfo, pointLightColors, dst, false);
}

void CVegetableManager::computeVertexLightingBestSided(const CVector& normal, const CVector& lightDir,
                                                       CRGBA primaryRGBA, CRGBA secondaryRGBA,
                                                       const CVegetableLightInfo& lightInfo,
                                                       const CRGBA pointLightColors[2], CRGBA* dst)
{
	vertexLighting(normal, lightDir, primaryRGBA, secondaryRGBA, lightInfo, pointLightColors, dst, true);
}

// ---------------------------------------------------------------------------------------------
// Rendering.

void CVegetableManager::createVegetableBlendLayersModels(CScene* scene)
{
	vxassert(scene);
	if (!scene)
		return;
	_Scene = scene;
	for (uint32 i = 0; i < _NumBlendLayers; ++i)
	{
		vxassert(_ZSortModelLayers[i]==NULL);
		vxassert(_ZSortModelLayersUW[i]==NULL);
		// A second call keeps the models already there.
		if (_ZSortModelLayers[i] || _ZSortModelLayersUW[i])
			continue;
		auto* above = dynamic_cast<CVegetableBlendLayerModel*>(scene->createModel(VegetableBlendLayerModelClassId));
		auto* under = dynamic_cast<CVegetableBlendLayerModel*>(scene->createModel(VegetableBlendLayerModelClassId));
		// Not registered: the z-sorted vegetation is not drawn.
		vxassert(above && under);
		if (above)
			above->VegetableManager = this;
		if (under)
		{
			under->VegetableManager = this;
			under->setOrderingLayer(2);
		}
		_ZSortModelLayers[i] = above;
		_ZSortModelLayersUW[i] = under;
	}
}

// Called by the model's destructor; render and clearBlendLayers skip null slots.
void CVegetableManager::forgetBlendLayerModel(CVegetableBlendLayerModel* model)
{
	for (auto* v : {&_ZSortModelLayers, &_ZSortModelLayersUW})
		for (CVegetableBlendLayerModel*& m : *v)
			if (m == model)
				m = nullptr;
}

void CVegetableManager::clearBlendLayers()
{
	for (auto* v : {&_ZSortModelLayers, &_ZSortModelLayersUW})
		for (CVegetableBlendLayerModel* m : *v)
			if (m)
				m->SortBlocks.clear();
}

void CVegetableManager::render(const CVector& viewCenter, const CVector& frontVector,
                               const std::vector<CPlane>& pyramid, ITexture* textureDLM, IDriver* driver)
{
	HTIMER_SCOPE("VX3D_Vegetable_Render");
	// What a layer was given and did not draw (a frame without its transparent part) is dropped:
	// its sort blocks may be gone since.
	clearBlendLayers();
	vxassert(driver);
	if (!driver)
		return;
	const CVector frontNormed = frontVector.normed();

	CVegetableClipBlock* rootToRender = nullptr;
	// Visible blocks are chained through _RenderNext, which is rebuilt by each call. A block is
	// put in front of the earlier ones, so the chain runs against the list order.
	for (CVegetableClipBlock* cb = _ActiveClipBlockList.Root; cb; cb = CTessList<CVegetableClipBlock>::next(cb))
		if (cb->clip(pyramid))
		{
			cb->_RenderNext = rootToRender;
			rootToRender = cb;
		}
	// Left before the driver's state is touched, so there is nothing to restore.
	if (!rootToRender)
		return;

	CPrimitiveProfile ppIn, ppOut;
	driver->profileRenderedPrimitives(ppIn, ppOut);
	const uint32 trianglesBefore = ppOut.NTriangles;

	// All vegetation lies nearer than the last blend layer.
	const bool savedFog = driver->isFogActive();
	const bool fogOn = savedFog && driver->getFogStart() < _BlendLayerDistMax;
	driver->enableFog(fogOn);

	// Kept as members because the blend layers draw after this function and need the same matrix
	// and centre.
	_ViewCenter = viewCenter;
	_ModelMatrix.identity();
	_ModelMatrix.setPos(viewCenter);
	driver->setupModelMatrix(_ModelMatrix);
	updateDriver(driver);

	// Wind.
	_WindPhaseTime += (_Time - _WindLastTime) * _WindFreq;
	// The wrap at 16 goes unseen because addInstance rounds the frequency to sixteenths: at 21/16
	// the jump is 21 whole turns.
	_WindPhaseTime = double(float(std::fmod(_WindPhaseTime, 16.0)));
	_WindLastTime = _Time;
	_AngleAxis = CVector(-_WindDir.y, _WindDir.x, 0.f);
	for (uint i = 0; i < 64; ++i)
	{
		// The cosine, taken half a turn ahead, moves f between 2 * _WindBendMin * _WindPower and 2
		// * _WindPower: a minimum of 0.5 and a power of 1 give 1 at entry 0 and 2 at entry 32.
		const float f = (2.f * _WindBendMin + (1.f - _WindBendMin) * (_CosTable[(i + 32) % 64] + 1.f)) * _WindPower;
		_WindLut[i] = CVector2f(f * _WindDir.x, f * _WindDir.y);
	}
	// Needs the finished table, as each step looks at the next entry and the last one wraps to the
	// first.
	for (uint i = 0; i < 64; ++i)
		_WindLutDelta[i] = _WindLut[(i + 1) % 64] - _WindLut[i];

	// Texture stages: the dynamic lightmap added to the vertex colour, times the vegetation texture.
	if (textureDLM)
	{
		_Material.setTexture(0, textureDLM);
		_Material.texEnvOpRGB(0, CMaterial::Add);
		_Material.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
		_Material.texEnvArg1RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
		_Material.texEnvOpRGB(1, CMaterial::Modulate);
		_Material.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
		_Material.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	}
	else
	{
		// Without a lightmap there is no stage 0 result, so stage 1 takes the vertex colour.
		_Material.setTexture(0, nullptr);
		_Material.texEnvOpRGB(1, CMaterial::Modulate);
		_Material.texEnvArg0RGB(1, CMaterial::Texture, CMaterial::SrcColor);
		_Material.texEnvArg1RGB(1, CMaterial::Diffuse, CMaterial::SrcColor);
	}
	_Material.texEnvOpAlpha(1, CMaterial::Modulate);
	_Material.texEnvArg0Alpha(1, CMaterial::Texture, CMaterial::SrcAlpha);
	_Material.texEnvArg1Alpha(1, CMaterial::Diffuse, CMaterial::SrcAlpha);
	_Material.setBlend(false);
	_Material.setZWrite(true);
	_Material.setAlphaTestThreshold(0.5f);

	const bool perProgram = driver->hasPerProgramConstants();

	// Opaque passes, hard buffers first.
	for (const bool hardMode : {true, false})
		for (uint32 pass = 0; pass < VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT; ++pass)
		{
			CVegetableVBAllocator& alloc = getVBAllocatorForRdrPassAndVBHardMode(pass, hardMode);
			if (alloc.getNumUserVerticesAllocated() == 0)
				continue;
			_Material.setDoubleSided(doubleSidedRdrPass(pass));
			_ActiveVertexProgram = _VertexPrograms[pass][fogOn ? 1 : 0].getPtr();
			const bool activated = driver->activeVertexProgram(_ActiveVertexProgram);
			vxassert(activated);
			if (!activated)
				continue;
			// Where constants are shared between programs, the fog constant is set even without
			// fog.
			setupVertexProgramConstants(driver, perProgram ? fogOn : true);
			driver->setupMaterial(_Material);
			alloc.activate();
			for (CVegetableClipBlock* cb = rootToRender; cb; cb = cb->_RenderNext)
				for (CVegetableSortBlock* sb = cb->_SortBlockList.Root; sb;
				     sb = CTessList<CVegetableSortBlock>::next(sb))
					for (CVegetableInstanceGroup* ig = sb->_InstanceGroupList.Root; ig;
					     ig = CTessList<CVegetableInstanceGroup>::next(ig))
					{
						CVegetableRdrPass& vegetRdrPass = ig->_RdrPass[pass];
						// Groups of the other mode index another buffer and are drawn in its turn.
						if (vegetRdrPass.HardMode != hardMode || vegetRdrPass.NTriangles == 0)
							continue;
						driver->activeIndexBuffer(vegetRdrPass.TriangleIndices);
						driver->renderSimpleTriangles(0, vegetRdrPass.NTriangles);
					}
		}

	// The blend layers, at their distances in front of the camera. Without a scene there are none
	// and the z-sorted vegetation is not drawn.
	for (uint32 i = 0; i < _NumBlendLayers && _Scene; ++i)
	{
		vxassert(_ZSortModelLayers[i]);
		vxassert(_ZSortModelLayersUW[i]);
		// With 10 layers over 50 units, layer 3 stands 15 units in front of the camera.
		const CVector pos = viewCenter + frontNormed * (float(i) * _BlendLayerDistMax / float(_NumBlendLayers));
		if (_ZSortModelLayers[i])
			_ZSortModelLayers[i]->setWorldPos(pos);
		if (_ZSortModelLayersUW[i])
			_ZSortModelLayersUW[i]->setWorldPos(pos);
	}

	// The z-sorted sort blocks, farthest first, each to the layer of its distance.
	const uint32 zsortPass = VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT;
	if (_Scene && (getVBAllocatorForRdrPassAndVBHardMode(zsortPass, false).getNumUserVerticesAllocated() > 0 ||
	               getVBAllocatorForRdrPassAndVBHardMode(zsortPass, true).getNumUserVerticesAllocated() > 0))
	{
		_SortBlocksToRender.clear();
		for (CVegetableClipBlock* cb = rootToRender; cb; cb = cb->_RenderNext)
			for (CVegetableSortBlock* sb = cb->_SortBlockList.Root; sb; sb = CTessList<CVegetableSortBlock>::next(sb))
			{
				if (sb->_NTriangles == 0)
					continue;
				CVector d = sb->_Center - viewCenter;
				sb->_SortKey = d.norm();
				if (d * frontNormed < 0.f)
					sb->_SortKey = -sb->_SortKey;
				// Behind the camera or around it: seen along the view.
				if (sb->_SortKey < sb->_Radius)
					d = frontNormed;
				// Takes the direction with the largest dot product; the length of d scales them
				// alike and needs no normalising.
				uint32 best = 0;
				float bestDot = d * CVegetableQuadrant::Dirs[0];
				for (uint32 k = 1; k < VX3D_VEGETABLE_NUM_QUADRANT; ++k)
				{
					const float dot = d * CVegetableQuadrant::Dirs[k];
					if (dot > bestDot)
					{
						bestDot = dot;
						best = k;
					}
				}
				sb->_QuadrantId = best;
				_SortBlocksToRender.push_back(sb);
			}
		// Each layer keeps this order, because blocks are appended to it one by one below.
		std::sort(_SortBlocksToRender.begin(), _SortBlocksToRender.end(),
		          [](const CVegetableSortBlock* a, const CVegetableSortBlock* b) { return a->_SortKey > b->_SortKey; });

		// Left in this state for setupRenderStateForBlendLayerModel, which uses the same material
		// later in the frame.
		_Material.setDoubleSided(true);
		_Material.setBlend(true);
		_Material.setZWrite(false);
		_Material.setAlphaTestThreshold(0.1f);

		const float layersPerMeter = float(_NumBlendLayers) / _BlendLayerDistMax;
		for (CVegetableSortBlock* sb : _SortBlocksToRender)
		{
			// 8 fractional bits, rounded down.
			const float f = sb->_SortKey * layersPerMeter;
			// Blocks behind the camera go to layer 0, those past the range to the last. With 10
			// layers over 50 units, a distance of 17 gives f = 3.4, then 870 >> 8 = 3.
			uint32 layer = 0;
			if (f >= float(_NumBlendLayers))
				layer = _NumBlendLayers - 1;
			else if (f > 0.f)
				layer = uint32(sint32(std::floor(f * 256.f)) >> 8);
			CVegetableBlendLayerModel* model = sb->_UnderWater ? _ZSortModelLayersUW[layer] : _ZSortModelLayers[layer];
			if (model)
				model->SortBlocks.push_back(sb);
		}
	}

	driver->activeVertexProgram(nullptr);
	_ActiveVertexProgram = nullptr;
	driver->enableFog(savedFog);

	driver->profileRenderedPrimitives(ppIn, ppOut);
	// Starts the count with the opaque triangles; the blend layers add theirs through
	// addNumFacesRendered.
	_NumFacesRendered = ppOut.NTriangles - trianglesBefore;
}

// Paired with exitRenderStateForBlendLayerModel and not nestable, as the fog state is saved in one
// member. updateDriver must have made the programs, which render sees to before it fills the
// layers.
void CVegetableManager::setupRenderStateForBlendLayerModel(IDriver* driver)
{
	vxassert(driver);
	if (!driver)
		return;
	_SavedFogState = driver->isFogActive();
	const bool fogOn = _SavedFogState && driver->getFogStart() < _BlendLayerDistMax;
	driver->enableFog(fogOn);
	driver->setupModelMatrix(_ModelMatrix);
	_ActiveVertexProgram = _VertexPrograms[VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT][fogOn ? 1 : 0].getPtr();
	const bool activated = _ActiveVertexProgram && driver->activeVertexProgram(_ActiveVertexProgram);
	vxassert(activated);
	if (activated)
		setupVertexProgramConstants(driver, fogOn);
	driver->setupMaterial(_Material);
}

void CVegetableManager::exitRenderStateForBlendLayerModel(IDriver* driver)
{
	if (!driver)
		return;
	driver->activeVertexProgram(nullptr);
	_ActiveVertexProgram = nullptr;
	driver->enableFog(_SavedFogState);
}

void CVegetableManager::setupVertexProgramConstants(IDriver* driver, bool fogEnabled)
{
	vxassert(_ActiveVertexProgram);
	if (!driver || !_ActiveVertexProgram)
		return;
	auto* vp = dynamic_cast<CVertexProgramVeget*>(_ActiveVertexProgram.get());
	if (!vp)
		return;
	const CVertexProgramVeget::CIdx& idx = vp->m_Idx;
	driver->setProgramConstantMatrix(0, vp->getBuiltinIndex(IProgram::ModelViewProjection),
	                                 IDriver::ModelViewProjection, IDriver::Identity);
	if (fogEnabled)
		driver->setProgramConstantFog(0, vp->getBuiltinIndex(IProgram::Fog));
	driver->setProgramConstant4f(0, idx.ProgramConstants0, 0.f, 1.f, 0.5f, 2.f);
	driver->setProgramConstant3f(0, idx.DirectionalLight, _DirectionalLight);
	driver->setProgramConstant3f(0, idx.ViewCenter, _ViewCenter);
	driver->setProgramConstant1f(0, idx.NegInvTransDist, -0.1f);
	driver->setProgramConstant4f(0, idx.AngleAxis, _AngleAxis, 1.f);
	driver->setProgramConstant3f(0, idx.Wind, float(_WindPhaseTime), _WindPower,
	                             _WindPower * (1.f - _WindBendMin) / 2.f);
	// Series coefficients: -1/2!, 1/4!, -1/6! and 1/8! of the cosine, and in CosCoeff2 1, -1/3!,
	// 1/5! and -1/7! of the sine divided by its angle.
	driver->setProgramConstant4f(0, idx.CosCoeff0, -1.f / 2, 1.f / 24, -1.f / 720, 1.f / 40320);
	driver->setProgramConstant4f(0, idx.CosCoeff1, 1.f, -1.f / 2, 1.f / 24, -1.f / 720);
	driver->setProgramConstant4f(0, idx.CosCoeff2, 1.f, -1.f / 6, 1.f / 120, -1.f / 5040);
	driver->setProgramConstant4f(0, idx.QuatConstants, 0.f, 1.f, -1.f, 0.f);
	const float pi = 3.14159265358979323846f;
	driver->setProgramConstant4f(0, idx.PiConstants, 0.5f, pi, 2.f * pi, 1.f / (2.f * pi));
	driver->setProgramConstant1f(0, idx.LUTSize, 64.f);
	// Value in x and y, step to the next entry in z and w, so that value + fraction * step gives
	// the points in between.
	for (uint i = 0; i < 64; ++i)
		driver->setProgramConstant4f(0, idx.LUT[i], _WindLut[i].x, _WindLut[i].y, _WindLutDelta[i].x,
		                             _WindLutDelta[i].y);
}

} // namespace VX3D
