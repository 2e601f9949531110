/*
 * Reduces a skinned, UV-mapped mesh to a 32 by 32 grid of positions and normals, and holds the
 * character itself as 16-bit triangle indices, per-bone vertex lists and packed animation keys.
 * The build's compile() rasterises the triangles in UV space, while buildMesh() copies the same
 * build into a shape. Animations go in after buildMesh(), which discards earlier ones and sets the
 * vertex count that addAnim() checks keys against. Playback then asks getAnimKey() for one key's
 * run of packed vertices and the scale to unpack them. Both top-level serial() functions check
 * what they read and throw on inconsistent data, by which time the members have already been
 * overwritten.
 */
#include "vyx/3d/lod_character_shape.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/triangle.h"

namespace VX3D
{

namespace
{

// The file tags, as their four bytes read.
constexpr uint32 TagVyx = 0x5F585956;   // "VYX_"
constexpr uint32 TagClod = 0x444F4C43;  // "CLOD"
constexpr uint32 TagBuild = 0x444C5542; // "BULD"
constexpr uint32 TagShape = 0x50414853; // "SHAP"

constexpr uint32 TexelGridSize = 32;
// The supersampled grid is (32 os)^2 samples: beyond this factor it would only waste memory.
constexpr uint32 MaxOverSample = 16;
// 16-bit indices address no more vertices than this.
constexpr uint32 MaxIndexedVertices = 0x10000;

[[noreturn]] void refuse(VXMISC::IStream& f, const char* what)
{
	throw VXMISC::EStream(f, std::string("Invalid LOD character: ") + what);
}

} // namespace

// Marks a texel that no triangle covers. The normal is 1000 long, which a normalised one from
// compile() cannot be, so a covered texel at the origin is still told apart.
const CLodTexelInfo CLodTexelInfo::Empty = {CVector::Zero, CVector(1000, 0, 0)};

bool CLodTexelInfo::isEmpty() const
{
	// Exact float comparison is enough here, because empty texels are plain copies of Empty and
	// never computed.
	return Pos == Empty.Pos && Normal == Empty.Normal;
}

// ------------------------------------------------------------------------------------------------
// Build

void CLodCharacterShapeBuild::compile(const std::vector<bool>& triangleSelection, uint32 textureOverSample)
{
	vxassert(UVs.size() == Vertices.size());
	vxassert(Normals.size() == Vertices.size());
	const size_t numUsable = std::min({Vertices.size(), UVs.size(), Normals.size()});

	// The parameter counts samples per texel, so its root is the factor per axis: 16 gives 4, 10
	// is cut down to 3, and 0 is raised to 1.
	uint32 os = uint32(std::sqrt(float(textureOverSample)));
	if (os == 0)
		os = 1;
	vxassert(os <= MaxOverSample);
	os = std::min(os, MaxOverSample);

	_TexelGridWidth = TexelGridSize;
	_TexelGridHeight = TexelGridSize;
	_TexelInfos.assign(size_t(TexelGridSize) * TexelGridSize, CLodTexelInfo::Empty);
	const uint32 width = TexelGridSize * os, height = TexelGridSize * os;
	std::vector<CLodTexelInfo> samples(size_t(width) * height, CLodTexelInfo::Empty);

	const size_t numTris = TriangleIndices.size() / 3;
	// A selection of any other length than the triangle count, such as an empty one, selects every
	// triangle.
	const bool selectAll = triangleSelection.size() != numTris;
	VXMISC::CPolygon2D poly;
	VXMISC::CPolygon2D::TRowBorders borders;
	for (size_t t = 0; t < numTris; ++t)
	{
		if (!selectAll && !triangleSelection[t])
			continue;
		const uint32* idx = &TriangleIndices[t * 3];
		if (idx[0] >= numUsable || idx[1] >= numUsable || idx[2] >= numUsable)
			continue;
		CVector corner[3];
		// UVs are scaled to sample units: at a factor of 4 the grid is 128 wide, so U = 0.5 falls
		// at x = 64.
		for (uint32 c = 0; c < 3; ++c)
			corner[c] = CVector(UVs[idx[c]].U * float(width), UVs[idx[c]].V * float(height), 0.f);
		const VXMISC::CTriangle tri(corner[0], corner[1], corner[2]);
		// Each of the six components at P is grad * P + offset.
		CVector grad[6];
		float offset[6];
		for (uint32 k = 0; k < 6; ++k)
		{
			float v[3];
			for (uint32 c = 0; c < 3; ++c)
			{
				// Components 0 to 2 are the position's x, y, z and 3 to 5 the normal's, so k = 4
				// reads the normal's y. This relies on x, y and z lying next to each other in
				// CVector.
				const CVector& src = k < 3 ? Vertices[idx[c]] : Normals[idx[c]];
				v[c] = (&src.x)[k % 3];
			}
			tri.computeGradient(v[0], v[1], v[2], grad[k]);
			// Solved at the first corner, so that the gradient formula gives back v[0] there.
			offset[k] = v[0] - grad[k] * corner[0];
		}

		poly.Vertices.clear();
		// The half-sample shift makes whole coordinates stand for sample centres; the
		// interpolation below adds the half back before evaluating.
		for (const CVector& c : corner)
			poly.Vertices.emplace_back(c.x - 0.5f, c.y - 0.5f);
		sint32 minRow = 0;
		poly.computeBorders(borders, minRow);
		for (size_t r = 0; r < borders.size(); ++r)
		{
			const sint32 y = minRow + sint32(r);
			// Both borders are inclusive, so a row whose second border is below its first yields
			// no samples.
			for (sint32 x = borders[r].first; x <= borders[r].second; ++x)
			{
				const CVector p(float(x) + 0.5f, float(y) + 0.5f, 0.f);
				CLodTexelInfo s;
				for (uint32 k = 0; k < 3; ++k)
				{
					(&s.Pos.x)[k] = grad[k] * p + offset[k];
					(&s.Normal.x)[k] = grad[k + 3] * p + offset[k + 3];
				}
				// Blending between unit normals shortens them, hence the new normalisation.
				s.Normal.normalize();
				// The modulo keeps every write inside the grid: with a width of 128, x = 130 lands
				// in column 2. Where triangles overlap, the later one wins.
				samples[size_t(uint32(y) % height) * width + uint32(x) % width] = s;
			}
		}
	}

	if (os == 1)
		_TexelInfos = samples;
	else
	{
		// Each texel keeps its non-empty sample nearest to the centre of its block.
		const float h = float(os - 1) / 2.f;
		for (uint32 ty = 0; ty < TexelGridSize; ++ty)
			for (uint32 tx = 0; tx < TexelGridSize; ++tx)
			{
				float best = 0.f;
				const CLodTexelInfo* chosen = nullptr;
				for (uint32 m = 0; m < os; ++m)
					for (uint32 n = 0; n < os; ++n)
					{
						const CLodTexelInfo& s = samples[size_t(ty * os + m) * width + tx * os + n];
						if (s.isEmpty())
							continue;
						// Squared distance to the block centre. With a factor of 4, h is 1.5, so
						// the four inner samples score 0.5 and the corners 4.5. The strict
						// comparison leaves ties to the first one scanned.
						const float d = (float(m) - h) * (float(m) - h) + (float(n) - h) * (float(n) - h);
						if (chosen == nullptr || d < best)
						{
							best = d;
							chosen = &s;
						}
					}
				if (chosen != nullptr)
					_TexelInfos[ty * TexelGridSize + tx] = *chosen;
			}
	}

	// One dilation pass: an empty texel takes its first non-empty neighbour.
	const std::vector<CLodTexelInfo> reduced = _TexelInfos;
	// Neighbours are read from the untouched copy; reading the grid being written would let a
	// filled texel feed the next and spread further than one step.
	for (sint32 ty = 0; ty < sint32(TexelGridSize); ++ty)
		for (sint32 tx = 0; tx < sint32(TexelGridSize); ++tx)
		{
			CLodTexelInfo& dst = _TexelInfos[size_t(ty) * TexelGridSize + size_t(tx)];
			if (!dst.isEmpty())
				continue;
			bool found = false;
			// The neighbourhood is clamped at the grid's borders, not wrapped. The texel itself is
			// visited too, but being empty it is never taken.
			for (sint32 y = std::max(ty - 1, 0); !found && y <= std::min(ty + 1, sint32(TexelGridSize) - 1); ++y)
				for (sint32 x = std::max(tx - 1, 0); !found && x <= std::min(tx + 1, sint32(TexelGridSize) - 1); ++x)
				{
					const CLodTexelInfo& s = reduced[size_t(y) * TexelGridSize + size_t(x)];
					if (!s.isEmpty())
					{
						dst = s;
						found = true;
					}
				}
		}
}

void CLodCharacterShapeBuild::serial(VXMISC::IStream& f)
{
	f.serialCheckValue(TagVyx);
	f.serialCheckValue(TagClod);
	f.serialCheckValue(TagBuild);
	const uint32 ver = f.serialVersion(1);
	f.serialCont(Vertices);
	f.serialCont(SkinWeights);
	f.serialCont(BoneNames);
	f.serialCont(TriangleIndices);
	if (ver >= 1)
	{
		f.serialCont(UVs);
		f.serialCont(Normals);
		f.serial(_TexelGridWidth, _TexelGridHeight);
		f.serialCont(_TexelInfos);
	}
	else if (f.isReading())
	{
		// Version 0 streams carry none of these lists, so defaults of matching length are made up
		// to satisfy the checks below and the users of the build.
		UVs.assign(Vertices.size(), CTexCoord(0, 0));
		Normals.assign(Vertices.size(), CVector(0, 0, 1));
		_TexelGridWidth = _TexelGridHeight = TexelGridSize;
		_TexelInfos.assign(size_t(TexelGridSize) * TexelGridSize, CLodTexelInfo::Empty);
	}
	if (!f.isReading())
		return;

	const size_t n = Vertices.size();
	if (SkinWeights.size() != n || UVs.size() != n || Normals.size() != n)
		refuse(f, "a per-vertex list of another length");
	if (TriangleIndices.size() % 3 != 0)
		refuse(f, "an incomplete triangle");
	// Indices are 32 bits wide here but must fit in 16, since buildMesh() narrows them.
	for (uint32 index : TriangleIndices)
		if (index > 0xffff || index >= n)
			refuse(f, "a triangle index out of range");
	// The first weight that is not positive ends a vertex's list, so bone ids after it are left
	// unchecked, just as buildMesh() leaves them unread.
	for (const CMesh::CSkinWeight& w : SkinWeights)
		for (uint32 j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX && w.Weights[j] > 0; ++j)
			if (w.MatrixId[j] >= BoneNames.size())
				refuse(f, "a skin weight of no bone");
	// Multiplied in 64 bits, as 65536 by 65536 would wrap to 0 in 32 and match an empty list.
	if (uint64_t(_TexelGridWidth) * _TexelGridHeight != _TexelInfos.size())
		refuse(f, "a texel grid of another size");
}

// ------------------------------------------------------------------------------------------------
// Shape

void CLodBoneInfluence::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serial(Name);
	f.serialCont(InfluencedVertices);
}

