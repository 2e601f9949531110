/*
 * Checks how node properties are kept as text in app data chunks and read back by the getters of
 * CExportVyx. The setters store a value as characters with a closing zero, and a getter parses
 * those characters, falling back to the default its caller passes when the chunk is missing or
 * unreadable. The tests come at this from two sides: some write through the setters and compare
 * the raw bytes, others plant bytes with putRaw and compare what the getters make of them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "comma_locale.h"
#include "export_vyx.h"

using namespace VXMISC;

namespace
{

// Stores raw bytes as a property chunk, as an older or a damaged scene may hold them.
void putRaw(Animatable& node, uint32_t id, const std::string& bytes)
{
	// Removing the chunk first lets a loop call this again and again on one node: each call
	// replaces the bytes of the call before.
	node.RemoveAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id);
	// Room for one byte is asked even for an empty string, since an allocation of size 0 may give
	// null. The chunk's length stays 0. The host frees chunk data itself, so it must come from
	// MAX_malloc.
	void* data = MAX_malloc(bytes.size() ? bytes.size() : 1);
	std::memcpy(data, bytes.data(), bytes.size());
	node.AddAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id, (unsigned long)bytes.size(), data);
}

std::string chunkBytes(Animatable& node, uint32_t id)
{
	AppDataChunk* c = node.GetAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id);
	// The length is passed so that zeros inside and at the end of the chunk stay in the result.
	return c ? std::string(static_cast<const char*>(c->data), c->length) : std::string();
}

// One id serves ints, floats, strings and colours, because the chunk does not record a type: the
// default argument's type picks the parser.
constexpr uint32_t Key = VYX3D_APPDATA_LOD_DIST_MAX;

} // namespace

TEST(ExportProperties, DefaultsWhenMissing)
{
	INode node;
	EXPECT_EQ(CExportVyx::getScriptAppData(node, VYX3D_APPDATA_MRM_STEPS, 11), 11);
	EXPECT_EQ(CExportVyx::getScriptAppData(node, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f), 1000.f);
	EXPECT_EQ(CExportVyx::getScriptAppData(node, VYX3D_APPDATA_OCC_MODEL, std::string("no occlusion")), "no occlusion");
	EXPECT_EQ(CExportVyx::getScriptAppData(node, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE, CRGBA::White), CRGBA::White);
	CVPWindTreeAppData wind;
	// Set beforehand to show that the read writes the default 50 over it.
	wind.Bias[2] = 7;
	CExportVyx::getScriptAppDataVPWT(node, wind);
	const CVPWindTreeAppData defaults;
	EXPECT_EQ(wind.FreqScale, 2.f);
	EXPECT_EQ(wind.Frequency[0], 10);
	EXPECT_EQ(wind.Frequency[1], 0);
	EXPECT_EQ(wind.DistXY[0], 50);
	EXPECT_EQ(wind.Bias[2], 50);
	EXPECT_EQ(std::memcmp(&wind, &defaults, sizeof(wind)), 0);
}

TEST(ExportProperties, RoundTripsAndEncodings)
{
	VX_WITH_COMMA_LOCALE(comma);
	INode node;
	CExportVyx::setScriptAppData(node, Key, -42);
	// The length is given because a plain literal would end at its zero: three characters and the
	// terminator make 4.
	EXPECT_EQ(chunkBytes(node, Key), std::string("-42\0", 4));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, 0), -42);
	CExportVyx::setScriptAppData(node, Key, 1.4f);
	EXPECT_EQ(chunkBytes(node, Key), std::string("1.4\0", 4));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, 0.f), 1.4f);
	CExportVyx::setScriptAppData(node, Key, 1234567.f);
	// The text keeps six significant digits, so 1234567 comes back as 1234570.
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, 0.f), 1234570.f);
	CExportVyx::setScriptAppData(node, Key, std::string("hello"));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, std::string()), "hello");
	CExportVyx::setScriptAppData(node, Key, CRGBA(1, 2, 3, 4));
	EXPECT_EQ(chunkBytes(node, Key), std::string("1 2 3 4\0", 8));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, CRGBA::Black), CRGBA(1, 2, 3, 4));
	// Written twice: one chunk, the last value.
	int count = 0;
	for (const auto& c : node.AppData())
		count += c->subID == Key;
	EXPECT_EQ(count, 1);

	CVPWindTreeAppData wind;
	wind.FreqScale = 0.5f;
	wind.DistScale = 3.f;
	wind.SpecularLighting = 1;
	// Each field and level gets its own number, so two swapped ones would show.
	for (int l = 0; l < CVPWindTreeAppData::HrcDepth; ++l)
	{
		wind.Frequency[l] = 1 + l;
		wind.FrequencyWindDep[l] = 11 + l;
		wind.DistXY[l] = 21 + l;
		wind.DistZ[l] = 31 + l;
		wind.Bias[l] = 41 + l;
	}
	CExportVyx::setScriptAppDataVPWT(node, wind);
	CVPWindTreeAppData back;
	CExportVyx::getScriptAppDataVPWT(node, back);
	EXPECT_EQ(std::memcmp(&wind, &back, sizeof(wind)), 0);
	// A level's id is the field's base id plus the level: Bias[2] is 41 + 2 = 43.
	EXPECT_EQ(chunkBytes(node, VYX3D_APPDATA_VPWT_BIAS + 2), std::string("43\0", 3));
}

TEST(ExportProperties, ReadingTexts)
{
	VX_WITH_COMMA_LOCALE(comma);
	INode node;
	// The default is -1 in both reads, so -1 marks bytes that gave no number. A comma is taken as
	// the decimal sign, and reading stops at the first character that does not fit, a zero
	// included. The last literal is split so that the 6 does not join the escape before it.
	struct
	{
		std::string Bytes;
		int Int;
		float Float;
	} cases[] = {
	    {std::string("12,5\0", 5), 12, 12.5f},
	    {std::string("7abc\0", 5), 7, 7.f},
	    {std::string("  +3\0", 5), 3, 3.f},
	    {std::string("abc\0", 4), -1, -1.f},
	    {std::string("\0", 1), -1, -1.f},
	    {std::string("2147483648\0", 11), -1, 2147483648.f}, // out of a 32-bit integer
	    {std::string("-2147483648\0", 12), int(-2147483647 - 1), -2147483648.f},
	    {std::string("99", 2), 99, 99.f}, // no terminator: numbers read what the chunk holds
	    {std::string("5\0"
	                 "6",
	                 3),
	     5, 5.f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Bytes);
		putRaw(node, Key, c.Bytes);
		EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, -1), c.Int);
		EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, -1.f), c.Float);
	}
	// An empty chunk reads the defaults.
	putRaw(node, Key, "");
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, 8), 8);
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, std::string("d")), "d");
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, CRGBA::White), CRGBA::White);
}

TEST(ExportProperties, StringsAndColoursNeedTheirTerminator)
{
	INode node;
	// The last byte decides: here it is 'd', so the zero in the middle does not count. With a
	// sixth byte of zero the text is accepted and ends at its first zero.
	putRaw(node, Key, std::string("ab\0cd", 5));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, std::string("default")), "default");
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, CRGBA(1, 1, 1, 1)), CRGBA(1, 1, 1, 1));
	putRaw(node, Key, std::string("ab\0cd\0", 6));
	EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, std::string("default")), "ab");

	// Components are clamped to 0..255 and those not given read 255. In "7,8" the comma ends the
	// reading after 7, unlike in a float.
	struct
	{
		const char* Text;
		CRGBA Colour;
	} colours[] = {
	    {"10 20", CRGBA(10, 20, 255, 255)}, {"300 -5 0 0", CRGBA(255, 0, 0, 0)},
	    {"", CRGBA(255, 255, 255, 255)},    {"1 2 3 4 5", CRGBA(1, 2, 3, 4)},
	    {"7,8", CRGBA(7, 255, 255, 255)},   {"99999999999999999999 1", CRGBA(255, 1, 255, 255)},
	};
	for (const auto& c : colours)
	{
		SCOPED_TRACE(c.Text);
		// The string made from Text has no terminator, so one is added. The empty text thus
		// becomes a one-byte chunk, which reads as white and not as the default black.
		putRaw(node, Key, std::string(c.Text) + '\0');
		EXPECT_EQ(CExportVyx::getScriptAppData(node, Key, CRGBA::Black), c.Colour);
	}
}
