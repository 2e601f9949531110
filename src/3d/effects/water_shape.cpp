/*
 * Holds the data shared by the instances of a water surface or a wave maker, and the two vertex
 * programs for drawing water. createInstance() asks the scene for a model, points it at the shape
 * and copies the default pose; the water model then reads outline, maps and scales from the shape
 * when it draws. Changed bump maps are flagged, and updateHeightMapNormalizationFactors() works
 * through the flags later. The grid size and the programs are shared by all water shapes.
 */
#include "vyx/3d/water_shape.h"

#include <algorithm>

#include "vyx/3d/scene.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_model.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

// ---------------------------------------------------------------------------------------------
// The water programs

namespace
{

// v[0] is camera-relative; c9 holds the eye's height over the water.
const char* const WaterVPBody = "!!VP1.0\n"
                                "\tDP4\to[HPOS].x, c[0], v[0];\n"
                                "\tDP4\to[HPOS].y, c[1], v[0];\n"
                                "\tDP4\to[HPOS].z, c[2], v[0];\n"
                                "\tDP4\to[HPOS].w, c[3], v[0];\n"
                                "\tDP4\to[FOGC].x, c[4], v[0];\n"
                                "\t# The two scrolling bump maps.\n"
                                "\tMAD\to[TEX0], v[0], c[5], c[6];\n"
                                "\tMAD\to[TEX1], v[0], c[7], c[8];\n"
                                "\t# The unit vector towards the eye, then the environment lookup.\n"
                                "\tADD\tR0, c[9], -v[0];\n"
                                "\tDP3\tR1.x, R0, R0;\n"
                                "\tRSQ\tR1.x, R1.x;\n"
                                "\tMUL\tR0, R0, R1.x;\n"
                                "\tMAD\to[TEX2], -R0, c[10], c[10];\n";
// Placed between body and end when there is a colour map; registers 11 and 12 hold the rows of its
// matrix.
const char* const WaterVPDiffuse = "\tDP4\to[TEX3].x, v[0], c[11];\n"
                                   "\tDP4\to[TEX3].y, v[0], c[12];\n";
const char* const WaterVPEnd = "END\n";

// One pair of programs serves all water; getProgram() makes them on first use.
VXMISC::CSmartPtr<CVertexProgramWaterVPNoWave> WaterProgram;
VXMISC::CSmartPtr<CVertexProgramWaterVPNoWave> WaterProgramDiffuse;

} // namespace

// Assembles the program text and names its constants. The numbers must match the c[] registers in
// the text, and the names must match those buildInfo() looks up.
CVertexProgramWaterVPNoWave::CVertexProgramWaterVPNoWave(bool diffuse) : _Diffuse(diffuse)
{
	CSmartPtr<CSource> source = new CSource;
	source->DisplayName = diffuse ? "WaterVPNoWave/vyxvp/diffuse" : "WaterVPNoWave/vyxvp";
	source->Profile = vyxvp;
	source->setSource(std::string(WaterVPBody) + (diffuse ? WaterVPDiffuse : "") + WaterVPEnd);
	source->ParamIndices["modelViewProjection"] = 0;
	source->ParamIndices["fog"] = 4;
	source->ParamIndices["bumpMap0Scale"] = 5;
	source->ParamIndices["bumpMap0Offset"] = 6;
	source->ParamIndices["bumpMap1Scale"] = 7;
	source->ParamIndices["bumpMap1Offset"] = 8;
	source->ParamIndices["observerHeight"] = 9;
	source->ParamIndices["scaleReflectedRay"] = 10;
	// The shorter program has no registers 11 and 12, so it must not announce them.
	if (diffuse)
	{
		source->ParamIndices["diffuseMapVector0"] = 11;
		source->ParamIndices["diffuseMapVector1"] = 12;
	}
	addSource(source);
}

CVertexProgramWaterVPNoWave::~CVertexProgramWaterVPNoWave() = default;

