// Note tracks as string keys, and the skeleton spawn script compiled from spawn and kill notes.
#include <gtest/gtest.h>

#include <memory>

#include "export_fixture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

class NoteTracksTest : public CExportTest
{
protected:
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }
	// A node with a default note track of those notes (time in ticks, text).
	INode* noted(const char* name, std::initializer_list<std::pair<TimeValue, const char*>> notes,
	             Class_ID cid = NOTETRACK_CLASS_ID)
	{
		INode* n = addNode(name, mesh());
		auto* track = new DefNoteTrack(cid);
		for (auto [t, text] : notes)
			track->AddNote(new NoteKey(t, text));
		n->AddNoteTrack(track);
		return n;
	}
};

// time -> text of a string track.
std::map<float, std::string> keys(const ITrack* t)
{
	std::map<float, std::string> out;
	if (auto* s = dynamic_cast<const CTrackKeyFramerConstString*>(t))
		for (const auto& [time, k] : s->getKeys())
			out[time] = k.Value;
	return out;
}

const ITrack* trackOf(const CAnimation& a, const std::string& name)
{
	const uint32 id = a.getIdTrackByName(name);
	return id == CAnimation::NotFound ? nullptr : a.getTrack(id);
}

// The spawn script of hand-written bone notes (time in seconds).
std::map<float, std::string> compiled(std::vector<CSpawnScriptBuild::CBoneNotes> bones,
                                      std::vector<std::string>* shapes = nullptr)
{
	CSpawnScriptBuild build;
	build.Bones = std::move(bones);
	CAnimation animation;
	build.compile(animation, "p.");
	if (shapes)
		*shapes = animation.getSSSShapes();
	return keys(trackOf(animation, "p.spawn_script"));
}

} // namespace

TEST_F(NoteTracksTest, SpawnScriptOfABoneThroughTheAnimationExport)
{
	INode* root = addNode("Root", mesh());
	INode* hand = noted("hand_R", {{0, "lspawn Sword"}, {9600, "lkill sword"}});
	root->AttachChild(hand);
	CExportVyx::setScriptAppData(*hand, VYX3D_APPDATA_EXPORT_SSS_TRACK, 1);
	CExportVyx e = exporter();
	CAnimation animation;
	e.addAnimation(animation, *root, "", true);
	EXPECT_EQ(keys(trackOf(animation, "spawn_script")),
	          (std::map<float, std::string>{{0.f, "objl 0 sword.shape hand_R\n"}, {2.f, ""}}));
	EXPECT_EQ(animation.getSSSShapes(), std::vector<std::string>{"sword.shape"});
	// The root's own notes are no note track unless asked.
	EXPECT_EQ(trackOf(animation, "NoteTrack"), nullptr);
}

TEST_F(NoteTracksTest, SpawnScriptCases)
{
	using Bones = std::vector<CSpawnScriptBuild::CBoneNotes>;
	using Keys = std::map<float, std::string>;
	struct
	{
		const char* What;
		Bones In;
		Keys Want;
	} cases[] = {
	    {"a name with a dot keeps it", {{"b", {{"wspawn fx/smoke.ps", 0.f}}}}, {{0.f, "objw 0 fx/smoke.ps\n"}}},
	    {"the bone is part of the key",
	     {{"a", {{"wspawn tree", 0.f}, {"wkill tree", 1.f}}}, {"b", {{"wspawn tree", 0.f}}}},
	     {{0.f, "objw 0 tree.shape\nobjw 1 tree.shape\n"}, {1.f, "objw 1 tree.shape\n"}}},
	    {"a line twice in one note counts once; lines end in CR LF",
	     {{"b", {{"wspawn rock\r\nwspawn rock\r\nsome other text", 0.f}, {"wkill rock", 1.f}}}},
	     {{0.f, "objw 0 rock.shape\n"}, {1.f, ""}}},
	    {"ids by first appearance, lines by shape",
	     {{"b", {{"wspawn zeta\nlspawn alpha extra words", 0.f}}}},
	     {{0.f, "objl 1 alpha.shape b\nobjw 0 zeta.shape\n"}}},
	    {"a spawn later gets an empty key at 0", {{"b", {{"wspawn x", 1.f}}}}, {{0.f, ""}, {1.f, "objw 0 x.shape\n"}}},
	    {"a spawn before 0", {{"b", {{"wspawn x", -1.f}}}}, {{-1.f, "objw 0 x.shape\n"}, {0.f, ""}}},
	    {"a kill of what never spawned", {{"b", {{"wkill x", 0.f}}}}, {{0.f, ""}}},
	    {"no command", {{"b", {{"wspawn", 0.f}, {"WSPAWN x", 0.f}, {"spawn x", 0.f}}}}, {}},
	    {"no bone", {}, {}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(compiled(c.In), c.Want) << c.What;

	// One shape per spawned kind, in shape order.
	std::vector<std::string> shapes;
	compiled({{"a", {{"wspawn b\nlspawn a\nwspawn a", 0.f}}}}, &shapes);
	EXPECT_EQ(shapes, (std::vector<std::string>{"a.shape", "b.shape"}));
}

TEST_F(NoteTracksTest, NoteTrackKeysAndRange)
{
	// Two notes at one tick keep the first; the range runs from the first to the last note.
	INode* n = noted("n", {{480, "start"}, {480, "again"}, {960, "end"}});
	std::unique_ptr<ITrack> t(buildNoteTrack(*n));
	EXPECT_EQ(keys(t.get()), (std::map<float, std::string>{{0.1f, "start"}, {0.2f, "end"}}));
	EXPECT_FLOAT_EQ(t->getBeginTime(), 0.1f);
	EXPECT_FLOAT_EQ(t->getEndTime(), 0.2f);

	// No key: an empty track of range [0, 0], and nothing for the spawn script.
	INode* empty = noted("e", {});
	std::unique_ptr<ITrack> none(buildNoteTrack(*empty));
	ASSERT_NE(none, nullptr);
	EXPECT_TRUE(keys(none.get()).empty());
	EXPECT_FLOAT_EQ(none->getEndTime(), 0.f);
	CSpawnScriptBuild build;
	CSpawnScriptBuild::addNodeNotes(build, *empty);
	EXPECT_TRUE(build.Bones.empty());

	// A note track of another class, or none, is not read.
	INode* other = noted("o", {{0, "wspawn x"}}, Class_ID(0x100, 0));
	EXPECT_EQ(buildNoteTrack(*other), nullptr);
	CSpawnScriptBuild::addNodeNotes(build, *other);
	EXPECT_TRUE(build.Bones.empty());
	EXPECT_EQ(buildNoteTrack(*addNode("bare", mesh())), nullptr);

	// Asked for, it goes in unprefixed.
	CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_EXPORT_NOTE_TRACK, 1);
	CExportVyx e = exporter();
	CAnimation animation;
	e.addAnimation(animation, *n, "pre.", true);
	EXPECT_EQ(keys(trackOf(animation, "NoteTrack")).size(), 2u);
}
