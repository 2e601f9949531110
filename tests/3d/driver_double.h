// A small driver for the tests of the driver base, textures and materials: it follows the
// record protocol for textures, materials and programs, and answers capabilities it is given.
#ifndef VX3D_TEST_DRIVER_DOUBLE_H
#define VX3D_TEST_DRIVER_DOUBLE_H

#include <string>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/vertex_program.h"

namespace VX3DTEST
{

using namespace VX3D;
using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

// A driver copy of a texture whose size is the bitmap's at setup.
class CTextureRecordDouble : public ITextureDrvInfos
{
public:
	// The size is fixed here and later bitmap changes do not reach it. Records outside the shared
	// map are made with a null driver and the map's end iterator, as they have no entry of their
	// own.
	CTextureRecordDouble(IDriver* drv, ItTexDrvInfoPtrMap it, uint32 bytes) : ITextureDrvInfos(drv, it), Bytes(bytes) {}
	uint32 getTextureMemoryUsed() const override { return Bytes; }
	uint32 Bytes;
};

// Adds nothing to its base: its presence in the driver's list is what materialRecordCount reports.
class CMaterialRecordDouble : public IMaterialDrvInfos
{
public:
	using IMaterialDrvInfos::IMaterialDrvInfos;
};

// Indices come from the compiled source's parameter table; a missing name gives ~0.
class CProgramRecordDouble : public IProgramDrvInfos
{
public:
	// Besides the driver and its list position, it keeps the source it was made from, since the
	// lookups below read that source's table.
	CProgramRecordDouble(IDriver* drv, ItGPUPrgDrvInfoPtrList it, IProgram::CSource* source)
	    : IProgramDrvInfos(drv, it), Source(source)
	{
	}
	// A plain lookup with no cache: with a table holding just diffuse at 4, asking for diffuse
	// gives 4 and another name gives 4294967295, which is ~0 in 32 bits. The end test comes first,
	// since the end iterator has no second to read.
	uint32 getUniformIndex(const char* name) const override
	{
		auto found = Source->ParamIndices.find(name);
		return found == Source->ParamIndices.end() ? ~0u : found->second;
	}
	VXMISC::CSmartPtr<IProgram::CSource> Source;
};

// Driver copies of buffers in RAM, grown to the largest range locked.
template <class TBase, class TBuffer, class TIterator, size_t UnitBytes> class CBufferRecordDouble : public TBase
{
public:
	CBufferRecordDouble(IDriver* drv, TIterator it, TBuffer* owner) : TBase(drv, it, owner) {}
	// Returns the start of the storage, after making room for end units. With UnitBytes 4, end 6
	// needs 24 bytes; a later lock up to 3 needs 12 and leaves the size alone, so earlier contents
	// stay. Growth may move the storage, so a pointer from an earlier lock must not be used after
	// a larger one.
	uint8* lockBytes(uint32 end)
	{
		// The cast comes before the multiplication, so the product is computed in size_t rather
		// than in uint32.
		if (Memory.size() < size_t(end) * UnitBytes)
			Memory.resize(size_t(end) * UnitBytes);
		return Memory.data();
	}
	// Bytes added by resize are zero, so a range not yet written reads as zeros.
	std::vector<uint8> Memory;
};

// One unit is one byte here, so the range of a lock is taken as byte offsets, not as vertex
// numbers.
class CVBRecordDouble : public CBufferRecordDouble<IVBDrvInfos, CVertexBuffer, ItVBDrvInfoPtrList, 1>
{
public:
	using CBufferRecordDouble::CBufferRecordDouble;
	// The start of the range is ignored: the pointer is that of byte 0, whatever range was asked
	// for.
	uint8* lock(uint /* begin */, uint end, bool /* readOnly */) override { return lockBytes(end); }
	void unlock(uint, uint) override {}
};

// A unit is 4 bytes, so a range counts indices and each takes the room of a 32-bit one. Locking up
// to index 36 makes 144 bytes.
class CIBRecordDouble : public CBufferRecordDouble<IIBDrvInfos, CIndexBuffer, ItIBDrvInfoPtrList, 4>
{
public:
	using CBufferRecordDouble::CBufferRecordDouble;
	// Hands back the address of index 0 even when first is larger, and makes no difference between
	// read and write locks.
	void* lock(uint /* first */, uint last, bool /* readOnly */) override { return lockBytes(last); }
	void unlock(uint, uint) override {}
};

// Answers some capability questions from the public fields below, which a test may change at any
// time, and keeps real records in the containers inherited from IDriver. Setup, compilation of
// vertex programs and buffer activation make a record at the first call for an object and keep it
// afterwards.
class CDriverDouble : public IDriver
{
public:
	uint32 NumTextureStages = 4;
	bool ConstantBlendColor = true;
	bool BumpEnvMap = true;
	// Lowest stage that takes an environment bump map; 0 allows it on all stages.
	uint32 FirstBumpStage = 0;
	bool MultiplyAdd = true;
	bool PerPixelSpecular = true;
	bool PerPixelNoSpecular = true;
	// Counts calls of setupMaterial, not records: three setups of one material give 3 here and 1
	// in materialRecordCount.
	uint32 MaterialSetups = 0;

