// The public driver on the null driver module: set-up and release, owned objects, immediate
// drawing, textures, materials and the model handles.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "driver_null.h"
#include "landscape/landscape_fixture.h"
#include "test_displayer.h"
#include "test_support.h"
#include "timer_visits.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/hls_texture_bank.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/u_camera.h"
#include "vyx/3d/u_landscape.h"
#include "vyx/3d/u_scene.h"
#include "vyx/3d/u_shape_bank.h"
#include "vyx/3d/u_text_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Runs the public driver, CDriverUser, on top of a null driver module that logs calls and draws
// and lets a test choose its capabilities and results. Tests act through Driver or U() and look at
// the effect through null(). SetUp replaces the library search paths, listens to the error log and
// creates a driver whose display is still closed; a test that needs a display calls open().
// TearDown destroys the driver before it restores the process-wide state, so one test does not
// disturb the next.
class DriverUser : public ::testing::Test
{
protected:
	void SetUp() override
	{
		_Saved = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		// The null module's directory is the only search path left when createDriver loads its
		// library, so a real driver elsewhere cannot be picked up.
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		ErrorLog->addDisplayer(&Errors);
		_SavedNonPowerOfTwo = CTextureFile::SupportNonPowerOfTwoTextures;
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
	}
	void TearDown() override
	{
		// Destroyed while the displayer is still attached and the search paths still point at the
		// module, so errors during destruction are recorded too.
		Driver.reset();
		// Opening a display sets the loader's process-wide flag.
		CTextureFile::SupportNonPowerOfTwoTextures = _SavedNonPowerOfTwo;
		// The log holds a pointer to a member of this fixture, which must be taken out before the
		// fixture dies.
		ErrorLog->removeDisplayer(&Errors);
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}
	UDriver& U() { return *Driver; }
	// The static cast relies on the search path set in SetUp. The reference ends with the driver,
	// so it has to be fetched again after each Driver.reset.
	CDriverNull& null() { return *static_cast<CDriverNull*>(Driver->getDriver()); }
	bool open() { return U().setDisplay(CScreenMode(320, 200, 32, true)); }
	// Searches for a part of the text, since a logged message may carry more around it.
	bool errorLogged(const std::string& text)
	{
		for (const std::string& t : Errors.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}

	VXTEST::CRecordingDisplayer Errors;
	std::unique_ptr<CDriverUser> Driver;

private:
	std::vector<std::string> _Saved;
	bool _SavedNonPowerOfTwo = false;
};

TEST_F(DriverUser, SetDisplaySendsTheTwoDimensionalContextAndRegistersInput)
{
	// Forced to false so that the check after opening proves the flag was set by it.
	CTextureFile::SupportNonPowerOfTwoTextures = false;
	ASSERT_TRUE(open());
	// The texture loader learns what the driver takes.
	EXPECT_TRUE(CTextureFile::SupportNonPowerOfTwoTextures);
	EXPECT_TRUE(Driver->isDisplayOpen());
	float l, r, b, t, n, f;
	bool perspective;
	null().getFrustum(l, r, b, t, n, f, perspective);
	// The two-dimensional view is an orthographic unit square with depth from -1 to 1, so
	// immediate drawing uses coordinates from 0 to 1 whatever the window size.
	EXPECT_EQ(std::vector<float>({l, r, b, t, n, f}), std::vector<float>({0, 1, 0, 1, -1, 1}));
	EXPECT_FALSE(perspective);
	EXPECT_EQ(Driver->getViewport().getWidth(), 1.f);
	EXPECT_EQ(Driver->getScissor().Height, 1.f);

	// The driver's window input reaches the key listener.
	null().getEmitter().keyDown('A');
	// Input waits in the server's queue and reaches the listeners only when it is pumped.
	Driver->EventServer.pump();
	EXPECT_TRUE(Driver->AsyncListener.isKeyPushed('A'));
}

// The relative mouse mode is the window emitter's: moves then carry their motion.
TEST_F(DriverUser, RelativeMouseIsTheEmittersMode)
{
	ASSERT_TRUE(open());
	struct CMoves : public IEventListener
	{
		std::vector<std::pair<float, float>> At;
		// The cast needs no check because the listener is registered for mouse moves alone.
		void process(const CInputEvent& event) override
		{
			auto& mouse = static_cast<const CEventMouse&>(event);
			At.emplace_back(mouse.X, mouse.Y);
		}
	} moves;
	Driver->EventServer.addListener(MouseMoveEventId, &moves);
	CEventEmitterBase& emitter = null().getEmitter();
	emitter.mouseMove(0.25f, 0.5f, 0);
	// The results here and at the switch back match the mode held before each call: false first,
	// then true.
	EXPECT_FALSE(U().setMouseRelative(true));
	EXPECT_TRUE(emitter.isMouseRelative());
	emitter.mouseMove(0.5f, 0.75f, 0);
	emitter.mouseMove(0.5f, 0.5f, 0);
	EXPECT_TRUE(U().setMouseRelative(false));
	emitter.mouseMove(0.5f, 0.5f, 0);
	Driver->EventServer.pump();
	// The listener is a local object, so the server must let go of it before the test ends.
	Driver->EventServer.removeListener(MouseMoveEventId, &moves);
	using P = std::pair<float, float>;
	// The first and last moves carry positions. Between them, going from (0.25, 0.5) to (0.5,
	// 0.75) gives the motion (0.25, 0.25), and going on to (0.5, 0.5) gives (0, -0.25). The first
	// motion is thus counted from the last absolute position.
	EXPECT_EQ(moves.At, (std::vector<P>{P(0.25f, 0.5f), P(0.25f, 0.25f), P(0.f, -0.25f), P(0.5f, 0.5f)}));
}

TEST_F(DriverUser, RefusedDisplayChangesNothing)
{
	// Makes the null driver turn down the mode, so the wrapper has to stay closed.
	null().Results.SetDisplay = false;
	EXPECT_FALSE(open());
	EXPECT_FALSE(Driver->isDisplayOpen());
	// Nothing to draw with: the immediate forms draw nothing.
	null().clearLogs();
	U().drawQuad(0, 0, 1, 1);
	EXPECT_TRUE(null().getDraws().empty());
}

TEST_F(DriverUser, ReleaseDeletesTexturesTextContextsAndScenesOnly)
{
	Driver->release(); // closed: nothing happens
	ASSERT_TRUE(open());
	Driver->createTextureMem(4, 4, CBitmap::RGBA);
	U().createTextContext("");
	Driver->createScene(false);
	Driver->createAnimationSet(false);
	UMaterial mat = Driver->createMaterial();
	Driver->release();
	// A second release on a closed driver must be as harmless as the one before opening.
	Driver->release();
	EXPECT_FALSE(Driver->isDisplayOpen());
	// The counts are unsigned, so a sum of zero means that each of them is zero.
	EXPECT_EQ(Driver->textureCount() + Driver->textContextCount() + Driver->sceneCount(), 0u);
	// Animation sets and materials outlive a release: the set is still counted, and the material
	// handle remains valid until it is deleted explicitly.
	EXPECT_EQ(Driver->animationSetCount(), 1u);
	EXPECT_FALSE(mat.empty());
	Driver->deleteMaterial(mat);
	EXPECT_TRUE(mat.empty());
	Driver->deleteMaterial(mat); // empty: nothing
	EXPECT_TRUE(open());         // opens anew
}

TEST_F(DriverUser, DeletesOfNullDoNothingAndRepeatedOnesAreFatalErrors)
{
	Driver->deleteTextContext(nullptr);
	Driver->deleteScene(nullptr);
	Driver->deleteTextureMem(nullptr);
	Driver->deleteAnimationSet(nullptr);
	Driver->deleteWaterEnvMap(nullptr);
	Driver->delete3dMouseListener(nullptr);
	EXPECT_TRUE(Errors.texts().empty());

	// For each kind, made creates an object and deletes it through the driver, while foreign
	// passes one that the driver never listed.
	struct Case
	{
		std::function<void()> made, foreign;
		const char* message;
	};
	// Objects of the same classes that this driver did not make.
	CFontManager fonts;
	// These objects are locals, so the driver may only report them. Deleting one would free memory
	// that does not come from the heap.
	CTextContextUser text("", "", Driver.get(), &fonts);
	CSceneUser scene(Driver.get(), true);
	CAnimationSetUser set(Driver.get(), false);
	CTextureFileUser file("missing.tga");
	CTextureMemUser mem(new CTextureMem);
	const Case cases[] = {
	    {[&] { Driver->deleteTextContext(U().createTextContext("")); }, [&] { Driver->deleteTextContext(&text); },
	     "deleteTextContext: Bad TextContext"},
	    {[&] { Driver->deleteScene(Driver->createScene(true)); }, [&] { Driver->deleteScene(&scene); },
	     "deleteScene(): Bad scene ptr"},
	    {[&] { Driver->deleteAnimationSet(Driver->createAnimationSet(false)); },
	     [&] { Driver->deleteAnimationSet(&set); }, "deleteAnimationSet(): Bad AnimationSet ptr"},
	    {[&] { Driver->deleteTextureFile(Driver->createTextureFile("a.tga")); },
	     [&] { Driver->deleteTextureFile(&file); }, "deleteTextureFile: Bad textfile"},
	    {[&] { Driver->deleteTextureMem(Driver->createTextureMem(2, 2, CBitmap::RGBA)); },
	     [&] { Driver->deleteTextureMem(&mem); }, "deleteTextureMem: Bad pTx"},
	};
	for (const Case& c : cases)
	{
		c.made();
		// Checked between the two calls, so the message can only come from the foreign object. The
		// log is not cleared between cases, which works because each message is different.
		EXPECT_FALSE(errorLogged(c.message)) << c.message;
		c.foreign();
		EXPECT_TRUE(errorLogged(c.message)) << c.message;
	}
	EXPECT_EQ(Driver->textureCount() + Driver->textContextCount() + Driver->sceneCount(), 0u);
}

TEST_F(DriverUser, ModesPolygonModesAndCacheInformation)
{
	// Five entries are put in beforehand; finding three afterwards shows that the list is replaced
	// and not appended to.
	std::vector<CScreenMode> modes(5);
	EXPECT_TRUE(Driver->getModes(modes));
	ASSERT_EQ(modes.size(), 3u);
	EXPECT_EQ(modes[0].Width, 640);
	EXPECT_EQ(modes[2].Height, 768);

	Driver->setPolygonMode(UDriver::Line);
	EXPECT_EQ(Driver->getPolygonMode(), UDriver::Line);
	VXTEST::CAssertCounter asserts;
	// A value outside the enumeration raises one assertion and falls back to Filled; it does not
	// keep the Line set before.
	Driver->setPolygonMode(UDriver::TPolygonMode(7));
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Driver->getPolygonMode(), UDriver::Filled);

