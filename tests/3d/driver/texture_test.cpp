/*
 * Checks textures from their change flags to their stored records and the files they load. The
 * first tests change settings and see which of two flags rises: the one for the pixels or the one
 * for filter and wrap modes. The fixture tests write small images or records, load them through
 * CTextureFile and compare bytes or texels, with a placeholder bitmap expected when loading fails.
 * They share the static non-power-of-two switch, which the fixture saves and restores around each
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../../misc/text_log_capture.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VX3DTEST;
using VXMISC::CBitmap;
using VXMISC::CIntRect;
using VXMISC::CRGBA;

namespace
{

class TextureFileTest : public testing::Test
{
protected:
	void SetUp() override
	{
		VX3D::registerSerial3d();
		// The switch is static, so a test that turns it on would otherwise change the result of
		// those run after it.
		_SupportNonPow2 = CTextureFile::SupportNonPowerOfTwoTextures;
	}
	void TearDown() override { CTextureFile::SupportNonPowerOfTwoTextures = _SupportNonPow2; }

	static bool isPlaceholder(const CBitmap& b, bool notPowerOf2 = false)
	{
		CBitmap dummy;
		if (notPowerOf2)
			dummy.makeNotPowerOf2Dummy();
		else
			dummy.makeDummy();
		// Sizes are compared first, so memcmp runs only when both pixel buffers have the same
		// length.
		return b.getWidth() == dummy.getWidth() && b.getHeight() == dummy.getHeight() &&
		       b.getPixels(0).size() == dummy.getPixels(0).size() &&
		       std::memcmp(b.getPixels(0).getPtr(), dummy.getPixels(0).getPtr(), b.getPixels(0).size()) == 0;
	}

private:
	bool _SupportNonPow2 = false;
};

CRGBA pixel(const CBitmap& b, uint32 x, uint32 y)
{
	// Rows are packed at four bytes a texel, so the bitmap must be RGBA. In a 128-wide image,
	// texel (99, 63) starts at byte (63 x 128 + 99) x 4 = 32652.
	const uint8* p = b.getPixels(0).getPtr() + (y * b.getWidth() + x) * 4;
	return CRGBA(p[0], p[1], p[2], p[3]);
}

} // namespace

TEST(Texture, TouchAndRectangles)
{
	CTextureBlank t;
	EXPECT_FALSE(t.touched());
	t.touchRect(CIntRect(0, 0, 2, 2));
	t.touchRect(CIntRect(2, 2, 2, 2));
	EXPECT_EQ(t.getListInvalidRect().size(), 2u);
	EXPECT_FALSE(t.isAllInvalidated());
	t.touch();
	EXPECT_TRUE(t.isAllInvalidated());
	// Wholly touched already: no rectangle added.
	t.touchRect(CIntRect(0, 0, 1, 1));
	EXPECT_TRUE(t.getListInvalidRect().empty());
	t.clearTouched();
	EXPECT_FALSE(t.touched());

	// Shared textures are uploaded whole.
	CTextureFile shared("a.tga");
	VXTEST::CAssertCounter asserts;
	// A file texture asserts on a partial touch, where the blank texture above accepted it.
	shared.touchRect(CIntRect(0, 0, 1, 1));
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(Texture, SettingsTouchOnlyWhatTheyChange)
{
	CTextureBlank t;
	t.setFilterMode(ITexture::Linear, ITexture::NearestMipMapNearest);
	EXPECT_TRUE(t.filterOrWrapModeTouched());
	EXPECT_FALSE(t.touched());
	// Going from a mipmapped minifying filter to one without mipmaps touches the pixels too, while
	// the earlier change between filters raised only the filter flag.
	t.setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	EXPECT_TRUE(t.touched());
	t.clearTouched();
	t.clearFilterOrWrapModeTouched();

	// Repeat is already the wrap mode, so setting it raises nothing; both flags were cleared above
	// to make this visible.
	t.setWrapS(ITexture::Repeat);
	EXPECT_FALSE(t.filterOrWrapModeTouched());
	t.setWrapT(ITexture::Clamp);
	EXPECT_TRUE(t.filterOrWrapModeTouched());
	EXPECT_FALSE(t.touched());
	t.setUploadFormat(ITexture::Auto);
	EXPECT_FALSE(t.touched());
	t.setUploadFormat(ITexture::DXTC1);
	EXPECT_TRUE(t.touched());

	// A copy takes the settings, not the pixels, and is touched.
	t.resize(4, 4);
	// Set to false so that the copy can be seen to take the value rather than keep its own
	// default.
	t.setReleasable(false);
	CTextureBlank copy;
	copy = t;
	EXPECT_EQ(copy.getUploadFormat(), ITexture::DXTC1);
	EXPECT_EQ(copy.getWrapT(), ITexture::Clamp);
	EXPECT_EQ(copy.getMinFilter(), ITexture::LinearMipMapOff);
	EXPECT_FALSE(copy.getReleasable());
	EXPECT_EQ(copy.getWidth(), 0u);
	EXPECT_TRUE(copy.isAllInvalidated());
}

TEST_F(TextureFileTest, RecordRoundTripAndOlderVersions)
{
	CTextureFile t("Rock.TGA");
	t.setUploadFormat(ITexture::DXTC5);
	t.setWrapS(ITexture::Clamp);
	t.setFilterMode(ITexture::Nearest, ITexture::NearestMipMapLinear);
	t.setAllowDegradation(false);
	t.setGreyAsAlpha(false);
	std::vector<uint8> bytes = writeBytes(t);
	// Versions 1 and 1, five settings, the grey flag, the name and the degradation flag.
	ASSERT_EQ(bytes.size(), 1u + 1 + 20 + 1 + 4 + 8 + 1);
	CTextureFile back;
	readBytes(back, bytes);
	EXPECT_EQ(writeBytes(back), bytes);
	EXPECT_EQ(back.getFileName(), "Rock.TGA");
	// The share name is the file name in lower case, while the file name keeps its case.
	EXPECT_EQ(back.getShareName(), "rock.tga");
	EXPECT_TRUE(back.isAllInvalidated());
	EXPECT_FALSE(back.getGreyAsAlpha());

	// Version 0 of both records: no grey flag (kept), degradation allowed.
	std::vector<uint8> old = {0, 0};
	// Bytes 2 to 21 are the five settings. Byte 22, the grey flag, is skipped, and bytes 23 to 34
	// hold the name's length and text; the last byte, the degradation flag, is left off. The old
	// record is therefore 34 bytes against 36.
	old.insert(old.end(), bytes.begin() + 2, bytes.begin() + 22);
	old.insert(old.end(), bytes.begin() + 23, bytes.end() - 1);
	CTextureFile v0;
	// Starts at false, so the true found after reading must come from the version 0 path.
	v0.setAllowDegradation(false);
	readBytes(v0, old);
	EXPECT_TRUE(v0.allowDegradation());
	EXPECT_TRUE(v0.getGreyAsAlpha());
	EXPECT_EQ(v0.getUploadFormat(), ITexture::DXTC5);

	// Every proper prefix, from 0 to 35 bytes, must throw: no field may be quietly defaulted when
	// the stream ends early.
	for (size_t cut = 0; cut < bytes.size(); ++cut)
	{
		CTextureFile partial;
		EXPECT_THROW(readBytes(partial, std::vector<uint8>(bytes.begin(), bytes.begin() + cut)), VXMISC::EStream);
	}
	std::vector<uint8> bad = bytes;
	bad[2] = 14; // upload format
	CTextureFile refused;
	EXPECT_THROW(readBytes(refused, bad), VXMISC::EStream);
	bad = bytes;
	// Byte 0 is the outer version; 2 is newer than the 1 written today.
	bad[0] = 2;
	EXPECT_THROW(readBytes(refused, bad), VXMISC::EStream);
}

TEST_F(TextureFileTest, MissingOrBadFilesGiveThePlaceholder)
{
	{
		VXTEST::CTextLogCapture log;
		CTextureFile t("nowhere.tga");
		t.generate();
		EXPECT_TRUE(isPlaceholder(t));
		// Counted rather than searched for once, so that a repeated warning fails the test.
		size_t warnings = 0;
		for (const auto& line : log.Lines)
			if (line.Text.find("Missing textureFile: nowhere.tga") != std::string::npos)
				++warnings;
		EXPECT_EQ(warnings, 1u);
	}
	{
		VXMISC::COFile f("broken.tga");
		// A TGA header takes 18 bytes, so seven leave even the header incomplete.
		uint8 junk[7] = {0, 0, 2, 0, 0, 0, 0};
		f.serialBuffer(junk, sizeof(junk));
		f.close();
		CTextureFile t("broken.tga");
		t.generate();
		EXPECT_TRUE(isPlaceholder(t));
	}
}

TEST_F(TextureFileTest, SidesThatAreNotPowersOfTwo)
{
	writeTga("wide.tga", 100, 64, CRGBA(10, 20, 30, 255));
	CTextureFile expanded("wide.tga");
	// Width 100 grows to 128 and height 64 stays. The image keeps its place at the origin, and
	// columns 100 to 127 are filled with transparent black.
	expanded.setExpandCanvasNonPOW2(true);
	expanded.generate();
	ASSERT_EQ(expanded.getWidth(), 128u);
	ASSERT_EQ(expanded.getHeight(), 64u);
	EXPECT_EQ(pixel(expanded, 99, 63), CRGBA(10, 20, 30, 255));
	EXPECT_EQ(pixel(expanded, 100, 0), CRGBA(0, 0, 0, 0));
	EXPECT_EQ(pixel(expanded, 127, 63), CRGBA(0, 0, 0, 0));

	{
		VXTEST::CTextLogCapture log;
		CTextureFile refused("wide.tga");
		refused.generate();
		// This refusal has a placeholder of its own, different from the one for a missing file.
		EXPECT_TRUE(isPlaceholder(refused, true));
		EXPECT_TRUE(log.contains("TextureFile: wide.tga is not a Power Of 2: 100,64"));
	}

	CTextureFile::SupportNonPowerOfTwoTextures = true;
	CTextureFile kept("wide.tga");
	kept.generate();
	EXPECT_EQ(kept.getWidth(), 100u);
}

TEST_F(TextureFileTest, UserColorCompanion)
{
	CBitmap texture = makeBitmap(2, 2,
	                             [](uint32 x, uint32 y)
	                             {
		                             const CRGBA colors[4] = {CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255),
		                                                      CRGBA(200, 100, 50, 255), CRGBA(30, 60, 90, 128)};
		                             return colors[y * 2 + x];
	                             });
	writeTga("rock.tga", texture);
	// Mask 0 on the first three texels, 255 on the last.
	CBitmap mask = makeBitmap(2, 2,
	                          [](uint32 x, uint32 y)
	                          {
		                          uint8 m = (x == 1 && y == 1) ? 255 : 0;
		                          return CRGBA(m, m, m, 255);
	                          });
	mask.convertToType(CBitmap::Luminance);
	writeTga("rock_usercolor.tga", mask, 8);

	CTextureFile t("rock.tga");
	t.generate();
	// Where the mask is 0, the colour becomes black and the alpha 255 minus the grey level: white
	// gives 0, and black gives 255 on the next line.
	EXPECT_EQ(pixel(t, 0, 0), CRGBA(0, 0, 0, 0));
	EXPECT_EQ(pixel(t, 1, 0), CRGBA(0, 0, 0, 255));
	// grey = 0.3 x 200/255 + 0.56 x 100/255 + 0.14 x 50/255 = 0.4824; alpha 1 - grey.
	EXPECT_EQ(pixel(t, 0, 1), CRGBA(0, 0, 0, 132));
	// Where the mask is 255, both colour and alpha stay as loaded, even a partial alpha such as
	// 128.
	EXPECT_EQ(pixel(t, 1, 1), CRGBA(30, 60, 90, 128));

	// A companion of another size leaves the texture as loaded, with a message.
	writeTga("bark.tga", texture);
	writeTga("bark_usercolor.tga", 4, 4, CRGBA(0, 0, 0, 255));
	VXTEST::CTextLogCapture log;
	CTextureFile other("bark.tga");
	other.generate();
	EXPECT_EQ(pixel(other, 0, 0), CRGBA(255, 255, 255, 255));
	EXPECT_TRUE(log.contains("User color texture is not the same size than the texture."));
}

TEST(TextureRead, AnObjectOfAnotherClassIsRefusedAndFreed)
{
	// This test has no fixture to register the classes. The geometry has to be registered for the
	// stream to create it, so that the refusal comes from its type.
	VX3D::registerSerial3d();
	// A geometry written where a texture goes; the reader made it, so it frees it.
	VXMISC::CMemStream out;
	VXMISC::IStreamable* geom = new VX3D::CMeshGeom;
	out.serialIStreamable(geom);
	// This frees only the object that was written; the reader builds another one from the stream.
	delete geom;
	VXMISC::CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	VXMISC::CSmartPtr<VX3D::ITexture> texture;
	EXPECT_THROW(VX3D::serialTexture(in, texture), VXMISC::EInvalidDataStream);
	EXPECT_EQ(texture, nullptr);
}