void CLodCharacterShape::CAnim::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serial(Name, NumKeys, AnimLength, InvAnimLength, UnpackScale);
	f.serialCont(Keys);
}

// Replaces the whole content of the shape, animations included, because their keys are laid out
// for the old vertex count.
void CLodCharacterShape::buildMesh(const std::string& name, const CLodCharacterShapeBuild& build)
{
	const uint32 numVertices = uint32(build.Vertices.size());
	const std::vector<uint32>& triangleIndices = build.TriangleIndices;
	const std::vector<CMesh::CSkinWeight>& skinWeights = build.SkinWeights;
	const std::vector<CTexCoord>& uvs = build.UVs;
	const std::vector<CVector>& normals = build.Normals;
	vxassert(numVertices > 0);
	vxassert(!triangleIndices.empty());
	vxassert((triangleIndices.size() % 3) == 0);
	vxassert(skinWeights.size() == numVertices);
	vxassert(uvs.size() == numVertices);
	vxassert(normals.size() == numVertices);

	_Anims.clear();
	_AnimMap.clear();
	_Bones.clear();
	_BoneMap.clear();
	_TriangleIndices.clear();
	_UVs.clear();
	_Normals.clear();
	_Name = name;
	_NumVertices = numVertices;
	_NumTriangles = uint32(triangleIndices.size() / 3);

	// Sized from whole triangles, so leftover indices are dropped: 8 indices give 2 triangles and
	// 6 entries.
	_TriangleIndices.resize(size_t(_NumTriangles) * 3);
	for (size_t k = 0; k < _TriangleIndices.size(); ++k)
	{
		vxassert(triangleIndices[k] <= 0xffff);
		_TriangleIndices[k] = TLodCharacterIndexType(triangleIndices[k]);
	}
	// Per-vertex lists always hold one entry per vertex, whatever the build gave.
	_UVs = uvs;
	_UVs.resize(numVertices, CTexCoord(0, 0));
	_Normals = normals;
	_Normals.resize(numVertices, CVector(0, 0, 1));
	// Tests the 32-bit source and not the narrowed copy, in which 0x10005 would have become 5 and
	// passed.
	for (size_t i = 0; i < _TriangleIndices.size(); ++i)
	{
		vxassert(triangleIndices[i] < _NumVertices);
		// A broken index must not address past the vertices.
		if (triangleIndices[i] >= _NumVertices || triangleIndices[i] > 0xffff)
			_TriangleIndices[i] = 0;
	}

	_Bones.resize(build.BoneNames.size());
	for (uint32 i = 0; i < build.BoneNames.size(); ++i)
	{
		_Bones[i].Name = build.BoneNames[i];
		// insert() keeps the first entry, so a repeated bone name resolves to its lowest id.
		_BoneMap.insert(std::make_pair(build.BoneNames[i], i));
	}

	const uint32 numWeights = uint32(std::min<size_t>(numVertices, skinWeights.size()));
	// Turns the per-vertex weights into per-bone vertex lists; a vertex weighted to two bones is
	// listed under both.
	for (uint32 i = 0; i < numWeights; ++i)
	{
		const CMesh::CSkinWeight& w = skinWeights[i];
		vxassert(w.Weights[0] > 0);
		for (uint32 j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX && w.Weights[j] > 0; ++j)
		{
			const uint32 boneId = w.MatrixId[j];
			vxassert(boneId < _Bones.size());
			if (boneId >= _Bones.size())
				continue;
			_Bones[boneId].InfluencedVertices.push_back({i, w.Weights[j]});
		}
	}
}