	EXPECT_EQ(Driver->getFontManagerCacheInformation(), "MaxMemory: 1000000 MemSize: 0 NbChar: 0");

	// Filled with other values first, so the 0 and -1 below must have been written by the call.
	// The display is not open here.
	CScreenMode current(1, 2, 3, true, 4, 5);
	EXPECT_TRUE(Driver->getCurrentScreenMode(current));
	EXPECT_EQ(current.Width, 0);
	EXPECT_EQ(current.AntiAlias, -1);
}

TEST_F(DriverUser, DriverTypesPickTheirLibrary)
{
	VXTEST::CRecordingDisplayer infos;
	InfoLog->addDisplayer(&infos);
	// The argument is evaluated before reset deletes the old driver, so two drivers exist for a
	// moment.
	Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(7, true)));
	EXPECT_EQ(null().getInitIcon(), 7u);
	Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
	InfoLog->removeDisplayer(&infos);
	std::string all;
	for (const std::string& t : infos.texts())
		all += t;
	// A missing first name gives npos, which is never less, and fails here. A missing second name
	// would pass this line, so the next one checks for it.
	EXPECT_LT(all.find("'vyx_drv_direct3d_win'"), all.find("'vyx_drv_opengl_win'"));
	EXPECT_NE(all.find("'vyx_drv_opengl_win'"), std::string::npos);

	// Outside the enumeration: refused, no driver made.
	try
	{
		// Held in a unique_ptr so that a driver returned against expectation is still freed.
		std::unique_ptr<UDriver> bad(UDriver::createDriver(0, UDriver::TDriverType(9)));
		FAIL() << "no exception";
	}
	catch (const EDru& e)
	{
		// The message has to name the refused value.
		EXPECT_NE(std::string(e.what()).find("9"), std::string::npos);
	}
}

