// Comparison-free sorting: bucket tables threaded into one list, and a three-layer table of two
// sorted layers around an unsorted one.
#ifndef VX3D_ORDERING_TABLE_H
#define VX3D_ORDERING_TABLE_H

#include <memory>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

// Each entry heads a chain whose tail leads to the next entry, so one walk with begin, get and
// next meets the values by ascending entry until get returns null. Chain nodes come from a pool
// that tables may share; after init or shareAllocator, reset must run on each sharing table before
// the first insert. The layered table walks two such tables with a plain vector between them.
// Values are held as raw pointers and never deleted here.
template <class T> class COrderingTable
{
public:
	struct CNode
	{
		T* Value = nullptr;
		CNode* Next = nullptr;
	};

	COrderingTable() : _Pool(std::make_shared<CPool>()) {}
	// A copy is empty, of the same size, with a pool of its own.
	COrderingTable(const COrderingTable& other) : _Pool(std::make_shared<CPool>()) { init(other._NbEntries); }
	COrderingTable& operator=(const COrderingTable& other)
	{
		// Without this test, assigning a table to itself would empty it.
		if (this != &other)
		{
			_Pool = std::make_shared<CPool>();
			init(other._NbEntries);
		}
		return *this;
	}

	void init(VXMISC::uint32 n)
	{
		_NbEntries = n;
		_Entries.assign(n, CNode());
		reset(0);
	}
	VXMISC::uint32 getSize() const { return _NbEntries; }

	// Room for that many insertions over every table sharing the pool.
	void reset(VXMISC::uint32 maxValues)
	{
		// Old node contents may stay, since insert writes both fields of a node before linking it.
		_Pool->Nodes.resize(maxValues > 0 ? maxValues : 1);
		_Pool->NextFree = 0;
		for (VXMISC::uint32 i = 0; i < _NbEntries; ++i)
		{
			_Entries[i].Value = nullptr;
			_Entries[i].Next = i + 1 < _NbEntries ? &_Entries[i + 1] : nullptr;
		}
		_Current = nullptr;
	}

	// Newest first within an entry. An entry past the table or a full pool writes nothing.
	void insert(VXMISC::uint32 entry, T* value)
	{
		vxassert(entry < _NbEntries);
		vxassert(_Pool->NextFree < _Pool->Nodes.size());
		// The pool can't grow here: chains hold raw pointers into Nodes, which a reallocation
		// would leave dangling.
		if (entry >= _NbEntries || _Pool->NextFree >= _Pool->Nodes.size())
			return;
		CNode& head = _Entries[entry];
		CNode& node = _Pool->Nodes[_Pool->NextFree++];
		// The head's old content moves into the node and the head takes the new value. Inserting A
		// then B in entry 0 gives B, A, a null node, then entry 1; that null is the head's initial
		// value, so even a first insertion uses up a node.
		node.Value = head.Value;
		node.Next = head.Next;
		head.Value = value;
		head.Next = &node;
	}

	void begin()
	{
		_Current = _NbEntries ? &_Entries[0] : nullptr;
		if (_Current && !_Current->Value)
			next();
	}
	T* get() const { return _Current ? _Current->Value : nullptr; }
	void next()
	{
		if (_Current)
			_Current = _Current->Next;
		// Null values mark empty entries and chain tails, so an inserted null is passed over as
		// well.
		while (_Current && !_Current->Value)
			_Current = _Current->Next;
	}

	void shareAllocator(const COrderingTable& other) { _Pool = other._Pool; }

private:
	struct CPool
	{
		std::vector<CNode> Nodes;
		size_t NextFree = 0;
	};
	std::shared_ptr<CPool> _Pool;
	VXMISC::uint32 _NbEntries = 0;
	std::vector<CNode> _Entries;
	CNode* _Current = nullptr;
};

template <class T> class CLayeredOrderingTable
{
public:
	CLayeredOrderingTable() { _Layer2.shareAllocator(_Layer0); }
	// Layers 0 and 2 of a copy have pools of their own.
	CLayeredOrderingTable(const CLayeredOrderingTable& other) = default;
	// Layers 0 and 2 come out empty, while the pointers of layer 1 are copied.
	CLayeredOrderingTable& operator=(const CLayeredOrderingTable& other) = default;

	void init(VXMISC::uint32 n)
	{
		_Layer0.init(n);
		_Layer2.init(n);
	}
	VXMISC::uint32 getSize() const
	{
		vxassert(_Layer0.getSize() == _Layer2.getSize());
		return _Layer0.getSize();
	}
	void reset(VXMISC::uint32 maxValues)
	{
		// With a shared pool, maxValues covers layers 0 and 2 together; layer 1 takes no nodes.
		_Layer0.reset(maxValues);
		_Layer1.clear();
		_Layer2.reset(maxValues);
	}
	void insert(VXMISC::uint layer, T* value, VXMISC::uint32 entry = 0)
	{
		switch (layer)
		{
			case 0:
				_Layer0.insert(entry, value);
				break;
			case 1:
				_Layer1.push_back(value);
				break;
			case 2:
				_Layer2.insert(entry, value);
				break;
			default:
				vxassert(0);
				break;
		}
	}
	void shareAllocator(const CLayeredOrderingTable& other)
	{
		_Layer0.shareAllocator(other._Layer0);
		_Layer2.shareAllocator(other._Layer0);
	}

	// Going backward swaps only the outer layers; entries still ascend within each.
	void begin(bool forward = true)
	{
		_Forward = forward;
		COrderingTable<T>& first = forward ? _Layer0 : _Layer2;
		first.begin();
		if (first.get())
			_CurrLayer = forward ? 0 : 2;
		else
			enterLayer1OrLast();
	}
	T* get()
	{
		switch (_CurrLayer)
		{
			case 0:
				return _Layer0.get();
			case 1:
				return _IndexInLayer1 < _Layer1.size() ? _Layer1[_IndexInLayer1] : nullptr;
			case 2:
				return _Layer2.get();
			default:
				vxassert(0);
				return nullptr;
		}
	}
	void next()
	{
		const VXMISC::uint8 first = _Forward ? 0 : 2;
		if (_CurrLayer == first)
		{
			COrderingTable<T>& t = _Forward ? _Layer0 : _Layer2;
			t.next();
			if (!t.get())
				enterLayer1OrLast();
		}
		else if (_CurrLayer == 1)
		{
			if (++_IndexInLayer1 >= _Layer1.size())
				enterLast();
		}
		else
			(_Forward ? _Layer2 : _Layer0).next();
	}

private:
	void enterLayer1OrLast()
	{
		if (!_Layer1.empty())
		{
			_CurrLayer = 1;
			_IndexInLayer1 = 0;
		}
		else
			enterLast();
	}
	// This layer may be empty too; get then returns null, which ends the walk.
	void enterLast()
	{
		_CurrLayer = _Forward ? 2 : 0;
		(_Forward ? _Layer2 : _Layer0).begin();
	}

	COrderingTable<T> _Layer0;
	std::vector<T*> _Layer1;
	COrderingTable<T> _Layer2;
	VXMISC::uint32 _IndexInLayer1 = 0;
	VXMISC::uint8 _CurrLayer = 0;
	bool _Forward = true;
};

} // namespace VX3D

#endif
