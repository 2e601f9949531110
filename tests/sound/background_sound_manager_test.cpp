// The background sound manager: zones and layers of a region, its cache file, masking, placement
// and the background flag fades.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "test_support.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/path.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/u_source.h"

namespace fs = std::filesystem;
using namespace VXSOUND;
using namespace VXMISC;
using namespace VXKEST;

namespace
{

// Gives the corners in order around the outline, at height 0. The first corner is not repeated at
// the end.
std::vector<CVector> square(float x0, float y0, float x1, float y1)
{
	return {CVector(x0, y0, 0), CVector(x1, y0, 0), CVector(x1, y1, 0), CVector(x0, y1, 0)};
}

class BackgroundSound : public VXTEST::CNullMixerFixture
{
protected:
	void SetUp() override
	{
		VXTEST::CNullMixerFixture::SetUp();
		// SetUp runs for each test, but the static makes the registration happen once per process.
		static const bool registered = []
		{
			registerPrimitiveClasses();
			return true;
		}();
		(void)registered;
		Dir = VXTEST::workDir() / "background";
		// A cache left by an earlier test or run could be newer than the primitives and would be
		// loaded in their place.
		fs::remove_all(Dir);
		fs::create_directories(Dir / "packed");
		CPath::addSearchPath(Dir.string(), false, false);
		Mixer.reset(UAudioMixer::createAudioMixer());
		// Regions load their caches from this folder and write them there. It is set before init.
		mixer().setPackedSheetPath((Dir / "packed").string(), true);
		Mixer->init(16, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
		for (const char* name : {"wind", "drip", "bird", "river", "rain"})
			sound(name, 30.f);
	}
	void TearDown() override
	{
		// The sounds in the mixer's bank hold raw pointers to the buffers, so the mixer has to go
		// before they do.
		Mixer.reset();
		Buffers.clear();
		VXTEST::CNullMixerFixture::TearDown();
	}
	CBackgroundSoundManager& manager() { return *mixer().getBackgroundSoundManager(); }
	// A playable simple sound in the bank.
	void sound(const std::string& name, float maxDistance)
	{
		IBuffer* b = mixer().getSoundDriver()->createBuffer();
		Buffers.emplace_back(b);
		b->setName(mixer().map(name));
		b->setFormat(IBuffer::FormatPCM, 1, 16, 1000);
		// 2000 zero bytes are 1000 mono 16-bit samples, one second of silence at 1000 Hz.
		std::vector<uint8> data(2000);
		b->fill(data.data(), uint32(data.size()));
		auto* s = new CSimpleSound;
		s->setName(CSheetId(name + ".sound"));
		s->setDistances(1.f, maxDistance);
		s->setBuffername(b->getName());
		s->setBuffer(b);
		// Looping keeps a source playing while the tests move the listener or advance the clock.
		s->setLooping(true);
		s->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
		// The bank gets the raw pointer and the fixture keeps none, while the buffer stays owned
		// by Buffers.
		mixer().getSoundBank()->addSound(s);
	}
	const CBackgroundSoundManager::SBackgroundSoundData& entry(uint32 layer, uint32 i)
	{
		// at() throws on a missing entry instead of reading past the layer.
		return manager().getLayer(layer).at(i);
	}
	// Writes the region's primitive file: layered zones, a path, a point, a bank zone, an fx zone.
	void writeRegion(const std::string& region)
	{
		// Builds the tree the loader walks: an audio node with separate children for sounds,
		// sample banks and effects. One zone sits in a nested folder, so the loader has to go
		// deeper than the direct children.
		CPrimitives doc;
		auto* audio = node("audio");
		doc.RootNode->addChild(audio);
		auto* sounds = node("sounds");
		audio->addChild(sounds);
		auto zone = [&](const char* name, const char* snd, const char* layer, const std::vector<CVector>& pts)
		{
			auto* z = new CPrimZone;
			props(z, "sound_zone", name);
			// A null sound or layer leaves the property out. The loader then takes the zone's name
			// as the sound, as for "wind", and layer 0.
			if (snd)
				z->addPropertyByName("sound", new CPropertyString(snd));
			if (layer)
				z->addPropertyByName("layer", new CPropertyString(layer));
			for (const CVector& p : pts)
				z->Points.emplace_back(p);
			return z;
		};
		sounds->addChild(zone("wind", nullptr, "2", square(0, 0, 100, 100)));
		auto* folder = node("sound_folder");
		sounds->addChild(folder);
		// Layer "7" is a digit but too high, and "x" is no digit; both zones end up in layer 4.
		folder->addChild(zone("a", "drip", "7", square(40, 40, 60, 60)));
		folder->addChild(zone("b", "bird", "x", square(10, 10, 20, 20)));
		// Two points don't enclose an area, so this zone is skipped with a warning.
		folder->addChild(zone("thin", "bird", nullptr, {CVector(0, 0, 0), CVector(1, 0, 0)}));
		auto* path = new CPrimPath;
		props(path, "sound_path", "river");
		path->Points = {CPrimVertex(0, 50, 0), CPrimVertex(100, 50, 0)};
		sounds->addChild(path);
		auto* point = new CPrimPoint;
		props(point, "sound_point", "rain");
		point->Point = CPrimVertex(5, 5, 0);
		sounds->addChild(point);
		auto* banks = node("sample_banks");
		audio->addChild(banks);
		auto* bankZone = new CPrimZone;
		props(bankZone, "sample_bank_zone", "forest");
		// The empty name is dropped on loading, which leaves one bank in the zone.
		bankZone->addPropertyByName("bank_names", new CPropertyStringArray(std::vector<std::string>{"forest", ""}));
		for (const CVector& p : square(0, 0, 50, 50))
			bankZone->Points.emplace_back(p);
		banks->addChild(bankZone);
		auto* fx = node("env_fx");
		audio->addChild(fx);
		auto* fxZone = new CPrimZone;
		props(fxZone, "env_fx_zone", "cave");
		fxZone->addPropertyByName("fx_name", new CPropertyString("CAVE"));
		for (const CVector& p : square(0, 0, 10, 10))
			fxZone->Points.emplace_back(p);
		fx->addChild(fxZone);

		COFile out((Dir / (region + "_audio.primitive")).string());
		{
			// The writer is destroyed at the end of this block, before the file under it is
			// closed.
			COXml xml;
			xml.init(&out);
			doc.write(xml.getXmlDocument(), (region + "_audio.primitive").c_str());
			xml.flush();
		}
		out.close();
		CPath::addSearchFile((Dir / (region + "_audio.primitive")).string());
	}
	static CPrimNode* node(const char* cls)
	{
		auto* n = new CPrimNode;
		n->addPropertyByName("class", new CPropertyString(cls));
		return n;
	}
	static void props(IPrimitive* p, const char* cls, const char* name)
	{
		p->addPropertyByName("class", new CPropertyString(cls));
		p->addPropertyByName("name", new CPropertyString(name));
	}
	void load(const std::string& region)
	{
		CKestConfig config;
		manager().load(region, config);
	}

	fs::path Dir;
	std::vector<std::unique_ptr<IBuffer>> Buffers;
};

// Sets the file's time relative to now, negative for the past. The tests decide in this way which
// of cache and primitives is newer, without waiting.
void touch(const fs::path& p, int seconds)
{
	fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

} // namespace

TEST_F(BackgroundSound, RegionLoadsAndItsCacheIsWrittenAndReadWhenNewer)
{
	writeRegion("forest");
	// Placed in the past, so that a cache written by the load is clearly newer.
	touch(Dir / "forest_audio.primitive", -100);
	VXTEST::CTextLogCapture log;
	load("forest");
	EXPECT_TRUE(log.contains("A background sound patatoid have less than 3 points 'thin'"));
	// Layers from the "layer" property's last digit; anything else gives 4, none gives 0.
	ASSERT_EQ(manager().getLayer(2).size(), 1u);
	EXPECT_EQ(entry(2, 0).SheetId, CSheetId("wind.sound"));
	ASSERT_EQ(manager().getLayer(4).size(), 2u);
	EXPECT_EQ(entry(4, 0).SheetId, CSheetId("drip.sound"));
	EXPECT_EQ(entry(4, 1).SheetId, CSheetId("bird.sound"));
	// The path and the point carry no layer and land in 0. The zone "thin" would be here as well,
	// had it not been refused.
	ASSERT_EQ(manager().getLayer(0).size(), 2u);
	EXPECT_TRUE(entry(0, 0).IsPath);
	EXPECT_EQ(entry(0, 1).Points.size(), 1u);
	// The area of the 100 by 100 outline itself, not of the widened box.
	EXPECT_EQ(entry(2, 0).Area, 10000.f);
	EXPECT_EQ(entry(2, 0).BoxMin, CVector(-30, -30, 0)); // widened by the sound's max distance
	ASSERT_EQ(manager().getBankZones().size(), 1u);
	EXPECT_EQ(manager().getBankZones()[0].BankNames, std::vector<std::string>{"forest"});
	ASSERT_EQ(manager().getFxZones().size(), 1u);
	EXPECT_EQ(*manager().getFxZones()[0].FxName, "CAVE");

	const fs::path cache = Dir / "packed" / "forest.background_primitive";
	ASSERT_TRUE(fs::exists(cache));
	std::ifstream in(cache, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// Closed so that the cache can be written again below.
	in.close();
	ASSERT_GE(bytes.size(), 4u);
	// The file opens with version 1 as four bytes, lowest first. The length is passed explicitly,
	// because the string would otherwise end at the first zero byte.
	EXPECT_EQ(std::string(bytes.data(), 4), std::string("\x01\x00\x00\x00", 4));

	// A newer cache is what loads: here one with a single entry.
	CPath::addSearchFile(cache.string());
	{
		// A separate manager fills the cache with one sound in layer 1, where the region has none.
		// Which layers are filled after the load then tells which file was read.
		CBackgroundSoundManager other;
		other.addSound("rain", 1, {CVector(1, 2, 0)}, false);
		COFile out(cache.string());
		other.serialCache(out);
		out.close();
	}
	touch(cache, 100);
	load("forest");
	EXPECT_EQ(manager().getLayer(1).size(), 1u);
	EXPECT_TRUE(manager().getLayer(2).empty());
	EXPECT_TRUE(manager().getBankZones().empty());
	// The entry points to the sound in the bank, so the sheet id was looked up again while
	// loading.
	EXPECT_EQ(entry(1, 0).Sound, mixer().getSoundBank()->getSound(CSheetId("rain.sound")));

	// A damaged newer cache throws and the manager keeps what it had.
	fs::resize_file(cache, fs::file_size(cache) - 3);
	// Cutting the file changes its time, so it is set again to keep the cache newer.
	touch(cache, 100);
	EXPECT_THROW(load("forest"), EStream);
	EXPECT_EQ(manager().getLayer(1).size(), 1u);

	// An older cache is ignored: the primitives load and the cache is written again.
	touch(cache, -1000);
	load("forest");
	EXPECT_EQ(manager().getLayer(2).size(), 1u);
	// A load replaces what was there instead of adding to it: the cached entry of layer 1 is gone.
	EXPECT_TRUE(manager().getLayer(1).empty());
	EXPECT_GT(fs::file_size(cache), 100u);

	// No such region: nothing changes.
	load("desert");
	EXPECT_EQ(manager().getLayer(2).size(), 1u);
}

TEST_F(BackgroundSound, CacheRecordsRoundTripAndRefuseDamage)
{
	CBackgroundSoundManager a;
	a.addSound("wind", 0, square(0, 0, 10, 10), false);
	a.addSound("river", 3, {CVector(0, 0, 0), CVector(5, 0, 0)}, true);
	a.addSampleBankZone({"forest", "", "birds"}, square(0, 0, 5, 5));
	a.addFxZone("CAVE", square(1, 1, 2, 2));
	CMemStream out(false);
	// The same method writes or reads depending on the stream's direction: out is created for
	// writing, in for reading.
	a.serialCache(out);
	CBackgroundSoundManager b;
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	b.serialCache(in);
	ASSERT_EQ(b.getLayer(3).size(), 1u);
	EXPECT_TRUE(b.getLayer(3)[0].IsPath);
	EXPECT_EQ(b.getLayer(3)[0].Points, a.getLayer(3)[0].Points);
	EXPECT_EQ(b.getLayer(0)[0].BoxMax, a.getLayer(0)[0].BoxMax);
	EXPECT_EQ(b.getLayer(0)[0].MaxDistance, 30.f);
	EXPECT_EQ(b.getBankZones()[0].BankNames, (std::vector<std::string>{"forest", "birds"}));
	EXPECT_EQ(b.getFxZones()[0].FxName, a.getFxZones()[0].FxName);
	// An effect zone's box is just its outline, while a sound's box is widened by its maximum
	// distance.
	EXPECT_EQ(b.getFxZones()[0].BoxMax, CVector(2, 2, 0));

	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// The cuts fall inside the version, shortly after it, and one byte before the end. After each
	// failure b must still hold its earlier data, so a partly read cache can't leak into it.
	for (uint32 cut : {2u, 10u, uint32(bytes.size()) - 1})
	{
		CMemStream part(true);
		part.fillFrom(bytes.data(), cut);
		EXPECT_THROW(b.serialCache(part), EStream) << cut;
		EXPECT_EQ(b.getLayer(3).size(), 1u);
	}
	bytes[0] = 2; // another version
	CMemStream other(true);
	other.fillFrom(bytes.data(), uint32(bytes.size()));
	EXPECT_THROW(b.serialCache(other), EStream);
	// The version is made valid again, so that the count is now what gets refused.
	bytes[0] = 1;
	// The count's lowest and highest bytes are replaced, which makes it at least 0x7F0000FF, over
	// two billion. It has to end in the stream exception rather than in an attempt to read or
	// reserve that many.
	bytes[4] = 0xff; // a bank count far past the data
	bytes[7] = 0x7f;
	CMemStream huge(true);
	huge.fillFrom(bytes.data(), uint32(bytes.size()));
	EXPECT_THROW(b.serialCache(huge), EStream);

	// Zone names carry the sheet and the layer; malformed ones add nothing.
	VXTEST::CTextLogCapture log;
	// With two dashes the middle part is the sound, in layer 0. With three, the second part is the
	// layer: "C" gives 2, counted from A, and the unknown "q" gives 4. Layer 0 then holds "wind"
	// and "bird".
	a.addSound("x-bird-y", square(0, 0, 1, 1), false);
	a.addSound("x-C-rain-y", square(0, 0, 1, 1), false);
	a.addSound("x-q-rain-y", square(0, 0, 1, 1), false);
	a.addSound("nodash", square(0, 0, 1, 1), false);
	a.addSound("nosuch", 0, square(0, 0, 1, 1), false);
	EXPECT_EQ(a.getLayer(0).size(), 2u);
	EXPECT_EQ(a.getLayer(2).size(), 1u);
	EXPECT_EQ(a.getLayer(4).size(), 1u);
	EXPECT_TRUE(log.contains("zone have the malformated name 'nodash"));
	EXPECT_TRUE(log.contains("The sound 'nosuch.sound' can't be loaded"));
}

TEST_F(BackgroundSound, SmallerZonesMaskLargerOnesAndSourcesFollowTheListener)
{
	CBackgroundSoundManager& m = manager();
	// The order of these calls fixes the indexes 0 to 3 that the loop below uses for layer 0.
	m.addSound("wind", 0, square(0, 0, 100, 100), false);
	m.addSound("drip", 0, square(40, 40, 60, 60), false);
	m.addSound("rain", 0, {CVector(47, 50, 0)}, false);
	m.addSound("river", 0, {CVector(0, 48, 0), CVector(100, 48, 0)}, true);
	m.addSound("bird", 1, {CVector(200, 200, 0)}, false);
	m.play();
	struct CCase
	{
		CVector Listener;
		float Wind; // -1: not playing
		float Drip;
	} cases[] = {
	    {CVector(50, 50, 0), -1.f, 1.f}, // 10 inside the smaller zone: the larger is silent
	    {CVector(45, 50, 0), 0.5f, 1.f}, // 5 inside: half
	    {CVector(20, 50, 0), 1.f, 1.f},  // outside the small zone, 20 from it: its nearest edge
	    {CVector(20, 90, 0), 1.f, -1.f}, // beyond the drip's 30
	};
	// The rows share one manager, so a source made in an earlier row may still exist but be
	// stopped. That is why silence is accepted in both forms, no source or one not playing.
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Listener.x);
		Mixer->moveListener(c.Listener); // the mixer passes it on
		const auto& wind = m.getLayer(0)[0];
		const auto& drip = m.getLayer(0)[1];
		const auto& rain = m.getLayer(0)[2];
		const auto& river = m.getLayer(0)[3];
		if (c.Wind < 0)
			EXPECT_TRUE(!wind.Source || !wind.Source->isPlaying());
		else
		{
			ASSERT_NE(wind.Source, nullptr);
			EXPECT_TRUE(wind.Source->isPlaying());
			// The gain falls with the depth inside the smaller zone and reaches 0 at 10: a
			// listener 5 deep gives 1 - 5 / 10 = 0.5.
			EXPECT_FLOAT_EQ(wind.Source->getRelativeGain(), c.Wind);
			// Inside a zone the source is on the listener, 5 above.
			EXPECT_EQ(wind.Source->getPos(), CVector(c.Listener.x, c.Listener.y, 5));
		}
		if (c.Drip < 0)
			EXPECT_TRUE(!drip.Source || !drip.Source->isPlaying());
		else
		{
			ASSERT_NE(drip.Source, nullptr);
			EXPECT_TRUE(drip.Source->isPlaying());
			EXPECT_FLOAT_EQ(drip.Source->getRelativeGain(), c.Drip);
		}
		// Points and paths are never masked; a point beyond its max distance is stopped.
		const bool rainHeard = (c.Listener - CVector(47, 50, 0)).norm() < 30.f;
		// The first row already creates this source. In the last row, 42 from the path, it is
		// stopped but kept, so it must not be null there either.
		ASSERT_NE(river.Source, nullptr);
		if (std::fabs(c.Listener.y - 48) < 30.f)
		{
			EXPECT_TRUE(river.Source->isPlaying());
			EXPECT_FLOAT_EQ(river.Source->getRelativeGain(), 1.f);
			// The source sits at the point of the path nearest to the listener, raised by 5.
			EXPECT_EQ(river.Source->getPos(), CVector(c.Listener.x, 48, 5));
		}
		else
			EXPECT_FALSE(river.Source->isPlaying());
		if (rainHeard)
		{
			// The distances to the point are 3, 2 and 27 in the first three rows and about 48 in
			// the last, where it must be silent.
			ASSERT_NE(rain.Source, nullptr);
			EXPECT_TRUE(rain.Source->isPlaying());
			EXPECT_FLOAT_EQ(rain.Source->getRelativeGain(), 1.f);
		}
		else
			EXPECT_TRUE(!rain.Source || !rain.Source->isPlaying());
		// Out of its box: never created.
		EXPECT_EQ(m.getLayer(1)[0].Source, nullptr);
	}
	m.stop();
	EXPECT_FALSE(m.getLayer(0)[0].Source && m.getLayer(0)[0].Source->isPlaying());
}

TEST_F(BackgroundSound, BankZonesLoadAndUnloadTheirBanks)
{
	CBackgroundSoundManager& m = manager();
	m.addSampleBankZone({"forest"}, square(0, 0, 10, 10));
	m.play();
	// A zone acts when the listener moves into or out of it after play(). The name is noted as
	// loaded on entry even though this test has no such bank file.
	m.setListenerPosition(CVector(5, 5, 0));
	EXPECT_EQ(m.getLoadedBanks(), std::set<std::string>{"forest"});
	m.setListenerPosition(CVector(50, 5, 0));
	EXPECT_TRUE(m.getLoadedBanks().empty()); // no file: the bank is unknown, or unloads
}

TEST_F(BackgroundSound, FlagFadesTurnBackFromWhereTheyAre)
{
	CBackgroundSoundManager& m = manager();
	CBackgroundSoundManager::SBackgroundFlagFades fades;
	// Flag 3 fades over 1000 ms each way, while flag 4 keeps zero durations for the last check.
	fades.FadeIn[3] = fades.FadeOut[3] = 1000;
	m.setBackgroundFlagFades(fades);
	m.play();
	// An unset flag leaves its filter at 1; setting the flag fades it towards 0.
	EXPECT_EQ(m.getFilterValues()[3], 1.f);
	UAudioMixer::TBackgroundFlagStates flags;
	flags.Flags[3] = true;
	m.setBackgroundFlags(flags);
	// The fixture's clock is moved by hand, so the fades don't depend on real time. Half of the
	// 1000 ms gives 0.5.
	Clock.Now += 500;
	m.updateBackgroundSound();
	EXPECT_NEAR(m.getFilterValues()[3], 0.5f, 1e-3f);
	flags.Flags[3] = false; // turned back halfway
	m.setBackgroundFlags(flags);
	// No time has passed since the turn, so the value must stay at 0.5 and not jump to either end
	// of the range.
	m.updateBackgroundSound();
	EXPECT_NEAR(m.getFilterValues()[3], 0.5f, 1e-3f);
	Clock.Now += 250;
	m.updateBackgroundSound();
	// From 0.5, another 250 of 1000 ms adds 0.25.
	EXPECT_NEAR(m.getFilterValues()[3], 0.75f, 1e-3f);
	// 510 ms after the turn the sum would be 1.01, so the value has to stop at exactly 1.
	Clock.Now += 260;
	m.updateBackgroundSound();
	EXPECT_EQ(m.getFilterValues()[3], 1.f);
	// A zero duration gives the end value at once.
	flags.Flags[4] = true;
	m.setBackgroundFlags(flags);
	m.updateBackgroundSound();
	// With a duration of 0 there is no elapsed share to work out, and the filter is at its end
	// value on the next update.
	EXPECT_EQ(m.getFilterValues()[4], 0.f);
	EXPECT_TRUE(m.getBackgroundFlags().Flags[4]);
}
