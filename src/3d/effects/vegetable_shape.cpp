/*
 * Turns a source mesh into the vertices and triangle list a vegetable is planted from, or reads
 * the same data from a stream. Both ways end with a buffer holding a position, a texture
 * coordinate and a bend weight in the second texture stage, plus a normal when the shape is
 * lighted. Both also end with triangle indices that stay below the vertex count, and with
 * InstanceVertices holding one zero per vertex.
 */
#include "vyx/3d/vegetable_shape.h"

#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// Packs four characters with the first in the lowest byte. The cast to uint8 comes first because a
// negative char would otherwise spread its sign over the higher bytes.
constexpr uint32 word(const char (&s)[5])
{
	return uint32(uint8(s[0])) | uint32(uint8(s[1])) << 8 | uint32(uint8(s[2])) << 16 | uint32(uint8(s[3])) << 24;
}

constexpr uint32 TexCoord1Flag = CVertexBuffer::TexCoord0Flag << 1;

} // namespace

void CVegetableShape::build(const CVegetableShapeBuild& vbuild)
{
	const uint16 srcFormat = vbuild.VB.getVertexFormat();
	vxassert(vbuild.VB.getVertexFormat() & CVertexBuffer::TexCoord0Flag);
	const bool hasNormals = (srcFormat & CVertexBuffer::NormalFlag) != 0;
	const bool hasColors = (srcFormat & CVertexBuffer::PrimaryColorFlag) != 0;
	const bool hasUV = (srcFormat & CVertexBuffer::TexCoord0Flag) != 0;

	// Each flag leans on the ones set above it, so the order matters. A source without normals
	// ends up unlighted, which also turns off PrecomputedLighting and BestSidedLighting.
	// AlphaBlend needs a double-sided shape whose lighting is either absent or precomputed.
	Lighted = vbuild.Lighted && hasNormals;
	DoubleSided = vbuild.DoubleSided;
	PrecomputedLighting = Lighted && vbuild.PrecomputedLighting;
	AlphaBlend = vbuild.AlphaBlend && DoubleSided && (!Lighted || PrecomputedLighting);
	BestSidedLighting = PrecomputedLighting && vbuild.BestSidedLighting;
	BendCenterMode = vbuild.BendCenterMode;

	uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | TexCoord1Flag;
	if (Lighted)
		format |= CVertexBuffer::NormalFlag;
	VB = CVertexBuffer();
	VB.setVertexFormat(format);

	// Indices, read as 32 bits whatever the source's format.
	std::vector<uint32> src;
	vbuild.PB.toSerialVector(src);
	const uint32 numVerts = vbuild.VB.getNumVertices();
	TriangleIndices.clear();
	// Rounds down to whole triangles: 10 indices reserve 9, and the loop below ignores the tenth.
	TriangleIndices.reserve(src.size() - src.size() % 3);
	for (size_t i = 0; i + 2 < src.size(); i += 3)
	{
		// A triangle naming a missing vertex could not be drawn: left out.
		if (src[i] >= numVerts || src[i + 1] >= numVerts || src[i + 2] >= numVerts)
			continue;
		TriangleIndices.insert(TriangleIndices.end(), {src[i], src[i + 1], src[i + 2]});
	}

	VB.setNumVertices(numVerts);
	CVertexBufferRead in;
	vbuild.VB.lock(in);
	float maxZ = 0.f;
	if (!hasColors)
	{
		for (uint32 i = 0; i < numVerts; ++i)
			maxZ = std::max(maxZ, static_cast<const CVector*>(in.getVertexCoordPointer(i))->z);
		// A mesh with no vertex above zero would otherwise divide by zero below.
		if (maxZ == 0.f)
			maxZ = 1.f;
	}
	CVertexBufferReadWrite out;
	VB.lock(out);
	for (uint32 i = 0; i < numVerts; ++i)
	{
		const CVector& pos = *static_cast<const CVector*>(in.getVertexCoordPointer(i));
		out.setVertexCoord(i, pos);
		// Lighted implies that the source has normals, so the pointer read here exists.
		if (Lighted)
			out.setNormalCoord(i, *static_cast<const CVector*>(in.getNormalCoordPointer(i)));
		const float* uv = hasUV ? static_cast<const float*>(in.getTexCoordPointer(i, 0)) : nullptr;
		out.setTexCoord(i, 0, uv ? uv[0] : 0.f, uv ? uv[1] : 0.f);
		// The bend weight runs from 0 to 1 before scaling. With colours it is the red channel, so
		// 51 gives 0.2. Without them it is the height over the highest vertex, and points below
		// zero get 0: z = 0.5 under a top of 2 gives 0.25, stored as 1 when the factor is 4.
		float w;
		if (hasColors)
			w = float(static_cast<const CRGBA*>(in.getColorPointer(i))->R) / 255.f;
		else
			w = std::max(0.f, pos.z / maxZ);
		out.setTexCoord(i, 1, w * vbuild.BendWeightFactor, 0.f);
	}
	out.unlock();
	in.unlock();

	InstanceVertices.assign(numVerts, 0);
}

