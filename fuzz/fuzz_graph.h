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
	void serial(VXMISC::IStream& f) override
	{
		VXMISC::uint32 version = f.serialVersion(3);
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

} // namespace VYXFUZZ

#endif
