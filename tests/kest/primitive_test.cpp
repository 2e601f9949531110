/*
 * Checks the primitive tree in memory and its binary stream form: child order and ownership,
 * attach and link hooks, properties, path lookup, deep copies and reading of damaged data. The
 * classes are registered by a start hook before the tests rely on them, since the stream creates
 * objects by their class. Nodes passed to addChild belong to the parent once it returns true;
 * after a refusal or an unlink they belong to the caller again. Tests that watch hooks share one
 * journal between their nodes and clear it just before the step they examine.
 */
#include <gtest/gtest.h>

#include "kest_test_support.h"
#include "vyx/kest/primitive.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/mem_stream.h"

using namespace VXKEST;
using namespace VXKESTTEST;

namespace
{
// A program using primitives starts its context and registers the classes once.
VXTEST::StartHook RegisterClasses(
    []
    {
	    VXMISC::IVyxContext::getInstance();
	    registerPrimitiveClasses();
    });

// Records the hooks it receives, in order, in a shared journal.
class CHookNode : public CPrimNode
{
public:
	CHookNode(const char* tag, std::vector<std::string>& journal) : Tag(tag), Journal(&journal) {}
	// Returns the same type, so hooks called on a copy would be recorded too. A plain node would
	// hide them from the clone test.
	IPrimitive* clone() const override { return new CHookNode(*this); }
	void onAttachToParent() override { Journal->push_back(Tag + ":attach"); }
	void onDetachFromParent() override { Journal->push_back(Tag + ":detach"); }
	void onBranchLink() override { Journal->push_back(Tag + ":link"); }
	void onBranchUnlink() override { Journal->push_back(Tag + ":unlink"); }
	std::string Tag;
	// Not owned. Copies share it, and it must outlive each node that holds it.
	std::vector<std::string>* Journal;
};
} // namespace

TEST(KestTree, InsertionRenumbersAndRefusesPastTheEnd)
{
	CPrimNode root;
	IPrimitive *a = new CPrimNode, *b = new CPrimNode, *c = new CPrimNode;
	ASSERT_TRUE(root.addChild(a));
	ASSERT_TRUE(root.addChild(b));
	ASSERT_TRUE(root.addChild(c, 2)); // index equal to the count appends
	IPrimitive* front = new CPrimNode;
	// Inserting at 0 moves the others up by one: a, b and c go from 0, 1, 2 to 1, 2, 3.
	ASSERT_TRUE(root.addChild(front, 0));
	uint32 index;
	const IPrimitive* kids[] = {front, a, b, c};
	for (uint32 i = 0; i < 4; ++i)
	{
		ASSERT_TRUE(root.getChildIndex(index, kids[i]));
		EXPECT_EQ(index, i);
		EXPECT_EQ(kids[i]->getParent(), &root);
	}

	CPrimNode* late = new CPrimNode;
	// Index 6 lies beyond the count of 4, the highest index accepted. The refused node keeps a
	// null parent and remains the caller's, which is why it is deleted further down.
	EXPECT_FALSE(root.addChild(late, 6));
	EXPECT_EQ(root.getNumChildren(), 4u);
	EXPECT_EQ(late->getParent(), nullptr);

	// One owner and no cycle: a parented primitive, the primitive itself and its root are refused.
	EXPECT_FALSE(late->addChild(a));
	EXPECT_FALSE(root.addChild(&root));
	ASSERT_TRUE(late->addChild(new CPrimNode));
	IPrimitive* grandChild;
	ASSERT_TRUE(late->getChild(grandChild, 0));
	// late is the root above grandChild, so accepting it would close a loop in the tree.
	EXPECT_FALSE(grandChild->addChild(late));
	delete late;

	// Removal renumbers; a stranger is never taken for the child at its place.
	CPrimNode stranger;
	EXPECT_FALSE(root.removeChild(&stranger));
	ASSERT_TRUE(root.removeChild(front));
	ASSERT_TRUE(root.getChildIndex(index, c));
	// c was at 3 and moves down to 2 once the node at 0 is gone.
	EXPECT_EQ(index, 2u);
}

