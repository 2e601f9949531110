// Attaching patch objects to each other and welding their vertices from scripts.
#include "converter_fixture.h"

using namespace VXCONVERTERTEST;

namespace
{

class AttachTest : public CConverterTest
{
protected:
	// Tiles numbered by their index, colours by theirs and edge flags by their edge, so that moves
	// show.
	static FPO* numberedPatch(int exponent)
	{
		FPO* fpo = patchObject(oneQuad(), exponent, exponent);
		UI_PATCH& ui = fpo->PatchData->getUIPatch(0);
		for (int i = 0; i < ui.getTileSize(); ++i)
		{
			ui.getTileDesc(i).NumLayers = 1;
			ui.getTileDesc(i).Layer[0].Tile = VXMISC::uint16(i);
		}
		for (int i = 0; i < ui.getColorSize(); ++i)
			ui.setColor(i, VXMISC::uint32(i));
		for (int k = 0; k < 4; ++k)
			ui.EdgeFlag[k] = VXMISC::uint32(k + 1);
		return fpo;
	}
	bool attach(INode* src, INode* dest) { return call("VyxAttachPatchMesh", {node(src), node(dest)}) == true_value; }
	bool alive(INode* n)
	{
		for (int i = 0; i < Ip->GetRootNode()->NumberOfChildren(); ++i)
			if (Ip->GetRootNode()->GetChildNode(i) == n)
				return true;
		return false;
	}
	Mtl* material(Class_ID cid = DMTL_CLASS_ID)
	{
		Ip->SceneMaterials().push_back(std::make_unique<Mtl>(cid));
		return Ip->SceneMaterials().back().get();
	}
};

} // namespace

TEST_F(AttachTest, SourceLandsInTheDestinationsSpace)
{
	INode* dest = addNode("Dest", patchObject(oneQuad()));
	FPO* srcObj = patchObject(oneQuad(), 1, 1);
	srcObj->PatchData->getUIPatch(0).getTileDesc(3).Layer[0].Tile = 77;
	const PatchMesh local = srcObj->patch;
	INode* src = addNode("Src", srcObj);
	Matrix3 tm;
	tm.SetTrans(Point3(10, 0, 0));
	src->SetNodeTM(0, tm);
	const int redraws = Ip->RedrawCount();

	ASSERT_TRUE(attach(src, dest));
	EXPECT_FALSE(alive(src));
	EXPECT_GT(Ip->RedrawCount(), redraws);
	FPO* fpo = fpoOf(dest);
	ASSERT_EQ(fpo->patch.numPatches, 2);
	ASSERT_EQ(fpo->patch.numVerts, 8);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(fpo->patch.verts[size_t(4 + i)].p, local.verts[size_t(i)].p + Point3(10, 0, 0));
	ASSERT_EQ(fpo->PatchData->getUIPatchSize(), 2);
	EXPECT_EQ(fpo->PatchData->getUIPatch(1).Log2TilesU, 1);
	EXPECT_EQ(fpo->PatchData->getUIPatch(1).getTileDesc(3).Layer[0].Tile, 77);
	EXPECT_EQ(fpo->PatchData->getUIVertexSize(), 8);
	EXPECT_FALSE(fpo->PatchData->ValidGeom.InInterval(0));
	EXPECT_NE(std::find(dest->NotifyLog().begin(), dest->NotifyLog().end(), REFMSG_CHANGE), dest->NotifyLog().end());
}

