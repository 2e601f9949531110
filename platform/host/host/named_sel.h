// Host stand-in: named selection sets and the patch clipboard's sets.
#ifndef VX_HOST_NAMED_SEL_H
#define VX_HOST_NAMED_SEL_H

#include <memory>
#include <string>
#include <vector>

#include "host/chunk_io.h"
#include "host/max_types.h"

// Names, sets and ids, index-aligned; the list owns its sets.
class VXHOST_API GenericNamedSelSetList
{
public:
	GenericNamedSelSetList() = default;
	GenericNamedSelSetList(const GenericNamedSelSetList& o) { *this = o; }
	GenericNamedSelSetList& operator=(const GenericNamedSelSetList& o);
	~GenericNamedSelSetList();
	int Count() const { return sets.Count(); }
	// The set of that name (or index, or id), null when there is none.
	BitArray* GetSet(const TSTR& name);
	BitArray* GetSet(DWORD_t id);
	BitArray* GetSetByIndex(int index);
	int FindSet(const TSTR& name) const;
	TSTR& GetName(int index) { return *names[index]; }
	DWORD_t GetID(int index) const { return ids[index]; }
	void AppendSet(const BitArray& nset, DWORD_t id = 0, const TSTR& name = TSTR());
	BOOL RemoveSet(const TSTR& name);
	BOOL RenameSet(const TSTR& oldName, const TSTR& newName);
	void DeleteSetByIndex(int index);
	void SetSize(int size); // every set to that many bits, keeping what fits
	BitArray& operator[](int i) { return *sets[i]; }
	void Clear();
	// Chunks in the caller's chunk; a damaged stream gives IO_ERROR and an empty list.
	IOResult Save(ISave* s);
	IOResult Load(ILoad* l);
	bool operator==(const GenericNamedSelSetList& o) const;

	Tab<TSTR*> names;
	Tab<BitArray*> sets;
	Tab<DWORD_t> ids;
};

// The sets of one name, as the patch clipboard keeps them (one per edited node).
class VXHOST_API PatchNamedSelClip
{
public:
	explicit PatchNamedSelClip(const TSTR& n) : name(n) {}
	~PatchNamedSelClip();
	PatchNamedSelClip(const PatchNamedSelClip&) = delete;
	PatchNamedSelClip& operator=(const PatchNamedSelClip&) = delete;
	TSTR name;
	Tab<BitArray*> sets; // owned
};
constexpr int CLIP_P_VERT = 1, CLIP_P_PATCH = 2, CLIP_P_EDGE = 3;

#endif
