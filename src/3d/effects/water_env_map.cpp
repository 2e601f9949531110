/*
 * Keeps an environment cube map for water up to date and flattens it into a square 2D texture.
 * init creates both targets, then update, called with the current time, renders the faces that
 * have come due through render, so the cost of a cycle can be spread over several frames. When the
 * last face of a cycle is done, project draws a mesh shared by the whole process that maps the
 * cube's upper half onto the square, and the next cycle starts. invalidate makes the map count as
 * overdue.
 */
#include "vyx/3d/water_env_map.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Render targets that know their size without holding pixels.
class CTextureCubeUnshared : public CTextureCube
{
public:
	explicit CTextureCubeUnshared(uint32 size) : _Size(size) {}
	bool supportSharing() const override { return false; }
	uint32 getWidth(uint32 numMipMap = 0) const override
	{
		// Just the base level exists, so other levels report a size of 0.
		vxassert(numMipMap == 0);
		return numMipMap == 0 ? _Size : 0;
	}
	uint32 getHeight(uint32 numMipMap = 0) const override { return getWidth(numMipMap); }

private:
	uint32 _Size;
};

class CTexture2DUnshared : public CTextureBlank
{
public:
	explicit CTexture2DUnshared(uint32 size) : _Size(size) {}
	bool supportSharing() const override { return false; }
	uint32 getWidth(uint32 numMipMap = 0) const override
	{
		vxassert(numMipMap == 0);
		return numMipMap == 0 ? _Size : 0;
	}
	uint32 getHeight(uint32 numMipMap = 0) const override { return getWidth(numMipMap); }

private:
	uint32 _Size;
};

void setupTarget(ITexture& tex)
{
	tex.setRenderTarget(true);
	// Clamping keeps linear filtering from blending in texels of the opposite edge.
	tex.setWrapS(ITexture::Clamp);
	tex.setWrapT(ITexture::Clamp);
	tex.setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
}

// The process-wide mesh that projects the cube's upper half onto a square.
struct CFlattenMesh
{
	CVertexBuffer VB{"Flatten VB"};
	CIndexBuffer IB{"Flatten IB"};
	CMaterial Material;