TEST_F(AttachTest, MirroredSourcesAreTurned)
{
	for (int exponent : {2, 3})
	{
		SCOPED_TRACE(exponent);
		Ip->ResetScene();
		INode* dest = addNode("Dest", patchObject(oneQuad()));
		FPO* srcObj = numberedPatch(exponent);
		PatchMesh local = srcObj->patch;
		const UI_PATCH was = srcObj->PatchData->getUIPatch(0);
		const Patch before = srcObj->patch.patches[0];
		INode* src = addNode("Src", srcObj);
		Matrix3 tm;
		tm.SetRow(0, Point3(-1, 0, 0));
		src->SetNodeTM(0, tm);
		ASSERT_TRUE(attach(src, dest));
		FPO* fpo = fpoOf(dest);
		const Patch& p = fpo->patch.patches[1];
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(p.v[c], before.v[3 - c] + 4);
		const int oldVec[8] = {5, 4, 3, 2, 1, 0, 7, 6};
		for (int k = 0; k < 8; ++k)
			EXPECT_EQ(p.vec[k], before.vec[oldVec[k]] + fpo->patch.numVecs / 2);
		const UI_PATCH& ui = fpo->PatchData->getUIPatch(1);
		const int n = 1 << exponent;
		// The corners flip the patch along u: tile (0, 0) takes the old (n - 1, 0), colour (0, 0)
		// the old (n, 0), edges 0 and 2 trade flags.
		EXPECT_EQ(ui.getTileDesc(0).Layer[0].Tile, n - 1);
		EXPECT_EQ(ui.getTileDesc(n).Layer[0].Tile, 2 * n - 1);
		EXPECT_EQ(ui.getColor(0), VXMISC::uint32(n));
		EXPECT_EQ(ui.getColor((n + 1) * (n + 1) - 1), VXMISC::uint32(n * (n + 1)));
		EXPECT_EQ(ui.EdgeFlag[0], 3u);
		local.computeInteriors(); // as the attach computes the moved ones
		VXPATCHTEST::expectTilesInPlace(local, was, 0, fpo->patch, ui, 1, tm);
		// The mirrored corners land where the transform puts them.
		EXPECT_EQ(fpo->patch.verts[size_t(p.v[0])].p, Point3(-1, 0, 0));
	}
}

// A mirrored manual triangle and textured quad attach as the same surfaces and textures.
TEST_F(AttachTest, MirroredSourcesKeepTheirSurfacesAndTextures)
{
	INode* dest = addNode("Dest", patchObject(VXPATCHTEST::mirrorProbe()));
	FPO* srcObj = patchObject(VXPATCHTEST::mirrorProbe());
	PatchMesh local = srcObj->patch;
	INode* src = addNode("Src", srcObj);
	Matrix3 tm;
	tm.SetRow(0, Point3(-1, 0, 0));
	tm.SetTrans(Point3(0, 0, 4));
	src->SetNodeTM(0, tm);
	ASSERT_TRUE(attach(src, dest));
	PatchMesh& m = fpoOf(dest)->patch;
	ASSERT_EQ(m.numPatches, 4);
	ASSERT_GE(m.getNumMapPatches(1), 4);
	for (int p = 0; p < 2; ++p)
		VXPATCHTEST::expectMirrored(local, p, m, 2 + p, tm);
}

TEST_F(AttachTest, MaterialsMergeIntoTheDestination)
{
	// Only the source has a material: it moves over.
	INode* dest = addNode("Dest", patchObject(oneQuad()));
	INode* src = addNode("Src", patchObject(oneQuad()));
	Mtl* m = material();
	src->SetMtl(m);
	ASSERT_TRUE(attach(src, dest));
	EXPECT_EQ(dest->GetMtl(), m);
	EXPECT_EQ(fpoOf(dest)->patch.getPatchMtlIndex(1), 0);

	// The same material: nothing new.
	INode* other = addNode("Other", patchObject(oneQuad()));
	other->SetMtl(m);
	const size_t materials = Ip->SceneMaterials().size();
	ASSERT_TRUE(attach(other, dest));
	EXPECT_EQ(dest->GetMtl(), m);
	EXPECT_EQ(Ip->SceneMaterials().size(), materials);

	// A multi-material of 3 folds the destination's id 7 to 1; the source's ids follow its slots.
	Mtl* multi = material(MULTI_CLASS_ID);
	multi->SetNumSubMtls(3);
	INode* d2 = addNode("Dest2", patchObject(oneQuad()));
	d2->SetMtl(multi);
	fpoOf(d2)->patch.setPatchMtlIndex(0, 7);
	fpoOf(d2)->patch.selLevel = PATCH_VERTEX;
	fpoOf(d2)->PatchData->SelLevel = 1;
	INode* s2 = addNode("Src2", patchObject(oneQuad()));
	s2->SetMtl(m);
	ASSERT_TRUE(attach(s2, d2));
	FPO* fpo = fpoOf(d2);
	EXPECT_EQ(fpo->patch.getPatchMtlIndex(0), 1);
	EXPECT_EQ(fpo->patch.getPatchMtlIndex(1), 3);
	Mtl* combined = d2->GetMtl();
	ASSERT_NE(combined, multi);
	ASSERT_TRUE(combined->IsMultiMtl());
	EXPECT_EQ(combined->NumSubMtls(), 4);
	EXPECT_EQ(combined->GetSubMtl(3), m);
	EXPECT_EQ(fpo->patch.selLevel, PATCH_VERTEX);
	EXPECT_EQ(fpo->PatchData->SelLevel, 1);

	// A multi-material without slots folds as one material.
	Mtl* empty = material(MULTI_CLASS_ID);
	INode* d3 = addNode("Dest3", patchObject(oneQuad()));
	d3->SetMtl(empty);
	fpoOf(d3)->patch.setPatchMtlIndex(0, 5);
	INode* s3 = addNode("Src3", patchObject(oneQuad()));
	s3->SetMtl(m);
	ASSERT_TRUE(attach(s3, d3));
	EXPECT_EQ(fpoOf(d3)->patch.getPatchMtlIndex(0), 0);
}

