// The animated values of an export's own node: camera, material, texture matrix, lightmap light,
// particle and morph tracks, under the names the engine binds them by.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "export_fixture.h"
#include "host_import.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// Each pair is a time in ticks, 4800 to the second, and a value. The checks are EXPECT because a
// fatal ASSERT needs a function returning void.
Control* floats(std::initializer_list<std::pair<TimeValue, float>> keys)
{
	auto* c = new Control(LININTERP_FLOAT_CLASS_ID);
	for (auto [t, v] : keys)
	{
		ILinFloatKey k;
		k.time = t;
		k.val = v;
		EXPECT_TRUE(c->SetKey(k));
	}
	return c;
}

// A colour travels as the Point3 of a position key, on a scale of 0 to 255 here: {10, 20, 30} is
// expected back as CRGBA(10, 20, 30, 255). The key's time is left at its default.
Control* colours(Point3 value)
{
	auto* c = new Control(LININTERP_POSITION_CLASS_ID);
	ILinPoint3Key k;
	k.val = value;
	EXPECT_TRUE(c->SetKey(k));
	return c;
}

// A parameter of its own block with a controller.
void animated(Animatable& a, const char* name, ParamType2 type, Control* c)
{
	// Reusing the first block lets several calls on one object add up there; a second block is
	// never made here.
	IParamBlock2* b = a.NumParamBlocks() ? a.GetParamBlock(0) : a.AddParamBlock(0, "params");
	// Ids follow the block's count, so the first parameter of a fresh block gets 1 and the next 2.
	const ParamID id = ParamID(b->NumParams() + 1);
	b->AddParam(id, name, type);
	b->SetController(id, 0, c);
}

// A set makes the comparisons independent of track order.
std::set<std::string> names(const CAnimation& a)
{
	std::set<std::string> s;
	a.getTrackNames(s);
	return s;
}

class ValueTracksTest : public CExportTest
{
protected:
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }
	// The pointer returned is borrowed: Owned frees the material with the fixture.
	Mtl* material(const char* name)
	{
		auto* m = new Mtl(VYX_MATERIAL_CLASS_ID);
		m->SetName(name);
		m->AddParamBlock(0, "params");
		Owned.emplace_back(m);
		return m;
	}
	// Null stands for a missing name as well as for a track of another type, so one ASSERT_NE in
	// the caller covers both.
	template <class T> T* trackOf(CAnimation& a, const std::string& name)
	{
		const uint32 id = a.getIdTrackByName(name);
		return id == CAnimation::NotFound ? nullptr : dynamic_cast<T*>(a.getTrack(id));
	}
	// One texture map may sit in several slots and materials, so it is owned here once and the
	// slots only point to it.
	std::vector<std::unique_ptr<Animatable>> Owned;
};

} // namespace

