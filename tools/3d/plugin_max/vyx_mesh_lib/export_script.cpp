// Per-node export properties: each value is a zero-terminated text in an application-data
// chunk of the node. Readers stay inside the chunk's length whatever it holds.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "export_vyx.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;

namespace
{

// Gives null for a chunk with no data or no length, so the callers may read its first byte and the
// one at length - 1 without another test.
AppDataChunk* findChunk(Animatable& node, uint32_t id)
{
	AppDataChunk* c = node.GetAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id);
	return c && c->data && c->length > 0 ? c : nullptr;
}

// The chunk's text up to its first zero byte, never past its length.
std::string chunkText(const AppDataChunk& c)
{
	const char* data = static_cast<const char*>(c.data);
	const void* zero = std::memchr(data, 0, c.length);
	return std::string(data, zero ? static_cast<const char*>(zero) - data : size_t(c.length));
}

// Looks at the last byte only. The text and colour getters demand it and fall back to their
// default otherwise; the two number getters do without.
bool terminated(const AppDataChunk& c)
{
	return static_cast<const char*>(c.data)[c.length - 1] == 0;
}

// strtol's reading of a decimal number: blanks, a sign, digits. With a range, a value outside
// it is refused; without, it saturates. p moves past what was read.
bool readInteger(const char*& p, long long& value, bool saturate)
{
	bool negative = false;
	const char* digits = skipBlanksAndSign(p, negative);
	const char* end = digits;
	while (*end >= '0' && *end <= '9')
		++end;
	// p stays where it was on each failing return; only a successful reading moves it.
	if (end == digits)
		return false;
	// from_chars leaves magnitude at 0 when the digits overflow it, so the error code has to be
	// tested as well as the limit. The limit of 2^40 lies far beyond 32 bits and keeps the
	// negation below from overflowing.
	unsigned long long magnitude = 0;
	auto [stop, ec] = std::from_chars(digits, end, magnitude);
	(void)stop;
	constexpr unsigned long long limit = 1ull << 40;
	if (ec == std::errc::result_out_of_range || magnitude > limit)
	{
		if (!saturate)
			return false;
		magnitude = limit;
	}
	value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
	p = end;
	return true;
}

std::string colourText(CRGBA c)
{
	return std::to_string(c.R) + " " + std::to_string(c.G) + " " + std::to_string(c.B) + " " + std::to_string(c.A);
}

void storeText(Animatable& node, uint32_t id, const std::string& text)
{
	// The old chunk goes first so that the new text replaces it. The length counts the closing
	// zero that terminated() looks for, and the block comes from MAX_malloc because the host takes
	// it over and frees it with its own heap.
	node.RemoveAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id);
	const size_t length = text.size() + 1;
	void* data = MAX_malloc(length);
	std::memcpy(data, text.c_str(), length);
	node.AddAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, id, (unsigned long)length, data);
}

} // namespace

int CExportVyx::getScriptAppData(Animatable& node, uint32_t id, int def)
{
	const AppDataChunk* c = findChunk(node, id);
	if (!c)
		return def;
	const std::string text = chunkText(*c);
	const char* p = text.c_str();
	long long value = 0;
	// Text after the digits is ignored, so "12abc" reads as 12. "3000000000" passes readInteger
	// but not the 32-bit test, and gives def.
	if (!readInteger(p, value, false) || value < std::numeric_limits<int32_t>::min() ||
	    value > std::numeric_limits<int32_t>::max())
		return def;
	return int(value);
}

float CExportVyx::getScriptAppData(Animatable& node, uint32_t id, float def)
{
	const AppDataChunk* c = findChunk(node, id);
	if (!c)
		return def;
	float value = def;
	// The return value decides, so a failed reading gives def whatever it left in value.
	return toFloatEnglish(chunkText(*c), value) ? value : def;
}

std::string CExportVyx::getScriptAppData(Animatable& node, uint32_t id, const std::string& def)
{
	const AppDataChunk* c = findChunk(node, id);
	if (!c || !terminated(*c))
		return def;
	return chunkText(*c);
}

