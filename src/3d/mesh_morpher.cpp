#include "vyx/3d/mesh_morpher.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
// A container of texture coordinates in the container form: a count, then u and v of each.
void serialUVs(IStream& f, std::vector<CUV>& uvs)
{
	sint32 count = sint32(uvs.size());
	f.serial(count);
	if (f.isReading())
	{
		// Eight bytes each: the count is checked against what remains before anything is made.
		if (count < 0 || uint32(count) > 0x1FFFFFFFu)
			throw EInvalidDataStream("Invalid count %u", uint32(count));
		f.checkAvailableSize(uint32(count) * 8u);
		uvs.resize(uint32(count));
	}
	for (CUV& uv : uvs)
		f.serial(uv.u, uv.v);
}
} // namespace

void CBlendShape::serial(IStream& f)
{
	uint32 version = f.serialVersion(1);
	f.serial(Name);
	f.serialCont(deltaPos);
	f.serialCont(deltaNorm);
	serialUVs(f, deltaUV);
	f.serialCont(deltaCol);
	if (version >= 1)
		f.serialCont(deltaTgSpace);
	else if (f.isReading())
		deltaTgSpace.clear();
	f.serialCont(VertRefs);
	if (f.isReading())
	{
		// Each delta list is empty or has one entry per referenced vertex.
		const size_t n = VertRefs.size();
		auto bad = [n](size_t size) { return size != 0 && size != n; };
		if (bad(deltaPos.size()) || bad(deltaNorm.size()) || bad(deltaUV.size()) || bad(deltaCol.size()) ||
		    bad(deltaTgSpace.size()))
			throw EInvalidDataStream(f, "Blend shape: a delta list does not match its vertex list");
	}
}

void CMeshMorpher::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(BlendShapes);
}

} // namespace VX3D
