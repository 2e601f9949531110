// The saved entry records and the state file: their bytes, what a load rebuilds, and damaged files.
#include "viewer_fixture.h"

#include "viewer_files.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "ui/model.h"

using namespace VXMI;
using namespace VXMITEST;
namespace fs = std::filesystem;

extern "C" bool VyxModelInspectorAddAnimationFile(IModelInspector* viewer, VX3D::CAnimation* animation,
                                                  const char* path, unsigned instance);

namespace
{
std::vector<uint8_t> fileBytes(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CInstanceSave fullRecord()
{
	CInstanceSave r;
	r.PlayList = {"walk", "run"};
	r.SlotSetups[3].AnimationName = "walk";
	r.SlotSetups[3].SkeletonWeightName = "upper";
	r.SlotSetups[3].Offset = -4;
	r.SlotSetups[3].StartBlendTime = 5;
	r.SlotSetups[3].EndBlendTime = 30;
	r.SlotSetups[3].StartWeight = 0.25f;
	r.SlotSetups[3].EndWeight = 0.75f;
	r.SlotSetups[3].Smoothness = 0.5f;
	r.SlotSetups[3].SpeedFactor = 2.f;
	r.SlotSetups[3].WrapMode = 1;
	r.SlotSetups[3].SkeletonInverted = true;
	r.SlotSetups[7].Enable = false;
	r.CameraSetup.Pos = VXMISC::CVector(1, 2, 3);
	r.CameraSetup.TargetPos = VXMISC::CVector(4, 5, 6);
	r.CameraSetup.Roll = 0.5f;
	r.CameraSetup.Fov = 1.2f;
	r.CameraSetup.TargetMode = true;
	r.CameraSetup.UseFov = true;
	r.IsCamera = true;
	r.ShapeFilename = "cam";
	r.SkeletonId = 2;
	r.BindBoneName = "hand";
	r.IsSkeleton = true;
	r.AnimationFileNames = {"a.anim"};
	r.SkeletonWeightFileNames = {"upper.swt"};
	return r;
}

bool sameSlot(const CSlotSetup& a, const CSlotSetup& b)
{
	return a.AnimationName == b.AnimationName && a.SkeletonWeightName == b.SkeletonWeightName && a.Offset == b.Offset &&
	       a.StartBlendTime == b.StartBlendTime && a.EndBlendTime == b.EndBlendTime && a.StartWeight == b.StartWeight &&
	       a.EndWeight == b.EndWeight && a.Smoothness == b.Smoothness && a.SpeedFactor == b.SpeedFactor &&
	       a.WrapMode == b.WrapMode && a.SkeletonInverted == b.SkeletonInverted && a.Enable == b.Enable;
}

template <class T> std::vector<uint8_t> bytesOf(T& record)
{
	VXMISC::CMemStream out;
	record.serial(out);
	return std::vector<uint8_t>(out.buffer(), out.buffer() + out.length());
}
template <class T> void readFrom(const std::vector<uint8_t>& bytes, T& record)
{
	VXMISC::CMemStream in(true);
	in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
	record.serial(in);
}
} // namespace

TEST(InstanceSave, RoundTripsEveryFieldAndVersionZeroHasNoCamera)
{
	CInstanceSave written = fullRecord();
	const std::vector<uint8_t> bytes = bytesOf(written);
	CInstanceSave read;
	readFrom(bytes, read);
	EXPECT_EQ(read.PlayList, written.PlayList);
	for (int s = 0; s < 8; ++s)
		EXPECT_TRUE(sameSlot(read.SlotSetups[s], written.SlotSetups[s])) << s;
	EXPECT_EQ(read.CameraSetup.Pos, written.CameraSetup.Pos);
	EXPECT_EQ(read.CameraSetup.TargetPos, written.CameraSetup.TargetPos);
	EXPECT_EQ(read.CameraSetup.Fov, 1.2f);
	EXPECT_TRUE(read.CameraSetup.TargetMode && read.CameraSetup.UseFov && read.IsCamera && read.IsSkeleton);
	EXPECT_EQ(read.ShapeFilename, "cam");
	EXPECT_EQ(read.SkeletonId, 2);
	EXPECT_EQ(read.BindBoneName, "hand");
	EXPECT_EQ(read.AnimationFileNames, written.AnimationFileNames);
	EXPECT_EQ(read.SkeletonWeightFileNames, written.SkeletonWeightFileNames);
	EXPECT_EQ(bytesOf(read), bytes);
	// A slot: version byte, two strings, three integers, four floats, an integer, two bools.
	CSlotSetup slot;
	EXPECT_EQ(bytesOf(slot).size(), 1u + 4 + 4 + 3 * 4 + 4 * 4 + 4 + 2);

	// Version 0 ends after the file lists: no camera, its set-up the default.
	CInstanceSave old = fullRecord();
	std::vector<uint8_t> v0 = bytesOf(old);
	v0[0] = 0;
	v0.resize(v0.size() - 1 - (1 + 12 + 12 + 4 + 4 + 2));
	CInstanceSave fromV0;
	readFrom(v0, fromV0);
	EXPECT_FALSE(fromV0.IsCamera);
	EXPECT_EQ(fromV0.CameraSetup.Fov, 0.f);
	EXPECT_FALSE(fromV0.CameraSetup.TargetMode);
	EXPECT_EQ(fromV0.SkeletonWeightFileNames, written.SkeletonWeightFileNames);

	// Truncated anywhere, or of a newer version: the stream's error.
	for (size_t cut : {size_t(0), size_t(1), bytes.size() / 2, bytes.size() - 1})
	{
		CInstanceSave r;
		EXPECT_THROW(readFrom(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), r), VXMISC::EStream)
		    << cut;
	}
	std::vector<uint8_t> newer = bytes;
	newer[0] = 2;
	CInstanceSave r;
	EXPECT_THROW(readFrom(newer, r), VXMISC::EStream);
}

