// A small registered object graph for the serial reader: versions, containers, plain and
// polymorphic pointers. Objects made while reading are tracked, so that every input ends with
// them all freed whatever the reader left half built.
#ifndef VYX_FUZZ_GRAPH_H
#define VYX_FUZZ_GRAPH_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/bit_set.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/ucstring.h"

namespace VYXFUZZ
{

class CTracked : public VXMISC::IStreamable
{
public:
	CTracked() { live().insert(this); }
	~CTracked() override { live().erase(this); }
	static std::set<CTracked*>& live()
	{
		static std::set<CTracked*> objects;
		return objects;
	}
	static void freeAll()
	{
		while (!live().empty())
			delete *live().begin();
	}
};

class CLeaf : public CTracked
{
public:
	VXMISC_DECLARE_CLASS(CLeaf)
	VXMISC::sint32 Value = 0;
	std::string Text;
	void serial(VXMISC::IStream& f) override
	{
		VXMISC::uint32 version = f.serialVersion(2);
		f.serial(Value);
		if (version >= 1)
			f.serial(Text);
	}
};

class CNode : public CTracked
{
public:
	VXMISC_DECLARE_CLASS(CNode)
	std::vector<VXMISC::uint32> Ints;
	std::map<std::string, VXMISC::sint32> Table;
	std::list<std::string> Names;
	VXMISC::ucstring Title;
	VXMISC::CBitSet Bits;
	CNode* Next = nullptr;
	CLeaf* Leaf = nullptr;
	std::vector<VXMISC::IStreamable*> Children;
	std::vector<CLeaf*> Leaves;
	// Every other basic type a record holds.
	VXMISC::sint8 Small = 0;
	char Letter = 0;
	VXMISC::sint16 Short = 0;
	VXMISC::uint16 UShort = 0;
	VXMISC::sint64 Big = 0;
	double Real = 0;
	bool Flag = false;
	std::vector<VXMISC::sint8> Bytes;
	VXMISC::uint8 Raw[4] = {};
	void serial(VXMISC::IStream& f) override
	{
		VXMISC::uint32 version = f.serialVersion(4);
		f.serial(Ints, Table);
		if (version >= 1)
			f.serial(Names, Title);
		if (version >= 2)
			f.serial(Bits);
		f.serialPtr(Next);
		f.serialPtr(Leaf);
		f.serialStreamableCont(Children);
		if (version >= 3)
			f.serialPointerCont(Leaves);
		if (version >= 4)
		{
			f.serial(Small, Letter, Short, UShort);
			f.serial(Big, Real, Flag);
			f.serialCont(Bytes);
			f.serialBuffer(Raw, sizeof(Raw));
		}
	}
};

inline void registerGraphClasses()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	VXMISC::CClassRegistry::initRegistry();
	VXMISC_REGISTER_CLASS(CLeaf);
	VXMISC_REGISTER_CLASS(CNode);
}

// Reads a graph as written by writeGraph, freeing whatever the reader made.
inline void readGraph(VXMISC::IStream& f)
{
	registerGraphClasses();
	CNode* root = nullptr;
	VXMISC::IStreamable* any = nullptr;
	try
	{
		f.xmlPush("GRAPH");
		f.serialPtr(root);
		f.serialIStreamable(any);
		f.xmlPop();
	}
	catch (...)
	{
		CTracked::freeAll();
		throw;
	}
	CTracked::freeAll();
}

// Writes a graph of n nodes in a chain, each with leaves, containers and a back reference.
inline void writeGraph(VXMISC::IStream& f, int n)
{
	registerGraphClasses();
	CNode* first = nullptr;
	CNode* prev = nullptr;
	for (int i = 0; i < n; ++i)
	{
		CNode* node = new CNode;
		node->Ints = {VXMISC::uint32(i), 7, 0xffffffffu};
		node->Table["k" + std::to_string(i)] = -i;
		node->Names = {"a", "bc"};
		node->Title = VXMISC::ucstring("title");
		node->Bits.resize(VXMISC::uint32(5 + 9 * i));
		node->Bits.set(1);
		node->Leaf = new CLeaf;
		node->Leaf->Value = i;
		node->Leaf->Text = "leaf";
		node->Children.push_back(node->Leaf);
		node->Children.push_back(new CLeaf);
		node->Leaves.push_back(node->Leaf);
		node->Small = VXMISC::sint8(-3 - i);
		node->Letter = 'q';
		node->Short = -300;
		node->UShort = 60000;
		node->Big = -(VXMISC::sint64(1) << 40) - i;
		node->Real = 0.125 * i - 1e-3;
		node->Flag = (i & 1) != 0;
		node->Bytes = {-1, 0, 127};
		node->Raw[3] = VXMISC::uint8(200 + i);
		if (prev)
			prev->Next = node;
		else
			first = node;
		prev = node;
	}
	if (prev)
		prev->Next = first;
	VXMISC::IStreamable* any = first ? static_cast<VXMISC::IStreamable*>(first->Leaf) : nullptr;
	// One root element in XML streams; nothing in binary ones.
	f.xmlPush("GRAPH");
	f.serialPtr(first);
	f.serialIStreamable(any);
	f.xmlPop();
	CTracked::freeAll();
}

} // namespace VYXFUZZ

#endif
