// A packed collision zone read by class name, in either form, queried and written back. The
// seeds are a built 32-bit zone and its 16-bit conversion, and an empty zone of each form.
#include <algorithm>
#include <memory>

#include "fuzz_target.h"
#include "vyx/3d/packed_zone.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/tessellation.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

template <class TZone> void query(TZone& z)
{
	if (z.CellGrid.Cells.empty())
		return;
	// Segments and polygons kept to a few hundred cells: the queries walk cells, not triangles.
	const float w = float(std::min<uint32>(z.CellGrid.Width, 300)) * z.CellSize;
	const float h = float(std::min<uint32>(z.CellGrid.Height, 300)) * z.CellSize;
	const CVector o = z.BBox.getMin();
	const float top = z.BBox.getMax().z + 1.f, bottom = o.z - 1.f;
	CVector hit, normal;
	std::vector<CTriangle> tested;
	z.raytrace(CVector(o.x + 0.3f * w, o.y + 0.4f * h, top), CVector(o.x + 0.3f * w, o.y + 0.4f * h, bottom), hit,
	           &tested, &normal);
	z.raytrace(CVector(o.x - 0.5f * w, o.y + 0.5f * h, top), CVector(o.x + 1.5f * w, o.y + 0.5f * h, bottom), hit);
	CPolygon2D poly;
	poly.Vertices = {CVector2f(o.x, o.y), CVector2f(o.x + w, o.y), CVector2f(o.x + w, o.y + h)};
	std::vector<CTriangle> selected;
	z.selectTriangles(poly, selected);
}

void read(const uint8_t* data, size_t size)
{
	static const bool registered = (registerSerial3d(), true);
	(void)registered;
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<IStreamable> object = readStreamable(s);
	IStreamable* written = object.get();
	if (auto* z32 = dynamic_cast<CPackedZone32*>(object.get()))
	{
		query(*z32);
		CSmartPtr<CPackedZone16> z16 = z32->toPackedZone16();
		if (z16)
		{
			query(*z16);
			CMemStream out16;
			z16->serial(out16);
		}
	}
	else if (auto* z16 = dynamic_cast<CPackedZone16*>(object.get()))
		query(*z16);
	else
		return;
	CMemStream out;
	out.serialIStreamable(written);
}

// A 4 x 4 grid of unit squares, two triangles each, at height x + y.
CSmartPtr<CPackedZone32> buildZone()
{
	std::vector<CTessVertex> vertices(25);
	for (uint32 j = 0; j < 5; ++j)
		for (uint32 i = 0; i < 5; ++i)
			vertices[i + 5 * j].EndPos = CVector(float(i), float(j), float(i + j) * 0.25f);
	std::vector<CTessFace> faces(32);
	std::vector<const CTessFace*> leaves;
	for (uint32 j = 0; j < 4; ++j)
		for (uint32 i = 0; i < 4; ++i)
		{
			CTessFace& a = faces[2 * (i + 4 * j)];
			CTessFace& b = faces[2 * (i + 4 * j) + 1];
			a.VBase = &vertices[i + 5 * j];
			a.VLeft = &vertices[i + 1 + 5 * j];
			a.VRight = &vertices[i + 5 * (j + 1)];
			b.VBase = &vertices[i + 1 + 5 * (j + 1)];
			b.VLeft = &vertices[i + 5 * (j + 1)];
			b.VRight = &vertices[i + 1 + 5 * j];
			leaves.push_back(&a);
			leaves.push_back(&b);
		}
	CSmartPtr<CPackedZone32> z(new CPackedZone32);
	z->build(leaves, 1.5f, {}, {}, CAABBox(), 3, -2);
	return z;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	registerSerial3d();
	auto add = [&seeds](IStreamable* z)
	{
		CMemStream s;
		s.serialIStreamable(z);
		seeds.add(s);
	};
	CSmartPtr<CPackedZone32> z32 = buildZone();
	add(z32.getPtr());
	CSmartPtr<CPackedZone16> z16 = z32->toPackedZone16();
	add(z16.getPtr());
	CPackedZone32 empty32;
	add(&empty32);
	CPackedZone16 empty16;
	add(&empty16);
}

const CFuzzTarget target("packed_zone", read, writeSeeds);

} // namespace