TEST_F(DriverUser, QuadListColoursFollowTheBufferColourOrder)
{
	for (uint32 format : {0u, 1u})
	{
		// A buffer takes the driver's order when it first enters it.
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
		// Set before the first draw, because the colour order is taken over once and kept; each
		// pass therefore starts with a new driver as well.
		null().Caps.VertexColorFormat = format;
		ASSERT_TRUE(open());
		UMaterial mat = Driver->createMaterial();
		CQuadColorUV quad;
		// Red and blue differ, so a swapped order is visible, and the alpha of 128 shows that the
		// fourth byte stays in place.
		quad.Color0 = quad.Color1 = quad.Color2 = quad.Color3 = CRGBA(255, 0, 0, 128);
		std::vector<CQuadColorUV> quads(3, quad);
		Driver->drawQuads(quads, mat); // the first call learns the driver's order
		Driver->drawQuads(quads, mat);
		ASSERT_EQ(null().getDraws().size(), 2u);
		const auto& draw = null().getDraws().back();
		EXPECT_EQ(draw.Kind, CDriverNull::DrawRawQuads);
		EXPECT_EQ(draw.Count, 3u);
		const CVertexBuffer& vb = *draw.VertexBuffer;
		const uint8* color = draw.Vertices.data() + vb.getValueOffEx(CVertexBuffer::PrimaryColor);
		// Format 0 stores red first. Format 1 exchanges red and blue, so 255, 0, 0, 128 becomes 0,
		// 0, 255, 128.
		const std::vector<uint8> expected =
		    format ? std::vector<uint8>{0, 0, 255, 128} : std::vector<uint8>{255, 0, 0, 128};
		EXPECT_EQ(std::vector<uint8>(color, color + 4), expected) << format;
		Driver->deleteMaterial(mat);
	}
	UMaterial mat = Driver->createMaterial();
	null().clearLogs();
	// Empty triangle lists and an empty quad vector stop before the driver and leave no draw.
	Driver->drawTriangles(nullptr, 0, mat);
	Driver->drawTriangles(std::vector<CTriangleColorUV>(), mat);
	Driver->drawQuads(std::vector<CQuadColorUV>(), mat);
	EXPECT_TRUE(null().getDraws().empty());
	// The pointer form behaves differently from the vector form: zero quads still reach the driver
	// as a draw with a count of 0, and the null pointer is accepted.
	Driver->drawQuads(static_cast<const CQuadColorUV*>(nullptr), 0, mat);
	ASSERT_EQ(null().getDraws().size(), 1u);
	EXPECT_EQ(null().getDraws()[0].Count, 0u);
	Driver->deleteMaterial(mat);
}