TEST(InstanceEntry, SlotSetupsDriveThePlayList)
{
	CInstanceEntry entry;
	entry.AnimationSet.addAnimation("walk", movingAnimation(2.f));
	entry.AnimationSet.build();
	using TPlaylist = VX3D::CAnimationPlaylist;
	entry.SlotPlaylist.setWrapMode(1, TPlaylist::Repeat);
	entry.SlotPlaylist.setAnimation(2, 0);
	CSlotSetup* slots = entry.Saved.SlotSetups;
	slots[0].AnimationName = "walk";
	slots[0].Offset = 30;
	slots[0].StartBlendTime = 15;
	slots[0].EndBlendTime = 60;
	slots[0].WrapMode = 2;
	slots[0].SkeletonWeightName = "missing";
	slots[0].SkeletonInverted = true;
	slots[1].AnimationName = "unknown";
	slots[1].WrapMode = 3;
	slots[2].Enable = false;
	entry.setupPlaylist(30.f);

	double origin = 0, start = 0, end = 0;
	entry.SlotPlaylist.getStartWeight(0, start);
	entry.SlotPlaylist.getEndWeight(0, end);
	EXPECT_EQ(entry.SlotPlaylist.getAnimation(0), 0u);
	EXPECT_DOUBLE_EQ(entry.SlotPlaylist.getTimeOrigin(0), 1.0); // 30 frames at 30 fps
	(void)origin;
	EXPECT_DOUBLE_EQ(start, 0.5);
	EXPECT_DOUBLE_EQ(end, 2.0);
	EXPECT_EQ(entry.SlotPlaylist.getWrapMode(0), TPlaylist::Disable);
	bool inverted = true;
	EXPECT_EQ(entry.SlotPlaylist.getSkeletonWeight(0, inverted), VX3D::CAnimationSet::NotFound);
	EXPECT_FALSE(inverted);
	// An unknown animation plays nothing; wrap mode 3 keeps the list's.
	EXPECT_EQ(entry.SlotPlaylist.getAnimation(1), VX3D::CAnimationSet::NotFound);
	EXPECT_EQ(entry.SlotPlaylist.getWrapMode(1), TPlaylist::Repeat);
	// A disabled slot is left as it was.
	EXPECT_EQ(entry.SlotPlaylist.getAnimation(2), 0u);
}

