// What the patch modifier fuzz targets share: the one-quad host patch their nodes are edited on,
// and the reading of a modifier's chunks.
#ifndef VYX_FUZZ_PATCH_H
#define VYX_FUZZ_PATCH_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fpo.h"
#include "host/sdk.h"

namespace VYXFUZZ
{

// One quad on [0, 1] x [0, 1], its edge vectors spread along y = 0.5.
inline PatchMesh quad()
{
	PatchMesh m;
	m.setNumVerts(4);
	m.setNumVecs(12);
	m.setNumPatches(1);
	for (int i = 0; i < 4; ++i)
		m.verts[size_t(i)].p = Point3(i == 2 || i == 3 ? 1.f : 0.f, i == 1 || i == 2 ? 1.f : 0.f, 0.f);
	for (int i = 0; i < 12; ++i)
		m.vecs[size_t(i)].p = Point3(float(i) / 12.f, 0.5f, 0.f);
	Patch& p = m.patches[0];
	p.SetType(PATCH_QUAD);
	p.setVerts(0, 1, 2, 3);
	for (int i = 0; i < 8; ++i)
		p.vec[i] = 4 + i;
	for (int i = 0; i < 4; ++i)
		p.interior[i] = i;
	m.buildLinkages();
	return m;
}

// A modifier's chunks from the same bytes: its own, which must save and read again into one the
// same (as same says); then a node's data, given to apply with an object on the one-quad patch,
// which must save and read again too.
template <class TMod, class TData, class TSame, class TApply>
void readModifierChunks(const std::vector<uint8_t>& bytes, TSame same, TApply apply)
{
	TMod mod;
	{
		ILoad l(bytes);
		if (mod.Load(&l) == IO_OK)
		{
			ISave s;
			mod.Save(&s);
			TMod back;
			ILoad again(s.Bytes());
			if (back.Load(&again) != IO_OK || !same(mod, back))
				std::abort();
		}
	}
	LocalModData* ld = nullptr;
	ILoad l(bytes);
	const IOResult r = mod.LoadLocalData(&l, &ld);
	std::unique_ptr<LocalModData> owned(ld);
	if (r == IO_OK && ld)
	{
		auto* d = static_cast<TData*>(ld);
		PatchObject host;
		host.patch = quad();
		FPO object(host);
		apply(*d, object);
		ISave s;
		mod.SaveLocalData(&s, d);
		LocalModData* back = nullptr;
		ILoad again(s.Bytes());
		if (mod.LoadLocalData(&again, &back) != IO_OK)
			std::abort();
		delete back;
	}
}

} // namespace VYXFUZZ

#endif
