// A plug-in object class that keeps its own data in chunks, so that scene files carry it and
// recreate the object through its descriptor.
#include <cstring>
#include <string>
#include <vector>

#include "host/sdk.h"

namespace
{
constexpr USHORT TextChunk = 0x100, ValuesChunk = 0x200;

class CSavedObject final : public GeomObject
{
public:
	Class_ID ClassID() override { return Class_ID(0x5a7e0b1, 0x1); }
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "Saved Object"; }

	IOResult Save(ISave* s) override
	{
		// The interface asks for the count of bytes written; this object doesn't use it.
		ULONG w = 0;
		s->BeginChunk(TextChunk);
		s->WriteCString(Text.c_str());
		s->EndChunk();
		s->BeginChunk(ValuesChunk);
		// The integers go out back to back with no count before them, so the chunk's length is the
		// only record of how many there are: three values make 12 bytes, and Load gets 12 / 4 = 3
		// again.
		for (int v : Values)
			s->Write(&v, sizeof(v), &w);
		s->EndChunk();
		return IO_OK;
	}

	IOResult Load(ILoad* l) override
	{
		IOResult r;
		// OpenChunk ends the loop with IO_END once no chunk is left; a different code ends it too
		// and becomes an error at the return.
		while ((r = l->OpenChunk()) == IO_OK)
		{
			if (l->CurChunkID() == TextChunk)
			{
				char* s = nullptr;
				if (l->ReadCStringChunk(&s) != IO_OK)
					return IO_ERROR;
				Text = s;
			}
			else if (l->CurChunkID() == ValuesChunk)
			{
				if (l->CurChunkLength() % sizeof(int))
					return IO_ERROR;
				Values.resize(l->CurChunkLength() / sizeof(int));
				ULONG n = 0;
				// An empty list skips the read, since its data pointer may be null.
				if (!Values.empty() && l->Read(Values.data(), ULONG(Values.size() * sizeof(int)), &n) != IO_OK)
					return IO_ERROR;
			}
			else
				return IO_ERROR;
			l->CloseChunk();
		}
		return r == IO_END ? IO_OK : IO_ERROR;
	}

	std::string Text;
	std::vector<int> Values;
};

class CSavedDesc final : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	// The void pointer must hold an Animatable address, because the code that receives it casts it
	// back to that base first.
	void* Create(BOOL) override { return static_cast<Animatable*>(new CSavedObject); }
	const char* ClassName() override { return "Saved Object"; }
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	// Has to stay equal to CSavedObject::ClassID, as a scene file stores the object's ids and
	// finds this descriptor by them.
	Class_ID ClassID() override { return Class_ID(0x5a7e0b1, 0x1); }
	const char* Category() override { return "Vyx Tests"; }
} Desc;
} // namespace

extern "C"
{
	VXHOST_API const char* LibDescription()
	{
		return "Saved object";
	}
	VXHOST_API int LibNumberClasses()
	{
		return 1;
	}
	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		return i == 0 ? &Desc : nullptr;
	}
	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}
	// The tests set and read the object's data through these.
	VXHOST_API void savedObjectSet(Object* o, const char* text, const int* values, int n)
	{
		auto* s = dynamic_cast<CSavedObject*>(o);
		s->Text = text;
		s->Values.assign(values, values + n);
	}
	VXHOST_API const char* savedObjectText(Object* o)
	{
		auto* s = dynamic_cast<CSavedObject*>(o);
		return s ? s->Text.c_str() : nullptr;
	}
	VXHOST_API int savedObjectValue(Object* o, int i)
	{
		auto* s = dynamic_cast<CSavedObject*>(o);
		// The answer -1 stands for a foreign object or an index outside the list, so a stored -1
		// looks the same.
		return s && i >= 0 && size_t(i) < s->Values.size() ? s->Values[size_t(i)] : -1;
	}
}