// Returns false and leaves the shape unchanged if the name is taken or the key count is wrong.
// Keys are expected one whole key after another, each holding one position per vertex.
bool CLodCharacterShape::addAnim(const CAnimBuild& animBuild)
{
	if (getAnimIdByName(animBuild.Name) != -1)
		return false;

	CAnim dstAnim;
	dstAnim.Name = animBuild.Name;
	dstAnim.NumKeys = animBuild.NumKeys;
	// A length of zero or below becomes 0.001, whose inverse is 1000.
	dstAnim.AnimLength = animBuild.AnimLength > 0.f ? animBuild.AnimLength : 0.001f;
	// The inverse of the length kept, so that a clamped length stays finite.
	dstAnim.InvAnimLength = 1.f / dstAnim.AnimLength;
	vxassert(dstAnim.NumKeys > 0);
	vxassert(dstAnim.NumKeys * _NumVertices == animBuild.Keys.size());
	// Keys of another count would be read past their end.
	if (dstAnim.NumKeys == 0 || uint64_t(dstAnim.NumKeys) * _NumVertices != animBuild.Keys.size())
		return false;

	// The starting bound keeps the scale above zero for an axis on which nothing moves, so the
	// factors below never divide by zero. A NaN component fails the comparison and leaves the
	// bound as it is.
	CVector bound(0.01f, 0.01f, 0.01f);
	for (const CVector& k : animBuild.Keys)
	{
		bound.x = std::max(bound.x, std::fabs(k.x));
		bound.y = std::max(bound.y, std::fabs(k.y));
		bound.z = std::max(bound.z, std::fabs(k.z));
	}
	// The largest magnitude on each axis maps to 32767. With a bound of 2, a value of 1 scales to
	// 16383.5 and is stored as 16383, which unpacks to about 0.99997.
	dstAnim.UnpackScale = bound * (1.f / 32767.f);
	const double factor[3] = {1.0 / double(dstAnim.UnpackScale.x), 1.0 / double(dstAnim.UnpackScale.y),
	                          1.0 / double(dstAnim.UnpackScale.z)};
	auto pack = [](float v, double f)
	{
		float p = float(double(v) * f);
		// Never -32768, so that the range is symmetric; NaN packs to the low end.
		if (!(p >= -32767.f))
			p = -32767.f;
		else if (p > 32767.f)
			p = 32767.f;
		return sint16(std::floor(p));
	};
	dstAnim.Keys.resize(animBuild.Keys.size());
	for (size_t i = 0; i < animBuild.Keys.size(); ++i)
	{
		const CVector& k = animBuild.Keys[i];
		dstAnim.Keys[i].X = pack(k.x, factor[0]);
		dstAnim.Keys[i].Y = pack(k.y, factor[1]);
		dstAnim.Keys[i].Z = pack(k.z, factor[2]);
	}

	_Anims.push_back(std::move(dstAnim));
	_AnimMap[animBuild.Name] = uint32(_Anims.size() - 1);
	return true;
}

