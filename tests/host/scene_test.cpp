#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

#include "host/sdk.h"
#include "ui/model.h"

namespace
{
class CDependent final : public ReferenceTarget
{
public:
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle t, PartID&, RefMessage m, BOOL) override
	{
		Messages.emplace_back(t, m);
		return REF_SUCCEED;
	}
	std::vector<std::pair<RefTargetHandle, RefMessage>> Messages;
};

constexpr Class_ID ExportData(0x04d64858, 0x16d1751d);
} // namespace

TEST(HostScene, AppDataChunksAddGetRemove)
{
	INode node;
	const char* text = "shape.shape";
	char* data = static_cast<char*>(MAX_malloc(std::strlen(text) + 1));
	std::strcpy(data, text);
	node.AddAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2, ULONG(std::strlen(text) + 1), data);
	AppDataChunk* c = node.GetAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2);
	ASSERT_NE(c, nullptr);
	EXPECT_STREQ(static_cast<char*>(c->data), "shape.shape");
	EXPECT_EQ(node.GetAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b3), nullptr);
	EXPECT_EQ(node.GetAppDataChunk(ExportData, OSM_CLASS_ID, 0x7b2), nullptr);
	EXPECT_TRUE(node.RemoveAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2));
	EXPECT_FALSE(node.RemoveAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2));
}

TEST(HostScene, ReferencesNotifyDependents)
{
	auto* target = new Control;
	CDependent dep;
	dep.SetReference(0, target);
	ASSERT_EQ(target->Dependents().size(), 1u);
	target->NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
	ASSERT_EQ(dep.Messages.size(), 1u);
	EXPECT_EQ(dep.Messages[0].second, REFMSG_CHANGE);
	delete target; // the maker hears of it and loses its reference
	EXPECT_EQ(dep.GetReference(0), nullptr);
	EXPECT_EQ(dep.Messages.back().second, REFMSG_TARGET_DELETED);
}

// A change goes up a chain of dependents however long, and up a lattice of them once through each:
// a dependent hears it from each target it references that heard it.
TEST(HostScene, ChangesGoUpLongChainsAndLatticesOnce)
{
	std::vector<std::unique_ptr<CDependent>> chain;
	chain.push_back(std::make_unique<CDependent>());
	for (int i = 0; i < 300000; ++i)
	{
		chain.push_back(std::make_unique<CDependent>());
		chain.back()->SetReference(0, chain[chain.size() - 2].get());
	}
	chain[0]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	EXPECT_EQ(chain.back()->Messages.size(), 1u);
	EXPECT_EQ(chain.back()->Messages[0].first, chain[chain.size() - 2].get());
	// A target told of many changes keeps the last ones it was told of, not all.
	CDependent* last = chain.back().get();
	for (int i = 0; i < 2000; ++i)
		chain[chain.size() - 3]->NotifyDependents(FOREVER, i == 1999 ? PART_GEOM : PART_ALL, REFMSG_CHANGE);
	EXPECT_LE(last->NotifyLog().size(), 2 * ReferenceTarget::NotifyLogKept);
	EXPECT_GE(last->NotifyLog().size(), ReferenceTarget::NotifyLogKept);
	EXPECT_EQ(last->NotifyParts().size(), last->NotifyLog().size());
	EXPECT_EQ(last->NotifyParts().back(), PART_GEOM);
	// Each level references both of the one below: 64 levels, each dependent told twice.
	std::vector<std::unique_ptr<CDependent>> lattice;
	lattice.push_back(std::make_unique<CDependent>());
	lattice.push_back(std::make_unique<CDependent>());
	for (int level = 1; level < 64; ++level)
		for (int k = 0; k < 2; ++k)
		{
			auto d = std::make_unique<CDependent>();
			d->SetReference(0, lattice[lattice.size() - 2 - k].get());
			d->SetReference(1, lattice[lattice.size() - 1 - k].get());
			lattice.push_back(std::move(d));
		}
	auto top = std::make_unique<CDependent>();
	top->SetReference(0, lattice[0].get());
	lattice[0]->SetReference(0, lattice[1].get());
	lattice[1]->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	EXPECT_EQ(lattice.back()->Messages.size(), 2u);
	EXPECT_EQ(top->Messages.size(), 1u);
	chain.clear();
	for (auto& d : lattice)
		d->DeleteAllRefsFromMe();
}