// Caches the register indices by name, so that setting up a draw needs no string lookup. It needs
// m_DrvInfo to be filled in; an index of ~0u means the name was not found.
void CVertexProgramWaterVPNoWave::buildInfo()
{
	IProgramDrvInfos* info = m_DrvInfo.get();
	vxassert(info);
	if (!info)
		return;
	m_Idx.BumpMap0Scale = info->getUniformIndex("bumpMap0Scale");
	vxassert(m_Idx.BumpMap0Scale != ~0u);
	m_Idx.BumpMap0Offset = info->getUniformIndex("bumpMap0Offset");
	vxassert(m_Idx.BumpMap0Offset != ~0u);
	m_Idx.BumpMap1Scale = info->getUniformIndex("bumpMap1Scale");
	vxassert(m_Idx.BumpMap1Scale != ~0u);
	m_Idx.BumpMap1Offset = info->getUniformIndex("bumpMap1Offset");
	vxassert(m_Idx.BumpMap1Offset != ~0u);
	m_Idx.ObserverHeight = info->getUniformIndex("observerHeight");
	vxassert(m_Idx.ObserverHeight != ~0u);
	m_Idx.ScaleReflectedRay = info->getUniformIndex("scaleReflectedRay");
	vxassert(m_Idx.ScaleReflectedRay != ~0u);
	// Without the diffuse part these names do not exist, and the two indices stay as they were.
	if (_Diffuse)
	{
		m_Idx.DiffuseMapVector0 = info->getUniformIndex("diffuseMapVector0");
		vxassert(m_Idx.DiffuseMapVector0 != ~0u);
		m_Idx.DiffuseMapVector1 = info->getUniformIndex("diffuseMapVector1");
		vxassert(m_Idx.DiffuseMapVector1 != ~0u);
	}
}

// Testing one pointer is enough because both programs are made together. The returned pointer
// stays owned by the file's smart pointers.
CVertexProgramWaterVPNoWave* CVertexProgramWaterVPNoWave::getProgram(bool diffuse)
{
	if (!WaterProgram)
	{
		WaterProgram = new CVertexProgramWaterVPNoWave(false);
		WaterProgramDiffuse = new CVertexProgramWaterVPNoWave(true);
	}
	return diffuse ? WaterProgramDiffuse.getPtr() : WaterProgram.getPtr();
}

// ---------------------------------------------------------------------------------------------
// CWaterShape

sint CWaterShape::_XScreenGridSize = 20;
sint CWaterShape::_YScreenGridSize = 20;

CWaterShape::CWaterShape()
{
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
	_BBox.setCenter(CVector::Zero);
	_BBox.setHalfSize(CVector::Zero);
}

CWaterShape::~CWaterShape()
{
	// Also when the maps changed since the last render: the manager must not keep this shape.
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	if (mgr.isWaterShapeObserver(this))
		mgr.unregisterWaterShape(this);
}

// Sizes below 1 are refused because CGridFrame divides by them. The size is shared by all water
// and must not change between counting a frame's vertices and filling them, or points would be
// cast along other rays than those they were projected on.
void CWaterShape::setScreenGridSize(sint x, sint y)
{
	vxassert(x > 0 && y > 0);
	if (x <= 0 || y <= 0)
		return;
	_XScreenGridSize = x;
	_YScreenGridSize = y;
}

void CWaterShape::setShape(const CPolygon2D& poly)
{
	vxassert(poly.Vertices.size() != 0);
	if (poly.Vertices.empty())
		return;
	_Poly = poly;
	computeBBox();
}

// The outline lies in the plane z = 0, so the box has no height. It starts from the first vertex,
// hence the test for an empty outline.
void CWaterShape::computeBBox()
{
	vxassert(_Poly.Vertices.size() != 0);
	if (_Poly.Vertices.empty())
		return;
	CVector2f lo = _Poly.Vertices[0], hi = _Poly.Vertices[0];
	for (const CVector2f& v : _Poly.Vertices)
	{
		lo.x = std::min(lo.x, v.x);
		lo.y = std::min(lo.y, v.y);
		hi.x = std::max(hi.x, v.x);
		hi.y = std::max(hi.y, v.y);
	}
	_BBox.setMinMax(CVector(lo.x, lo.y, 0), CVector(hi.x, hi.y, 0));
}

// The texture is a height map; the bump map around it is made on the first call and kept for later
// ones.
void CWaterShape::setHeightMap(uint k, ITexture* texture)
{
	vxassert(k < 2);
	if (k >= 2)
		return;
	if (!_BumpMap[k])
		_BumpMap[k] = new CTextureBump;
	_BumpMap[k]->forceNormalize(true);
	_BumpMap[k]->setHeightMap(texture);
	// The normalization factor depends on the height map's content, so it has to be worked out
	// anew.
	_HeightMapTouch[k] = true;
}