	// Counts of the records alive.
	size_t textureShareCount() const { return _TexDrvShares.size(); }
	// The map is guarded by its mutex in this class, so the size is read inside it and copied out
	// before leaving. It counts shared textures by key: two textures with the same key give one
	// record but two shares. A texture that does not support sharing adds none.
	size_t textureRecordCount()
	{
		_SyncTexDrvInfos.enter();
		size_t n = _TexDrvInfos.size();
		_SyncTexDrvInfos.leave();
		return n;
	}
	// The key has to be the whole string that getTextureShareName gives for the texture, as the
	// map is searched for an exact match.
	bool hasTextureKey(const std::string& key)
	{
		_SyncTexDrvInfos.enter();
		bool found = _TexDrvInfos.count(key) != 0;
		_SyncTexDrvInfos.leave();
		return found;
	}
	size_t materialRecordCount() const { return _MatDrvInfos.size(); }
	size_t programRecordCount() const { return _GPUPrgDrvInfos.size(); }
	// Gives the lock itself, not a copy, so a test can hold it and make another thread's
	// setupTexture wait at the shared lookup. The holder must leave it again.
	VXMISC::CFairMutex& textureMutex() { return _SyncTexDrvInfos; }

	// Two levels are built at the first setup: a share made for this texture, and below it the
	// record with the size, which textures of the same key have in common.
	bool setupTexture(ITexture& tex) override
	{
		// An existing share means the texture was set up before; generation, size and record are
		// then left as they are.
		if (!tex.TextureDrvShare.get())
		{
			// The share wants its own list position in its constructor, so a null entry is pushed
			// first to have an iterator, then overwritten with the finished share.
			_TexDrvShares.push_front(nullptr);
			CTextureDrvShare* share = new CTextureDrvShare(this, _TexDrvShares.begin(), &tex);
			_TexDrvShares.front() = share;
			tex.TextureDrvShare = share;
			// Must run before the size is read, since the bitmap may not exist until now.
			tex.generate();
			// Four bytes per texel of the top level, with no mipmaps and no regard to the pixel
			// format: 64 x 32 gives 8192.
			uint32 bytes = tex.getWidth() * tex.getHeight() * 4;
			if (tex.supportSharing())
			{
				std::string key = getTextureShareName(tex);
				// Search, insertion and the hand-over to the share happen under one hold of the
				// mutex, so two threads cannot both miss the key and make two records.
				_SyncTexDrvInfos.enter();
				ItTexDrvInfoPtrMap it = _TexDrvInfos.find(key);
				if (it == _TexDrvInfos.end())
				{
					// The same order as for the share: a null value is inserted so that the record
					// can be given the iterator of its own entry.
					it = _TexDrvInfos.emplace(key, nullptr).first;
					it->second = new CTextureRecordDouble(this, it, bytes);
				}
				// When the key was there already, the bytes computed above are dropped and the
				// record keeps the size of the first texture.
				share->DrvTexture = it->second;
				_SyncTexDrvInfos.leave();
			}
			else
				share->DrvTexture = new CTextureRecordDouble(nullptr, _TexDrvInfos.end(), bytes);
		}
		tex.clearTouched();
		return true;
	}