// A maker is a target's dependent once while any of its slots points there; a maker of very many
// slots (a stack of thousands of modifiers, relinked at each one added) is cleared slot by slot.
TEST(HostScene, ReferencesCountAMakerOnceWhateverItsSlots)
{
	Control a, b;
	CDependent dep;
	dep.SetReference(0, &a);
	dep.SetReference(3, &a);
	dep.SetReference(1, &b);
	EXPECT_EQ(a.Dependents().size(), 1u);
	dep.SetReference(0, &b);
	EXPECT_EQ(a.Dependents().size(), 1u);
	dep.SetReference(3, nullptr);
	EXPECT_TRUE(a.Dependents().empty());
	EXPECT_EQ(b.Dependents().size(), 1u);
	dep.DeleteAllRefsFromMe();
	EXPECT_TRUE(b.Dependents().empty());
	dep.SetReference(2, &a);
	EXPECT_EQ(a.Dependents().size(), 1u);
	for (int i = 0; i < 200000; ++i)
		dep.SetReference(i, i % 2 ? &a : &b);
	dep.DeleteAllRefsFromMe();
	EXPECT_TRUE(a.Dependents().empty() && b.Dependents().empty());
	EXPECT_EQ(dep.NumRefs(), 0);
}

// Holds of one animatable by the hundred thousand come and go each in its own time, in whatever
// order; those left turn null when it is deleted.
TEST(HostScene, ManyHoldsOfOneAnimatable)
{
	auto* c = new Control;
	std::vector<std::unique_ptr<AnimHandle>> holds;
	for (int i = 0; i < 200000; ++i)
		holds.push_back(std::make_unique<AnimHandle>(c));
	for (size_t i = 0; i < holds.size(); i += 2)
		holds[i].reset();
	for (size_t i = holds.size() - 1; i > holds.size() / 2; i -= 2)
		holds[i].reset();
	delete c;
	size_t left = 0;
	for (const auto& h : holds)
		if (h)
		{
			++left;
			EXPECT_TRUE(h->Deleted());
			EXPECT_EQ(h->Get(), nullptr);
		}
	EXPECT_EQ(left, 50000u);
	// One made again of another stays its own.
	Control d;
	AnimHandle again(&d);
	holds.clear();
	EXPECT_EQ(again.Get(), &d);
}

TEST(HostScene, ParamBlocks)
{
	Animatable a;
	IParamBlock2* pb = a.AddParamBlock(0, "params");
	pb->AddParam(1, "fOpacity", TYPE_FLOAT);
	pb->AddParam(2, "bLightMap", TYPE_BOOL);
	pb->AddParam(3, "cDiffuse", TYPE_RGBA);
	pb->AddParam(4, "texName", TYPE_STRING);
	pb->AddParam(5, "names", TYPE_STRING_TAB, 2);
	pb->AddParam(6, "tTexture_1", TYPE_TEXMAP);
	pb->SetValue(1, 0, 0.25f);
	pb->SetValue(2, 0, 1);
	pb->SetValue(3, 0, Point3(1, 0.5f, 0));
	EXPECT_EQ(pb->NumParams(), 6);
	EXPECT_STREQ(pb->GetParamDef(pb->IndextoID(0)).int_name, "fOpacity");
	EXPECT_EQ(pb->GetParamDef(3).type, TYPE_RGBA);

	Interval valid = FOREVER;
	float f = 0;
	EXPECT_TRUE(pb->GetValue(1, 0, f, valid));
	EXPECT_EQ(f, 0.25f);
	int i = 0;
	EXPECT_FALSE(pb->GetValue(1, 0, i, valid)); // wrong type
	EXPECT_TRUE(pb->GetValue(2, 0, i, valid));
	EXPECT_EQ(i, 1);
	Color c;
	EXPECT_TRUE(pb->GetValue(3, 0, c, valid));
	EXPECT_EQ(c.g, 0.5f);
	EXPECT_EQ(pb->GetStr(4), nullptr); // unset reads as null
	pb->SetValue(4, 0, "a.tga");
	EXPECT_STREQ(pb->GetStr(4), "a.tga");
	EXPECT_EQ(pb->Count(5), 2);
	EXPECT_TRUE(pb->SetValue(5, 0, "x", 1));
	EXPECT_FALSE(pb->SetValue(5, 0, "x", 2)); // past the table
	EXPECT_STREQ(pb->GetStr(5, 0, 1), "x");
	EXPECT_EQ(pb->GetTexmap(6), nullptr);

	auto* ctrl = new Control; // the block owns it
	EXPECT_EQ(ctrl->GetInterface(I_CONTROL), ctrl);
	pb->SetController(1, 0, ctrl);
	EXPECT_EQ(pb->GetController(1), ctrl);
	ctrl->Value = 0.75f;
	EXPECT_EQ(pb->GetFloat(1), 0.75f);
	EXPECT_EQ(pb->GetController(2), nullptr);
}