ITexture* CWaterShape::getHeightMap(uint k) const
{
	vxassert(k < 2);
	if (k >= 2 || !_BumpMap[k])
		return nullptr;
	return _BumpMap[k]->getHeightMap();
}

void CWaterShape::setHeightMapScale(uint k, const CVector2f& scale)
{
	vxassert(k < 2);
	if (k < 2)
		_HeightMapScale[k] = scale;
}

CVector2f CWaterShape::getHeightMapScale(uint k) const
{
	vxassert(k < 2);
	return k < 2 ? _HeightMapScale[k] : CVector2f();
}

void CWaterShape::setHeightMapSpeed(uint k, const CVector2f& speed)
{
	vxassert(k < 2);
	if (k < 2)
		_HeightMapSpeed[k] = speed;
}

CVector2f CWaterShape::getHeightMapSpeed(uint k) const
{
	vxassert(k < 2);
	return k < 2 ? _HeightMapSpeed[k] : CVector2f();
}

void CWaterShape::setEnvMap(uint index, ITexture* texture)
{
	vxassert(index < 2);
	if (index < 2)
		_EnvMap[index] = texture;
}

ITexture* CWaterShape::getEnvMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 ? _EnvMap[index].getPtr() : nullptr;
}

void CWaterShape::setUseSceneWaterEnvMap(uint index, bool on)
{
	vxassertmsg(index < 2, ("index < 2"));
	if (index < 2)
		_UsesSceneWaterEnvMap[index] = on;
}

bool CWaterShape::getUseSceneWaterEnvMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 && _UsesSceneWaterEnvMap[index];
}

void CWaterShape::setColorMapMatrix(const CVector2f& column0, const CVector2f& column1, const CVector2f& pos)
{
	_ColorMapColumn0 = column0;
	_ColorMapColumn1 = column1;
	_ColorMapPos = pos;
}

void CWaterShape::getColorMapMatrix(CVector2f& column0, CVector2f& column1, CVector2f& pos) const
{
	column0 = _ColorMapColumn0;
	column1 = _ColorMapColumn1;
	pos = _ColorMapPos;
}

// Averages the top level of the first environment map once and keeps the result; reading the shape
// from a stream clears it. renderOrtho() uses it as the flat colour of the water.
CRGBA CWaterShape::getMeanEnvMapColor()
{
	if (_MeanEnvMapColorComputed)
		return _MeanEnvMapColor;
	// Set before the work starts, so a missing or unusable map is not tried again at each draw;
	// opaque blue then remains the answer.
	_MeanEnvMapColorComputed = true;
	_MeanEnvMapColor = CRGBA(0, 0, 255, 255);
	ITexture* map = _EnvMap[0].getPtr();
	if (!map)
		return _MeanEnvMapColor;
	map->generate();
	map->convertToType(CBitmap::RGBA);
	const uint32 count = map->getWidth(0) * map->getHeight(0);
	const CObjectVector<uint8, false>& pixels = map->getPixels(0);
	// Four bytes per texel are read below, so a map with no texels or too few bytes is left out.
	// This also rules out a division by zero.
	if (count != 0 && pixels.size() >= size_t(count) * 4)
	{
		// A 32-bit sum has room for a 4096 by 4096 map of full channels: 255 * 16777216 =
		// 4278190080.
		uint32 sum[4] = {0, 0, 0, 0};
		const uint8* p = pixels.getPtr();
		for (uint32 i = 0; i < count; ++i)
			for (uint c = 0; c < 4; ++c)
				sum[c] += p[i * 4 + c];
		_MeanEnvMapColor =
		    CRGBA(uint8(sum[0] / count), uint8(sum[1] / count), uint8(sum[2] / count), uint8(sum[3] / count));
	}
	// The pixels were generated just for this average.
	map->release();
	return _MeanEnvMapColor;
}