// A name that is not found or a file that does not open returns false, while bad content makes
// serial throw.
bool CVegetableShape::loadShape(const std::string& shapeName)
{
	const std::string path = CPath::lookup(shapeName, false, false);
	if (path.empty())
		return false;
	CIFile f;
	if (!f.open(path))
		return false;
	serial(f);
	return true;
}

void CVegetableShape::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serialCheckValue(word("VYX_"));
	f.serialCheckValue(word("_VEG"));
	f.serialCheckValue(word("ETAB"));
	f.serialCheckValue(word("LE__"));
	f.serial(Lighted);
	f.serial(DoubleSided);
	f.serial(PrecomputedLighting);
	f.serial(AlphaBlend);
	sint32 mode = sint32(BendCenterMode);
	f.serial(mode);
	if (f.isReading())
	{
		// Checked while still a plain integer, so that no value outside the enum reaches
		// BendCenterMode.
		if (mode < 0 || mode >= BendCenterModeCount)
			throw EInvalidDataStream(f, "CVegetableShape: bad bend centre mode");
		BendCenterMode = TBendCenterMode(mode);
	}
	VB.serial(f);
	f.serialCont(TriangleIndices);
	// Streams of version 0 end before this flag, so reading one turns it off.
	if (ver >= 1)
		f.serial(BestSidedLighting);
	else if (f.isReading())
		BestSidedLighting = false;

	if (f.isReading())
	{
		const uint16 format = VB.getVertexFormat();
		// Lighted has been read by now, so a lighted shape without normals is refused here.
		const uint16 needed = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | TexCoord1Flag |
		                      (Lighted ? CVertexBuffer::NormalFlag : 0);
		if ((format & needed) != needed)
			throw EInvalidDataStream(f, "CVegetableShape: the vertices lack a value the shape needs");
		// The values a shape is planted from, as its build makes them.
		const bool floats =
		    VB.getValueType(CVertexBuffer::Position) == CVertexBuffer::Float3 &&
		    VB.getValueType(CVertexBuffer::TexCoord0) == CVertexBuffer::Float2 &&
		    VB.getValueType(CVertexBuffer::TexCoord1) == CVertexBuffer::Float2 &&
		    (!(format & CVertexBuffer::NormalFlag) || VB.getValueType(CVertexBuffer::Normal) == CVertexBuffer::Float3);
		if (!floats)
			throw EInvalidDataStream(f, "CVegetableShape: a vertex value is not of the type the shape needs");
		if (TriangleIndices.size() % 3 != 0)
			throw EInvalidDataStream(f, "CVegetableShape: index count not a multiple of 3");
		const uint32 n = VB.getNumVertices();
		for (uint32 idx : TriangleIndices)
			if (idx >= n)
				throw EInvalidDataStream(f, "CVegetableShape: index beyond the vertices");
		InstanceVertices.assign(n, 0);
	}
}

} // namespace VX3D
