// The landscape patch object: conversion, channels, copies and its scene part.
#include <gtest/gtest.h>

#include "fpo.h"
#include "patch_fixture.h"

using namespace VXPATCHTEST;

namespace
{

const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};

// A patch object of one 16 x 16 quad with a tile, a colour and a bound vertex.
FPO* makeObject()
{
	PatchObject host;
	host.patch = quadMesh({Unit});
	FPO* o = new FPO(host);
	tileDesc& t = o->PatchData->getUIPatch(0).getTileDesc(5);
	t.NumLayers = 1;
	t.Layer[0].Tile = 3;
	o->PatchData->getUIPatch(0).setColor(7, 0x123456);
	o->PatchData->SelLevel = 3;
	o->PatchData->Transitions = 2;
	return o;
}

std::vector<uint8_t> saved(FPO& o)
{
	ISave s;
	s.BeginChunk(0x100);
	EXPECT_EQ(o.Save(&s), IO_OK);
	s.EndChunk();
	return s.Bytes();
}

IOResult loadInto(FPO& o, std::vector<uint8_t> bytes)
{
	ILoad l(std::move(bytes));
	if (l.OpenChunk() != IO_OK)
		return IO_ERROR;
	const IOResult r = o.Load(&l);
	l.CloseChunk();
	return r;
}

// The user data chunk: version 0, then the record.
void writeUserData(ISave& s, FPO& o)
{
	s.BeginChunk(FPO_USER_DATA_CHUNK);
	const uint8_t version[4] = {0, 0, 0, 0};
	ULONG written = 0;
	s.Write(version, 4, &written);
	o.PatchData->Save(&s);
	s.EndChunk();
}

class FPOTest : public CPatchTest
{
};

} // namespace