// Returns the first of _NumVertices consecutive packed keys, or null if the animation is unknown
// or lacks keys. The pointer refers to the shape's own storage, so it must not be kept across
// buildMesh() or a load.
const CLodPackedKey* CLodCharacterShape::getAnimKey(uint32 animId, double time, bool wrapMode,
                                                    CVector& unpackScale) const
{
	HTIMER_SCOPE("VX3D_LodCharacterShape_getAnimKey");
	if (animId >= _Anims.size())
		return nullptr;
	const CAnim& anim = _Anims[animId];
	unpackScale = anim.UnpackScale;
	if (anim.NumKeys == 0 || anim.Keys.size() < size_t(anim.NumKeys) * _NumVertices)
		return nullptr;

	float t = float(time);
	// fmod() keeps the sign, so a negative time stays negative here and the clamp below brings it
	// to 0.
	if (wrapMode)
		t = std::fmod(t, anim.AnimLength);
	t = std::min(std::max(t, 0.f), anim.AnimLength);
	// With 10 keys over a length of 2, t = 0.5 gives 2.5 and so key 2. At t = 2 the result is 10,
	// one past the last key, which the clamp below turns into 9.
	const float k = std::floor(float(anim.NumKeys) * (anim.InvAnimLength * t));
	// Clamped as a float, so that no value out of range (or NaN) is converted.
	uint32 key = 0;
	if (k >= float(anim.NumKeys - 1))
		key = anim.NumKeys - 1;
	else if (k > 0.f)
		key = uint32(k);
	return anim.Keys.data() + size_t(key) * _NumVertices;
}

