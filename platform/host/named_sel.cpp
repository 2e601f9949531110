/*
 * Keeps named selections as three parallel arrays in which one index stands for one set's name,
 * bits and id, so they must grow and shrink together. The list owns the names and bit arrays and
 * copies what it is given. Saving nests a name, an id and packed bits inside one chunk per set,
 * and loading builds a separate list before replacing this one. The bit array's own storage form,
 * with the same packing, is here too.
 */
#include <cstring>

#include "host/named_sel.h"

GenericNamedSelSetList& GenericNamedSelSetList::operator=(const GenericNamedSelSetList& o)
{
	// Without this test, Clear would destroy the very sets about to be copied.
	if (this == &o)
		return *this;
	Clear();
	for (int i = 0; i < o.Count(); ++i)
		AppendSet(*o.sets[i], o.ids[i], *o.names[i]);
	return *this;
}

GenericNamedSelSetList::~GenericNamedSelSetList()
{
	Clear();
}

void GenericNamedSelSetList::Clear()
{
	// The arrays hold plain pointers, so the objects must be deleted before the arrays are freed.
	for (int i = 0; i < Count(); ++i)
	{
		delete names[i];
		delete sets[i];
	}
	names.zfree();
	sets.zfree();
	ids.zfree();
}

// Nothing keeps names unique, so with duplicates the first one is found, and RemoveSet and
// RenameSet act on that one.
int GenericNamedSelSetList::FindSet(const TSTR& name) const
{
	for (int i = 0; i < Count(); ++i)
		if (*names[i] == name)
			return i;
	return -1;
}

BitArray* GenericNamedSelSetList::GetSet(const TSTR& name)
{
	const int i = FindSet(name);
	return i < 0 ? nullptr : sets[i];
}

// The pointer still belongs to the list and is good only until the set is removed or the list
// cleared.
BitArray* GenericNamedSelSetList::GetSet(DWORD_t id)
{
	for (int i = 0; i < Count(); ++i)
		if (ids[i] == id)
			return sets[i];
	return nullptr;
}

BitArray* GenericNamedSelSetList::GetSetByIndex(int index)
{
	return index >= 0 && index < Count() ? sets[index] : nullptr;
}

void GenericNamedSelSetList::AppendSet(const BitArray& nset, DWORD_t id, const TSTR& name)
{
	auto* b = new BitArray(nset);
	auto* n = new TSTR(name);
	sets.Append(1, &b);
	names.Append(1, &n);
	ids.Append(1, &id);
}

void GenericNamedSelSetList::DeleteSetByIndex(int index)
{
	if (index < 0 || index >= Count())
		return;
	// Later sets move down by one, so an index held by a caller may then mean another set.
	delete sets[index];
	delete names[index];
	sets.Delete(index, 1);
	names.Delete(index, 1);
	ids.Delete(index, 1);
}

BOOL GenericNamedSelSetList::RemoveSet(const TSTR& name)
{
	const int i = FindSet(name);
	if (i < 0)
		return FALSE;
	DeleteSetByIndex(i);
	return TRUE;
}

BOOL GenericNamedSelSetList::RenameSet(const TSTR& oldName, const TSTR& newName)
{
	const int i = FindSet(oldName);
	if (i < 0)
		return FALSE;
	*names[i] = newName;
	return TRUE;
}

void GenericNamedSelSetList::SetSize(int size)
{
	// TRUE keeps the bits already set when the size changes.
	for (int i = 0; i < Count(); ++i)
		sets[i]->SetSize(size, TRUE);
}

bool GenericNamedSelSetList::operator==(const GenericNamedSelSetList& o) const
{
	if (Count() != o.Count())
		return false;
	// Order counts: the same sets in another order compare as different.
	for (int i = 0; i < Count(); ++i)
		if (*names[i] != *o.names[i] || !(*sets[i] == *o.sets[i]) || ids[i] != o.ids[i])
			return false;
	return true;
}

namespace
{
constexpr USHORT CH_SET = 0x2845, CH_NAME = 0x2846, CH_BITS = 0x2847, CH_ID = 0x2848;
}