CRGBA CExportVyx::getScriptAppData(Animatable& node, uint32_t id, CRGBA def)
{
	const AppDataChunk* c = findChunk(node, id);
	if (!c || !terminated(*c))
		return def;
	const std::string text = chunkText(*c);
	const char* p = text.c_str();
	// Up to four integers; each one missing counts as 255.
	uint8 channel[4] = {255, 255, 255, 255};
	// Reading stops at the first thing that is no integer: "300 -5 20" gives 255, 0, 20 and an
	// alpha of 255. Saturation lets an overlong number clamp like any other instead of ending the
	// loop. A terminated chunk without digits gives opaque white, not def.
	for (uint8& v : channel)
	{
		long long value = 0;
		if (!readInteger(p, value, true))
			break;
		v = uint8(std::clamp(value, 0ll, 255ll));
	}
	return CRGBA(channel[0], channel[1], channel[2], channel[3]);
}

void CExportVyx::setScriptAppData(Animatable& node, uint32_t id, int value)
{
	storeText(node, id, toStringEnglish(value));
}

void CExportVyx::setScriptAppData(Animatable& node, uint32_t id, float value)
{
	storeText(node, id, toStringEnglish(value));
}

void CExportVyx::setScriptAppData(Animatable& node, uint32_t id, const std::string& value)
{
	storeText(node, id, value);
}

void CExportVyx::setScriptAppData(Animatable& node, uint32_t id, CRGBA value)
{
	storeText(node, id, colourText(value));
}

void CExportVyx::getScriptAppDataVPWT(Animatable& node, CVPWindTreeAppData& apd)
{
	apd.FreqScale = getScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ_SCALE, 2.f);
	apd.DistScale = getScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_SCALE, 2.f);
	apd.SpecularLighting = getScriptAppData(node, VYX3D_APPDATA_VPWT_SPEC_LIGHTING, 0);
	// Level l of a property is stored under its base id plus l, so the base ids must lie at least
	// HrcDepth apart. Only level 0 has a non-zero default frequency (10) and horizontal distance
	// (50); the bias defaults to 50 on each level.
	for (uint32_t l = 0; l < uint32_t(CVPWindTreeAppData::HrcDepth); ++l)
	{
		apd.Frequency[l] = getScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ + l, l == 0 ? 10 : 0);
		apd.FrequencyWindDep[l] = getScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ_WIND_DEP + l, 0);
		apd.DistXY[l] = getScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_XY + l, l == 0 ? 50 : 0);
		apd.DistZ[l] = getScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_Z + l, 0);
		apd.Bias[l] = getScriptAppData(node, VYX3D_APPDATA_VPWT_BIAS + l, 50);
	}
}

// Writes the same ids that getScriptAppDataVPWT reads, so the two must change together. Values
// equal to a default are stored too, and a node once written no longer depends on the reader's
// defaults.
void CExportVyx::setScriptAppDataVPWT(Animatable& node, const CVPWindTreeAppData& apd)
{
	setScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ_SCALE, apd.FreqScale);
	setScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_SCALE, apd.DistScale);
	setScriptAppData(node, VYX3D_APPDATA_VPWT_SPEC_LIGHTING, apd.SpecularLighting);
	for (uint32_t l = 0; l < uint32_t(CVPWindTreeAppData::HrcDepth); ++l)
	{
		setScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ + l, apd.Frequency[l]);
		setScriptAppData(node, VYX3D_APPDATA_VPWT_FREQ_WIND_DEP + l, apd.FrequencyWindDep[l]);
		setScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_XY + l, apd.DistXY[l]);
		setScriptAppData(node, VYX3D_APPDATA_VPWT_DIST_Z + l, apd.DistZ[l]);
		setScriptAppData(node, VYX3D_APPDATA_VPWT_BIAS + l, apd.Bias[l]);
	}
}