namespace
{

class StateFileTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CModelInspector::SoundSourceIndex = -1;
		CViewerTest::TearDown();
	}
	// A camera, a skeleton, a strip stuck to its hand with an animation and a slot set, selected.
	void fill(CModelInspector& viewer)
	{
		VX3D::CCameraDesc camera;
		camera.Pos = VXMISC::CVector(1, 2, 3);
		camera.Fov = 0.8f;
		camera.UseFov = true;
		viewer.addCamera(camera, "front");
		std::vector<std::string> shapes;
		ASSERT_TRUE(viewer.loadMesh(shapes, writeSkeleton(Dir, "body.skel").c_str()));
		// No shape read: the skeleton is not added.
		ASSERT_EQ(viewer.getNumInstance(), 1u);
		shapes = {writeStrip(Dir, "sword.shape")};
		ASSERT_TRUE(viewer.loadMesh(shapes, (Dir / "body.skel").string().c_str()));
		ASSERT_EQ(viewer.getNumInstance(), 3u);
		EXPECT_EQ(viewer.getSelectedInstance(), 1); // the skeleton, not the shape
		viewer.loadAnimation(writeAnimation(Dir, "swing.anim", 2.f).c_str(), 2);
		viewer.getInstance(2)->Saved.PlayList = {"swing"};
		viewer.getInstance(2)->Saved.SlotSetups[1].AnimationName = "swing";
		viewer.setSelectedInstance(2);
	}
};

} // namespace

TEST_F(StateFileTest, SavedStateRebuildsTheEntriesAfterThoseShown)
{
	CModelInspector& viewer = open();
	// A rigid shape with no bone of that name asks for one: the hand.
	VXUI::scriptDialog(1003,
	                   [](HWND dialog)
	                   {
		                   HWND list = ::GetDlgItem(dialog, 1023);
		                   ::SendMessageA(list, LB_SETCURSEL, 1, 0);
		                   ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1023, LBN_SELCHANGE), LPARAM(list));
		                   ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
	                   });
	fill(viewer);
	EXPECT_EQ(viewer.getInstance(2)->Saved.BindBoneName, "hand");
	const fs::path file = Dir / "state.micgf";
	viewer.saveStateFile(file.string());
	const std::vector<uint8_t> bytes = fileBytes(file);
	ASSERT_GE(bytes.size(), 9u);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MINS_CFG");
	EXPECT_EQ(bytes[8], 4);
	// A save that cannot make its file names it and says why.
	const std::string nowhere = (Dir / "missing" / "state.micgf").string();
	Boxes.Calls.clear();
	viewer.saveStateFile(nowhere);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "Failed to open file for write! Cannot write '" + nowhere + "': No such file or directory");
	Boxes.Calls.clear();

	// Loaded after one entry: the skeleton index binds to 1 + 1 and the selection is 1 + 2.
	VXUI::clearDialogScripts();
	viewer.removeAllInstancesFromScene();
	viewer.addCamera(VX3D::CCameraDesc(), "first");
	viewer.loadStateFile(file.string());
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls[0].Text;
	ASSERT_EQ(viewer.getNumInstance(), 4u);
	EXPECT_EQ(viewer.getSelectedInstance(), 3);
	EXPECT_EQ(viewer.getCameras(), (std::vector<VXMISC::uint32>{0, 1}));
	EXPECT_EQ(viewer.getInstance(1)->Saved.CameraSetup.Pos, VXMISC::CVector(1, 2, 3));
	EXPECT_FLOAT_EQ(viewer.getInstance(1)->Camera->getFov(), 0.8f);
	auto* skeleton = dynamic_cast<VX3D::CSkeletonModel*>(viewer.getInstance(2)->TransformShape);
	ASSERT_NE(skeleton, nullptr);
	EXPECT_EQ(CModelInspector::SoundSourceIndex, 2);
	CInstanceEntry* sword = viewer.getInstance(3);
	EXPECT_EQ(sword->Saved.SkeletonId, 2);
	// Stuck to its saved bone without a dialog.
	EXPECT_EQ(sword->Saved.BindBoneName, "hand");
	EXPECT_EQ(sword->TransformShape->getFatherSkeletonModel(), skeleton);
	EXPECT_EQ(sword->AnimationSet.getNumAnimation(), 1u);
	EXPECT_EQ(sword->Saved.PlayList, (std::vector<std::string>{"swing"}));
	EXPECT_EQ(sword->Saved.SlotSetups[1].AnimationName, "swing");

	// Writing the loaded state again gives the same entries, one more in front.
	viewer.removeAllInstancesFromScene();
	viewer.loadStateFile(file.string());
	viewer.saveStateFile((Dir / "again.micgf").string());
	EXPECT_EQ(fileBytes(Dir / "again.micgf"), bytes);
}