	// Builds a disc of rings and sectors lying in the X-Z plane, whose outer ring is stretched to
	// a square. Each vertex carries the direction in which the cube map is looked up.
	CFlattenMesh()
	{
		VB.clearValueEx();
		VB.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
		VB.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float3);
		VB.initEx();
		VB.setPreferredMemory(CVertexBuffer::RAMPreferred, true);
		VB.setNumVertices(CWaterEnvMap::FVBNumVertices);
		IB.setFormat(CIndexBuffer::Indices16);
		IB.setNumIndexes(3 * CWaterEnvMap::FVBNumTriangles);
		IB.setPreferredMemory(CVertexBuffer::RAMPreferred, true);
		{
			CVertexBufferReadWrite vba;
			VB.lock(vba);
			CIndexBufferReadWrite iba;
			IB.lock(iba);
			const double pi = 3.14159265358979323846;
			for (uint32 i = 0; i < CWaterEnvMap::FVBNumSectors; ++i)
			{
				// The start at 45 degrees puts the square's corners on sectors 0, 8, 16 and 24, so
				// that each run of eight sectors belongs to one side and i / 8 picks it.
				const double a = double(i) * 2 * pi / CWaterEnvMap::FVBNumSectors + pi / 4;
				for (uint32 j = 0; j <= CWaterEnvMap::FVBNumSections; ++j)
				{
					// Ring 0 is the centre and ring 3 lies a third of the way to the unit circle.
					const double r = double(j) / 9;
					double x = std::cos(a) * r, y = std::sin(a) * r;
					if (j == CWaterEnvMap::FVBNumSections)
					{
						// The outer ring reaches the square's border along its direction.
						switch (i / 8)
						{
							case 0:
								// Scales the point along its own direction until one coordinate
								// reaches 1 or -1. The ratio is taken before the divisor is
								// overwritten: sector 0, where x equals y, lands on the corner (1,
								// 1).
								x = x / y, y = 1;
								break;
							case 1:
								y = -y / x, x = -1;
								break;
							case 2:
								x = -x / y, y = -1;
								break;
							case 3:
								y = y / x, x = 1;
								break;
							default:
								vxassert(0);
								break;
						}
					}
					// The cosine of this elevation is j / 9 again, so ring 0 looks straight up and
					// ring 9 along the horizon. The cap at 1 is needed because acos of a larger
					// value is not a number.
					const double e = std::acos(std::min(double(j) / 9, 1.0));
					const CVector d(float(std::cos(a) * std::cos(e)), float(std::sin(a) * std::cos(e)),
					                float(std::sin(e)));
					const uint32 v = CWaterEnvMap::getFVBVertex(j, i);
					// A depth of 0.5 sits in the middle of the 0 to 1 range that project sets up.
					vba.setValueFloat3Ex(CVertexBuffer::Position, v, float(x), 0.5f, float(y));
					// The cube lookup has its up axis in the second component, so d.z moves there
					// and the two horizontal parts are negated.
					vba.setValueFloat3Ex(CVertexBuffer::TexCoord0, v, -d.x, d.z, -d.y);
					if (j < CWaterEnvMap::FVBNumSections)
					{
						// Every sector owns 60 indices and every ring step six of them: sector 2,
						// ring 3 starts at 2 * 60 + 3 * 6 = 138.
						const uint32 index = i * 60 + j * 6;
						iba.setTri(index, v, CWaterEnvMap::getFVBVertex(j + 1, i + 1),
						           CWaterEnvMap::getFVBVertex(j + 1, i));
						// On ring 0 this triangle has no area, as all sectors share the centre
						// point there.
						iba.setTri(index + 3, v, CWaterEnvMap::getFVBVertex(j, i + 1),
						           CWaterEnvMap::getFVBVertex(j + 1, i + 1));
					}
				}
			}
		}
		Material.initUnlit();
		Material.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255),
		                     10.f);
		// Colour comes from the cube map, but alpha comes from the constant, which project sets
		// for each map.
		Material.texEnvOpRGB(0, CMaterial::Replace);
		Material.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
		Material.texEnvOpAlpha(0, CMaterial::Replace);
		Material.texEnvArg0Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
		Material.texConstantColor(0, CRGBA(255, 255, 255, 255));
		Material.setDoubleSided(true);
		// The mesh covers the whole target and must land whatever the depth buffer holds.
		Material.setZWrite(false);
		Material.setZFunc(CMaterial::ZAlways);
	}
};

// Built on first use rather than at program start. Each map that projects borrows the same
// material, so project sets its texture and constant every time.
CFlattenMesh& flattenMesh()
{
	static CFlattenMesh mesh;
	return mesh;
}

} // namespace

// Vertices are stored sector by sector. The sector wraps round, so the last one joins up with
// sector 0 without duplicated vertices.
uint32 CWaterEnvMap::getFVBVertex(uint32 ring, uint32 sector)
{
	vxassert(ring <= FVBNumSections); // section <= FVB_NUM_SECTIONS
	return ring + (sector % FVBNumSectors) * FVBNumRings;
}

CWaterEnvMap::CWaterEnvMap()
{
	invalidate();
}

void CWaterEnvMap::invalidate()
{
	// No real time is expected to equal -1, so the next update is not skipped as a repeat.
	_LastUpdateTime = -1;
	_CycleStartTime = -1;
	_FacesDone = 0;
	// Six ticks make one _UpdateTime: with a last tick of 40 this stores 34, and an update still
	// in tick 40 finds 6 due. Below 6 the unsigned subtraction wraps, and the one in update wraps
	// back to the same count.
	_LastFaceTick = _UpdateTime > 0 ? _LastFaceTick - 6 : std::numeric_limits<uint64>::max();
}

