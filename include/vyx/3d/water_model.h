// The scene models of water: the water surface, drawn through a grid of screen cells into the
// scene's shared water buffer, and the wave maker, which disturbs its pool every frame.
#ifndef VX3D_WATER_MODEL_H
#define VX3D_WATER_MODEL_H

#include <utility>
#include <vector>

#include "vyx/3d/transform_shape.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class CTextureEmboss;
class ITexture;
class CVertexBuffer;
class CWaterShape;

class CWaterModel : public CTransformShape
{
public:
	// Bytes of a vertex: position only with the water shader, else position and (u, v).
	static constexpr uint32 WaterVertexHardSize = 12;
	static constexpr uint32 WaterVertexSoftSize = 20;

	static void registerBasic();
	static CTransform* creator() { return new CWaterModel; }

	CWaterModel();
	~CWaterModel() override;

	ITrack* getDefaultTrack(uint32 valueId) override;
	void traverseRender() override;
	// Clips the outline by the view; true, and linked in the render traversal's water list, when
	// something of it is seen.
	bool clip() override;

	virtual uint32 getWaterPoolID() const;
	virtual float getWaterHeightFactor() const;
	virtual float getSurfaceHeight(const VXMISC::CVector2f& pos) const;
	// The surface height, its waves faded out with the distance to the viewer.
	virtual float getAttenuatedSurfaceHeight(const VXMISC::CVector2f& pos, const VXMISC::CVector& viewer) const;

	// The render traversal's water list.
	void link();
	void unlink();
	CWaterModel* getNextWaterModel() const { return _Next; }
	bool isLinked() const { return _Prev != nullptr; }

	void computeClippedPoly();
	const VXMISC::CPolygon& getClippedPoly() const { return _ClippedPoly; }
	// The first and one-past-last addresses of the clipped polygon's vertices.
	std::pair<const VXMISC::CVector*, const VXMISC::CVector*> getClippedPolyRange() const;
	void clearClippedPoly() { _ClippedPoly.Vertices.clear(); }

	// Vertices needed this frame, a multiple of 3.
	uint32 getNumWantedVertices();
	// Writes the triangles from startTri on; returns the next free triangle.
	uint32 fillVB(void* datas, uint32 startTri, IDriver& drv);
	uint32 getStartTri() const { return _StartTri; }
	uint32 getNumTris() const { return _NumTris; }

	// The water buffer, made for the driver and grown to hold the vertices; it never shrinks.
	static void setupWaterVB(CVertexBuffer& vb, uint32 numWantedVertices, IDriver& drv);

	// The colour map's mapping of world (x, y): u = I.x x + J.x y + K.x, v likewise.
	void updateColorMapMatrix(bool force);
	void getColorMapMatrix(VXMISC::CVector2f& i, VXMISC::CVector2f& j, VXMISC::CVector2f& k) const
	{
		i = _ColorMapMat[0];
		j = _ColorMapMat[1];
		k = _ColorMapMat[2];
	}
	CTextureEmboss* getEmbossTexture() const { return _EmbossTexture.getPtr(); }

private:
	friend class CRenderTrav;

	CWaterShape* waterShape() const;
	uint32 fillVBHard(void* datas, uint32 startTri);
	uint32 fillVBSoft(void* datas, uint32 startTri);
	ITexture* chooseEnvMap(bool above) const;
	void setupMaterialVP(IDriver& drv, bool above);
	void setupMaterialFixed(IDriver& drv, bool above);
	void renderOrtho(IDriver& drv);

	VXMISC::CSmartPtr<CTextureEmboss> _EmbossTexture;
	VXMISC::CVector2f _ColorMapMat[3] = {{1.f, 0.f}, {0.f, 1.f}, {0.f, 0.f}};
	sint64 _ColorMapMatDate = 0;
	std::vector<std::pair<sint32, sint32>> _Inside;
	sint32 _MinYInside = 0;
	VXMISC::CPolygon _ClippedPoly;
	CWaterModel** _Prev = nullptr;
	CWaterModel* _Next = nullptr;
	std::vector<VXMISC::CVector2f> _BorderPolyVertices;
	std::vector<uint32> _BorderPolySizes;
	uint32 _StartTri = 0;
	uint32 _NumTris = 0;
};

class CWaveMakerModel : public CTransformShape
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CWaveMakerModel; }

	CWaveMakerModel();
	~CWaveMakerModel() override;

	ITrack* getDefaultTrack(uint32 valueId) override;
	void traverseAnimDetail() override;
	float getTime() const { return _Time; }

private:
	float _Time = 0.f;
};

} // namespace VX3D

#endif