TEST_F(FPOTest, ClassAndConversions)
{
	std::unique_ptr<FPO> o(makeObject());
	EXPECT_EQ(o->ClassID(), Class_ID(0x368c679f, 0x711c22ee));
	ClassDesc* desc = GetFPODesc();
	EXPECT_FALSE(desc->IsPublic());
	EXPECT_STREQ(desc->ClassName(), "FnwPatch");
	EXPECT_STREQ(desc->Category(), "Fenwa Tools");
	std::unique_ptr<Object> created(static_cast<Object*>(desc->Create()));
	EXPECT_EQ(created->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_TRUE(o->IsSubClassOf(patchObjectClassID));

	for (Class_ID id : {FENWAPATCHOBJ_CLASS_ID, patchObjectClassID, defObjectClassID})
		EXPECT_EQ(o->ConvertToType(0, id), o.get());
	// Triangles: the complete tiled mesh, even with the display mesh up to date.
	o->PatchData->BuildMesh(0, o->patch);
	std::unique_ptr<Object> tri(o->ConvertToType(0, triObjectClassID));
	ASSERT_TRUE(tri && tri.get() != o.get());
	const Mesh& mesh = static_cast<TriObject*>(tri.get())->GetMesh();
	EXPECT_EQ(mesh.getNumFaces(), 512);
	EXPECT_EQ(mesh.faces[10].getMatID(), 4);
	View view;
	BOOL needDelete = FALSE;
	std::unique_ptr<Mesh> render(o->GetRenderMesh(0, nullptr, view, needDelete));
	EXPECT_TRUE(needDelete);
	EXPECT_EQ(render->getNumVerts(), 289);

	Tab<Class_ID> ids;
	Tab<TSTR*> names;
	o->GetCollapseTypes(ids, names);
	ASSERT_GT(ids.Count(), 0);
	EXPECT_EQ(ids[ids.Count() - 1], FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(*names[names.Count() - 1], "Fenwa Patch Mesh");
	for (int i = 0; i < names.Count(); ++i)
		delete names[i];

	INode empty, holder;
	EXPECT_FALSE(FPO::isPatchObjectNode(empty, 0));
	holder.SetObjectRef(makeObject());
	EXPECT_TRUE(FPO::isPatchObjectNode(holder, 0));
}

TEST_F(FPOTest, ChannelValidity)
{
	FPO o;
	o.SetChannelValidity(VERT_COLOR_CHAN_NUM, Interval(0, 10));
	EXPECT_EQ(o.ChannelValidity(0, VERT_COLOR_CHAN_NUM), FOREVER);
	o.SetChannelValidity(GEOM_CHAN_NUM, Interval(0, 10));
	EXPECT_EQ(o.ChannelValidity(0, GEOM_CHAN_NUM), Interval(0, 10));
	EXPECT_EQ(o.ObjectValidity(0), Interval(0, 10));
	o.InvalidateChannels(DISP_ATTRIB_CHANNEL);
	EXPECT_EQ(o.ChannelValidity(0, DISP_ATTRIB_CHAN_NUM), NEVER);
	EXPECT_EQ(o.ObjectValidity(0), NEVER);
	o.SetChannelValidity(DISP_ATTRIB_CHAN_NUM, FOREVER);
	o.InvalidateChannels(TOPO_CHANNEL);
	EXPECT_EQ(o.ChannelValidity(0, TOPO_CHAN_NUM), NEVER);
}

TEST_F(FPOTest, CopiesShareOrOwnTheUserData)
{
	std::unique_ptr<FPO> o(makeObject());
	RemapDir remap;
	std::unique_ptr<FPO> clone(static_cast<FPO*>(o->Clone(remap)));
	ASSERT_TRUE(clone->PatchData && clone->PatchData != o->PatchData);
	EXPECT_EQ(clone->PatchData->SelLevel, 0);
	EXPECT_EQ(clone->PatchData->ValidTopo, NEVER);
	EXPECT_EQ(clone->patch.numPatches, 1);
	EXPECT_EQ(clone->PatchData->getUIPatch(0).getColor(7), 0x123456u);

	// A shallow copy shares the data; freeing or dropping either leaves the other whole.
	std::unique_ptr<FPO> shallow(static_cast<FPO*>(o->MakeShallowCopy(ALL_CHANNELS)));
	EXPECT_EQ(shallow->PatchData, o->PatchData);
	shallow->NewAndCopyChannels(TOPO_CHANNEL);
	EXPECT_NE(shallow->PatchData, o->PatchData);
	shallow->ShallowCopy(o.get(), TOPO_CHANNEL);
	EXPECT_EQ(shallow->PatchData, o->PatchData);
	shallow.reset();
	EXPECT_EQ(o->PatchData->getUIPatch(0).getColor(7), 0x123456u);
	std::unique_ptr<FPO> other(static_cast<FPO*>(o->MakeShallowCopy(ALL_CHANNELS)));
	o->FreeChannels(TOPO_CHANNEL);
	EXPECT_EQ(o->PatchData, nullptr);
	EXPECT_EQ(other->PatchData->getUIPatch(0).getColor(7), 0x123456u);

	// Through the host's pipeline, whose copies go onto fresh objects.
	INode node;
	node.SetObjectRef(CreateDerivedObject(makeObject()));
	Object* result = node.EvalWorldState(0).obj;
	ASSERT_NE(result, nullptr);
	EXPECT_TRUE(FPO::isPatchObjectNode(node, 0));
}

TEST_F(FPOTest, SceneRoundTripAndDamagedParts)
{
	std::unique_ptr<FPO> o(makeObject());
	o->PatchData->BuildMesh(0, o->patch);
	const std::vector<uint8_t> bytes = saved(*o);
	FPO back;
	ASSERT_EQ(loadInto(back, bytes), IO_OK);
	ASSERT_NE(back.PatchData, nullptr);
	EXPECT_EQ(*back.PatchData->UIPatch, *o->PatchData->UIPatch);
	EXPECT_EQ(back.PatchData->Transitions, 2);
	EXPECT_EQ(back.PatchData->SelLevel, 3);
	EXPECT_TRUE(back.patch == o->patch);
	EXPECT_EQ(back.PatchData->DisplayMesh.getNumFaces(), 512);
	EXPECT_EQ(saved(back), bytes);

	// A first chunk of another kind: the meshes load, the user data stays empty.
	ISave s;
	s.BeginChunk(0x100);
	s.BeginChunk(0x1234);
	s.EndChunk();
	o->patch.Save(&s);
	o->PatchData->DisplayMesh.Save(&s);
	s.EndChunk();
	FPO other;
	EXPECT_EQ(loadInto(other, s.Bytes()), IO_OK);
	EXPECT_EQ(other.PatchData->getUIPatchSize(), 0);
	EXPECT_TRUE(other.patch == o->patch);
	EXPECT_EQ(other.PatchData->DisplayMesh.getNumFaces(), 512);

	// Truncated and corrupted parts are refused without a crash.
	std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
	cut[2] = uint8_t(cut.size() - 6), cut[3] = uint8_t((cut.size() - 6) >> 8), cut[4] = cut[5] = 0;
	FPO truncated;
	EXPECT_NE(loadInto(truncated, cut), IO_OK);
	std::vector<uint8_t> bad = bytes;
	bad[16] = 0x7f; // the user data record's own version
	FPO corrupted;
	EXPECT_NE(loadInto(corrupted, bad), IO_OK);
	// A user-data chunk of another version is passed over with a warning.
	std::vector<uint8_t> newer = bytes;
	newer[12] = 1;
	FPO skipped;
	EXPECT_EQ(loadInto(skipped, newer), IO_OK);
	EXPECT_EQ(skipped.PatchData->getUIPatchSize(), 0);
	EXPECT_TRUE(warned("skipped"));
}

TEST_F(FPOTest, TheMeshesFollowTheUserDataBare)
{
	std::unique_ptr<FPO> o(makeObject());
	o->PatchData->BuildMesh(0, o->patch);
	const std::vector<uint8_t> bytes = saved(*o);

	// The user data chunk, then the host patch mesh and the display mesh as they save themselves;
	// a chunk after them is the caller's.
	ISave s;
	s.BeginChunk(0x100);
	ASSERT_EQ(o->Save(&s), IO_OK);
	s.BeginChunk(0x4321);
	s.EndChunk();
	s.EndChunk();
	ISave parts;
	parts.BeginChunk(0x100);
	writeUserData(parts, *o);
	o->patch.Save(&parts);
	o->PatchData->DisplayMesh.Save(&parts);
	parts.EndChunk();
	EXPECT_EQ(parts.Bytes(), bytes);
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	FPO next;
	ASSERT_EQ(next.Load(&l), IO_OK);
	EXPECT_EQ(next.PatchData->DisplayMesh.getNumFaces(), 512);
	EXPECT_EQ(l.PeekNextChunkID(), 0x4321);
}

TEST_F(FPOTest, ScenesWithEachMeshInAChunkOfItsOwnStillLoad)
{
	std::unique_ptr<FPO> o(makeObject());
	o->PatchData->BuildMesh(0, o->patch);
	const std::vector<uint8_t> bytes = saved(*o);

	// A scene of the earlier layout, each mesh in a chunk of its own, loads whole and saves in
	// the current one.
	ISave old;
	old.BeginChunk(0x100);
	writeUserData(old, *o);
	old.BeginChunk(FPO_OLD_PATCH_MESH_CHUNK);
	o->patch.Save(&old);
	old.EndChunk();
	old.BeginChunk(FPO_OLD_DISPLAY_MESH_CHUNK);
	o->PatchData->DisplayMesh.Save(&old);
	old.EndChunk();
	old.EndChunk();
	FPO earlier;
	ASSERT_EQ(loadInto(earlier, old.Bytes()), IO_OK);
	EXPECT_EQ(*earlier.PatchData->UIPatch, *o->PatchData->UIPatch);
	EXPECT_TRUE(earlier.patch == o->patch);
	EXPECT_EQ(earlier.PatchData->DisplayMesh.getNumFaces(), 512);
	EXPECT_EQ(saved(earlier), bytes);
	// Its patch mesh chunk without the display mesh chunk after it is damage.
	ISave halfOld;
	halfOld.BeginChunk(0x100);
	writeUserData(halfOld, *o);
	halfOld.BeginChunk(FPO_OLD_PATCH_MESH_CHUNK);
	o->patch.Save(&halfOld);
	halfOld.EndChunk();
	halfOld.EndChunk();
	FPO withoutDisplay;
	EXPECT_NE(loadInto(withoutDisplay, halfOld.Bytes()), IO_OK);
}