TEST_F(ValueTracksTest, MaterialsSubMaterialsAndTextureStages)
{
	Mtl* wood = material("Wood");
	animated(*wood, "specular", TYPE_RGBA, colours({200, 200, 200}));
	animated(*wood, "opacity", TYPE_FLOAT, floats({{0, 0.5f}}));
	param(*wood, "specularLevel", TYPE_PCNT_FRAC, 0.5f);
	param(*wood, "bExportTextureMatrix", TYPE_BOOL, 1);
	// Slot 1 is stage 0; slot 2 holds a map but is disabled.
	Texmap* map = new Texmap(Class_ID(0x240, 0));
	Owned.emplace_back(map);
	// "U Offset" comes out as UTrans0 and "W Angle" as WRot0, the digit being the stage, one less
	// than the slot number.
	animated(*map, "U Offset", TYPE_FLOAT, floats({{0, 0.25f}}));
	animated(*map, "W Angle", TYPE_FLOAT, floats({{0, 1.f}}));
	param(*wood, "bEnableSlot_1", TYPE_BOOL, 1);
	param(*wood, "tTexture_1", map);
	// It is the same animated map as in slot 1, so a disabled slot exported by mistake would show
	// up as UTrans1 and WRot1.
	param(*wood, "bEnableSlot_2", TYPE_BOOL, 0);
	param(*wood, "tTexture_2", map);
	// Two sub-materials of one name: the first one's track stays. Bark has no texture switch.
	Mtl* bark = material("Bark");
	animated(*bark, "diffuse", TYPE_RGBA, colours({10, 20, 30}));
	param(*bark, "bEnableSlot_1", TYPE_BOOL, 1);
	// The map is animated and its slot enabled, so only the absent bExportTextureMatrix keeps
	// chair.Bark.UTrans0 out of the expected names.
	param(*bark, "tTexture_1", map);
	Mtl* bark2 = material("Bark");
	animated(*bark2, "diffuse", TYPE_RGBA, colours({1, 2, 3}));
	// Three slots with the middle one null: the walk must step over the gap and still reach the
	// last.
	wood->SetNumSubMtls(3);
	wood->SetSubMtl(0, bark);
	wood->SetSubMtl(2, bark2); // slot 1 stays empty

	CExportVyx e = exporter();
	CAnimation animation;
	e.addMaterialTracks(animation, *wood, "chair.");
	// Sub-materials take the prefix directly, "chair.Bark.diffuse", without the parent material's
	// name in between.
	EXPECT_EQ(names(animation),
	          (std::set<std::string>{"chair.Wood.specular", "chair.Wood.opacity", "chair.Bark.diffuse",
	                                 "chair.Wood.UTrans0", "chair.Wood.WRot0"}));
	// The specular colour takes the level.
	auto* specular = trackOf<CTrackKeyFramerLinearRGBA>(animation, "chair.Wood.specular");
	ASSERT_NE(specular, nullptr);
	// The level of 0.5 scales alpha too. 200 becomes 99 and 255 becomes 126, each just under half,
	// so these numbers also pin down the rounding of the conversion.
	EXPECT_EQ(specular->getKeys().begin()->second.Value, CRGBA(99, 99, 99, 126));
	auto* diffuse = trackOf<CTrackKeyFramerLinearRGBA>(animation, "chair.Bark.diffuse");
	ASSERT_NE(diffuse, nullptr);
	// Names alone can't tell the two Barks apart; the value does, as the second one would give 1,
	// 2, 3.
	EXPECT_EQ(diffuse->getKeys().begin()->second.Value, CRGBA(10, 20, 30, 255));
	auto* offset = trackOf<CTrackKeyFramerLinearFloat>(animation, "chair.Wood.UTrans0");
	ASSERT_NE(offset, nullptr);
	EXPECT_FLOAT_EQ(offset->getKeys().begin()->second.Value, 0.25f);
}