TEST_F(StateFileTest, AnimationsHandedWithTheirFileReopenFromIt)
{
	CModelInspector& viewer = open();
	fs::create_directories(Dir / "out");
	std::vector<std::string> shapes = {writeStrip(Dir / "out", "body.shape")};
	ASSERT_TRUE(viewer.loadMesh(shapes, writeSkeleton(Dir / "out", "body.skel").c_str()));
	const std::string fit = writeAnimation(Dir / "out", "fit.anim", 2.f);
	const std::string upper = writeAnimation(Dir / "out", "upper.anim", 1.f);
	for (const std::string& path : {fit, upper})
		ASSERT_TRUE(VyxModelInspectorAddAnimationFile(&viewer, movingAnimation(1.f), path.c_str(), 0));
	CInstanceEntry* entry = viewer.getInstance(0);
	EXPECT_EQ(entry->Saved.AnimationFileNames, (std::vector<std::string>{fit, upper}));
	EXPECT_EQ(entry->AnimationSet.getAnimationIdByName("fit"), 0u);
	EXPECT_EQ(entry->Saved.SlotSetups[0].AnimationName, "upper");
	entry->Saved.SlotSetups[1].AnimationName = "fit";
	entry->Saved.SlotSetups[1].Enable = true;
	const fs::path file = Dir / "out" / "set.micgf";
	viewer.saveStateFile(file.string());

	// Another viewer: the set and its slots come back, without a box.
	viewer.removeAllInstancesFromScene();
	viewer.loadStateFile(file.string());
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls[0].Text;
	ASSERT_EQ(viewer.getNumInstance(), 2u);
	entry = viewer.getInstance(0);
	EXPECT_EQ(entry->Saved.AnimationFileNames, (std::vector<std::string>{fit, upper}));
	ASSERT_EQ(entry->AnimationSet.getNumAnimation(), 2u);
	EXPECT_EQ(entry->AnimationSet.getAnimationIdByName("upper"), 1u);
	EXPECT_EQ(entry->Saved.SlotSetups[0].AnimationName, "upper");
	EXPECT_EQ(entry->Saved.SlotSetups[1].AnimationName, "fit");
	EXPECT_TRUE(entry->Saved.SlotSetups[1].Enable);

	// The scene's own animation, handed by name, is named as before.
	viewer.addAnimation(movingAnimation(1.f), "current", 0);
	EXPECT_EQ(viewer.getInstance(0)->Saved.AnimationFileNames.back(), "current.anim");
}

TEST_F(StateFileTest, OldVersionsLoadNothingAndDamagedFilesAreReported)
{
	CModelInspector& viewer = open();
	viewer.addCamera(VX3D::CCameraDesc(), "only");
	viewer.setSelectedInstance(0);
	const fs::path file = Dir / "state.micgf";
	viewer.saveStateFile(file.string());
	const std::vector<uint8_t> bytes = fileBytes(file);
	for (uint8_t version : {0, 1, 2})
	{
		std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 9);
		old[8] = version;
		writeBytes(file, old);
		viewer.loadStateFile(file.string());
		EXPECT_EQ(viewer.getNumInstance(), 1u) << int(version);
	}
	EXPECT_TRUE(Boxes.Calls.empty());

	// Truncated in the records, a wrong magic, a newer version: a box, nothing added.
	struct CCase
	{
		std::vector<uint8_t> Bytes;
		const char* Why;
	};
	std::vector<uint8_t> magic = bytes, newer = bytes;
	magic[0] = 'X';
	newer[8] = 5;
	const CCase cases[] = {
	    {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), "truncated"}, {magic, "magic"}, {newer, "newer"}};
	for (const CCase& c : cases)
	{
		writeBytes(file, c.Bytes);
		Boxes.Calls.clear();
		viewer.loadStateFile(file.string());
		EXPECT_EQ(viewer.getNumInstance(), 1u) << c.Why;
		EXPECT_EQ(Boxes.Calls.size(), 1u) << c.Why;
	}
	Boxes.Calls.clear();
	viewer.loadStateFile((Dir / "none.micgf").string());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find("Can't open the file"), std::string::npos);

	// A saved -1 selection into an empty viewer keeps its selection.
	viewer.removeAllInstancesFromScene();
	viewer.setSelectedInstance(-1);
	viewer.saveStateFile(file.string());
	viewer.setSelectedInstance(5);
	viewer.loadStateFile(file.string());
	EXPECT_EQ(viewer.getSelectedInstance(), 5);
}