TEST(KestTree, HooksOfUnlinkAndRemove)
{
	// Declared before the root, so it is destroyed after the nodes that point to it.
	std::vector<std::string> journal;
	CPrimNode root;
	CHookNode* parent = new CHookNode("p", journal);
	parent->addChild(new CHookNode("c1", journal));
	parent->addChild(new CHookNode("c2", journal));
	// Drops whatever was recorded while the subtree was put together.
	journal.clear();
	ASSERT_TRUE(root.addChild(parent));
	// Attach goes to the added node alone, while link goes through its whole branch, parent first
	// and then the children in order.
	EXPECT_EQ(journal, (std::vector<std::string>{"p:attach", "p:link", "c1:link", "c2:link"}));

	journal.clear();
	ASSERT_TRUE(root.unlinkChild(parent));
	// Unlinking mirrors this: one detach for the node, then unlink through the branch. The node
	// stays alive and is added again below.
	EXPECT_EQ(journal, (std::vector<std::string>{"p:detach", "p:unlink", "c1:unlink", "c2:unlink"}));
	EXPECT_EQ(parent->getParent(), nullptr);
	EXPECT_EQ(root.getNumChildren(), 0u);

	ASSERT_TRUE(root.addChild(parent));
	journal.clear();
	// The cast selects the overload that takes an index. A plain 0 could equally be a null
	// pointer, and the call would be ambiguous.
	ASSERT_TRUE(root.removeChild(uint32(0)));
	// Unlike unlinkChild, removeChild is expected to call no hook on the branch.
	EXPECT_TRUE(journal.empty());
}

TEST(KestTree, PropertiesByIndexAndName)
{
	VXTEST::CTextLogCapture log;
	CPrimNode p;
	ASSERT_TRUE(p.addPropertyByName("b", str("B")));
	ASSERT_TRUE(p.addPropertyByName("a", new CPropertyStringArray({"x", "y"})));
	ASSERT_TRUE(p.addPropertyByName("c", new CPropertyColor));
	CPropertyString* second = str("other");
	// A name can be used once per primitive. The refused property was not taken over, so the test
	// deletes it.
	EXPECT_FALSE(p.addPropertyByName("b", second));
	delete second;

	std::string name;
	const IProperty* prop;
	ASSERT_TRUE(p.getProperty(uint32(0), name, prop));
	// Properties are ordered by name and not by insertion: "b" was added first, yet index 0 is
	// "a".
	EXPECT_EQ(name, "a");
	EXPECT_FALSE(p.getProperty(5, name, prop));
	EXPECT_TRUE(log.contains("VXKEST::IPrimitive::getProperty : invalid index (index : 5, size : 3)."));

	std::string value;
	EXPECT_TRUE(p.getPropertyByName("b", value));
	EXPECT_EQ(value, "B");
	size_t before = log.lines();
	EXPECT_FALSE(p.getPropertyByName("absent", value));
	// A missing name is an ordinary outcome and logs nothing, whereas a property of the wrong type
	// also returns false but leaves a message.
	EXPECT_EQ(log.lines(), before);
	EXPECT_FALSE(p.getPropertyByName("a", value));
	EXPECT_TRUE(log.contains("VXKEST::IPrimitive::getPropertyByName : property (a) in not a string."));
	VXMISC::CRGBA color;
	EXPECT_FALSE(p.getPropertyByName("b", color));
	EXPECT_TRUE(log.contains("property (b) in not a color."));

	// Removal hands the object back.
	IProperty* taken;
	// The pointer is fetched before the removal because the name no longer leads to it afterwards.
	ASSERT_TRUE(p.getPropertyByName("a", taken));
	ASSERT_TRUE(p.removePropertyByName("a"));
	delete taken;
	EXPECT_FALSE(p.removeProperty(7));
	EXPECT_TRUE(log.contains("VXKEST::IPrimitive::removeProperty : invalid index (index : 7, size : 2)."));
}