// Keeps the pool manager's list in step with the maps: the shape is registered while either
// environment map is a CTextureBlend. Asking the manager first means it is called only on a
// change, so this can run at each draw.
void CWaterShape::updateBlendRegistration()
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	const bool blends =
	    dynamic_cast<CTextureBlend*>(_EnvMap[0].getPtr()) || dynamic_cast<CTextureBlend*>(_EnvMap[1].getPtr());
	const bool registered = mgr.isWaterShapeObserver(this);
	if (blends && !registered)
		mgr.registerWaterShape(this);
	else if (!blends && registered)
		mgr.unregisterWaterShape(this);
}

// Recomputes the factors of flagged slots only, since generating a bump map is costly. A slot
// without a bump map gets the neutral factor 1.
void CWaterShape::updateHeightMapNormalizationFactors()
{
	for (uint k = 0; k < 2; ++k)
	{
		if (!_HeightMapTouch[k])
			continue;
		if (CTextureBump* bump = _BumpMap[k].getPtr())
		{
			bump->generate();
			_HeightMapNormalizationFactor[k] = bump->getNormalizationFactor();
			// Generated just to read the factor; the pixels are freed again where the texture
			// allows it.
			if (bump->getReleasable())
				bump->release();
		}
		else
			_HeightMapNormalizationFactor[k] = 1.f;
		_HeightMapTouch[k] = false;
	}
}

void CWaterShape::transformPolygon(std::vector<CVector>& out, const CMatrix& matrix) const
{
	out.resize(_Poly.Vertices.size());
	for (size_t i = 0; i < _Poly.Vertices.size(); ++i)
		out[i] = matrix.mulPoint(CVector(_Poly.Vertices[i].x, _Poly.Vertices[i].y, 0.f));
}

// Uses the shape's default pose, not that of an instance that has since been moved.
void CWaterShape::getWorldPolygon(std::vector<CVector>& out) const
{
	CMatrix m;
	m.translate(_DefaultPos.getDefaultValue());
	m.rotateByQuat(_DefaultRotQuat.getDefaultValue());
	m.scaleByVector(_DefaultScale.getDefaultValue());
	transformPolygon(out, m);
}

CTransformShape* CWaterShape::createInstance(CScene& scene)
{
	// The checked cast gives null when the scene returns no model or one of another class, and the
	// caller then gets null too.
	auto* model = dynamic_cast<CWaterModel*>(scene.createModel(WaterModelClassId));
	if (!model)
		return nullptr;
	model->Shape = this;
	model->setPos(_DefaultPos.getDefaultValue());
	model->setScale(_DefaultScale.getDefaultValue());
	model->setRotQuat(_DefaultRotQuat.getDefaultValue());
	// Must follow the shape and the pose: without a shape the call returns at once, and the matrix
	// is built from the inverse of the world matrix. Forced, because the stored date says nothing
	// yet for a new model.
	model->updateColorMapMatrix(true);
	if (IWaterInstanceListener* listener = scene.getWaterCallback())
	{
		// The listener gets the outline in the model's own space together with the matrix that
		// places it. The model's destructor makes the matching onWaterRemoved() call.
		std::vector<CVector> poly(_Poly.Vertices.size());
		for (size_t i = 0; i < poly.size(); ++i)
			poly[i] = CVector(_Poly.Vertices[i].x, _Poly.Vertices[i].y, 0.f);
		listener->onWaterAdded(poly, model->getMatrix(), _SplashEnabled, usesSceneWaterEnvMap());
	}
	return model;
}

// A quick test on the bounding box: the water is dropped when all corners lie on or in front of
// one plane. A box that passes can still be out of view; CWaterModel::clip() settles that with the
// real outline.
bool CWaterShape::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	const CVector lo = _BBox.getMin(), hi = _BBox.getMax();
	for (const CPlane& worldPlane : pyramid)
	{
		// Moves the plane into the shape's space, so the box corners can be used as they are.
		const CPlane p = worldPlane * worldMatrix;
		bool inside = false;
		for (uint c = 0; c < 8 && !inside; ++c)
		{
			// The three low bits of c choose the maximum on each axis: c = 5 takes hi.x, lo.y and
			// hi.z.
			const CVector corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
			inside = p * corner < 0.f;
		}
		if (!inside)
			return false;
	}
	return true;
}

void CWaterShape::render(IDriver*, CTransformShape*, bool)
{
	// The water model draws through the scene's water buffer.
}

void CWaterShape::flushTextures(IDriver&, uint) {}

void CWaterShape::getAABBox(CAABBox& bbox) const
{
	bbox = _BBox;
}