TEST(HostScene, NodesObjectsAndConversions)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	int live = Animatable::LiveCount();
	auto* box = new GenericGeomObject(Class_ID(0x10, 0), GEOMOBJECT_CLASS_ID);
	Mesh m;
	m.setNumVerts(3);
	m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
	m.setNumFaces(1);
	m.faces[0].setVerts(0, 1, 2);
	m.faces[0].setMatID(3);
	box->SetMesh(m);
	INode* n = ip->CreateObjectNode(box);
	n->SetName("Box01");
	INode* child = ip->CreateObjectNode(nullptr);
	child->SetName("Dummy01");
	n->AttachChild(child);
	EXPECT_EQ(ip->GetINodeByName("Box01"), n);
	EXPECT_EQ(ip->GetINodeByName("Dummy01")->GetParentNode(), n);
	EXPECT_EQ(child->EvalWorldState(0).obj, nullptr);

	// Conversion to a triangle object gives a temporary the caller deletes.
	Object* obj = n->EvalWorldState(0).obj;
	ASSERT_TRUE(obj->CanConvertToType(triObjectClassID));
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(0, triObjectClassID));
	ASSERT_NE(tri, obj);
	EXPECT_EQ(tri->GetMesh().faces[0].getMatID(), 3);
	tri->DeleteThis();

	TriObject* own = CreateNewTriObject();
	EXPECT_EQ(own->ConvertToType(0, triObjectClassID), own);
	// A derived object lists its modifiers and gives its base object.
	IDerivedObject* d = CreateDerivedObject(own);
	d->AddModifier(new Modifier(Class_ID(0x95c723, 0x15666), "Skin"));
	INode* skinned = ip->CreateObjectNode(d);
	EXPECT_EQ(skinned->GetObjectRef()->SuperClassID(), GEN_DERIVOB_CLASS_ID);
	EXPECT_EQ(d->NumModifiers(), 1);
	EXPECT_EQ(d->GetModifier(0)->ClassID(), Class_ID(0x95c723, 0x15666));
	EXPECT_EQ(skinned->EvalWorldState(0).obj, own);

	ip->DeleteNode(n);
	EXPECT_EQ(ip->GetINodeByName("Box01"), nullptr);
	EXPECT_EQ(ip->GetINodeByName("Dummy01")->GetParentNode(), ip->GetRootNode()); // children move up
	ip->ResetScene();
	EXPECT_EQ(Animatable::LiveCount(), live); // nothing leaked
}

TEST(HostScene, ADeletedNodesChildrenMoveUpInTheirOrderWhereTheyStand)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* top = ip->CreateObjectNode(nullptr);
	top->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
	INode* mid = ip->CreateObjectNode(nullptr);
	top->AttachChild(mid, 0);
	mid->SetNodeTM(0, RotateZMatrix(0.5f) * TransMatrix(Point3(0, 2, 0)));
	std::vector<INode*> kids;
	for (int i = 0; i < 4; ++i)
	{
		kids.push_back(ip->CreateObjectNode(nullptr));
		mid->AttachChild(kids.back(), 0);
		kids.back()->SetNodeTM(0, TransMatrix(Point3(0, 0, float(i))));
	}
	INode* sibling = ip->CreateObjectNode(nullptr);
	top->AttachChild(sibling, 0);
	ip->DeleteNode(mid);
	ASSERT_EQ(top->NumberOfChildren(), 5);
	EXPECT_EQ(top->GetChildNode(0), sibling);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(top->GetChildNode(i + 1), kids[size_t(i)]);
		EXPECT_LT(Length(kids[size_t(i)]->GetNodeTM(0).GetTrans() - Point3(0, 0, float(i))), 1e-5f) << i;
	}
	ip->ResetScene();
}