TEST_F(DriverUser, SinglePrimitivesAndTheFlatMaterial)
{
	ASSERT_TRUE(open());
	null().clearLogs();
	// This form takes a centre and a radius: 0.5 with 0.25 gives corners at 0.25 and 0.75.
	U().drawQuad(0.5f, 0.5f, 0.25f, CRGBA(1, 2, 3, 4));
	ASSERT_EQ(null().getDraws().size(), 1u);
	const auto& quad = null().getDraws()[0];
	const float* v = reinterpret_cast<const float*>(quad.Vertices.data());
	// VertexSize is in bytes and the data is read as floats. Vertex 2 is the corner opposite
	// vertex 0, so these two are enough to check the extent.
	const uint32 stride = quad.VertexSize / sizeof(float);
	EXPECT_EQ(v[0], 0.25f);
	EXPECT_EQ(v[1], 0.25f);
	EXPECT_EQ(v[2 * stride], 0.75f);
	EXPECT_EQ(v[2 * stride + 1], 0.75f);
	// The immediate materials: unlit, always passing the depth test, not writing depth.
	EXPECT_EQ(quad.Material.ZFunc, CMaterial::ZAlways);
	EXPECT_EQ(quad.Material.Flags & (IDRV_MAT_Z_WRITE | IDRV_MAT_LIT), 0u);

	UTextureMem* tex = Driver->createTextureMem(2, 2, CBitmap::RGBA);
	U().drawBitmap(0, 0, 1, 1, *tex);
	U().drawLine(0, 0, 1, 1, CRGBA(9, 9, 9, 9));
	ASSERT_EQ(null().getDraws().size(), 3u);
	EXPECT_EQ(null().getDraws()[2].Kind, CDriverNull::DrawLines);
	// The line is drawn straight after a textured bitmap and must not inherit its texture.
	EXPECT_EQ(null().getDraws()[2].Material.Textures[0], nullptr);
	EXPECT_NE(null().getDraws()[1].Material.Textures[0], nullptr);

	null().clearLogs();
	U().drawWiredQuad(0, 0, 1, 1);
	// A wired quad is sent as four draws, not as a single one.
	EXPECT_EQ(null().getDraws().size(), 4u);
}