TEST_F(AttachTest, RefusedAttachesKeepBothNodes)
{
	INode* land = addNode("Land", patchObject(oneQuad()));
	auto* temp = new CTemporaryPatch;
	temp->patch = oneQuad();
	INode* tempNode = addNode("Temp", temp);
	INode* pot = addNode("Teapot", new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	// A modifier's result, made anew at the next evaluation.
	auto* po = new PatchObject;
	po->patch = oneQuad();
	IDerivedObject* stack = CreateDerivedObject(po);
	stack->AddModifier(static_cast<Modifier*>(converterClass(0)->Create(FALSE)));
	INode* converted = addNode("Converted", stack);
	const auto madeAnew = [](const std::string& name)
	{
		return "the landscape patch object is made anew from the node's object and modifiers, which would lose its "
		       "patches (convertTo " +
		       name + " PatchObject makes it the node's own)";
	};
	struct Refused
	{
		INode *Src, *Dest;
		std::string Reason;
	};
	const Refused refused[] = {
	    {land, tempNode, "Land not attached to Temp: " + madeAnew("Temp")},
	    {land, converted, "Land not attached to Converted: " + madeAnew("Converted")},
	    {land, pot, "Teapot is no landscape patch object"},
	    {pot, land, "Teapot is no landscape patch object"},
	    {land, land, "Land cannot be attached to itself"},
	};
	for (const Refused& r : refused)
	{
		Warnings.Lines.clear();
		EXPECT_FALSE(attach(r.Src, r.Dest));
		EXPECT_EQ(warnings(), std::vector<std::string>{r.Reason});
		EXPECT_TRUE(alive(r.Src));
		EXPECT_TRUE(alive(r.Dest));
	}
	EXPECT_EQ(fpoOf(land)->patch.numPatches, 1);
	EXPECT_EQ(temp->patch.numPatches, 1);
	EXPECT_EQ(call("GetFenwaPatchCount", {node(converted)})->to_int(), 1);
	// A temporary source is copied from and released.
	ASSERT_TRUE(attach(tempNode, land));
	EXPECT_FALSE(alive(tempNode));
	EXPECT_EQ(fpoOf(land)->patch.numPatches, 2);
	EXPECT_THROW(call("VyxAttachPatchMesh", {node(land), integer(1)}), TypeError);
}

TEST_F(AttachTest, WeldJoinsCoincidentCornersAndKeepsTiles)
{
	// Two quads that touch along x = 1 with vertices of their own.
	PatchMesh mesh = oneQuad();
	PatchObject right;
	right.patch = oneQuad();
	right.patch.Transform(TransMatrix(Point3(1, 0, 0)));
	mesh.Attach(&right.patch, 0);
	ASSERT_EQ(mesh.numVerts, 8);
	FPO* fpo = patchObject(mesh, 1, 1);
	fpo->PatchData->getUIPatch(0).getTileDesc(0).Layer[0].Tile = 10;
	fpo->PatchData->getUIPatch(1).getTileDesc(0).Layer[0].Tile = 20;
	fpo->PatchData->getUIPatch(1).setColor(0, 0x123456);
	INode* n = addNode("Land", fpo);

	EXPECT_THROW(call("VyxWeldPatchMesh", {node(n), new String("0.001")}), TypeError);
	// An integer threshold is a number too; welding again changes nothing.
	EXPECT_EQ(call("VyxWeldPatchMesh", {node(n), integer(1)}), true_value);
	EXPECT_EQ(call("VyxWeldPatchMesh", {node(n), new Float(0.001f)}), true_value);
	EXPECT_EQ(fpo->patch.numVerts, 6);
	EXPECT_EQ(fpo->patch.numPatches, 2);
	EXPECT_EQ(fpo->PatchData->getUIVertexSize(), 6);
	ASSERT_EQ(fpo->PatchData->getUIPatchSize(), 2);
	EXPECT_EQ(fpo->PatchData->getUIPatch(0).getTileDesc(0).Layer[0].Tile, 10);
	EXPECT_EQ(fpo->PatchData->getUIPatch(1).getTileDesc(0).Layer[0].Tile, 20);
	EXPECT_EQ(fpo->PatchData->getUIPatch(1).getColor(0), 0x123456u);
	// Nothing more to weld is still a weld done.
	EXPECT_EQ(call("VyxWeldPatchMesh", {node(n), new Float(0.001f)}), true_value);
	EXPECT_EQ(fpo->patch.numVerts, 6);

	INode* pot = addNode("Teapot", new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	EXPECT_EQ(call("VyxWeldPatchMesh", {node(pot), new Float(1.f)}), false_value);
	// The reason on the log, which a batch host tells on the failure line.
	EXPECT_TRUE(warned("Teapot is no landscape patch object: add Vyx_Convert() to it and collapse it (convertTo node "
	                   "PatchObject) first"));
}

// A script's node, object and modifier values outlive what they name: once convertTo replaces the
// object or the attach deletes its source, each says so where the script uses it.
TEST_F(AttachTest, ValuesOfDeletedNodesObjectsAndModifiersSaySo)
{
	const struct
	{
		const char* Deletes;
		const char* Value;
		const char* Told; // empty: still names what it named
	} cases[] = {
	    {"convertTo $Src PatchObject", "n", ""},
	    {"convertTo $Src PatchObject", "o", "o: the object was replaced by convertTo"},
	    {"convertTo $Src PatchObject", "m", "m: the modifier was deleted by convertTo (its stack collapsed)"},
	    {"convertTo $Src PatchObject", "mods[1]",
	     "mods[1]: the modifier was deleted by convertTo (its stack collapsed)"},
	    {"VyxAttachPatchMesh $Src $Dest", "n", "n: the node was deleted (VyxAttachPatchMesh)"},
	    {"VyxAttachPatchMesh $Src $Dest", "o", "o: the object was deleted (VyxAttachPatchMesh)"},
	    {"VyxAttachPatchMesh $Src $Dest", "m", "m: the modifier was deleted (VyxAttachPatchMesh)"},
	};
	for (const auto& c : cases)
		for (const char* use : {"print %", "%.name", "classOf %"})
		{
			Ip->ResetScene();
			addNode("Dest", patchObject(oneQuad()));
			addNode("Src", patchObject(oneQuad()));
			ExecuteScript("addModifier $Src (Vyx_Convert())");
			std::string used = use;
			used.replace(used.find('%'), 1, c.Value);
			const std::string script =
			    std::string("n = $Src; o = n.baseObject; m = n.modifiers[1]; mods = n.modifiers\n") + c.Deletes + "\n" +
			    used;
			try
			{
				ExecuteScript(script);
				EXPECT_STREQ(c.Told, "") << script;
			}
			catch (const RuntimeError& e)
			{
				EXPECT_STREQ(e.what(), c.Told) << script;
			}
			collectValues();
		}
	// An array keeps what it held, shown as deleted; a loop over a stack that goes meets it.
	Ip->ResetScene();
	addNode("Src", patchObject(oneQuad()));
	theListener().Clear();
	ExecuteScript(
	    "addModifier $Src (Vyx_Convert()); a = #($Src, $Src.modifiers[1]); convertTo $Src PatchObject; print a");
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"#($Src, <deleted modifier>)"});
	ExecuteScript("addModifier $Src (Vyx_Convert()); addModifier $Src (Vyx_Convert())");
	EXPECT_THROW(ExecuteScript("for m in $Src.modifiers do (print m; convertTo $Src PatchObject)"), RuntimeError);
	addNode("Dest", patchObject(oneQuad()));
	ExecuteScript("a = #($Src); VyxAttachPatchMesh $Src $Dest; print a");
	EXPECT_EQ(theListener().Lines().back(), "#($<deleted>)");
	collectValues();
}