TEST_F(StateFileTest, MissingShapeOrSkeletonStopsTheLoadAfterTheEntriesMade)
{
	CModelInspector& viewer = open();
	VXUI::scriptDialog(1003, [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
	fill(viewer);
	const fs::path file = Dir / "state.micgf";
	viewer.saveStateFile(file.string());
	viewer.removeAllInstancesFromScene();

	// The sword's file is gone: the camera and the skeleton before it stay.
	fs::remove(Dir / "sword.shape");
	Boxes.Calls.clear();
	viewer.loadStateFile(file.string());
	EXPECT_EQ(viewer.getNumInstance(), 2u); // camera and skeleton
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "File not found " + (Dir / "sword.shape").string());

	// A saved skeleton index that names no skeleton stops with the shape's error.
	writeStrip(Dir, "sword.shape");
	viewer.removeAllInstancesFromScene();
	viewer.addCamera(VX3D::CCameraDesc(), "front");
	viewer.addMesh(new VX3D::CMesh, "unbound.shape", -1, nullptr, true);
	viewer.getInstance(1)->Saved.SkeletonId = 0;
	viewer.getInstance(1)->Saved.ShapeFilename = (Dir / "sword.shape").string();
	viewer.saveStateFile(file.string());
	viewer.removeAllInstancesFromScene();
	Boxes.Calls.clear();
	viewer.loadStateFile(file.string());
	EXPECT_EQ(viewer.getNumInstance(), 1u);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("Error loading shape " + (Dir / "sword.shape").string() + ": ", 0), 0u);

	// A particle system whose system record does not read stops there too, not at its first frame.
	const std::string ps = writeParticleSystem(Dir, "fire.ps", false);
	viewer.removeAllInstancesFromScene();
	viewer.addCamera(VX3D::CCameraDesc(), "front");
	std::vector<std::string> files = {ps};
	ASSERT_TRUE(viewer.loadMesh(files, ""));
	viewer.saveStateFile(file.string());
	viewer.removeAllInstancesFromScene();
	writeParticleSystem(Dir, "fire.ps", true);
	Boxes.Calls.clear();
	viewer.loadStateFile(file.string());
	EXPECT_EQ(viewer.getNumInstance(), 1u);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("Error loading shape " + ps + ": ", 0), 0u) << Boxes.Calls[0].Text;
	frameOnce();
	EXPECT_EQ(Boxes.Calls.size(), 1u) << "the frame is drawn";
}

TEST_F(StateFileTest, InstanceGroupsAreLeftOutOfTheSaveAndSaidSo)
{
	// A group of a strip and a dummy (no shape name), then a skeleton and a sword bound to it.
	writeStrip(Dir, "strip.shape");
	VX3D::CInstanceGroup::TInstanceArray instances(2);
	instances[0].ShapeName = "strip.shape";
	instances[1].Position = VXMISC::CVector(0, 0, 10);
	VX3D::CInstanceGroup built;
	built.build(VXMISC::CVector(0, 0, 0), instances, {}, {});
	const std::string group = (Dir / "town.ig").string();
	{
		VXMISC::COFile f(group);
		built.serial(f);
	}
	CModelInspector& viewer = open();
	VXUI::scriptDialog(1003, [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
	ASSERT_TRUE(viewer.loadInstanceGroup(group.c_str()));
	std::vector<std::string> shapes = {writeStrip(Dir, "sword.shape")};
	ASSERT_TRUE(viewer.loadMesh(shapes, writeSkeleton(Dir, "body.skel").c_str()));
	ASSERT_EQ(viewer.getNumInstance(), 4u);
	viewer.setSelectedInstance(3);

	// Saved without the group, the rest at its own indices; the box names the group.
	const fs::path file = Dir / "state.micgf";
	Boxes.Calls.clear();
	viewer.saveStateFile(file.string());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Saved without the instance group " + group +
	                                   ": a state file keeps no instance group (open it again with File > Open)");
	viewer.removeAllInstancesFromScene();
	Boxes.Calls.clear();
	viewer.loadStateFile(file.string());
	EXPECT_TRUE(Boxes.Calls.empty()) << Boxes.Calls[0].Text;
	ASSERT_EQ(viewer.getNumInstance(), 2u);
	EXPECT_NE(dynamic_cast<VX3D::CSkeletonModel*>(viewer.getInstance(0)->TransformShape), nullptr);
	EXPECT_EQ(viewer.getInstance(1)->Saved.SkeletonId, 0);
	EXPECT_EQ(viewer.getSelectedInstance(), 1);

	// A view of nothing but a group writes no file.
	viewer.removeAllInstancesFromScene();
	ASSERT_TRUE(viewer.loadInstanceGroup(group.c_str()));
	const fs::path only = Dir / "group.micgf";
	Boxes.Calls.clear();
	viewer.saveStateFile(only.string());
	EXPECT_FALSE(fs::exists(only));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Nothing saved in " + only.string() +
	                                   ": a state file keeps no instance group, and the view shows only the instance "
	                                   "group " +
	                                   group + " (open it again with File > Open)");

	// A record that names no shape (as a dummy's of a group was saved) says so.
	viewer.removeAllInstancesFromScene();
	viewer.addMesh(new VX3D::CMesh, "", -1, nullptr, true);
	viewer.saveStateFile(only.string());
	viewer.removeAllInstancesFromScene();
	Boxes.Calls.clear();
	viewer.loadStateFile(only.string());
	EXPECT_EQ(viewer.getNumInstance(), 0u);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "File not found (saved entry 0 names no shape file)");
}