TEST(HostScene, RenderNormalsBySmoothingGroup)
{
	// Two triangles folded along an edge: smoothed together, then apart.
	Mesh m;
	m.setNumVerts(4);
	m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
	m.setNumFaces(2);
	m.faces[0].setVerts(0, 1, 2);
	m.faces[1].setVerts(0, 3, 1);
	m.faces[0].setSmGroup(1);
	m.faces[1].setSmGroup(1);
	m.buildRenderNormals();
	EXPECT_EQ(m.getRVert(0).rFlags & NORCT_MASK, 1u);
	Point3 n = m.getRVert(0).rn.normal;
	EXPECT_NEAR(n.Length(), 1, 1e-6);
	EXPECT_NEAR(n.z, 0.70710678, 1e-6); // between the two faces' normals, +z and +y
	EXPECT_NEAR(n.y, 0.70710678, 1e-6);

	m.faces[1].setSmGroup(2);
	m.buildRenderNormals();
	RVertex& rv = m.getRVert(0);
	EXPECT_EQ(rv.rFlags & NORCT_MASK, 2u);
	ASSERT_EQ(rv.ern.size(), 2u);
	EXPECT_EQ(rv.ern[0].smGroup, 1u);
	EXPECT_NEAR(rv.ern[0].normal.z, 1, 1e-6);

	m.setSpecifiedNormal(0, Point3(1, 0, 0));
	m.buildRenderNormals();
	EXPECT_TRUE(m.getRVert(0).rFlags & SPECIFIED_NORMAL);

	m.setMapSupport(3);
	EXPECT_TRUE(m.mapSupport(3));
	EXPECT_FALSE(m.mapSupport(2));
	EXPECT_EQ(m.getNumMaps(), 4);
	m.setMapSupport(MAX_MESHMAPS); // out of range: ignored
	EXPECT_FALSE(m.mapSupport(MAX_MESHMAPS));
	Box3 b = m.getBoundingBox();
	EXPECT_EQ(b.Max(), Point3(1, 1, 1));
	Face f;
	f.flags = EDGE_A | EDGE_C | FACE_HIDDEN;
	EXPECT_TRUE(f.getEdgeVis(0));
	EXPECT_FALSE(f.getEdgeVis(1));
	EXPECT_TRUE(f.Hidden());
}

TEST(HostScene, MaterialsKeepNullSlots)
{
	Mtl multi(MULTI_CLASS_ID);
	Mtl a;
	multi.SetSubMtl(0, &a);
	multi.SetSubMtl(2, &a);
	EXPECT_EQ(multi.NumSubMtls(), 3);
	EXPECT_EQ(multi.GetSubMtl(1), nullptr);
	EXPECT_TRUE(multi.IsMultiMtl());
	BitmapTex tex;
	tex.SetMapName("wall.tga");
	a.SetSubTexmap(ID_DI, &tex);
	EXPECT_EQ(a.GetSubTexmap(ID_DI), &tex);
	EXPECT_EQ(a.GetSubTexmap(ID_OP), nullptr);
	EXPECT_STREQ(static_cast<BitmapTex*>(a.GetSubTexmap(ID_DI))->GetMapName(), "wall.tga");
	EXPECT_EQ(tex.ClassID().PartA(), BMTEX_CLASS_ID);
	EXPECT_EQ(tex.GetTextureTiling(), U_WRAP | V_WRAP);
}

