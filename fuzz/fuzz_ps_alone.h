// What the fuzz targets of particle elements read alone share: the editor's clipboard holds one
// polymorphic record of a kind (a particle, a bound object, a located), owned by nothing.
#ifndef VYX_FUZZ_PS_ALONE_H
#define VYX_FUZZ_PS_ALONE_H

#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/register_3d.h"
#include "vyx/misc/mem_stream.h"

namespace VYXFUZZ
{

inline void registerParticleClasses()
{
	static const bool done = []
	{
		VX3D::registerSerial3d();
		return true;
	}();
	(void)done;
}

// The record as a T with no owner (an engine exception otherwise), owned by the caller.
template <class T> std::unique_ptr<T> readAlone(VXMISC::IStream& s)
{
	VXMISC::IStreamable* object = nullptr;
	bool created = false;
	try
	{
		if (!s.serialIStreamable(object, created, &VXMISC::IStream::isStreamableOf<T>))
			throw VXMISC::EStream(s, "the record is not of the kind read alone");
	}
	catch (...)
	{
		if (created)
			delete object;
		throw;
	}
	std::unique_ptr<T> read(dynamic_cast<T*>(object));
	if (!read)
		throw VXMISC::EStream(s, "no record");
	if (read->getOwner())
		throw VXMISC::EStream(s, "a record read alone has no owner");
	return read;
}

// Reads the input alone, writes it back and reads that again; same compares the two reads.
template <class T> void readAloneTwice(const uint8_t* data, size_t size, bool (*same)(T& first, T& again))
{
	registerParticleClasses();
	VXMISC::CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<T> first = readAlone<T>(s);
	VXMISC::CMemStream out;
	VXMISC::IStreamable* p = first.get();
	out.serialIStreamable(p);
	VXMISC::CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	std::unique_ptr<T> again = readAlone<T>(back);
	if (!same(*first, *again))
		throw VXMISC::EStream("record changed in a round trip");
}

// A seed: the object written alone, then freed.
template <class T> void addAloneSeed(CFuzzSeeds& seeds, T* object)
{
	std::unique_ptr<T> owned(object);
	VXMISC::CMemStream s;
	VXMISC::IStreamable* p = object;
	s.serialIStreamable(p);
	seeds.add(s);
}

} // namespace VYXFUZZ

#endif