TEST_F(StateFileTest, DefaultStateFileIsReadAtStartUpAndTheCommandsUseTheFileDialogs)
{
	CModelInspector& first = open();
	first.addCamera(VX3D::CCameraDesc(), "saved");
	first.setSelectedInstance(0);
	VXUI::scriptFileDialog((Dir / "default.micgf").string());
	first.getMainFrame()->runCommand(32827); // Save config...
	closeViewer();
	ASSERT_TRUE(fs::exists(Dir / "default.micgf"));

	// The next viewer beside that file starts with its camera.
	CModelInspector& second = open();
	ASSERT_EQ(second.getNumInstance(), 1u);
	EXPECT_EQ(second.getInstance(0)->Saved.ShapeFilename, "saved");
	EXPECT_EQ(second.getSelectedInstance(), 0);
	VXUI::scriptFileDialog((Dir / "default.micgf").string());
	second.getMainFrame()->runCommand(32826); // Load config...
	EXPECT_EQ(second.getNumInstance(), 2u);
	closeViewer();

	// A damaged default file is named in a box without owner, and start-up goes on.
	writeBytes(Dir / "default.micgf", {'M', 'I', 'N', 'S'});
	Boxes.Calls.clear();
	open();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text.rfind("error while loading default.micgf : ", 0), 0u);
	EXPECT_EQ(Boxes.Calls[0].Owner, nullptr);
}

// Load config frames what it loads when none of it is in view, as Open does, and keeps a view
// that shows some of it.
TEST_F(StateFileTest, LoadConfigFramesWhatItLoadsWhenNoneOfItIsInView)
{
	CModelInspector& viewer = open();
	std::vector<std::string> strip = {writeStrip(Dir, "strip.shape")};
	ASSERT_TRUE(viewer.loadMesh(strip, ""));
	const fs::path file = Dir / "strip.micgf";
	viewer.saveStateFile(file.string());
	const VXMISC::CVector stripCenter(1, 0.5f, 0);
	const struct
	{
		const char* Camera;
		VXMISC::CVector Eye, Target;
		bool Framed;
	} cases[] = {
	    {"on the strip", VXMISC::CVector(4, -6, 3), stripCenter, false},
	    {"turned away", VXMISC::CVector(4, -6, 3), VXMISC::CVector(8, -20, 3), true},
	    {"behind the far plane", VXMISC::CVector(1, -9000, 0), stripCenter, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Camera);
		viewer.removeAllInstancesFromScene();
		viewer.resetCamera();
		VX3D::CVYXU::Camera->lookAt(c.Eye, c.Target, 0.f);
		viewer.setCameraClip(0.1f, 1000.f);
		const VXMISC::CMatrix before = VX3D::CVYXU::Camera->getMatrix();
		VXUI::scriptFileDialog(file.string());
		viewer.getMainFrame()->runCommand(32826); // Load config...
		ASSERT_EQ(viewer.getNumInstance(), 1u);
		const VXMISC::CMatrix after = VX3D::CVYXU::Camera->getMatrix();
		EXPECT_EQ(after.getPos() != before.getPos(), c.Framed);
		// Framed: the strip's middle straight ahead.
		if (c.Framed)
		{
			EXPECT_NEAR((viewer.getSceneCenter() - stripCenter).norm(), 0.f, 1e-4f);
			const VXMISC::CVector ahead = after.inverted().mulPoint(stripCenter);
			EXPECT_GT(ahead.y, 0.f);
			EXPECT_NEAR(ahead.x, 0.f, 1e-3f);
			EXPECT_NEAR(ahead.z, 0.f, 1e-3f);
		}
	}
}