TEST_F(ValueTracksTest, CameraLightAndParticleTracks)
{
	// Field of view under the prefix.
	auto* camera = new CameraObject();
	camera->GetParamBlock(0)->SetController(1, 0, floats({{0, 1.f}, {160, 2.f}}));
	INode* cam = addNode("Cam", camera);
	CExportVyx e = exporter();
	CAnimation animation;
	e.addObjectTracks(animation, *cam->GetObjectRef(), "p.");
	EXPECT_EQ(names(animation), (std::set<std::string>{"p.fov"}));

	// A lightmap light: its colour, under its animation name, only when flagged animated.
	auto* light = new GenLight(Class_ID(0x77, 0), OMNI_LIGHT);
	light->GetParamBlock(0)->SetController(GenLight::PColor, 0, colours({255, 128, 0}));
	INode* lamp = addNode("Lamp", light);
	CAnimation off;
	e.addLightTracks(off, *lamp);
	EXPECT_EQ(off.getNumTrack(), 0u);
	// The flag is set once and holds for both names in the loop below.
	CExportVyx::setScriptAppData(*lamp, VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC, 1);
	// "Sun" is a special name: its track is named by the bare prefix with nothing after the dot.
	for (auto [name, want] : {std::pair{"Torch", "LightmapController.Torch"}, {"Sun", "LightmapController."}})
	{
		CExportVyx::setScriptAppData(*lamp, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string(name));
		// A fresh animation for each name, or the second comparison would still see the first
		// track.
		CAnimation on;
		e.addLightTracks(on, *lamp);
		EXPECT_EQ(names(on), (std::set<std::string>{want}));
	}
	// A mesh is no light.
	INode* box = addNode("Box", boxObject());
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC, 1);
	// With the flag and an animated colour both present, only the object's kind can keep the box
	// from getting a track.
	animated(*box, "Color", TYPE_RGBA, colours({1, 1, 1}));
	CAnimation none;
	e.addLightTracks(none, *box);
	EXPECT_EQ(none.getNumTrack(), 0u);

	// Particle parameters and trigger on the particle-system object (any second half of its id),
	// never on another object.
	for (Class_ID id : {Class_ID(0x58ce2893, 0x1234), Class_ID(0x58ce2894, 0)})
	{
		auto* ps = new GenericObject(id, HELPER_CLASS_ID);
		INode* node = addNode("PS", ps);
		// The parameters sit on the node, while the object's class id decides whether they are
		// exported.
		animated(*node, "PSParam0", TYPE_FLOAT, floats({{0, 0.5f}}));
		// Numbers 1 and 2 are left out on purpose: a gap must not end the search for parameters.
		animated(*node, "PSParam3", TYPE_FLOAT, floats({{0, 0.5f}}));
		animated(*node, "PSTrigger", TYPE_FLOAT, floats({{0, 1.f}}));
		CAnimation a;
		e.addParticleSystemTracks(a, *node, "fx.");
		// The other id differs by one in its first half, which is enough to get no track at all.
		if (id.PartA() == 0x58ce2893)
			EXPECT_EQ(names(a), (std::set<std::string>{"fx.PSParam0", "fx.PSParam3", "fx.PSTrigger"}));
		else
			EXPECT_EQ(a.getNumTrack(), 0u);
	}
}

TEST_F(ValueTracksTest, TriggerKeysAreTrueAboveZero)
{
	// The values 0, 0.5 and -1 become false, true and false: zero itself doesn't trigger, nor does
	// a negative key.
	std::unique_ptr<Control> c(floats({{0, 0.f}, {160, 0.5f}, {320, -1.f}}));
	c->SetORT(ORT_LOOP, ORT_AFTER);
	// The builder returns a new track that the caller must free.
	std::unique_ptr<ITrack> t(buildPSTriggerTrack(*c));
	auto* trigger = dynamic_cast<CTrackKeyFramerConstBool*>(t.get());
	ASSERT_NE(trigger, nullptr);
	std::vector<bool> values;
	for (const auto& [time, k] : trigger->getKeys())
		values.push_back(k.Value);
	EXPECT_EQ(values, (std::vector<bool>{false, true, false}));
	// The last key at tick 320 ends the track at 320 / 4800, about 0.067 seconds.
	EXPECT_FLOAT_EQ(trigger->getEndTime(), 320.f / 4800.f);
	EXPECT_TRUE(trigger->getLoopMode());

	// No key: an empty track of range [0, 0].
	std::unique_ptr<Control> keyless(new Control(LININTERP_FLOAT_CLASS_ID));
	std::unique_ptr<ITrack> empty(buildPSTriggerTrack(*keyless));
	ASSERT_NE(empty, nullptr);
	EXPECT_FLOAT_EQ(empty->getBeginTime(), 0.f);
	EXPECT_FLOAT_EQ(empty->getEndTime(), 0.f);
}

