/*
 * Checks textures that build their pixels from memory or from other textures: blends, groups, bump
 * and emboss maps, cubes and file choices. The usual path is to set the sources, call generate()
 * and read level 0, then to stream the texture through its polymorphic pointer and compare the
 * settings. Sources carry share names, from which the composite textures make their own. Bump and
 * grouped textures also keep static tables under those names, so entries outlast a single object
 * and tests must not reuse a name carelessly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "../../misc/text_log_capture.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/texture_multi_file.h"

using namespace VX3D;
using namespace VX3DTEST;
using VXMISC::CBitmap;
using VXMISC::CMemStream;
using VXMISC::CRGBA;
using VXMISC::CSmartPtr;
using VXMISC::sint8;

namespace
{

class GeneratedTextureTest : public testing::Test
{
protected:
	// Reading creates objects from their class names, so the classes must be registered before any
	// round trip. This runs for each test and so has to stand repetition.
	void SetUp() override { VX3D::registerSerial3d(); }
};

// A shared raw-pixel texture of one colour per texel function.
template <class F> CSmartPtr<CTextureMem> memTexture(const std::string& name, uint32 w, uint32 h, F color)
{
	CBitmap b = makeBitmap(w, h, color);
	uint32 size = w * h * 4;
	// Nothing here frees the array: it is left to the texture, which gets true as its first flag.
	// The second flag, false, marks raw pixels as opposed to an encoded image.
	uint8* data = new uint8[size];
	std::memcpy(data, b.getPixels(0).getPtr(), size);
	CTextureMem* t = new CTextureMem(data, size, true, false, w, h, CBitmap::RGBA);
	t->setShareName(name);
	return t;
}

CSmartPtr<CTextureMem> flat(const std::string& name, uint32 w, uint32 h, CRGBA c)
{
	return memTexture(name, w, h, [c](uint32, uint32) { return c; });
}

CRGBA pixel(const CBitmap& b, uint32 x, uint32 y)
{
	// Valid for four-byte RGBA pixels only. Pixel (3, 1) of an image 4 wide starts at byte (1 * 4
	// + 3) * 4 = 28.
	const uint8* p = b.getPixels(0).getPtr() + (y * b.getWidth() + x) * 4;
	return CRGBA(p[0], p[1], p[2], p[3]);
}

bool isPlaceholder(const CBitmap& b)
{
	CBitmap dummy;
	dummy.makeDummy();
	// The size is tested first, so memcmp cannot run past a smaller bitmap.
	return b.getWidth() == 32 && b.getHeight() == 32 &&
	       std::memcmp(b.getPixels(0).getPtr(), dummy.getPixels(0).getPtr(), 32 * 32 * 4) == 0;
}

// Writes a texture as the polymorphic pointer a shape file holds, and reads it back.
CSmartPtr<ITexture> roundTrip(ITexture* texture, std::vector<uint8>* bytes = nullptr)
{
	// Not held: the texture may live on the stack.
	CMemStream out(false);
	VXMISC::IStreamable* p = texture;
	out.serialIStreamable(p);
	std::vector<uint8> written(out.buffer(), out.buffer() + out.length());
	if (bytes)
		*bytes = written;
	CMemStream in(true);
	in.fillFrom(written.data(), uint32(written.size()));
	CSmartPtr<ITexture> back;
	serialTexture(in, back);
	return back;
}

} // namespace

TEST_F(GeneratedTextureTest, MemoryTextures)
{
	CSmartPtr<CTextureMem> raw = flat("raw", 4, 2, CRGBA(1, 2, 3, 4));
	raw->generate();
	EXPECT_EQ(pixel(*raw, 3, 1), CRGBA(1, 2, 3, 4));
	EXPECT_GT(raw->getMipMapCount(), 1u);

	CBitmap image = makeBitmap(8, 8, [](uint32 x, uint32) { return CRGBA(uint8(x * 10), 0, 0, 255); });
	CMemStream tga(false);
	image.writeTGA(tga, 32);
	uint8* bytes = new uint8[tga.length()];
	std::memcpy(bytes, tga.buffer(), tga.length());
	// With both flags true the bytes are decoded as an image file, here the TGA just written.
	CTextureMem file(bytes, tga.length(), true, true);
	file.generate();
	EXPECT_EQ(pixel(file, 7, 0), CRGBA(70, 0, 0, 255));

	// Without data the texture still gets an image, the placeholder.
	CTextureMem empty;
	empty.generate();
	EXPECT_TRUE(isPlaceholder(empty));

	ITexture* white = CTextureMem::getWhitePixelTexture();
	EXPECT_EQ(white, CTextureMem::getWhitePixelTexture());
	EXPECT_EQ(white->getShareName(), "#WhitePix1x1");
	white->generate();
	EXPECT_EQ(pixel(*white, 0, 0), CRGBA(255, 255, 255, 255));

	// Raw memory textures cannot be streamed: serial() asserts and writes nothing. This is why the
	// round trips below use file textures as sources.
	VXTEST::CAssertCounter asserts;
	CMemStream out(false);
	raw->serial(out);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(out.length(), 0u);
}

TEST_F(GeneratedTextureTest, BlendOfTwoSources)
{
	CSmartPtr<CTextureBlend> blend = new CTextureBlend;
	blend->setBlendTexture(0, flat("a", 4, 4, CRGBA(0, 100, 200, 255)));
	blend->setBlendTexture(1, flat("b", 4, 4, CRGBA(200, 100, 0, 255)));
	// The result tells whether the factor changed; it is 0 from the start, so nothing has to be
	// generated again.
	EXPECT_FALSE(blend->setBlendFactor(0));
	blend->generate();
	EXPECT_EQ(pixel(*blend, 1, 1), CRGBA(0, 100, 200, 255));
	EXPECT_TRUE(blend->setBlendFactor(256));
	// A new factor makes the existing pixels stale until the next generate().
	EXPECT_FALSE(blend->goodGenerate());
	blend->generate();
	EXPECT_EQ(pixel(*blend, 1, 1), CRGBA(200, 100, 0, 255));
	EXPECT_EQ(blend->getShareName(), "BlendTex0:a:BlendTex1:b:blendFactor:256");
	{
		VXTEST::CAssertCounter asserts;
		// Factors run from 0, all first source, to 256, all second source; 257 asserts and is
		// refused.
		EXPECT_FALSE(blend->setBlendFactor(257));
		EXPECT_EQ(asserts.count(), 1u);
	}

	CSmartPtr<CTextureBlend> files = new CTextureBlend;
	files->setBlendTexture(0, new CTextureFile("x.tga"));
	files->setBlendTexture(1, new CTextureFile("y.tga"));
	files->setBlendFactor(128);
	files->enableSharing(false);
	CSmartPtr<ITexture> back = roundTrip(files);
	CTextureBlend* b = dynamic_cast<CTextureBlend*>(back.getPtr());
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->getBlendFactor(), 128);
	EXPECT_FALSE(b->isSharingEnabled());
	EXPECT_EQ(b->getShareName(), "BlendTex0:x.tga:BlendTex1:y.tga:blendFactor:128");

	// Both sources are needed, so a blend with only one becomes the placeholder.
	CTextureBlend one;
	one.setBlendTexture(0, flat("a", 4, 4, CRGBA(1, 1, 1, 1)));
	one.generate();
	EXPECT_TRUE(isPlaceholder(one));
}

TEST_F(GeneratedTextureTest, GroupedTexturesStackVertically)
{
	// The array passed to the group holds plain pointers, so this list keeps the textures alive.
	std::vector<CSmartPtr<CTextureMem>> keep;
	std::vector<ITexture*> tab;
	const CRGBA colors[3] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255), CRGBA(0, 0, 255, 255)};
	for (int i = 0; i < 3; ++i)
	{
		keep.push_back(flat("g" + std::to_string(i), 64, 64, colors[i]));
		tab.push_back(keep.back());
	}
	CSmartPtr<CTextureGrouped> group = new CTextureGrouped;
	group->setTextures(tab.data(), 3);
	group->generate();
	ASSERT_EQ(group->getWidth(), 64u);
	// Three images of 64 rows need 192, which is rounded up to the power of two 256. Rows 192 to
	// 255 stay transparent black.
	ASSERT_EQ(group->getHeight(), 256u);
	EXPECT_EQ(pixel(*group, 0, 0), colors[0]);
	EXPECT_EQ(pixel(*group, 63, 191), colors[2]);
	EXPECT_EQ(pixel(*group, 0, 192), CRGBA(0, 0, 0, 0));
	EXPECT_EQ(group->getDeltaUV().v, 0.25f);
	// Image 2 starts at row 128 and ends at 192, so v runs from 128/256 = 0.5 to 192/256 = 0.75.
	EXPECT_EQ(group->getTexUV(2).uv0.v, 0.5f);
	EXPECT_EQ(group->getTexUV(2).uv2.v, 0.75f);
	EXPECT_EQ(group->getTexUV(2).uv1.u, 1.f);
	EXPECT_EQ(group->getShareName(), "groupedTex:g0|g1|g2|");
	EXPECT_EQ(CTextureGrouped::GroupHeightMap[group->getShareName()], 64u);

	// Read back, the corners come from the height kept for the share name.
	std::vector<uint8> bytes;
	CTextureGrouped files;
	CSmartPtr<ITexture> a = new CTextureFile("a.tga"), b = new CTextureFile("b.tga");
	ITexture* fileTab[2] = {a, b};
	files.setTextures(fileTab, 2, false);
	// The two files are not loaded here, so their height is entered by hand. Two images of 32 rows
	// fill 64, which gives the step of 0.5 expected after reading.
	CTextureGrouped::GroupHeightMap[files.getShareName()] = 32;
	CSmartPtr<ITexture> back = roundTrip(&files, &bytes);
	CTextureGrouped* g = dynamic_cast<CTextureGrouped*>(back.getPtr());
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->getNbTextures(), 2u);
	EXPECT_EQ(g->getTexUV(1).uv3.v, 1.f);
	EXPECT_EQ(g->getDeltaUV().v, 0.5f);

	// A count larger than the stream.
	std::vector<uint8> bad = bytes;
	// The count follows the 8-byte object id, the 4-byte name length, the 15 letters of the class
	// name and one version byte, so it starts at byte 28. Setting its highest byte turns 2 into
	// 0x7F000002, which must be refused before memory is reserved for it.
	size_t count = 8 + 4 + std::string("CTextureGrouped").size() + 1;
	bad[count + 3] = 0x7F;
	CMemStream in(true);
	in.fillFrom(bad.data(), uint32(bad.size()));
	CSmartPtr<ITexture> refused;
	EXPECT_THROW(serialTexture(in, refused), VXMISC::EStream);
}

TEST_F(GeneratedTextureTest, IncompatibleGroupBecomesPlaceholders)
{
	CSmartPtr<CTextureMem> big = flat("big", 64, 64, CRGBA(1, 1, 1, 1));
	CSmartPtr<CTextureMem> small = flat("small", 32, 32, CRGBA(1, 1, 1, 1));
	ITexture* tab[2] = {big, small};
	VXTEST::CTextLogCapture log;
	CTextureGrouped group;
	group.setTextures(tab, 2);
	EXPECT_TRUE(log.contains("CTextureGrouped : found incompatible textures, that differs by size or format :"));
	EXPECT_TRUE(log.contains("small"));
	// setTextures() writes the replacements into the caller's array. The originals survive because
	// the smart pointers above still hold them.
	ASSERT_NE(tab[0], big.getPtr());
	EXPECT_EQ(static_cast<CTextureFile*>(tab[0])->getFileName(), "DummyTex");
	// Share names are in lower case although the file name is not.
	EXPECT_EQ(group.getShareName(), "groupedTex:dummytex|dummytex|");
}

TEST_F(GeneratedTextureTest, BumpMapsFromHeightMaps)
{
	CSmartPtr<CTextureBump> bump = new CTextureBump;
	bump->setHeightMap(flat("flat", 8, 8, CRGBA(50, 50, 50, 255)));
	bump->generate();
	ASSERT_EQ(bump->getPixelFormat(), CBitmap::DsDt);
	// DsDt takes two bytes a pixel, so an 8 x 8 map has 128 bytes; no slope means zero in both.
	for (uint8 b : std::vector<uint8>(bump->getPixels(0).getPtr(), bump->getPixels(0).getPtr() + 128))
		EXPECT_EQ(b, 0);
	EXPECT_EQ(bump->getNormalizationFactor(), 1.f);

	CSmartPtr<CTextureBump> rgba = new CTextureBump;
	rgba->setUploadFormat(ITexture::RGBA8888);
	rgba->setHeightMap(flat("flat", 8, 8, CRGBA(50, 50, 50, 255)));
	rgba->generate();
	// In RGBA form slopes are stored around 128, so 128 stands for flat.
	EXPECT_EQ(pixel(*rgba, 3, 3), CRGBA(128, 128, 0, 255));
	// Both share the entry of one share name.
	EXPECT_EQ(CTextureBump::NormalizationMap["BumpDsDt:flat"].RefCount, 2u);
	// The table entry counts its users and goes away with the last of them.
	bump = nullptr;
	rgba = nullptr;
	EXPECT_EQ(CTextureBump::NormalizationMap.count("BumpDsDt:flat"), 0u);

	// Columns 0-3 at 0 and 4-7 at 255: differences of 255 either side of each step.
	CSmartPtr<CTextureBump> step = new CTextureBump;
	step->setHeightMap(memTexture("step", 8, 8,
	                              [](uint32 x, uint32)
	                              {
		                              // Only green varies here, and the full difference of 255 is
		                              // still found, so the height comes from the green channel.
		                              uint8 g = x < 4 ? 0 : 255;
		                              return CRGBA(0, g, 0, 255);
	                              }));
	// The largest slope is scaled to fit a signed byte: 255 divided by this factor gives 127.
	EXPECT_FLOAT_EQ(step->getNormalizationFactor(), 255.f / 127.f);
	step->generate();
	const uint8* t = step->getPixels(0).getPtr();
	// The slope is the right neighbour minus the left one. Column 3 sees 255 - 0. Column 0 wraps
	// round to column 7 and sees 0 - 255. Column 1 has 0 on both sides.
	EXPECT_EQ(sint8(t[3 * 2]), 127);
	EXPECT_EQ(sint8(t[0]), -127);
	EXPECT_EQ(t[1 * 2], 0);
	EXPECT_TRUE(step->isBumpMap());
	{
		VXTEST::CAssertCounter asserts;
		// Bump maps must be filtered linearly, so this request asserts and leaves the filter as it
		// was.
		step->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(step->getMinFilter(), ITexture::LinearMipMapOff);
	}

	CSmartPtr<CTextureBump> stored = new CTextureBump;
	stored->setHeightMap(new CTextureFile("h.tga"));
	stored->forceNormalize(false);
	stored->enableSharing(false);
	CSmartPtr<ITexture> back = roundTrip(stored);
	CTextureBump* b = dynamic_cast<CTextureBump*>(back.getPtr());
	ASSERT_NE(b, nullptr);
	EXPECT_FALSE(b->isNormalizationForced());
	EXPECT_FALSE(b->supportSharing());
	EXPECT_NE(b->getHeightMap(), nullptr);
}

TEST_F(GeneratedTextureTest, SharedTablesTakeSeveralThreads)
{
	// As the background loader and the render thread do: each thread its own textures, with
	// share names in common.
	auto work = [](int seed)
	{
		for (int i = 0; i < 200; ++i)
		{
			// Five names among four threads make them create, share and release the same table
			// entries at the same time.
			const std::string name = "shared" + std::to_string((seed + i) % 5);
			CSmartPtr<CTextureBump> bump = new CTextureBump;
			bump->setHeightMap(flat(name, 4, 4, CRGBA(9, 9, 9, 255)));
			bump->generate();
			EXPECT_EQ(bump->getNormalizationFactor(), 1.f);
			CSmartPtr<CTextureMem> a = flat(name, 4, 4, CRGBA(1, 1, 1, 1)), b = flat("other", 4, 4, CRGBA(1, 1, 1, 1));
			ITexture* tab[2] = {a, b};
			CTextureGrouped group;
			group.setTextures(tab, 2);
			group.generate();
			EXPECT_EQ(group.getDeltaUV().v, 0.5f);
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(work, t);
	// The table is read directly below, which needs all the threads to have ended.
	for (std::thread& t : threads)
		t.join();
	for (int k = 0; k < 5; ++k)
		EXPECT_EQ(CTextureBump::NormalizationMap.count("BumpDsDt:shared" + std::to_string(k)), 0u);
}

TEST_F(GeneratedTextureTest, EmbossLightsTheSlopes)
{
	CSmartPtr<CTextureEmboss> emboss = new CTextureEmboss;
	emboss->setHeightMap(flat("flat", 4, 4, CRGBA(9, 9, 9, 255)));
	emboss->generate();
	// A flat map faces (0, 0, 1): the light gives 1/sqrt(3), k = 147.
	EXPECT_EQ(pixel(*emboss, 1, 2), CRGBA(146, 146, 146, 255));
	// The value 146 above is 255 * 147 / 256, cut to a whole number.
	EXPECT_EQ(emboss->getShareName(), "Emboss:flat");

	emboss->setAmbient(CRGBA(200, 0, 0, 255));
	emboss->setDiffuse(CRGBA(255, 0, 10, 255));
	// This light comes from behind the surface, so the diffuse part drops to zero and the pixel is
	// the plain ambient colour, whatever the height map holds.
	emboss->setLightDir(VXMISC::CVector(0, 0, -1));
	emboss->setHeightMap(new CTextureFile("height.tga"));
	CSmartPtr<ITexture> back = roundTrip(emboss);
	CTextureEmboss* e = dynamic_cast<CTextureEmboss*>(back.getPtr());
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->getAmbient(), CRGBA(200, 0, 0, 255));
	EXPECT_EQ(e->getLightDir().z, -1.f);
	e->generate();
	EXPECT_EQ(pixel(*e, 0, 0), CRGBA(200, 0, 0, 255));
}

TEST_F(GeneratedTextureTest, CubeFaces)
{
	CSmartPtr<CTextureCube> cube = new CTextureCube;
	CSmartPtr<CTextureMem> face = flat("f2", 8, 8, CRGBA(5, 5, 5, 5));
	cube->setTexture(CTextureCube::positive_y, face);
	cube->generate();
	// The five faces left unset take the one that was given.
	for (int f = 0; f < CTextureCube::NumFaces; ++f)
		EXPECT_EQ(cube->getTexture(CTextureCube::TFace(f)), face.getPtr());
	// The pixels stay in the face textures; the cube itself has no size.
	EXPECT_EQ(cube->getWidth(), 0u);
	EXPECT_TRUE(cube->isTextureCube());

	CSmartPtr<CTextureCube> mixed = new CTextureCube;
	mixed->setTexture(CTextureCube::positive_x, face);
	CSmartPtr<CTextureMem> smaller = flat("f1", 4, 4, CRGBA(1, 1, 1, 1));
	mixed->setTexture(CTextureCube::negative_x, smaller);
	CSmartPtr<CTextureMem> dxtc = flat("f3", 8, 8, CRGBA(1, 1, 1, 1));
	dxtc->setUploadFormat(ITexture::DXTC5);
	mixed->setTexture(CTextureCube::negative_y, dxtc);
	// The names of the faces that are set are joined in face order, and empty faces add nothing.
	EXPECT_EQ(mixed->getShareName(), "f2f1f3");
	VXTEST::CTextLogCapture log;
	mixed->generate();
	// The first face sets the standard: a face of another size is resampled to 8 x 8, while one
	// with another upload format is replaced by the first face.
	EXPECT_EQ(smaller->getWidth(), 8u);
	EXPECT_EQ(mixed->getTexture(CTextureCube::negative_y), face.getPtr());
	EXPECT_TRUE(log.contains("Bad TextureCube: different UpLoad format: f3 and f2"));

	CSmartPtr<CTextureCube> stored = new CTextureCube;
	stored->setTexture(CTextureCube::negative_z, new CTextureMultiFile(2));
	stored->setTexture(CTextureCube::positive_x, new CTextureFile("px.tga"));
	CSmartPtr<ITexture> back = roundTrip(stored);
	CTextureCube* c = dynamic_cast<CTextureCube*>(back.getPtr());
	ASSERT_NE(c, nullptr);
	// Faces never set come back as null, since filling them is left to generate().
	EXPECT_EQ(c->getTexture(CTextureCube::positive_y), nullptr);
	EXPECT_TRUE(c->isSelectable());
	// Selection builds a new cube and turns its multi-file face into a plain file texture, leaving
	// the original selectable.
	CSmartPtr<ITexture> selected = c->buildSelectedVersion(1);
	CTextureCube* sel = dynamic_cast<CTextureCube*>(selected.getPtr());
	ASSERT_NE(sel, nullptr);
	EXPECT_NE(sel, c);
	EXPECT_EQ(sel->getTexture(CTextureCube::negative_z)->getClassName(), "CTextureFile");
}

TEST_F(GeneratedTextureTest, MultiFileSelection)
{
	writeTga("b.tga", 4, 4, CRGBA(7, 8, 9, 255));
	CSmartPtr<CTextureMultiFile> multi = new CTextureMultiFile(2);
	multi->setFileName(1, "b.tga");
	multi->selectTexture(1);
	EXPECT_EQ(multi->getTexIndex(1), 1);
	multi->generate();
	EXPECT_EQ(pixel(*multi, 0, 0), CRGBA(7, 8, 9, 255));
	EXPECT_EQ(multi->getShareName(), "b.tga");
	// Index 5 lies past the two names, and slot 0, the fallback, is still empty. So the index is
	// -1, and generate() has to cope without a file.
	multi->selectTexture(5);
	EXPECT_TRUE(multi->touched());
	EXPECT_EQ(multi->getTexIndex(5), -1);
	multi->generate();
	EXPECT_FALSE(multi->getFileName(5).size());

	CSmartPtr<ITexture> file = multi->buildSelectedVersion(1);
	EXPECT_EQ(file->getClassName(), "CTextureFile");
	EXPECT_EQ(static_cast<CTextureFile*>(file.getPtr())->getFileName(), "b.tga");

	multi->setNumTextures(3);
	// The selection of 5 is pulled back to the last of the three slots.
	EXPECT_EQ(multi->getSelectedTexture(), 2);
	multi->setFileName(0, "a.tga");
	// Slot 2 has no name, so it falls back to slot 0, which has one by now.
	EXPECT_EQ(multi->getTexIndex(2), 0);
	CSmartPtr<ITexture> back = roundTrip(multi);
	CTextureMultiFile* m = dynamic_cast<CTextureMultiFile*>(back.getPtr());
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->getNumFileName(), 3u);
	EXPECT_EQ(m->getFileName(1), "b.tga");
	EXPECT_EQ(m->getSelectedTexture(), 2);
	multi->setNumTextures(0);
	EXPECT_EQ(multi->getSelectedTexture(), 0);
	EXPECT_EQ(multi->getTexIndex(0), -1);
}

TEST_F(GeneratedTextureTest, BlankTextureIsItsBaseRecord)
{
	CTextureBlank blank;
	blank.setWrapS(ITexture::Clamp);
	std::vector<uint8> bytes = writeBytes(blank);
	// The class adds nothing of its own, so these 22 bytes are the base texture record that other
	// textures also embed. The later test relies on that length to find a field.
	EXPECT_EQ(bytes.size(), 1u + 20 + 1);
	CSmartPtr<ITexture> back = roundTrip(&blank);
	EXPECT_EQ(back->getWrapS(), ITexture::Clamp);
	back->generate();
	EXPECT_EQ(back->getWidth(), 0u);
}

TEST_F(GeneratedTextureTest, ReadingRefusesSelfReferencesAndDeepNesting)
{
	// A blend whose first source is itself: id 1 again.
	CSmartPtr<CTextureBlend> blend = new CTextureBlend;
	std::vector<uint8> bytes;
	roundTrip(blend, &bytes);
	// The first source's id follows the 8-byte id, the name with its 4-byte length, the version
	// byte and the 22-byte base record: 8 + 4 + 13 + 1 + 22 = 48. Both sources are null, so
	// writing 1 into the lowest byte makes the blend point at itself.
	size_t source0 = 8 + 4 + std::string("CTextureBlend").size() + 1 + 22;
	ASSERT_LT(source0 + 8, bytes.size());
	bytes[source0] = 1;
	{
		CMemStream in(true);
		in.fillFrom(bytes.data(), uint32(bytes.size()));
		CSmartPtr<ITexture> back;
		// Accepting the reference would let the blend own itself, and following its sources would
		// not end.
		EXPECT_THROW(serialTexture(in, back), VXMISC::EInvalidDataStream);
	}

	// Bumps nested far deeper than any file needs.
	CSmartPtr<ITexture> chain = new CTextureFile("base.tga");
	for (int i = 0; i < 100; ++i)
	{
		CTextureBump* b = new CTextureBump;
		// The old chain must be attached before the pointer moves on, or the new bump would become
		// its own height map.
		b->setHeightMap(chain);
		chain = b;
	}
	CMemStream out(false);
	serialTexture(out, chain);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	CSmartPtr<ITexture> back;
	// Writing takes all 100 levels, but each level read is a nested call, so the reader stops at a
	// depth limit instead of using up the stack.
	EXPECT_THROW(serialTexture(in, back), VXMISC::EInvalidDataStream);
}