TEST(HostScene, InterfaceServices)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	for (const char* name : {"Rock01", "Rock02", "Tree01"})
		ip->CreateObjectNode(CreateNewTriObject())->SetName(name);
	ip->SelectNode(ip->GetINodeByName("Rock02"));
	EXPECT_EQ(ip->GetSelNodeCount(), 1);
	EXPECT_EQ(ip->GetSelNode(0), ip->GetINodeByName("Rock02"));
	EXPECT_TRUE(IsWindow(ip->GetMAXHWnd()));
	EXPECT_STRNE(ip->GetDir(APP_PLUGCFG_DIR), "");

	struct CPick : HitByNameDlgCallback
	{
		BOOL useFilter() override { return TRUE; }
		int filter(INode* n) override { return std::strncmp(n->GetName(), "Rock", 4) == 0; }
		BOOL useProc() override { return TRUE; }
		void proc(INodeTab& nodes) override { Picked = nodes; }
		INodeTab Picked;
	} pick;
	EXPECT_FALSE(ip->DoHitByNameDialog(&pick)); // unscripted: cancelled
	ip->ScriptHitByName({"Tree01", "Rock01", "Rock02"});
	EXPECT_TRUE(ip->DoHitByNameDialog(&pick));
	ASSERT_EQ(pick.Picked.Count(), 2); // the filter hid the tree
	EXPECT_STREQ(pick.Picked[0]->GetName(), "Rock01");

	int redraws = ip->RedrawCount();
	ip->RedrawViews(0);
	EXPECT_EQ(ip->RedrawCount(), redraws + 1);
	ip->BroadcastNotification(NOTIFY_BITMAP_CHANGED, const_cast<char*>("wall.tga"));
	EXPECT_EQ(ip->Notifications().back().second, "wall.tga");

	EXPECT_EQ(GetColorManager()->GetColor(7), COLORREF(0));
	GetColorManager()->SetColor(7, 0x123456);
	EXPECT_EQ(GetColorManager()->GetColor(7), COLORREF(0x123456));
	GetColorManager()->SetColor(7, 0);
	// Start-ups are counted: a second one shows.
	VXUI::CControlInits before = VXUI::controlInits();
	InitCustomControls(nullptr);
	InitCommonControls();
	InitCustomControls(nullptr);
	EXPECT_EQ(VXUI::controlInits().Custom, before.Custom + 2);
	EXPECT_EQ(VXUI::controlInits().Common, before.Common + 1);

	Tab<int> tab;
	int items[] = {1, 2, 3, 4};
	EXPECT_EQ(tab.Append(4, items), 0);
	EXPECT_EQ(tab.Delete(1, 2), 2);
	EXPECT_EQ(tab[1], 4);
	EXPECT_EQ(tab.Delete(5, 1), 2); // out of range: nothing
}

// A new name takes the first number of its stem that no node of the scene holds, as the scene
// changes: nodes made, renamed, linked under others, deleted, put back by undo, or taken out.
TEST(HostScene, UniqueNamesFollowTheScene)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	const auto make = [&](const char* name)
	{
		INode* n = ip->CreateObjectNode(CreateNewTriObject());
		n->SetName(name);
		return n;
	};
	const auto unique = [&](std::string name)
	{
		ip->MakeNameUnique(name);
		return name;
	};
	make("Box");
	INode* box1 = make("Box01");
	INode* box2 = make("Box02");
	make("Rock7");
	make("Tree007");
	make("Tree100");
	// Every number of a stem taken, on nodes without object.
	for (int i = 1; i < 100000; ++i)
	{
		auto* pole = new INode;
		pole->SetName(("Pole" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str());
		ip->GetRootNode()->AttachChild(pole);
	}
	const struct
	{
		const char* Asked;
		const char* Given;
	} fresh[] = {
	    {"Fresh", "Fresh"},    {"Box", "Box03"},      {"Box01", "Box03"}, {"Rock7", "Rock01"},  {"Tree", "Tree"},
	    {"Tree007", "Tree01"}, {"Tree100", "Tree01"}, {"Pole", "Pole"},   {"Pole05", "Pole05"}, // every number taken:
	                                                                                            // the name itself
	};
	for (const auto& c : fresh)
		EXPECT_EQ(unique(c.Asked), c.Given) << c.Asked;
	make("Pole");
	EXPECT_EQ(unique("Pole"), "Pole");

	// A renamed or linked node, and a node below another.
	box1->SetName("Crate");
	EXPECT_EQ(unique("Box"), "Box01");
	box1->SetName("Box01");
	box2->AttachChild(box1);
	EXPECT_EQ(unique("Box"), "Box03");
	box1->AttachChild(make("Box03"));
	EXPECT_EQ(unique("Box"), "Box04");

	// Deleted: its number is free again; undone: taken again.
	theHold.Begin();
	ip->DeleteNode(box2);
	theHold.Accept("Delete");
	EXPECT_EQ(unique("Box"), "Box02");
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(unique("Box"), "Box04");
	theHold.ClearStack();

	// Taken out of the scene, with what is below it.
	std::unique_ptr<INode> out(box2->GetParentNode()->ReleaseChild(box2));
	EXPECT_EQ(unique("Box"), "Box01");
	ip->GetRootNode()->AttachChild(out.release());
	EXPECT_EQ(unique("Box"), "Box04");
	ip->ResetScene();
	EXPECT_EQ(unique("Box"), "Box");
}