TEST_F(ValueTracksTest, MorphWeightsUnderTheirTargetsNames)
{
	INode* smile = addNode("Smile", boxObject());
	INode* frown = addNode("Frown", boxObject());
	IDerivedObject* stack = CreateDerivedObject(boxObject());
	auto* morpher = new MorphR3;
	ASSERT_TRUE(morpher->SetChannelTarget(5, smile));
	ASSERT_TRUE(morpher->SetChannelTarget(7, frown)); // no weight controller
	// Parameter 0 of the channel's block is its weight, here rising from 0 to 100 over 4800 ticks,
	// one second.
	morpher->ChannelBlock(5)->SetController(0, 0, floats({{0, 0.f}, {4800, 100.f}}));
	stack->AddModifier(morpher);
	INode* face = addNode("Face", stack);
	CExportVyx e = exporter();
	CAnimation animation;
	e.addMorphTracks(animation, *face, "head.");
	// Frown has a target but no controller on its weight, so it gets no track.
	EXPECT_EQ(names(animation), (std::set<std::string>{"head.SmileMorphFactor"}));
	auto* weight = trackOf<CTrackKeyFramerLinearFloat>(animation, "head.SmileMorphFactor");
	ASSERT_NE(weight, nullptr);
	// The weight stays in percent: 100 is not brought down to 1.
	EXPECT_FLOAT_EQ(weight->getKeys().rbegin()->second.Value, 100.f);

	// The whole export of the node carries them.
	CAnimation all;
	e.addAnimation(all, *face, "", true);
	EXPECT_NE(all.getIdTrackByName("SmileMorphFactor"), CAnimation::NotFound);
}

TEST_F(ValueTracksTest, ImportedMorphAnimationExportsItsFactorTracks)
{
	const std::string model =
	    "/usr/share/assimp/models/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	registerSerial3d();
	// This test works on the global interface instead of the fixture's Ip, so it empties that
	// scene before the import and again at the end.
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, model, &error)) << error;
	INode* cube = ip->GetINodeByName("AnimatedMorphCube");
	ASSERT_NE(cube, nullptr);
	ASSERT_EQ(CExportVyx::getMorphTargets(*cube).size(), 2u);

	const std::filesystem::path path = VXTEST::workDir() / "morph_cube.anim";
	auto* nodes = new Array;
	nodes->append(new MAXNode(cube));
	// The script primitive is called directly, with its arguments in script order: the nodes, the
	// file and a flag.
	Value* args[] = {nodes, new String(path.string()), false_value};
	EXPECT_EQ(Primitive::Find("VyxExportAnimation")->Fn()(args, 3), true_value);
	CAnimation read;
	CIFile in;
	ASSERT_TRUE(in.open(path.string()));
	read.serial(in);
	// One factor track per target, its weights in percent over the model's 4.2 seconds.
	size_t factors = 0;
	// "MorphFactor" has 11 letters. Asking for more than 11 demands a target name before the
	// suffix and keeps size() - 11 from wrapping on shorter names.
	for (const std::string& name : names(read))
		if (name.size() > 11 && name.compare(name.size() - 11, 11, "MorphFactor") == 0)
		{
			++factors;
			ITrack* t = read.getTrack(read.getIdTrackByName(name));
			EXPECT_NEAR(t->getEndTime(), 4.2f, 0.01f) << name;
		}
	EXPECT_EQ(factors, 2u);
	// The highest weight over both targets is taken, since either one may hold the peak.
	float peak = 0.f;
	for (const auto& [channel, target] : CExportVyx::getMorphTargets(*cube))
	{
		auto* t = dynamic_cast<CTrackKeyFramerLinearFloat*>(
		    read.getTrack(read.getIdTrackByName(std::string(target->GetName()) + "MorphFactor")));
		ASSERT_NE(t, nullptr) << channel;
		for (const auto& [time, k] : t->getKeys())
			peak = std::max(peak, k.Value);
	}
	// A peak near 100 shows that the weights were stored in percent; left as fractions they would
	// peak near 1.
	EXPECT_NEAR(peak, 100.f, 0.5f);
	ip->ResetScene();
}