TEST(KestTree, FindByPath)
{
	VXTEST::CTextLogCapture log;
	CPrimNode root;
	IPrimitive* group = make<CPrimNode>("Group");
	IPrimitive* leaf = make<CPrimPoint>("leaf");
	IPrimitive* odd = new CPrimNode;
	// Its text would match "leaf" if case is ignored, but a class held in a string array is not
	// accepted. The search logs this and goes on to the next sibling.
	odd->addPropertyByName("class", new CPropertyStringArray({"LEAF"}));
	root.addChild(group);
	group->addChild(new CPrimNode); // no class: never matches
	group->addChild(odd);
	group->addChild(leaf);

	EXPECT_EQ(leaf->findByPath(""), leaf);
	// A leading "//" starts from the root of the tree, whichever node the search is called on.
	EXPECT_EQ(leaf->findByPath("//"), &root);
	// The root has no parent to step up to, so the result is null and not the root itself.
	EXPECT_EQ(root.findByPath(".."), nullptr);
	EXPECT_EQ(root.findByPath("group/LEAF"), leaf);
	// Two steps up lead from leaf through the group to the root, then the names lead down again.
	// Names match regardless of case.
	EXPECT_EQ(leaf->findByPath("../../GROUP/Leaf"), leaf);
	EXPECT_EQ(leaf->findByPath("//gRoUp"), group);
	EXPECT_EQ(root.findByPath("group/none"), nullptr);
	EXPECT_TRUE(log.contains("property (class) in not a string."));
}

TEST(KestTree, CloneCopiesEverythingAndCallsNoHook)
{
	std::vector<std::string> journal;
	CPrimNode root;
	root.setComment("top");
	// The second argument sets the default mark, which a copy has to keep.
	CPropertyString* def = new CPropertyString("d", true);
	root.addPropertyByName("def", def);
	CPrimPoint* point = make<CPrimPoint>("pt", "first");
	point->Point = CPrimVertex(1.f, 2.f, 3.f);
	point->Point.Selected = true;
	point->Angle = 0.25f;
	root.addChild(new CPrimNode);
	root.addChild(point);
	root.addChild(new CHookNode("h", journal));
	// Removes the entries made while building, so that a hook called by clone stands out.
	journal.clear();

	IPrimitive* copy = root.clone();
	EXPECT_TRUE(journal.empty());
	EXPECT_EQ(copy->getComment(), "top");
	IProperty* prop;
	ASSERT_TRUE(copy->getPropertyByName("def", prop));
	// The property must be a new object; sharing it would have both trees delete it.
	EXPECT_NE(prop, def);
	EXPECT_TRUE(prop->Default);
	IPrimitive* child;
	ASSERT_TRUE(copy->getChild(child, 1));
	// Children of the copy must point to the copy, not to the tree they were cloned from.
	EXPECT_EQ(child->getParent(), copy);
	uint32 index;
	ASSERT_TRUE(copy->getChildIndex(index, child));
	EXPECT_EQ(index, 1u);
	CPrimPoint* copiedPoint = dynamic_cast<CPrimPoint*>(child);
	ASSERT_NE(copiedPoint, nullptr);
	EXPECT_EQ(copiedPoint->Point, point->Point);
	EXPECT_TRUE(copiedPoint->Point.Selected);
	EXPECT_EQ(copiedPoint->Angle, 0.25f);
	EXPECT_EQ(copiedPoint->getName(), "first");
	delete copy;

	// Assigning a descendant into its ancestor copies it before the old tree goes.
	IPrimitive* first;
	ASSERT_TRUE(root.getChild(first, 1));
	// The cast selects the assignment of the base class, which accepts any kind of primitive. The
	// source is a child of the target, so clearing the target first would destroy what is being
	// copied.
	static_cast<IPrimitive&>(root) = *first;
	// The root takes over the children of the point, which has none, together with its properties.
	// The pointers to the former children are no longer valid from here on.
	EXPECT_EQ(root.getNumChildren(), 0u);
	EXPECT_EQ(root.getName(), "first");
}