// The triangle count depends on the view and is known only to the model, so the shape reports
// none.
float CWaterShape::getNumTriangles(float)
{
	return 0.f;
}

// The order of the fields is the stream format. New fields go at the end behind a higher version,
// and when an older stream is read, the members it lacks keep their values.
void CWaterShape::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(4);
	if (f.isReading() && ver > 4)
		throw ENewerStream(f, ver, 4);
	_Poly.serial(f);
	f.serial(_WaterPoolID);
	for (CSmartPtr<ITexture>& map : _EnvMap)
		serialTexture(f, map);
	for (uint k = 0; k < 2; ++k)
	{
		// Goes through a plain ITexture pointer because a stream may hold a texture of another
		// class, which is checked before it reaches _BumpMap.
		CSmartPtr<ITexture> bump = _BumpMap[k].getPtr();
		serialTexture(f, bump);
		if (f.isReading())
		{
			auto* asBump = dynamic_cast<CTextureBump*>(bump.getPtr());
			if (bump && !asBump)
				throw EInvalidDataStream(f, "CWaterShape: a bump map is not a CTextureBump");
			_BumpMap[k] = asBump;
			// Flagged even when the slot is empty, so that its factor goes back to 1.
			_HeightMapTouch[k] = true;
		}
	}
	serialTexture(f, _ColorMap);
	if (f.isReading())
	{
		// An empty outline is refused here because the bounding box is taken from its first
		// vertex.
		if (_Poly.Vertices.empty())
			throw EInvalidDataStream(f, "CWaterShape: the outline is empty");
		computeBBox();
	}
	for (CVector2f& v : _HeightMapScale)
		v.serial(f);
	for (CVector2f& v : _HeightMapSpeed)
		v.serial(f);
	_ColorMapColumn0.serial(f);
	_ColorMapColumn1.serial(f);
	_ColorMapPos.serial(f);
	_DefaultPos.serial(f);
	_DefaultScale.serial(f);
	_DefaultRotQuat.serial(f);
	f.serial(_TransitionRatio);
	f.serial(_WaterHeightFactor);
	if (ver >= 1)
		f.serial(_ComputeLightmap);
	if (ver >= 2)
	{
		// Read through a local so that the value passes through setDistMax() instead of being
		// written straight into the member.
		float distMax = _DistMax;
		f.serial(distMax);
		if (f.isReading())
			setDistMax(distMax);
	}
	if (ver >= 3)
		f.serial(_SplashEnabled);
	if (ver >= 4)
	{
		f.serial(_UsesSceneWaterEnvMap[0]);
		f.serial(_UsesSceneWaterEnvMap[1]);
	}
	// The kept colour was averaged from the map that has just been replaced.
	if (f.isReading())
		_MeanEnvMapColorComputed = false;
}

// ---------------------------------------------------------------------------------------------
// CWaveMakerShape

CTransformShape* CWaveMakerShape::createInstance(CScene& scene)
{
	auto* model = dynamic_cast<CWaveMakerModel*>(scene.createModel(WaveMakerModelClassId));
	if (!model)
		return nullptr;
	model->Shape = this;
	model->setPos(_DefaultPos.getDefaultValue());
	return model;
}

// Tests a sphere around the wave maker that reaches half the width of its pool's height map: a
// unit size of 2 and a size of 128 give 128. It is dropped only when more than that distance in
// front of a plane, so waves still reach the view from a source outside it.
bool CWaveMakerShape::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	const CWaterHeightMap& hm = CWaterPoolManager::getInstance().getPoolByID(_PoolID);
	const float d = hm.getUnitSize() * 0.5f * float(hm.getSize());
	const CVector pos = worldMatrix.getPos();
	for (const CPlane& p : pyramid)
		if (p * pos > d)
			return false;
	return true;
}

// The first format, version 0, has no optional fields; a higher version in the stream is refused.
// The values are not checked here, which is why CWaveMakerModel::traverseAnimDetail() tests period
// and radius.
void CWaveMakerShape::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(0);
	if (f.isReading() && ver > 0)
		throw ENewerStream(f, ver, 0);
	f.serial(_Period);
	f.serial(_Radius);
	f.serial(_Intensity);
	f.serial(_PoolID);
	f.serial(_ImpulsionMode);
}

} // namespace VX3D