namespace
{
// The first node of the name below n, depth first, as a walk of the whole tree finds it.
INode* walkForName(INode* n, const std::string& name)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		INode* c = n->GetChildNode(i);
		if (name == c->GetName())
			return c;
		if (INode* f = walkForName(c, name))
			return f;
	}
	return nullptr;
}

void allBelow(INode* n, std::vector<INode*>& out)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		out.push_back(n->GetChildNode(i));
		allBelow(n->GetChildNode(i), out);
	}
}
} // namespace

// A node looked up by name is the first of that name depth first, the case as written, and the
// selection is the scene's selected nodes depth first, however the scene has come to be: nodes
// made, renamed, linked, selected, taken out, deleted, with undo and redo.
TEST(HostScene, NamesAndTheSelectionFollowTheScene)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	const std::vector<std::string> names = {"A", "a", "B", "A ", "", "Box01"};
	std::mt19937 random(7);
	const auto pick = [&](size_t n) { return size_t(random() % n); };
	std::vector<std::unique_ptr<INode>> outside; // trees taken out of the scene for a while
	for (int step = 0; step < 4000; ++step)
	{
		std::vector<INode*> in;
		allBelow(ip->GetRootNode(), in);
		INode* some = in.empty() ? nullptr : in[pick(in.size())];
		INode* other = in.empty() ? ip->GetRootNode() : in[pick(in.size())];
		switch (in.size() < 40 ? 0 : pick(10))
		{
			case 8:
				some->SetSelected(!some->Selected());
				break;
			case 9:
				ip->SelectNode(some, int(pick(2)));
				break;
			case 0:
			case 1:
			{
				INode* made = ip->CreateObjectNode(nullptr);
				made->SetName(names[pick(names.size())].c_str());
				other->AttachChild(made, 0);
				break;
			}
			case 2:
				some->SetName(names[pick(names.size())].c_str());
				break;
			case 3:
				other->AttachChild(some, 0); // refused under itself
				break;
			case 4:
				ip->DeleteNode(some);
				break;
			case 5:
			{
				theHold.Begin();
				if (pick(2))
					ip->DeleteNode(some);
				else
					some->SetName(names[pick(names.size())].c_str());
				theHold.Accept("Change");
				if (pick(2))
					theHold.Undo();
				if (pick(2))
					theHold.Redo();
				break;
			}
			case 6:
				outside.emplace_back(some->GetParentNode()->ReleaseChild(some));
				outside.back()->SetName(names[pick(names.size())].c_str());
				outside.back()->SetSelected(pick(2));
				break;
			case 7:
				if (!outside.empty())
				{
					other->AttachChild(outside.back().release(), 0);
					outside.pop_back();
				}
				break;
		}
		for (const std::string& name : names)
			ASSERT_EQ(ip->GetINodeByName(name.c_str()), walkForName(ip->GetRootNode(), name))
			    << "step " << step << ", '" << name << "'";
		in.clear();
		allBelow(ip->GetRootNode(), in);
		std::vector<INode*> selected, told;
		std::copy_if(in.begin(), in.end(), std::back_inserter(selected), [](INode* n) { return n->Selected(); });
		for (int i = 0; i < ip->GetSelNodeCount(); ++i)
			told.push_back(ip->GetSelNode(i));
		ASSERT_EQ(told, selected) << "step " << step;
		ASSERT_EQ(ip->GetSelNode(ip->GetSelNodeCount()), nullptr);
	}
	EXPECT_EQ(ip->GetINodeByName(nullptr), nullptr);
	EXPECT_EQ(ip->GetINodeByName("Scene Root"), nullptr);
	theHold.ClearStack();
	ip->ResetScene();
}