	// Makes a record at the first setup of a material. There is no key to look up as there is for
	// textures, so equal settings do not lead to a shared record.
	bool setupMaterial(CMaterial& mat) override
	{
		if (!mat._MatDrvInfo.get())
		{
			_MatDrvInfos.push_front(nullptr);
			_MatDrvInfos.front() = new CMaterialRecordDouble(this, _MatDrvInfos.begin());
			mat._MatDrvInfo = _MatDrvInfos.front();
		}
		// Clears every touched bit, whichever changed, because nothing of the material is
		// translated into driver state here.
		mat.clearTouched(IDRV_TOUCHED_ALL);
		++MaterialSetups;
		return true;
	}

	// Takes the first source whatever its profile and compiles nothing: the record just makes its
	// parameter table available. A null program, or one with no source, gives false before any
	// record is made.
	bool compileVertexProgram(CVertexProgram* program) override
	{
		if (!program || program->getSourceNb() == 0)
			return false;
		// A second compile succeeds at once with the first record kept.
		if (!program->m_DrvInfo.get())
		{
			IProgram::CSource* source = program->getSource(0);
			_GPUPrgDrvInfos.push_front(nullptr);
			_GPUPrgDrvInfos.front() = new CProgramRecordDouble(this, _GPUPrgDrvInfos.begin(), source);
			program->m_DrvInfo = _GPUPrgDrvInfos.front();
			// Comes after the record is attached, so the program already has its index lookup when
			// it builds its info.
			program->buildInfo(source);
		}
		return true;
	}

	// The buffers move into RAM records of this driver.
	bool activeVertexBuffer(CVertexBuffer& vb) override
	{
		// The move happens once per buffer; a later activation finds the record and does nothing.
		// No current buffer is remembered.
		if (!vb.DrvInfos.get())
		{
			_VBDrvInfos.push_front(nullptr);
			_VBDrvInfos.front() = new CVBRecordDouble(this, _VBDrvInfos.begin(), &vb);
			vb.DrvInfos = _VBDrvInfos.front();
			// Set after the record is attached, so a lock caused by the move would find storage in
			// this driver.
			vb.setLocation(CVertexBuffer::RAMResident);
		}
		return true;
	}
	// Works as for vertex buffers, with the list and record type for indices; the location value
	// comes from CVertexBuffer, which both kinds use.
	bool activeIndexBuffer(CIndexBuffer& ib) override
	{
		if (!ib.DrvInfos.get())
		{
			_IBDrvInfos.push_front(nullptr);
			_IBDrvInfos.front() = new CIBRecordDouble(this, _IBDrvInfos.begin(), &ib);
			ib.DrvInfos = _IBDrvInfos.front();
			ib.setLocation(CVertexBuffer::RAMResident);
		}
		return true;
	}
	size_t bufferRecordCount() const { return _VBDrvInfos.size() + _IBDrvInfos.size(); }

	uint32 getNumTextureStages() const override { return NumTextureStages; }
	bool supportConstantBlendColor() const override { return ConstantBlendColor; }
	bool supportBumpEnvMap() const override { return BumpEnvMap; }
	// Both conditions must hold: with FirstBumpStage 1, stage 0 is refused and stage 1 accepted;
	// with BumpEnvMap false every stage is refused.
	bool isBumpEnvMapSupportedAtStage(uint32 stage) override { return BumpEnvMap && stage >= FirstBumpStage; }
	bool supportMultiplyAddOperator() const override { return MultiplyAdd; }
	bool supportPerPixelLighting(bool specular) const override
	{
		return specular ? PerPixelSpecular : PerPixelNoSpecular;
	}