TEST_F(DriverUser, ViewportReadsBackAndRenderTargetTakesTheDriversOwn)
{
	ASSERT_TRUE(open());
	CViewport vp;
	vp.init(0.25f, 0.25f, 0.5f, 0.5f);
	Driver->setViewport(vp);
	EXPECT_EQ(Driver->getViewport().getX(), 0.25f);
	EXPECT_EQ(Driver->getViewport().getWidth(), 0.5f);
	UTextureMem* target = Driver->createTextureMem(4, 4, CBitmap::RGBA);
	Driver->setRenderTarget(*target, 0, 0, 4, 4);
	CViewport driverVp;
	null().getViewport(driverVp);
	// Choosing a render target drops the viewport set above. The wrapper reads the driver's own
	// again, so its copy and the driver's agree.
	EXPECT_EQ(Driver->getViewport().getWidth(), driverVp.getWidth());
	EXPECT_EQ(Driver->getViewport().getX(), driverVp.getX());
}

TEST_F(DriverUser, RefusedStretchRectDrawsTheUnitQuad)
{
	ASSERT_TRUE(open());
	// With the driver's own copy refused, stretchRect has to draw a textured quad into the
	// destination.
	null().Caps.StretchRect = false;
	UTextureMem* src = Driver->createTextureMem(4, 4, CBitmap::RGBA);
	UTextureMem* dst = Driver->createTextureMem(4, 4, CBitmap::RGBA);
	CRect srcRect(0, 0, 4, 2), dstRect(0, 0, 4, 4);
	for (bool texel : {false, true})
	{
		null().Caps.TexelCoordinates = texel;
		null().clearLogs();
		EXPECT_TRUE(Driver->stretchRect(nullptr, *src, srcRect, *dst, dstRect));
		ASSERT_EQ(null().getDraws().size(), 1u);
		const auto& draw = null().getDraws()[0];
		const CVertexBuffer& vb = *draw.VertexBuffer;
		// Vertex 2 is the far corner of the quad, where the texture coordinates are largest.
		const float* uv = reinterpret_cast<const float*>(draw.Vertices.data() + 2 * draw.VertexSize +
		                                                 vb.getValueOffEx(CVertexBuffer::TexCoord0));
		// A driver that counts in texels gets the source rectangle's far corner, 4 and 2; the
		// other form ends at 1 and 1.
		EXPECT_EQ(uv[0], texel ? 4.f : 1.f);
		EXPECT_EQ(uv[1], texel ? 2.f : 1.f);
		// The destination was the render target only for the duration of the copy.
		EXPECT_EQ(null().getRenderTarget(), nullptr);
	}
}

TEST_F(DriverUser, MemoryTexturesSizeByFormatAndRefuseOverflow)
{
	// For 4 x 4 pixels, RGBA takes 4 bytes each, 64 in all, and DsDt takes 2, giving 32. The
	// compressed formats store the whole area as one block of 8 or 16 bytes. An unknown format
	// gets no memory.
	const std::pair<CBitmap::TPixelFormat, uint32> cases[] = {{CBitmap::RGBA, 64},
	                                                          {CBitmap::DXTC1, 8},
	                                                          {CBitmap::DXTC5, 16},
	                                                          {CBitmap::DsDt, 32},
	                                                          {CBitmap::TPixelFormat(9), 0}};
	for (const auto& c : cases)
	{
		UTextureMem* tex = Driver->createTextureMem(4, 4, c.first);
		auto* engine = static_cast<CTextureMem*>(dynamic_cast<CTextureUser*>(tex)->getITexture());
		EXPECT_EQ(engine->getLength(), c.second) << c.first;
		EXPECT_EQ(tex->getImageWidth(), 4u);
	}
	// 65536 x 65536 is 2^32 pixels, which would wrap to 0 in 32 bits, so the size must be refused
	// and not allocated short.
	EXPECT_THROW(Driver->createTextureMem(0x10000, 0x10000, CBitmap::RGBA), Exception);
}