// A lookup by name looks at a node or two however many the scene holds, repeated names too.
TEST(HostScene, LookingUpANameIsNoWalkOfTheScene)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	constexpr int Count = 20000;
	INode* twin = ip->CreateObjectNode(nullptr);
	twin->SetName("Twin");
	INode* group = ip->CreateObjectNode(nullptr);
	for (int i = 0; i < Count; ++i)
	{
		INode* n = ip->CreateObjectNode(nullptr);
		n->SetName(i % 10 == 0 ? "Same" : ("N" + std::to_string(i)).c_str());
		(i % 2 ? group : ip->GetRootNode())->AttachChild(n, 0);
	}
	const uint64_t before = NodesLookedAtByName();
	for (int i = 0; i < Count; ++i)
	{
		ASSERT_TRUE(ip->GetINodeByName(("N" + std::to_string(Count - 1)).c_str()));
		ASSERT_FALSE(ip->GetINodeByName("Missing"));
		ASSERT_TRUE(ip->GetINodeByName("Same"));
	}
	EXPECT_LT(NodesLookedAtByName() - before, 10u * Count);
	// A node made each time of the name the first node has: that one is found first at once.
	const uint64_t twins = NodesLookedAtByName();
	for (int i = 0; i < Count; ++i)
	{
		ip->CreateObjectNode(nullptr)->SetName("Twin");
		ASSERT_EQ(ip->GetINodeByName("Twin"), twin);
	}
	EXPECT_LT(NodesLookedAtByName() - twins, 10u * Count);
	ip->ResetScene();
}

namespace
{
// Count nodes without objects, made at the scene's top.
std::vector<INode*> makeNodes(Interface* ip, int count)
{
	std::vector<INode*> nodes;
	for (int i = 0; i < count; ++i)
		nodes.push_back(ip->CreateObjectNode(nullptr));
	return nodes;
}
} // namespace

// Selecting one node after another and asking for the selection looks at a node or two each time;
// the whole selection is read in one walk.
TEST(HostScene, TheSelectionIsNoWalkOfTheScene)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	constexpr int Count = 20000;
	const std::vector<INode*> nodes = makeNodes(ip, Count);
	const uint64_t before = NodesLookedAtForSelection();
	for (INode* n : nodes)
	{
		ip->SelectNode(n);
		ASSERT_EQ(ip->GetSelNodeCount(), 1);
		ASSERT_EQ(ip->GetSelNode(0), n);
	}
	for (auto n = nodes.rbegin(); n != nodes.rend(); ++n)
		ip->SelectNode(*n, 0);
	for (int i = 0; i < ip->GetSelNodeCount(); ++i)
		ASSERT_EQ(ip->GetSelNode(i), nodes[size_t(i)]);
	ip->ClearNodeSelection();
	EXPECT_EQ(ip->GetSelNodeCount(), 0);
	EXPECT_LT(NodesLookedAtForSelection() - before, 10u * Count);
	ip->ResetScene();
}

// Deleting nodes no node aims at looks at none of the others; a node aimed at is let go by its
// aimers.
TEST(HostScene, DeletingANodeNobodyAimsAtIsNoWalkOfTheScene)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	constexpr int Count = 20000;
	const std::vector<INode*> nodes = makeNodes(ip, Count);
	INode* camera = ip->CreateObjectNode(nullptr);
	INode* aimed = ip->CreateObjectNode(nullptr);
	camera->SetTarget(aimed);
	const uint64_t before = NodesLookedAtForTargets();
	for (INode* n : nodes)
		ip->DeleteNode(n);
	EXPECT_LT(NodesLookedAtForTargets() - before, 10u * Count);
	ip->DeleteNode(aimed);
	EXPECT_EQ(camera->GetTarget(), nullptr);
	ip->ResetScene();
}

TEST(HostScene, RollupPagesAreWindowsOfTheModel)
{
	VXUI::CModuleResources r;
	r.Name = "rollup_owner";
	r.Dialogs.push_back(VXUI::CDialogTemplate{
	    101, "", WS_CHILD, 108, 40, "MS Sans Serif", 8, {{1000, VXUI::KindButton, "Export", 0, 4, 4, 50, 14}}});
	HINSTANCE module = VXUI::registerModule(r);
	Interface* ip = GetCOREInterface();
	static int inits;
	inits = 0;
	HWND page = ip->AddRollupPage(
	    module, MAKEINTRESOURCE(101),
	    [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR
	    {
		    inits += msg == WM_INITDIALOG;
		    return msg == WM_INITDIALOG;
	    },
	    "Parameters", 0, 0, ROLLUP_CAT_STANDARD);
	ASSERT_NE(page, nullptr);
	EXPECT_EQ(inits, 1);
	EXPECT_EQ(ip->RollupPages().back().Title, "Parameters");
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, 1000)));
	ip->DeleteRollupPage(page);
	EXPECT_FALSE(IsWindow(page));
	EXPECT_EQ(ip->AddRollupPage(module, MAKEINTRESOURCE(999), nullptr, "x"), nullptr);
}