// Returns -1 for an unknown name; passed on as a uint32, that fails the range test in getAnimKey()
// and yields null.
sint32 CLodCharacterShape::getAnimIdByName(const std::string& name) const
{
	auto it = _AnimMap.find(name);
	return it == _AnimMap.end() ? -1 : sint32(it->second);
}

sint32 CLodCharacterShape::getBoneIdByName(const std::string& name) const
{
	auto it = _BoneMap.find(name);
	return it == _BoneMap.end() ? -1 : sint32(it->second);
}

const TLodCharacterIndexType* CLodCharacterShape::getTriangleArray() const
{
	return _NumTriangles == 0 || _TriangleIndices.empty() ? nullptr : _TriangleIndices.data();
}

const CTexCoord* CLodCharacterShape::getUVs() const
{
	return _NumVertices == 0 || _UVs.empty() ? nullptr : _UVs.data();
}

const CVector* CLodCharacterShape::getNormals() const
{
	return _NumVertices == 0 || _Normals.empty() ? nullptr : _Normals.data();
}

void CLodCharacterShape::startBoneAlpha(std::vector<uint8>& alphas) const
{
	// Cleared first because resize() alone would keep the old values of existing entries.
	alphas.clear();
	alphas.resize(_NumVertices, 0);
}

// Call startBoneAlpha() first to size the list. Calls for several bones add up, and a vertex gets
// the full 255 however small its weight.
void CLodCharacterShape::addBoneAlpha(uint32 boneId, std::vector<uint8>& alphas) const
{
	if (boneId >= _Bones.size())
		return;
	for (const CLodVertexInfluence& v : _Bones[boneId].InfluencedVertices)
		if (v.VertexId < alphas.size())
			alphas[v.VertexId] = 255;
}