TEST_F(DriverUser, TextureSettingsAndBitmaps)
{
	UTextureMem* tex = Driver->createTextureMem(2, 2, CBitmap::RGBA);
	ITexture* engine = dynamic_cast<CTextureUser*>(tex)->getITexture();
	// Cleared first, so the mark seen afterwards comes from the setters under test.
	engine->clearFilterOrWrapModeTouched();
	// Setting the current value again must not mark the texture, which would cause needless work
	// in the driver.
	tex->setWrapS(tex->getWrapS());
	EXPECT_FALSE(engine->filterOrWrapModeTouched());
	tex->setWrapS(UTexture::Clamp);
	EXPECT_TRUE(engine->filterOrWrapModeTouched());
	tex->setFilterMode(UTexture::Linear, UTexture::LinearMipMapOff);
	// The minifying filter alone decides about mipmaps here; the two queries are opposites.
	EXPECT_TRUE(tex->mipMapOff());
	EXPECT_FALSE(tex->mipMapOn());
	EXPECT_EQ(tex->getUploadFormat(), UTexture::Auto);
	EXPECT_NE(tex->getBitmap(), nullptr);
	EXPECT_TRUE(engine->goodGenerate());

	// A cube texture is not a single bitmap, so the wrapper answers with null.
	CTextureUser cube(new CTextureCube);
	EXPECT_EQ(cube.getBitmap(), nullptr);

	Driver->setupAsyncTextureUploadBudget(0);
	Driver->setupAsyncTextureColoringBudget(0);
	Driver->setupAsyncTextureMemoryBudget(0);
	EXPECT_EQ(Driver->getAsyncTextureTotalSize(), 0u);
}

TEST_F(DriverUser, MissingColourBankThrowsAndKeepsNoBank)
{
	try
	{
		Driver->loadHLSBank("no_such_bank.hlsbank");
		// Without this line the test would pass silently if the missing file raised nothing.
		FAIL() << "no exception";
	}
	catch (const EPathNotFound& e)
	{
		EXPECT_NE(std::string(e.what()).find("Path not found for "), std::string::npos);
	}
}

TEST_F(DriverUser, MaterialHandles)
{
	UMaterial mat = Driver->createMaterial();
	mat.setColor(CRGBA(1, 2, 3, 4));
	// The touched flags are cleared after the first setting, so the second one, with the same
	// colour, can be shown to leave them alone.
	mat.getObjectPtr()->clearTouched(IDRV_TOUCHED_ALL);
	mat.setColor(CRGBA(1, 2, 3, 4));
	EXPECT_EQ(mat.getObjectPtr()->getTouched(), 0u);

	UTextureMem* tex = Driver->createTextureMem(2, 2, CBitmap::RGBA);
	mat.setTexture(tex);
	EXPECT_TRUE(mat.texturePresent());
	// A texture that implements the public interface but has no engine texture behind it. The
	// bodies only satisfy the pure virtual methods.
	struct CForeign : public UTextureMem
	{
		void setWrapS(TWrapMode) override {}
		void setWrapT(TWrapMode) override {}
		TWrapMode getWrapS() const override { return Repeat; }
		TWrapMode getWrapT() const override { return Repeat; }
		void setUploadFormat(TUploadFormat) override {}
		TUploadFormat getUploadFormat() const override { return Auto; }
		void setFilterMode(TMagFilter, TMinFilter) override {}
		TMagFilter getMagFilter() const override { return Linear; }
		TMinFilter getMinFilter() const override { return LinearMipMapLinear; }
		bool mipMapOff() const override { return false; }
		bool mipMapOn() const override { return true; }
		void setReleasable(bool) override {}
		CRGBA getPixelColor(sint32, sint32) const override { return CRGBA(); }
		CBitmap* getBitmap() override { return nullptr; }
		void releaseBitmap() override {}
		void* getPointer() const override { return nullptr; }
		void touch() override {}
		void touchRect(const CIntRect&) override {}
		uint32 getImageWidth() const override { return 0; }
		uint32 getImageHeight() const override { return 0; }
	} foreign;
	mat.setTexture(&foreign);
	// The foreign texture empties the stage; the one set before does not stay behind.
	EXPECT_FALSE(mat.texturePresent());
	Driver->deleteMaterial(mat);
}