TEST(HostScene, ChunkStreamsNestAndRefuseDamage)
{
	ISave save;
	save.BeginChunk(0x1000);
	save.BeginChunk(0x1001);
	int v = 42;
	ULONG w;
	save.Write(&v, sizeof(v), &w);
	save.EndChunk();
	save.BeginChunk(0x1002);
	save.WriteCString("abc");
	save.EndChunk();
	save.EndChunk();
	ASSERT_TRUE(save.Complete());
	std::vector<uint8_t> bytes = save.Bytes();
	// Little-endian id and length.
	EXPECT_EQ(bytes[0], 0x00);
	EXPECT_EQ(bytes[1], 0x10);
	EXPECT_EQ(bytes[2], bytes.size() - 6);

	ILoad load(bytes);
	ASSERT_EQ(load.OpenChunk(), IO_OK);
	EXPECT_EQ(load.CurChunkID(), 0x1000);
	ASSERT_EQ(load.OpenChunk(), IO_OK);
	int r = 0;
	ULONG n = 0;
	EXPECT_EQ(load.Read(&r, sizeof(r), &n), IO_OK);
	EXPECT_EQ(r, 42);
	EXPECT_EQ(load.Read(&r, 1, &n), IO_ERROR); // past the chunk
	load.CloseChunk();
	ASSERT_EQ(load.OpenChunk(), IO_OK);
	char* s = nullptr;
	EXPECT_EQ(load.ReadCStringChunk(&s), IO_OK);
	EXPECT_STREQ(s, "abc");
	load.CloseChunk();
	EXPECT_EQ(load.OpenChunk(), IO_END);
	load.CloseChunk();

	// A length past the parent, and a cut file.
	std::vector<uint8_t> bad = bytes;
	bad[8] = 0xff; // the inner chunk's length
	ILoad l2(bad);
	ASSERT_EQ(l2.OpenChunk(), IO_OK);
	EXPECT_EQ(l2.OpenChunk(), IO_ERROR);
	ILoad l3(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
	EXPECT_EQ(l3.OpenChunk(), IO_ERROR);
	ILoad l4(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
	EXPECT_EQ(l4.OpenChunk(), IO_ERROR);
}

TEST(HostScene, ChildTransformFollowsItsParent)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* parent = ip->CreateObjectNode(nullptr);
	INode* kept = ip->CreateObjectNode(nullptr);
	INode* local = ip->CreateObjectNode(nullptr);
	parent->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	kept->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
	local->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
	parent->AttachChild(kept, 1);  // keeps its world place
	parent->AttachChild(local, 0); // keeps its local transform
	EXPECT_TRUE(kept->GetNodeTM(0).Equals(TransMatrix(Point3(0, 5, 0))));
	EXPECT_TRUE(local->GetNodeTM(0).Equals(TransMatrix(Point3(10, 5, 0))));
	parent->SetNodeTM(0, RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(10, 0, 0)));
	// Local (0 5 0) turned a quarter about z lands on x = -5 or 5, then moves by the parent's 10.
	Matrix3 world = local->GetNodeTM(0);
	EXPECT_NEAR(std::abs(world.GetTrans().x - 10), 5, 1e-5);
	EXPECT_NEAR(world.GetTrans().y, 0, 1e-5);
	EXPECT_TRUE(world.Equals(TransMatrix(Point3(0, 5, 0)) * parent->GetNodeTM(0), 1e-5f));

	local->SetObjOffset(ScaleMatrix(Point3(2, 3, 4)) * TransMatrix(Point3(1, 0, 0)));
	ScaleValue s = local->GetObjOffsetScale();
	EXPECT_NEAR(s.s.x, 2, 1e-5);
	EXPECT_NEAR(s.s.y, 3, 1e-5);
	EXPECT_NEAR(s.s.z, 4, 1e-5);
	ip->ResetScene();
}