	// Every other slot does nothing.
	bool init(uintptr_t /* windowIcon */, emptyProc /* exitFunc */) override { return true; }
	bool activate() override { return true; }
	bool isLost() const override { return false; }
	bool isActive() override { return true; }
	uint64 getFrameCount() const override { return 0; }
	void forbidVertexPrograms() override {}
	void forbidPixelPrograms() override {}
	void forbidFastVertexMemory() override {}
	void forbidTextureShaders() override {}
	bool setDisplay(vxWindow /* wnd */, const CDisplayMode& /* mode */, bool /* show */, bool /* resizeable */) override
	{
		return true;
	}
	bool setMode(const CDisplayMode& /* mode */) override { return true; }
	// Success with the list left as the caller passed it: an empty one stays empty.
	bool getModes(std::vector<CDisplayMode>& /* modes */) override { return true; }
	void setWindowStyle(uint32 /* style */) override {}
	void setWindowIcon(uint32 /* iconId */) override {}
	void setWindowPos(sint32 /* x */, sint32 /* y */) override {}
	void showWindow(bool /* show */) override {}
	bool getCurrentScreenMode(CDisplayMode& /* mode */) override { return true; }
	void beginDialogMode() override {}
	void endDialogMode() override {}
	vxWindow getDisplay() override { return 0; }
	void setCursorMode(uint32 /* mode */) override {}
	TWindowProc getWindowProcedure() override { return nullptr; }
	VXMISC::IEventSource* getEventEmitter() override { return nullptr; }
	void setMaxAnisotropy(uint32 /* level */) override {}
	void setFramePacing(uint32 /* frames */) override {}
	void reservedSlot27() override {}
	// The references are not written, so a caller must set width and height beforehand to have
	// defined values.
	void getWindowSize(uint32& /* width */, uint32& /* height */) override {}
	void getWindowPos(uint32& /* x */, uint32& /* y */) override {}
	bool clearRGBABuffer(VXMISC::CRGBA /* col */) override { return true; }
	bool clearZBuffer(float /* zval */) override { return true; }
	bool clearStencilBuffer(float /* stencilval */) override { return true; }
	void setColorMask(bool /* red */, bool /* green */, bool /* blue */, bool /* alpha */) override {}
	bool getBuffer(VXMISC::CBitmap& /* bitmap */) override { return true; }
	void getZBuffer(std::vector<float>& /* zbuffer */) override {}
	void getBufferPart(VXMISC::CBitmap& /* bitmap */, VXMISC::CIntRect& /* rect */) override {}
	void readDepthBufferRect(std::vector<float>& /* depths */, VXMISC::CIntRect& /* rect */) override {}
	bool fillBuffer(VXMISC::CBitmap& /* bitmap */) override { return true; }
	void setDepthRange(float /* znear */, float /* zfar */) override {}
	void getDepthRange(float& /* znear */, float& /* zfar */) const override {}
	bool isTexturePresent(ITexture& /* tex */) override { return true; }
	// Leaves bAllUploaded untouched and makes no record; in this class texture records come from
	// setupTexture.
	bool setupTextureEx(ITexture& /* tex */, bool /* bUpload */, bool& /* bAllUploaded */,
	                    bool /* bMustRecreateSharedTexture */) override
	{
		return true;
	}
	bool uploadTexture(ITexture& /* tex */, VXMISC::CIntRect& /* rect */, uint8 /* nNumMipMap */) override
	{
		return true;
	}
	bool uploadTextureCube(ITexture& /* tex */, VXMISC::CIntRect& /* rect */, uint8 /* nNumMipMap */,
	                       uint8 /* nNumFace */) override
	{
		return true;
	}
	void forceCompressedUpload(bool /* force */) override {}
	void setTextureAnisotropy(sint32 /* level */) override {}
	void setTextureSizeDivisor(uint32 /* divisor */) override {}
	void getTextureUnitCounts(uint32& /* textureUnits */, uint32& /* blurStages */) const override {}
	bool usesTexelCoordinates(ITexture* /* tex */) override { return true; }
	bool supportNonPowerOfTwoTextures() const override { return true; }
	bool stretchRect(ITexture* /* srcText */, const VXMISC::CIntRect& /* srcRect */, ITexture* /* destText */,
	                 const VXMISC::CIntRect& /* destRect */) override
	{
		return true;
	}
	void beginSkinBatch() override {}
	void endSkinBatch() override {}
	void reservedSlot58() override {}
	void reservedSlot59() override {}
	void reservedSlot60() override {}
	void setFrustum(float /* left */, float /* right */, float /* bottom */, float /* top */, float /* znear */,
	                float /* zfar */, bool /* perspective */) override
	{
	}
	void setFrustumMatrix(const VXMISC::CMatrix& /* frust */) override {}
	void setProjectionOffset(float /* offset */) override {}
	VXMISC::CMatrix getFrustumMatrix() override { return VXMISC::CMatrix(); }
	void setupViewMatrix(const VXMISC::CMatrix& /* mtx */) override {}
	void setupViewMatrixEx(const VXMISC::CMatrix& /* mtx */, const VXMISC::CVector& /* cameraPos */) override {}
	void setupModelMatrix(const VXMISC::CMatrix& /* mtx */) override {}
	VXMISC::CMatrix getViewMatrix() const override { return VXMISC::CMatrix(); }
	void enableNormalize(bool /* normalize */) override {}
	bool isNormalizeEnabled() const override { return true; }
	bool supportVBHard() const override { return true; }
	bool supportVolatileVB() const override { return true; }
	void reservedSlot74() override {}
	bool slowVBHardUnlock() const override { return true; }
	// Zero hard vertices, although supportVBHard answers true: code that sizes buffers from this
	// value gets 0.
	uint32 getMaxHardVertexCount() const override { return 0; }
	void reservedSlot77() override {}
	void beginFrameProfile() override {}
	void endFrameProfile() override {}
	// The draw calls report success and store nothing; this driver keeps no log of draws.
	bool renderLines(CMaterial& /* mat */, uint32 /* firstIndex */, uint32 /* nlines */) override { return true; }
	bool renderTriangles(CMaterial& /* mat */, uint32 /* firstIndex */, uint32 /* ntris */) override { return true; }
	bool renderSimpleTriangles(uint32 /* firstIndex */, uint32 /* ntris */) override { return true; }
	bool renderRawPoints(CMaterial& /* mat */, uint32 /* startVertex */, uint32 /* numPoints */) override
	{
		return true;
	}
	void reservedSlot86() override {}
	bool renderRawTriangles(CMaterial& /* mat */, uint32 /* startVertex */, uint32 /* numTri */) override
	{
		return true;
	}
	void reservedSlot88() override {}
	void reservedSlot89() override {}
	void routeStageToTexCoord(uint32 /* stage */, uint32 /* uvId */) override {}
	bool renderRawQuads(CMaterial& /* mat */, uint32 /* startVertex */, uint32 /* numQuads */) override { return true; }
	void setStageTexGenMode(uint32 /* stage */, uint32 /* mode */) override {}
	bool swapBuffers() override { return true; }
	void setSwapInterval(uint32 /* interval */) override {}
	uint32 getSwapInterval() override { return 0; }
	void profileRenderedPrimitives(CPrimitiveProfile& /* pIn */, CPrimitiveProfile& /* pOut */) override {}
	uint32 profileAllocatedTextureMemory() override { return 0; }
	uint32 profileMaterialSetups() override { return 0; }
	void resetProfileCounters() override {}
	void enableUsedTextureMemorySum(bool /* enable */) override {}
	uint32 profileUsedTextureMemory() const override { return 0; }
	void beginVertexLockProfile() override {}
	void endVertexLockProfile(std::vector<std::string>& /* result */) override {}
	void profileVertexAllocation(std::vector<std::string>& /* result */) override {}
	void beginIndexLockProfile() override {}
	void endIndexLockProfile(std::vector<std::string>& /* result */) override {}
	void profileIndexAllocation(std::vector<std::string>& /* result */) override {}
	// Stays true after enableFog(false), as no fog state is stored.
	bool isFogActive() const override { return true; }
	void enableFog(bool /* enable */) override {}
	void setupFog(float /* start */, float /* end */, VXMISC::CRGBA /* color */) override {}
	float getFogStart() const override { return 0; }
	float getFogEnd() const override { return 0; }
	VXMISC::CRGBA getFogColor() const override { return VXMISC::CRGBA(0, 0, 0, 0); }
	void setupViewport(const CViewport& /* viewport */) override {}
	void getViewport(CViewport& /* viewport */) override {}
	void setupScissor(const CScissor& /* scissor */) override {}
	uint32 getDriverVersion() override { return 0; }
	// Null, not an empty string, so it must not be used to build a std::string.
	const char* getVideocardName() override { return nullptr; }
	uint32 getVideoMemory() override { return 0; }
	void showCursor(bool /* show */) override {}
	void setMousePos(float /* x */, float /* y */) override {}
	void setCursorClip(bool /* horizontal */, bool /* vertical */) override {}
	void setCapture(bool /* capture */) override {}
	void setCursorHidden(bool /* hidden */) override {}
	void setLowLatency(bool /* enable */) override {}
	bool isSystemCursorCaptured() override { return true; }
	void setCursorHotSpot(uint32 /* x */, uint32 /* y */) override {}
	void setCursorShape(uint32 /* width */, uint32 /* height */, bool /* colored */, uint32 /* hotX */,
	                    uint32 /* hotY */, bool /* animated */) override
	{
	}
	void setGamma(float /* gamma */) override {}
	void resetGamma() override {}
	bool setRenderTarget(ITexture* /* tex */, uint32 /* x */, uint32 /* y */, uint32 /* width */, uint32 /* height */,
	                     uint32 /* mipmapLevel */, uint32 /* cubeFace */) override
	{
		return true;
	}
	// Null also after setRenderTarget has returned true, since the target is not kept.
	ITexture* getRenderTarget() const override { return nullptr; }
	void reservedSlot133() override {}
	bool copyFrameBufferToTexture(ITexture* /* tex */, uint32 /* level */, uint32 /* offsetx */, uint32 /* offsety */,
	                              uint32 /* x */, uint32 /* y */, uint32 /* width */, uint32 /* height */) override
	{
		return true;
	}
	uint32 getMaxLight() const override { return 0; }
	void setLight(uint8 /* num */, const CLight& /* light */) override {}
	void enableLight(uint8 /* num */, bool /* enable */) override {}
	void setAmbientColor(VXMISC::CRGBA /* color */) override {}
	bool preparePerPixelLighting(VXMISC::CRGBA /* diffuse */, VXMISC::CRGBA /* specular */,
	                             float /* shininess */) override
	{
		return true;
	}
	void setAuxiliaryLight(bool /* enable */, const CLight& /* light */) override {}
	bool isVertexProgramEmulated() const override { return true; }
	bool supportVertexProgram(uint32 /* profile */) const override { return true; }
	bool activeVertexProgram(CVertexProgram* /* program */) override { return true; }
	bool supportSecondaryProgram(uint32 /* profile */) const override { return true; }
	// Unlike compileVertexProgram this adds no record, so programRecordCount does not change.
	bool compileSecondaryProgram(IProgram* /* program */) override { return true; }
	bool activeSecondaryProgram(IProgram* /* program */) override { return true; }
	bool supportTertiaryProgram(uint32 /* profile */) const override { return true; }
	bool compileTertiaryProgram(IProgram* /* program */) override { return true; }
	bool activeTertiaryProgram(IProgram* /* program */) override { return true; }
	void setProgramConstant1f(uint32 /* kind */, uint32 /* index */, float /* f0 */) override {}
	void setProgramConstant2f(uint32 /* kind */, uint32 /* index */, float /* f0 */, float /* f1 */) override {}
	void setProgramConstant3f(uint32 /* kind */, uint32 /* index */, const VXMISC::CVector& /* v */) override {}
	void setProgramConstant3f(uint32 /* kind */, uint32 /* index */, float /* f0 */, float /* f1 */,
	                          float /* f2 */) override
	{
	}
	void setProgramConstant4f(uint32 /* kind */, uint32 /* index */, const VXMISC::CVector4& /* v */) override {}
	void setProgramConstant4f(uint32 /* kind */, uint32 /* index */, const VXMISC::CVector& /* v */,
	                          float /* f3 */) override
	{
	}
	void setProgramConstant4f(uint32 /* kind */, uint32 /* index */, float /* f0 */, float /* f1 */, float /* f2 */,
	                          float /* f3 */) override
	{
	}
	void setProgramConstant1i(uint32 /* kind */, uint32 /* index */, sint32 /* i0 */) override {}
	void setProgramConstant2i(uint32 /* kind */, uint32 /* index */, sint32 /* i0 */, sint32 /* i1 */) override {}
	void setProgramConstant3i(uint32 /* kind */, uint32 /* index */, sint32 /* i0 */, sint32 /* i1 */,
	                          sint32 /* i2 */) override
	{
	}
	void setProgramConstant4i(uint32 /* kind */, uint32 /* index */, sint32 /* i0 */, sint32 /* i1 */, sint32 /* i2 */,
	                          sint32 /* i3 */) override
	{
	}
	void setProgramConstant1u(uint32 /* kind */, uint32 /* index */, uint32 /* u0 */) override {}
	void setProgramConstant2u(uint32 /* kind */, uint32 /* index */, uint32 /* u0 */, uint32 /* u1 */) override {}
	void setProgramConstant3u(uint32 /* kind */, uint32 /* index */, uint32 /* u0 */, uint32 /* u1 */,
	                          uint32 /* u2 */) override
	{
	}
	void setProgramConstant4u(uint32 /* kind */, uint32 /* index */, uint32 /* u0 */, uint32 /* u1 */, uint32 /* u2 */,
	                          uint32 /* u3 */) override
	{
	}
	void setProgramConstant4x4(uint32 /* kind */, uint32 /* index */, const VXMISC::CMatrix& /* m */) override {}
	void setProgramConstantVectors(uint32 /* kind */, uint32 /* index */, uint32 /* num */,
	                               const float* /* src */) override
	{
	}
	void setProgramConstantInts(uint32 /* kind */, uint32 /* index */, uint32 /* num */,
	                            const sint32* /* src */) override
	{
	}
	void setProgramConstantUints(uint32 /* kind */, uint32 /* index */, uint32 /* num */,
	                             const uint32* /* src */) override
	{
	}
	void setProgramConstantMatrix(uint32 /* kind */, uint32 /* index */, uint32 /* matrix */,
	                              uint32 /* transform */) override
	{
	}
	void setProgramConstantFog(uint32 /* kind */, uint32 /* index */) override {}
	bool hasPerProgramConstants() const override { return true; }
	bool supportCloudRenderPath() const override { return true; }
	bool supportAnisotropicFilter() const override { return true; }
	void reservedSlot176() override {}
	void reservedSlot177() override {}
	void reservedSlot178() override {}
	bool supportWaterShader() const override { return true; }
	bool supportTextureAddrMode(uint32 /* mode */) const override { return true; }
	void setOffsetAddrModeMatrix(uint32 /* stage */, const float /* mat */[4]) override {}
	void setBumpEnvMatrix(uint32 /* stage */, const float /* mat */[4]) override {}
	void setConstantBlendColor(VXMISC::CRGBA /* col */) override {}
	void reservedSlot187() override {}
	bool supportFrameBufferObjects() const override { return true; }
	bool supportPackedDepthStencil() const override { return true; }
	void enableShadowCasterState(bool /* enable */) override {}
	void reservedSlot191() override {}
	void swapTextureHandle(ITexture& /* tex0 */, ITexture& /* tex1 */) override {}
	uint32 getTextureHandle(const ITexture& /* tex */) override { return 0; }
	void reservedSlot195() override {}
	void reservedSlot196() override {}
	void reservedSlot197() override {}
	uint32 getVertexColorFormat() const override { return 0; }
	void setCaptureOptions(bool /* frames */, bool /* depth */, bool /* stencil */) override {}
	void resetCaptureOptions() override {}
	void setCaptureLimit(uint32 /* frames */) override {}
	bool supportOcclusionQuery() const override { return true; }
	// Gives null while supportOcclusionQuery says true, so a caller has to test the pointer.
	IOcclusionQuery* createOcclusionQuery() override { return nullptr; }
	void deleteOcclusionQuery(IOcclusionQuery* /* oq */) override {}
	void setCullMode(uint32 /* mode */) override {}
	uint32 getCullMode() const override { return 0; }
	void enableStencilTest(bool /* enable */) override {}
	bool isStencilTestEnabled() const override { return true; }
	void stencilFunc(uint32 /* function */, sint32 /* ref */, uint32 /* mask */) override {}
	void stencilOp(uint32 /* fail */, uint32 /* zfail */, uint32 /* zpass */) override {}
	void stencilMask(uint32 /* mask */) override {}
};

} // namespace VX3DTEST

#endif