void CWaterEnvMap::init(uint32 cubeMapSize, uint32 projection2DSize, double updateTime, IDriver& driver)
{
	vxassert(cubeMapSize > 0);
	vxassert(VXMISC::isPowerOf2(cubeMapSize));
	vxassert(projection2DSize > 0);
	vxassert(VXMISC::isPowerOf2(projection2DSize));

	_CubeMap = new CTextureCubeUnshared(cubeMapSize);
	setupTarget(*_CubeMap);
	// One texture stands for all the faces, since it only has to give their size.
	VXMISC::CSmartPtr<ITexture> face = new CTexture2DUnshared(cubeMapSize);
	face->setRenderTarget(true);
	for (uint32 f = 0; f < CTextureCube::NumFaces; ++f)
		_CubeMap->setTexture(CTextureCube::TFace(f), face);
	driver.setupTexture(*_CubeMap);
	face->release();

	_Projection2D = new CTexture2DUnshared(projection2DSize);
	setupTarget(*_Projection2D);
	driver.setupTexture(*_Projection2D);
	_Projection2D->release();

	_UpdateTime = updateTime;
	_LastUpdateTime = -1;
	// Comes after _UpdateTime is set, because invalidate chooses the tick from it.
	invalidate();
	_FacesDone = 0;
	_CubeMapSize = cubeMapSize;
	_Projection2DSize = projection2DSize;
}

void CWaterEnvMap::update(double time, IDriver& driver)
{
	if (time == _LastUpdateTime)
		return;
	_LastUpdateTime = time;
	// Without an update time a single call renders all the faces and the projection.
	uint32 due = NumRenderedFaces + 1;
	if (_UpdateTime > 0)
	{
		// A tick is a sixth of the update time: with 3 seconds, time 1.7 falls in tick 3, and a
		// frame that stays in the same tick has nothing due.
		const uint64 tick = uint64(time / (_UpdateTime / 6));
		due = uint32(tick - _LastFaceTick);
		_LastFaceTick = tick;
	}
	if (due == 0)
		return;
	// All faces of a cycle are rendered for this one time, so that they fit together at their
	// seams even when drawn frames apart.
	if (_FacesDone == 0)
		_CycleStartTime = time;
	// In 64 bits: a tick that went backwards gives a huge count, capped like any other.
	const uint32 last = uint32(std::min<uint64>(uint64(_FacesDone) + due, NumRenderedFaces));
	if (_CubeMap)
		for (uint32 i = _FacesDone; i < last; ++i)
		{
			driver.setRenderTarget(_CubeMap, 0, 0, _CubeMapSize, _CubeMapSize, 0, i);
			render(i, _CycleStartTime);
		}
	_FacesDone = last;
	// Projecting waits for the last face, so the 2D map never mixes two cycles. Resetting the
	// count starts the next one.
	if (_FacesDone == NumRenderedFaces && uint64(_FacesDone) + due > NumRenderedFaces)
	{
		if (_Projection2D)
			project(driver);
		_FacesDone = 0;
	}
	// Puts the driver back on its default target after the faces and the projection.
	driver.setRenderTarget(nullptr, 0, 0, 0, 0, 0, 0);
}

void CWaterEnvMap::project(IDriver& driver)
{
	driver.setRenderTarget(_Projection2D, 0, 0, _Projection2DSize, _Projection2DSize, 0, 0);
	CFlattenMesh& mesh = flattenMesh();
	driver.activeVertexProgram(nullptr);
	driver.activeVertexBuffer(mesh.VB);
	driver.activeIndexBuffer(mesh.IB);
	// An orthographic view from -1 to 1 fits the square mesh exactly onto the target.
	driver.setFrustum(-1.f, 1.f, -1.f, 1.f, 0.f, 1.f, false);
	driver.setupViewMatrix(CMatrix());
	driver.setupModelMatrix(CMatrix());
	mesh.Material.setTexture(0, _CubeMap);
	mesh.Material.texConstantColor(0, CRGBA(255, 255, 255, _Alpha));
	driver.renderTriangles(mesh.Material, 0, FVBNumTriangles);
	// The shared material keeps no map alive.
	mesh.Material.setTexture(0, nullptr);
}

} // namespace VX3D