IOResult GenericNamedSelSetList::Save(ISave* s)
{
	ULONG w;
	for (int i = 0; i < Count(); ++i)
	{
		s->BeginChunk(CH_SET);
		s->BeginChunk(CH_NAME);
		s->WriteCString(names[i]->c_str());
		s->EndChunk();
		s->BeginChunk(CH_ID);
		s->Write(&ids[i], 4, &w);
		s->EndChunk();
		s->BeginChunk(CH_BITS);
		const int32_t n = sets[i]->GetSize();
		s->Write(&n, 4, &w);
		// Eight bits to a byte, lowest first, so a set of 10 elements takes two bytes after its
		// count.
		std::vector<uint8_t> bytes((size_t(n) + 7) / 8);
		for (int k = 0; k < n; ++k)
			bytes[size_t(k / 8)] |= uint8_t((*sets[i])[k] << (k % 8));
		s->Write(bytes.data(), ULONG(bytes.size()), &w);
		s->EndChunk();
		s->EndChunk();
	}
	return IO_OK;
}

IOResult GenericNamedSelSetList::Load(ILoad* l)
{
	// Filled on the side so that a half-read list is never taken over. On failure this list is
	// cleared rather than left with its old sets.
	GenericNamedSelSetList list;
	IOResult r;
	auto fail = [this]()
	{
		Clear();
		return IO_ERROR;
	};
	while ((r = l->OpenChunk()) == IO_OK)
	{
		if (l->CurChunkID() != CH_SET)
		{
			l->CloseChunk(); // a later version's chunk
			continue;
		}
		TSTR name;
		DWORD_t id = 0;
		BitArray bits;
		bool gotName = false, gotBits = false;
		IOResult in;
		while ((in = l->OpenChunk()) == IO_OK)
		{
			ULONG n;
			switch (l->CurChunkID())
			{
				case CH_NAME:
				{
					char* s = nullptr;
					if (l->ReadCStringChunk(&s) != IO_OK)
						return fail();
					name = s;
					gotName = true;
					break;
				}
				case CH_ID:
					if (l->Read(&id, 4, &n) != IO_OK)
						return fail();
					break;
				case CH_BITS:
				{
					int32_t size = 0;
					// The 4 is the count just read. A chunk of 6 bytes leaves 2 for the bits,
					// which fits sizes 9 to 16.
					if (l->Read(&size, 4, &n) != IO_OK || size < 0 ||
					    (size_t(size) + 7) / 8 != size_t(l->CurChunkLength() - 4))
						return fail(); // the size must match the bytes that follow
					std::vector<uint8_t> bytes((size_t(size) + 7) / 8);
					if (!bytes.empty() && l->Read(bytes.data(), ULONG(bytes.size()), &n) != IO_OK)
						return fail();
					bits.SetSize(size);
					for (int k = 0; k < size; ++k)
						bits.Set(k, (bytes[size_t(k / 8)] >> (k % 8)) & 1);
					gotBits = true;
					break;
				}
				default:
					break;
			}
			l->CloseChunk();
		}
		// A set needs its name and bits, in either order; a missing id is accepted and stays 0.
		if (in != IO_END || !gotName || !gotBits)
			return fail();
		list.AppendSet(bits, id, name);
		l->CloseChunk();
	}
	if (r != IO_END)
		return fail();
	*this = list;
	return IO_OK;
}

PatchNamedSelClip::~PatchNamedSelClip()
{
	// The clip owns its bit arrays, so they are deleted with it.
	for (int i = 0; i < sets.Count(); ++i)
		delete sets[i];
}

// The bit array's own chunk form.

int BitArray::Save(ISave* s) const
{
	// Opens no chunk of its own: the caller must have one open, and Load reads from the current
	// chunk in the same way.
	ULONG w;
	const int32_t n = GetSize();
	s->Write(&n, 4, &w);
	std::vector<uint8_t> bytes((size_t(n) + 7) / 8);
	for (int k = 0; k < n; ++k)
		bytes[size_t(k / 8)] |= uint8_t((*this)[k] << (k % 8));
	if (!bytes.empty())
		s->Write(bytes.data(), ULONG(bytes.size()), &w);
	return IO_OK;
}

int BitArray::Load(ILoad* l)
{
	ULONG n;
	int32_t size = 0;
	// The chunk may be longer than the bits need, where the named sets demand an exact fit. This
	// array is resized only after every read has succeeded, so a failure leaves it unchanged.
	if (l->Read(&size, 4, &n) != IO_OK || size < 0 || (size_t(size) + 7) / 8 > size_t(l->CurChunkLength() - 4))
		return IO_ERROR;
	std::vector<uint8_t> bytes((size_t(size) + 7) / 8);
	if (!bytes.empty() && l->Read(bytes.data(), ULONG(bytes.size()), &n) != IO_OK)
		return IO_ERROR;
	SetSize(size);
	for (int k = 0; k < size; ++k)
		Set(k, (bytes[size_t(k / 8)] >> (k % 8)) & 1);
	return IO_OK;
}