TEST_F(DriverUser, TransformAndCameraHandles)
{
	CCamera camera;
	UCamera handle(&camera);
	// The mode is chosen first, as the rotation is then given and read as a quaternion.
	handle.setTransformMode(UTransformable::RotQuat);
	handle.setRotQuat(CVector(0, 1, 0));
	CQuat q = handle.getRotQuat();
	// (0, 1, 0) is the forward axis, so looking along it is no rotation at all and w is 1.
	EXPECT_NEAR(q.w, 1.f, 1e-6f);
	handle.setPos(CVector(1, 2, 3));
	EXPECT_EQ(handle.getMatrix().getPos(), CVector(1, 2, 3));

	// The sizes are wrong on purpose: the calls must resize the vectors to the six planes and
	// eight corners of the view volume.
	std::vector<CPlane> planes(11);
	std::vector<CVector> corners(2);
	handle.buildCameraPyramid(planes, false);
	handle.buildCameraPyramidCorners(corners, false);
	EXPECT_EQ(planes.size(), 6u);
	EXPECT_EQ(corners.size(), 8u);
}

TEST_F(DriverUser, ALongRunKeepsTheRecordsOfOneFrame)
{
	ASSERT_TRUE(open());
	UScene* scene = Driver->createScene(false);
	auto frame = [&]
	{
		U().clearBuffers(CRGBA(0, 0, 0));
		scene->render();
		U().drawQuad(0.1f, 0.1f, 0.2f, 0.2f, CRGBA(255, 0, 0));
		U().swapBuffers();
	};
	// Kept for every frame when asked (as the tests ask by default).
	ASSERT_TRUE(null().getRecordAll());
	frame();
	const size_t afterOne = null().getCallLog().size();
	frame();
	// Measured on the second frame, since the first may contain calls that are made only once. The
	// third must then add exactly as many.
	const size_t oneFrame = null().getCallLog().size() - afterOne;
	frame();
	EXPECT_EQ(null().getCallLog().size(), afterOne + 2 * oneFrame);

	null().setRecordAll(false);
	size_t heapAt100 = 0;
	for (int i = 0; i < 10000; ++i)
	{
		frame();
		// The heap is sampled after 100 frames, when first-use allocations are over. The remaining
		// frames, nearly 9900 of them, may add less than 5 MB in total, which a log growing with
		// each frame would exceed.
		if (i == 100)
			heapAt100 = VXTEST::liveHeapBytes();
	}
	// The frame just shown stays readable until the next one starts.
	EXPECT_EQ(null().getCallLog().size(), oneFrame);
	EXPECT_EQ(null().getCallLog().back(), "swapBuffers");
	EXPECT_LT(VXTEST::liveHeapBytes(), heapAt100 + 5 * 1024 * 1024);
	null().setRecordAll(true);
	Driver->deleteScene(scene);
}

TEST_F(DriverUser, ObjectsGoBeforeTheDriverWhetherTheDisplayOpenedOrNot)
{
	// The first pass leaves the display closed. The second opens the driver that the first pass
	// put in place at its end.
	for (bool opened : {false, true})
	{
		if (opened)
		{
			ASSERT_TRUE(open());
		}
		UScene* scene = Driver->createScene(false);
		UTextureMem* tex = Driver->createTextureMem(2, 2, CBitmap::RGBA);
		U().createTextContext("");
		UMaterial mat = Driver->createMaterial();
		mat.setTexture(tex);
		ASSERT_NE(scene, nullptr);
		// Under the sanitizer, anything left pointing to the driver would be caught here.
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, true)));
		// The driver does not free materials that are still held, so the test deletes the object
		// behind the handle itself.
		delete mat.getObjectPtr();
	}
}

TEST_F(DriverUser, LastPassThroughsReachTheDriverUnchanged)
{
	// The value needs more than 32 bits: cut down to 32 it would read 5.
	null().Results.TotalVideoMemory = (uint64(1) << 32) + 5;
	null().Results.SetMonitor = false;
	null().clearLogs();
	EXPECT_EQ(U().getTotalVideoMemory(), (uint64(1) << 32) + 5);
	EXPECT_TRUE(U().setAdapter(7));
	EXPECT_FALSE(U().setMonitor(0xFFFFFFFFu));
	// The whole log is compared, so the order counts and no extra call may appear. The monitor is
	// logged as an unsigned number, not as -1.
	EXPECT_EQ(null().getCallLog(),
	          std::vector<std::string>({"getTotalVideoMemory", "setAdapter 7", "setMonitor 4294967295"}));
}