void CLodCharacterShape::serial(VXMISC::IStream& f)
{
	f.serialCheckValue(TagVyx);
	f.serialCheckValue(TagClod);
	f.serialCheckValue(TagShape);
	const uint32 ver = f.serialVersion(1);
	f.serial(_Name, _NumVertices, _NumTriangles);
	f.serialCont(_Bones);
	f.serialCont(_BoneMap);
	// Stored widened to 32 bits.
	std::vector<uint32> savedIndices;
	if (!f.isReading())
		savedIndices.assign(_TriangleIndices.begin(), _TriangleIndices.end());
	f.serialCont(savedIndices);
	f.serialCont(_Anims);
	f.serialCont(_AnimMap);
	if (ver >= 1)
	{
		f.serialCont(_UVs);
		f.serialCont(_Normals);
	}
	if (!f.isReading())
		return;

	if (ver < 1)
	{
		// Nothing bounds the vertex count by what the stream holds: bound it by the indices' range.
		if (_NumVertices > MaxIndexedVertices)
			refuse(f, "too many vertices");
		_UVs.assign(_NumVertices, CTexCoord(0, 0));
		_Normals.assign(_NumVertices, CVector(0, 0, 1));
	}
	// The accessors hand out bare pointers without a length, so callers depend on one entry per
	// vertex.
	if (_UVs.size() != _NumVertices || _Normals.size() != _NumVertices)
		refuse(f, "a per-vertex list of another length");
	if (savedIndices.size() != uint64_t(_NumTriangles) * 3)
		refuse(f, "a triangle count that is not the indices'");
	_TriangleIndices.resize(savedIndices.size());
	for (size_t k = 0; k < savedIndices.size(); ++k)
	{
		if (savedIndices[k] > 0xffff || savedIndices[k] >= _NumVertices)
			refuse(f, "a triangle index out of range");
		_TriangleIndices[k] = TLodCharacterIndexType(savedIndices[k]);
	}
	for (const CLodBoneInfluence& bone : _Bones)
		for (const CLodVertexInfluence& v : bone.InfluencedVertices)
			if (v.VertexId >= _NumVertices)
				refuse(f, "a bone influence of no vertex");
	for (const auto& e : _BoneMap)
		if (e.second >= _Bones.size())
			refuse(f, "a bone name of no bone");
	// Ensures that each key getAnimKey() can select has a full run of vertices behind it.
	for (const CAnim& anim : _Anims)
		if (anim.NumKeys == 0 || anim.Keys.size() != uint64_t(anim.NumKeys) * _NumVertices)
			refuse(f, "an animation without its keys");
	for (const auto& e : _AnimMap)
		if (e.second >= _Anims.size())
			refuse(f, "an animation name of no animation");
}

} // namespace VX3D