TEST(KestStream, BinaryRoundTripAndDamage)
{
	CPrimNode root;
	root.addPropertyByName("name", str("r"));
	CPrimZone* zone = make<CPrimZone>("z");
	zone->Points = {CPrimVertex(0, 0, 0), CPrimVertex(1, 0, 0), CPrimVertex(1, 1, 2)};
	zone->Points[1].Selected = true;
	CPropertyColor* color = new CPropertyColor;
	color->Color.set(1, 2, 3, 4);
	zone->addPropertyByName("color", color);
	root.addChild(zone);
	CPrimPath* path = make<CPrimPath>("p");
	path->Points = {CPrimVertex(5, 6, 7)};
	path->addPropertyByName("list", new CPropertyStringArray({"a", "", "b"}, true));
	zone->addChild(path);
	root.addChild(make<CPrimPoint>("pt"));

	VXMISC::CMemStream out(false);
	IPrimitive* w = &root;
	// serialIStreamable takes a reference to a base pointer because it also creates objects when
	// reading, so a variable of exactly that type is needed.
	VXMISC::IStreamable* ws = w;
	out.serialIStreamable(ws);
	std::vector<VXMISC::uint8> bytes(out.buffer(), out.buffer() + out.length());

	// Returns a tree that the caller must delete. The pointer starts as null, so the delete in the
	// handler does nothing if reading fails before a root exists.
	auto readBack = [](const std::vector<VXMISC::uint8>& data)
	{
		VXMISC::CMemStream in(true);
		in.fillFrom(data.data(), VXMISC::uint32(data.size()));
		// The stream hands over the root it created even when its read fails.
		VXMISC::IStreamable* p = nullptr;
		try
		{
			in.serialIStreamable(p);
		}
		catch (...)
		{
			delete p;
			throw;
		}
		return p;
	};
	VXMISC::IStreamable* readObject = readBack(bytes);
	IPrimitive* read = dynamic_cast<IPrimitive*>(readObject);
	ASSERT_NE(read, nullptr);
	VXMISC::CMemStream again(false);
	VXMISC::IStreamable* rs = read;
	again.serialIStreamable(rs);
	// Equal bytes after a second writing cover each streamed value without comparing the trees
	// field by field.
	EXPECT_EQ(std::vector<VXMISC::uint8>(again.buffer(), again.buffer() + again.length()), bytes);
	const IPrimitive* z;
	ASSERT_TRUE(read->getChild(z, 0));
	EXPECT_EQ(z->getParent(), read);
	delete readObject;

	// Every truncation and a damaged byte everywhere: an engine exception or a tree, never a crash.
	for (size_t len = 0; len < bytes.size(); ++len)
	{
		std::vector<VXMISC::uint8> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(len));
		// The delete frees the tree should a truncated stream be read without an exception, in
		// which case the check fails without a leak.
		EXPECT_THROW(delete readBack(cut), VXMISC::Exception) << len;
	}
	// Each byte is replaced in turn by three values. Some replacements change nothing or merely
	// alter a number, so a complete tree is a valid result too. An exception of another type is
	// not caught here and fails the test.
	for (size_t i = 0; i < bytes.size(); ++i)
	{
		for (VXMISC::uint8 value : {VXMISC::uint8(0x00), VXMISC::uint8(0x01), VXMISC::uint8(0xFF)})
		{
			std::vector<VXMISC::uint8> damaged = bytes;
			damaged[i] = value;
			try
			{
				delete readBack(damaged);
			}
			catch (const VXMISC::Exception&)
			{
			}
		}
	}
}

TEST(KestStream, NestingIsBounded)
{
	// The accepted depth must lie between these two values: 200 has to load and 300 has to be
	// refused.
	for (int depth : {200, 300})
	{
		CPrimNode* root = new CPrimNode;
		IPrimitive* tip = root;
		// Starts at 1 because the root counts as the first level, so depth 200 means the root and
		// 199 nodes below it.
		for (int i = 1; i < depth; ++i)
		{
			IPrimitive* child = new CPrimNode;
			tip->addChild(child);
			tip = child;
		}
		VXMISC::CMemStream out(false);
		VXMISC::IStreamable* ws = root;
		out.serialIStreamable(ws);
		delete root;

		VXMISC::CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		VXMISC::IStreamable* p = nullptr;
		try
		{
			in.serialIStreamable(p);
			// Reached after a successful read, so a tree of 300 levels that loads fails here.
			EXPECT_EQ(depth, 200);
		}
		catch (const VXMISC::EInvalidDataStream& e)
		{
			EXPECT_EQ(depth, 300);
			EXPECT_NE(std::string(e.what()).find("Primitive tree too deep"), std::string::npos);
		}
		// Runs on both paths, since a refused read can still hand over the root it had created.
		delete p;
	}
}