TEST_F(DriverUser, PassThroughsAndDrawingFormsOpenTheirScopes)
{
	ASSERT_TRUE(open());
	UMaterial mat = Driver->createMaterial();
	// One quad is needed, because an empty vector returns without drawing.
	std::vector<CQuadColorUV> quads(1);
	CHTimer::startBench(false, true, true);
	U().getWindowWidth();
	U().drawQuad(0.5f, 0.5f, 0.25f);
	U().drawWiredQuad(0.5f, 0.5f, 0.25f);
	U().drawQuads(quads, mat);
	// Rows that say no scope open none.
	U().setColorMask(true, true, true, true);
	U().getFrameCount();
	CHTimer::endBench();
	const CHTimer::CNode& root = CHTimer::getRootNode();
	// One visit comes from getWindowWidth. The colour mask and frame count calls would raise the
	// number if they opened this scope as well.
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D_UI_Driver"), 1u);
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D::CDriverUser::drawQuad:1"), 1u);
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D::CDriverUser::drawWiredQuad:1"), 1u);
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D::CDriverUser::drawQuads:4"), 1u);
	// The timer tree is shared by the process, so it is emptied for the tests that follow.
	CHTimer::clear();
	Driver->deleteMaterial(mat);
}

TEST_F(DriverUser, DestroyingADriverFreesTheLandscapesPassArray)
{
	// The render writes the landscape's module-wide values.
	VXTEST::CLandscapeGlobalsGuard guard;
	ASSERT_TRUE(open());
	UScene* scene = Driver->createScene(false);
	ASSERT_NE(scene->createLandscape(), nullptr);
	scene->render();
	// The array belongs to the module and not to the driver, so the reference can still be read
	// after the driver is gone.
	CIndexBuffer& passes = CLandscapeGlobals::passTriArray();
	ASSERT_NE(passes.getNumIndexes(), 0u);
	// The scene and its landscape go with the driver; the shared array goes after them.
	Driver.reset();
	EXPECT_EQ(passes.getNumIndexes(), 0u);
	// A capacity of 0 shows that the memory was given back; clearing the indexes alone would not
	// prove that.
	EXPECT_EQ(passes.getCapacity(), 0u);
}

// A colour bank of one texture instance, in its file form.
std::vector<uint8> bankBytes()
{
	CHLSTextureBank bank;
	// The texture goes in first because the instance added next refers to it by index 0.
	bank.addColorTexture(CHLSColorTexture());
	bank.addTextureInstance("Rock", 0, {});
	CMemStream out;
	bank.serial(out);
	// The bytes are copied because the stream's buffer ends with this function.
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

TEST_F(DriverUser, ColourBanksLoadAndDamagedOnesAreRefused)
{
	const std::vector<uint8> good = bankBytes();
	std::vector<uint8> corrupt = good;
	corrupt[0] = 0xFF; // version
	// The damaged banks come first, so the count of 0 after each shows that a refused load leaves
	// nothing behind. The good one then raises it to 1.
	const std::pair<std::vector<uint8>, bool> cases[] = {
	    {std::vector<uint8>(good.begin(), good.begin() + good.size() / 2), false}, {corrupt, false}, {good, true}};
	const CHLSTextureManager& manager = Driver->getAsyncTextureManager().HLSManager;
	for (const auto& c : cases)
	{
		const std::string path = (VXTEST::workDir() / "bank.hlsbank").string();
		// The temporary stream closes at the end of this statement, so the file is complete before
		// the driver opens it. Each case overwrites the same path.
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char*>(c.first.data()), std::streamsize(c.first.size()));
		if (c.second)
		{
			EXPECT_NO_THROW(Driver->loadHLSBank(path));
		}
		else
		{
			EXPECT_THROW(Driver->loadHLSBank(path), EStream);
		}
		EXPECT_EQ(manager.getNumTextures(), c.second ? 1u : 0u);
	}
	// The instance was added as Rock and is found as rock, so the lookup works with the lower-case
	// name.
	EXPECT_GE(manager.findTexture("rock"), 0);
}

} // namespace
