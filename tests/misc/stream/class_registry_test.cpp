/*
 * Checks a registry that creates objects from class names together with streams that write
 * pointers as ids. Where an object first appears, its id is followed by its body, with the class
 * name in between for polymorphic pointers; later appearances are the id alone, and null is id 0.
 * Reading reverses this and remembers each new object under its id, so shared and circular links
 * are restored. The registry is global and one test empties it, so the polymorphic tests call
 * registerTestClasses first. Objects made by a read are left to the test to free.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "vector_stream.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VXTEST::CRecordingXmlStream;
using VXTEST::CVectorStream;

namespace
{

using Bytes = std::vector<uint8>;

// An id takes eight bytes, low byte first; the ids used here fit in that first byte.
Bytes idBytes(uint8 id)
{
	return {id, 0, 0, 0, 0, 0, 0, 0};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes& p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// A plain object that may point to another (not owned) and to itself.
struct CNode
{
	uint32 Value = 0;
	CNode* Other = nullptr;
	// A node whose Other is null takes 20 bytes as a pointer record: 8 for its id, 4 for Value and
	// 8 for the null id.
	void serial(IStream& f)
	{
		f.serial(Value);
		f.serialPtr(Other);
	}
};

// Polymorphic test classes, registered once for the whole test binary. Objects are tracked so
// that a test can free whatever a read created, shared or not.
class CTracked : public IStreamable
{
public:
	// The constructor and destructor keep this set in step with the living objects, including
	// those the registry creates during a read.
	static inline std::set<CTracked*> Live;
	CTracked() { Live.insert(this); }
	~CTracked() override { Live.erase(this); }
};

// Frees the tracked objects created after `before` was taken.
void freeCreatedSince(const std::set<CTracked*>& before)
{
	// Collected first, because each delete erases from Live and would break a loop still running
	// over it.
	std::vector<CTracked*> created;
	for (CTracked* t : CTracked::Live)
		if (!before.count(t))
			created.push_back(t);
	for (CTracked* t : created)
		delete t;
}

class CTestShape : public CTracked
{
public:
	VXMISC_DECLARE_CLASS(CTestShape)
	uint16 Size = 0;
	void serial(IStream& f) override { f.serial(Size); }
};

class CTestGroup : public CTracked
{
public:
	VXMISC_DECLARE_CLASS(CTestGroup)
	std::vector<CTracked*> Children;
	IStreamable* Self = nullptr;
	// Children become a four-byte count and then pointer records. Self comes after them and, when
	// it points to the group itself, resolves to the object already entered under its id.
	void serial(IStream& f) override
	{
		f.serialStreamableCont(Children);
		f.serialIStreamable(Self);
	}
};

// Registered under a name that belongs to another class.
class CImpostor : public IStreamable
{
public:
	// checkClassType must notice that this name was registered by a different type.
	std::string getClassName() override { return "CTestShape"; }
	void serial(IStream&) override {}
};

// Classable but not serialisable.
class CNotStreamable : public IClassable
{
public:
	VXMISC_DECLARE_CLASS(CNotStreamable)
};

// Once per registry: a test may have released and refilled it.
void registerTestClasses()
{
	// Creating an instance tells whether the name is known, and the unique_ptr frees the probe.
	// Registering blindly would throw ERegisteredClass the second time.
	std::unique_ptr<IClassable> probe(CClassRegistry::create("CTestShape"));
	if (probe)
		return;
	VXMISC_REGISTER_CLASS(CTestShape);
	VXMISC_REGISTER_CLASS(CTestGroup);
	VXMISC_REGISTER_CLASS(CNotStreamable);
}

} // namespace

TEST(ClassRegistry, CreatesRegisteredClassesByName)
{
	registerTestClasses();
	EXPECT_EQ(CClassRegistry::create("CNeverRegistered"), nullptr);
	std::unique_ptr<IClassable> a(CClassRegistry::create("CTestShape"));
	std::unique_ptr<IClassable> b(CClassRegistry::create("CTestShape"));
	ASSERT_NE(a, nullptr);
	EXPECT_NE(a.get(), b.get());
	EXPECT_NE(dynamic_cast<CTestShape*>(a.get()), nullptr);
	EXPECT_EQ(CClassRegistry::create("ctestshape"), nullptr);

	EXPECT_TRUE(CClassRegistry::checkClassType(a.get()));
	CImpostor impostor;
	EXPECT_FALSE(CClassRegistry::checkClassType(&impostor));
}

TEST(ClassRegistry, SecondRegistrationKeepsTheFirst)
{
	registerTestClasses();
	VXTEST::CAssertCounter asserts;
	try
	{
		// The refusal must leave the table unchanged, so the code below creates by the same name
		// and checks that a CTestShape still comes back.
		CClassRegistry::registerClass("CTestShape", CTestGroup::creator, typeid(CTestGroup).name());
		ADD_FAILURE() << "second registration accepted";
	}
	catch (const ERegisteredClass& e)
	{
		EXPECT_STREQ(e.what(), "Class already registered");
	}
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "STOP");
	std::unique_ptr<IClassable> obj(CClassRegistry::create("CTestShape"));
	EXPECT_NE(dynamic_cast<CTestShape*>(obj.get()), nullptr);
}

TEST(ClassRegistry, WorksAfterARelease)
{
	CClassRegistry::releaseRegistry();
	EXPECT_EQ(CClassRegistry::create("CTestShape"), nullptr);
	CClassRegistry::releaseRegistry();
	// All three classes are put back, since registerTestClasses probes for CTestShape alone and
	// would return early with the other two missing.
	CClassRegistry::registerClass("CTestShape", CTestShape::creator, typeid(CTestShape).name());
	CClassRegistry::registerClass("CTestGroup", CTestGroup::creator, typeid(CTestGroup).name());
	CClassRegistry::registerClass("CNotStreamable", CNotStreamable::creator, typeid(CNotStreamable).name());
	std::unique_ptr<IClassable> obj(CClassRegistry::create("CTestGroup"));
	EXPECT_NE(obj, nullptr);
}

TEST(StreamPointers, NullAndSharedPlainPointers)
{
	CNode* null = nullptr;
	CVectorStream out;
	out.serialPtr(null);
	EXPECT_EQ(out.Bytes, idBytes(0));

	CNode target;
	target.Value = 0x11223344;
	CNode *a = &target, *b = &target;
	CVectorStream shared;
	// The first pointer writes id 1, Value with its low byte first and a zero id for Other; the
	// second adds only id 1.
	shared.serialPtr(a);
	shared.serialPtr(b);
	EXPECT_EQ(shared.Bytes, cat({idBytes(1), {0x44, 0x33, 0x22, 0x11}, idBytes(0), idBytes(1)}));

	shared.rewindForReading();
	CNode *ra = nullptr, *rb = nullptr;
	shared.serialPtr(ra);
	shared.serialPtr(rb);
	ASSERT_NE(ra, nullptr);
	EXPECT_EQ(ra, rb);
	EXPECT_EQ(ra->Value, 0x11223344u);
	EXPECT_EQ(ra->Other, nullptr);
	delete ra;

	// After a reset the next object is id 1 again.
	CVectorStream again;
	again.serialPtr(a);
	again.resetPointerTable();
	CNode other;
	CNode* c = &other;
	again.serialPtr(c);
	// The first record takes 8 + 4 + 8 = 20 bytes, so the id of the next object sits at bytes 20
	// to 27.
	EXPECT_EQ(Bytes(again.Bytes.begin() + 20, again.Bytes.begin() + 28), idBytes(1));
}

TEST(StreamPointers, IdsInAnyOrderResolve)
{
	// Ids not in the order a writer hands them out (7, 2, then 1), each referenced back after.
	CVectorStream s;
	// Each record is an id, Value and the id of Other: 7 points to null, 2 to 7, and 1 to 2. The
	// rest are bare back references.
	s.Bytes = cat({idBytes(7),
	               {1, 0, 0, 0},
	               idBytes(0),
	               idBytes(2),
	               {2, 0, 0, 0},
	               idBytes(7),
	               idBytes(1),
	               {3, 0, 0, 0},
	               idBytes(2),
	               idBytes(7),
	               idBytes(2),
	               idBytes(1)});
	s.rewindForReading();
	CNode* read[3] = {};
	for (CNode*& p : read)
		s.serialPtr(p);
	CNode *seven = read[0], *two = read[1], *one = read[2];
	ASSERT_TRUE(seven && two && one);
	EXPECT_EQ(seven->Value, 1u);
	EXPECT_EQ(two->Value, 2u);
	EXPECT_EQ(two->Other, seven);
	EXPECT_EQ(one->Value, 3u);
	EXPECT_EQ(one->Other, two);
	for (CNode* expected : {seven, two, one})
	{
		CNode* back = nullptr;
		s.serialPtr(back);
		EXPECT_EQ(back, expected);
	}
	delete seven;
	delete two;
	delete one;
}

TEST(StreamPointers, SelfReferenceRoundTrips)
{
	CNode loop;
	loop.Value = 5;
	loop.Other = &loop;
	CNode* p = &loop;
	CVectorStream s;
	s.serialPtr(p);
	// The inner id refers to an object whose body is still being handled, so the object must be in
	// the pointer table before its body is written or read. Otherwise the writer would recurse
	// without end.
	EXPECT_EQ(s.Bytes, cat({idBytes(1), {5, 0, 0, 0}, idBytes(1)}));
	s.rewindForReading();
	CNode* read = nullptr;
	s.serialPtr(read);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->Other, read);
	delete read;
}

TEST(StreamPointers, PolymorphicRecordsCarryTheClassName)
{
	registerTestClasses();
	CTestShape shape;
	shape.Size = 0x0102;
	IStreamable* p = &shape;
	CVectorStream s;
	s.serialIStreamable(p);
	const std::string name = "CTestShape";
	Bytes expected = cat({idBytes(1), {uint8(name.size()), 0, 0, 0}, Bytes(name.begin(), name.end()), {0x02, 0x01}});
	EXPECT_EQ(s.Bytes, expected);

	s.rewindForReading();
	IStreamable* read = nullptr;
	s.serialIStreamable(read);
	// Takes ownership before the assertion below, which can leave the test early.
	std::unique_ptr<IStreamable> owner(read);
	auto* readShape = dynamic_cast<CTestShape*>(read);
	ASSERT_NE(readShape, nullptr);
	EXPECT_EQ(readShape->Size, 0x0102);
}

TEST(StreamPointers, VectorOfPolymorphicPointersWithARepeat)
{
	registerTestClasses();
	CTestShape first, second;
	first.Size = 1;
	second.Size = 2;
	CTestGroup group;
	group.Children = {&first, &first, &second};
	group.Self = &group;
	IStreamable* p = &group;
	CVectorStream s;
	s.serialIStreamable(p);

	auto record = [](uint8 id, const std::string& n, Bytes body) {
		return cat({idBytes(id), {uint8(n.size()), 0, 0, 0}, Bytes(n.begin(), n.end()), body});
	};
	// Ids follow first appearance: the group is 1, first is 2 and second is 3. The repeated child
	// and Self are bare ids without a class name.
	Bytes expected = cat({idBytes(1),
	                      {10, 0, 0, 0},
	                      Bytes{'C', 'T', 'e', 's', 't', 'G', 'r', 'o', 'u', 'p'},
	                      {3, 0, 0, 0},
	                      record(2, "CTestShape", {1, 0}),
	                      idBytes(2),
	                      record(3, "CTestShape", {2, 0}),
	                      idBytes(1)});
	EXPECT_EQ(s.Bytes, expected);

	s.rewindForReading();
	// Taken before the read, so the three originals on the stack are left out of the clean-up.
	const std::set<CTracked*> before = CTracked::Live;
	IStreamable* read = nullptr;
	s.serialIStreamable(read);
	auto* g = dynamic_cast<CTestGroup*>(read);
	ASSERT_NE(g, nullptr);
	ASSERT_EQ(g->Children.size(), 3u);
	EXPECT_EQ(g->Children[0], g->Children[1]);
	EXPECT_NE(g->Children[0], g->Children[2]);
	EXPECT_EQ(dynamic_cast<CTestShape*>(g->Children[2])->Size, 2);
	EXPECT_EQ(g->Self, g);
	// Three new objects, the group and two shapes, although there are three child slots: the
	// repeated child is shared, not copied.
	EXPECT_EQ(CTracked::Live.size(), before.size() + 3);
	freeCreatedSince(before);
}

TEST(StreamPointers, BadPolymorphicRecords)
{
	registerTestClasses();
	auto recordOf = [](const std::string& n) {
		return cat({idBytes(1), {uint8(n.size()), 0, 0, 0}, Bytes(n.begin(), n.end()), {0, 0}});
	};
	for (const char* name : {"CUnknownClass", "CNotStreamable", ""})
	{
		// The first name is not registered, the second is registered but its class is not an
		// IStreamable, and the third is empty. All three give the same exception and leave the
		// pointer null.
		CVectorStream in(true, recordOf(name));
		IStreamable* p = nullptr;
		try
		{
			in.serialIStreamable(p);
			ADD_FAILURE() << name << " accepted";
		}
		catch (const EUnregisteredClass& e)
		{
			EXPECT_STREQ(e.what(), "Class not registered") << name;
		}
		EXPECT_EQ(p, nullptr);
	}
}

TEST(StreamPointers, BothFormsShareIdsAndRefuseMismatchedBackReferences)
{
	registerTestClasses();
	CTestShape shape;
	shape.Size = 3;
	CTestShape* plain = &shape;
	IStreamable* poly = &shape;
	CVectorStream s;
	s.serialPtr(plain);
	// serialPtr has already given the shape id 1, so the polymorphic form writes just that id,
	// with no class name.
	s.serialIStreamable(poly);
	EXPECT_EQ(s.Bytes, cat({idBytes(1), {3, 0}, idBytes(1)}));
	s.rewindForReading();
	CTestShape* readPlain = nullptr;
	IStreamable* readPoly = nullptr;
	s.serialPtr(readPlain);
	s.serialIStreamable(readPoly);
	EXPECT_EQ(static_cast<IStreamable*>(readPlain), readPoly);
	delete readPlain;

	// A back reference to an object of another class is damaged data, not a type pun.
	CVectorStream bad(true, cat({idBytes(1), {7, 0, 0, 0}, idBytes(0), idBytes(1), idBytes(1)}));
	CNode* node = nullptr;
	CTestShape* wrong = nullptr;
	// This read uses the first 20 bytes. The two ids left over feed one failing call each, because
	// a refused back reference has still consumed its id.
	bad.serialPtr(node);
	EXPECT_THROW(bad.serialPtr(wrong), EInvalidDataStream);
	EXPECT_THROW(bad.serialIStreamable(readPoly), EInvalidDataStream);
	delete node;
}

TEST(StreamPointers, BackPointersOnlyFindObjectsReadBefore)
{
	// Written as a plain pointer: null, then the object's first appearance, then a link back.
	CNode target;
	target.Value = 5;
	CNode *none = nullptr, *first = &target, *link = &target;
	CVectorStream s;
	s.serialBackPtr(none);
	s.serialPtr(first);
	s.serialBackPtr(link);
	EXPECT_EQ(s.Bytes, cat({idBytes(0), idBytes(1), {5, 0, 0, 0}, idBytes(0), idBytes(1)}));
	s.rewindForReading();
	// Starts non-null, so the check shows that a zero id really overwrites the pointer.
	CNode *readNone = &target, *readFirst = nullptr, *readLink = nullptr;
	s.serialBackPtr(readNone);
	// Has to come before the back pointer is read, since serialBackPtr looks ids up and creates
	// nothing itself.
	s.serialPtr(readFirst);
	s.serialBackPtr(readLink);
	EXPECT_EQ(readNone, nullptr);
	ASSERT_NE(readFirst, nullptr);
	EXPECT_EQ(readLink, readFirst);
	delete readFirst;

	// An id not met before, or one of another class, makes nothing.
	CVectorStream unknown(true, cat({idBytes(1), {5, 0, 0, 0}, idBytes(0)}));
	CNode* made = nullptr;
	EXPECT_THROW(unknown.serialBackPtr(made), EInvalidDataStream);
	EXPECT_EQ(made, nullptr);
	CVectorStream mismatch(true, cat({idBytes(1), {5, 0, 0, 0}, idBytes(0), idBytes(1)}));
	CNode* node = nullptr;
	CTestShape* wrong = nullptr;
	mismatch.serialPtr(node);
	EXPECT_THROW(mismatch.serialBackPtr(wrong), EInvalidDataStream);
	EXPECT_EQ(wrong, nullptr);
	delete node;
}

TEST(StreamPointers, TruncatedAndCorruptedGraphsThrow)
{
	registerTestClasses();
	CTestShape a, b;
	a.Size = 1;
	b.Size = 2;
	CTestGroup group;
	group.Children = {&a, &b, &a};
	group.Self = &group;
	IStreamable* p = &group;
	CVectorStream out;
	out.serialIStreamable(p);
	const Bytes bytes = out.Bytes;

	// Frees what was created on both paths, since a graph that fails halfway leaves its finished
	// parts behind, and rethrows the same exception so that the callers can judge its type.
	auto readAll = [](const Bytes& data)
	{
		const std::set<CTracked*> before = CTracked::Live;
		CVectorStream in(true, data);
		IStreamable* read = nullptr;
		try
		{
			in.serialIStreamable(read);
		}
		catch (...)
		{
			freeCreatedSince(before);
			throw;
		}
		freeCreatedSince(before);
	};
	// The graph takes 90 bytes and none is optional, so each shorter prefix, down to an empty
	// stream, must end in an exception.
	for (size_t len = 0; len < bytes.size(); ++len)
		EXPECT_THROW(readAll(Bytes(bytes.begin(), bytes.begin() + len)), VXMISC::Exception) << "length " << len;
	for (size_t at = 0; at < bytes.size(); ++at)
	{
		Bytes damaged = bytes;
		// The XOR changes the byte whatever its value. Some damage reads back without complaint,
		// such as a Size of 1 becoming 0x5B, so success is accepted too; an exception outside the
		// two families caught below fails the test.
		damaged[at] ^= 0x5a;
		try
		{
			readAll(damaged);
		}
		catch (const EStream&)
		{
		}
		catch (const ERegistry&)
		{
		}
	}
}

TEST(StreamPointers, XmlNodesOfPointers)
{
	registerTestClasses();
	CTestShape shape;
	IStreamable* p = &shape;
	CNode* null = nullptr;
	CRecordingXmlStream out;
	// The first appearance carries both an id and a class attribute, the second only the id. The
	// null plain pointer gives a PTR node with an id and no content.
	out.serialIStreamable(p);
	out.serialIStreamable(p);
	out.serialPtr(null);
	const std::vector<std::string> expected = {"<POLYPTR", "@id", "@class", ">",   "/", "<POLYPTR", "@id",
	                                           ">",        "/",   "<PTR",   "@id", ">", "/"};
	EXPECT_EQ(out.Events, expected);
}
