// One cloud of the cloud layer: a box of density drawn from noise into an atlas of horizontal
// slices, lit slice by slice from above, and rendered into billboards that cross-fade.
#ifndef VX3D_CLOUD_H
#define VX3D_CLOUD_H

#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint32;
using VXMISC::uint8;

class CCamera;
class CCloudScape;
class CCloudNoise3D;
class IDriver;
struct CCloudSliceTextures;
struct CCloudMaskTexture;

class CCloud
{
public:
	explicit CCloud(CCloudScape* cloudScape);

	// Sizes rounded to powers of two, octave starts from the 15-bit generator; later calls do
	// nothing.
	void init(uint32 w, uint32 h, uint32 d, float noiseScale, uint32 nbOctaves);
	// Each octave's starts advance by 2^octave x dt / 5000.
	void animate(double dt);
	// Draws the density atlas: the noise octaves, then the ellipsoid clamp faded by power and
	// distance.
	void buildDensity(CCloudNoise3D& noise);
	// Draws the lit atlas from the density atlas, one slice after the other from the top.
	void computeLighting();
	// Two transparent 4 x 4 billboards.
	void clearBillboards(CCamera* camera);
	// The current billboard becomes the old one; a new one of billSize texels is drawn.
	void renderBillboard(CCamera* camera, uint32 billSize);
	// The cross-fade of the old and the current billboard, nothing while one is missing or the
	// cloud waits.
	void drawBillboard(CCamera* camera);

	// The frame looking from viewer at the box of that centre and size, and the frustum that
	// holds it.
	static void computeBillboardFrame(const VXMISC::CVector& viewer, const VXMISC::CVector& centre,
	                                  const VXMISC::CVector& size, VXMISC::CVector& I, VXMISC::CVector& J,
	                                  VXMISC::CVector& K, float& left, float& right, float& up, float& down,
	                                  float& near, float& far);
	// The slices of the box in place, top first.
	void drawSlices(CMaterial& material);
	void setup2DRendering();
	// Shows the density atlas in the screen's corner, for debugging.
	void debugDrawDensity();

	double _Elapsed = 0.;
	double _Duration = 0.;
	VXMISC::CRGBA _DiffuseColor = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA _AmbientColor = VXMISC::CRGBA(120, 140, 160, 255);
	uint8 _CloudPower = 255;
	uint8 _DistanceFade = 0;
	uint8 _LastCloudPower = 255;
	uint32 _Width = 0, _Height = 0, _Depth = 0;
	uint32 _NbW = 0, _NbH = 0;
	VXMISC::CVector _Size = VXMISC::CVector(0.f, 0.f, 0.f);
	VXMISC::CVector _Pos = VXMISC::CVector(0.f, 0.f, 0.f);
	float _LastX = 0.f;
	float _NoiseScale = 0.f;
	uint32 _NbOctaves = 0;
	std::vector<double> _UStart, _VStart, _WStart;
	CCloudScape* _CloudScape;
	CCloudSliceTextures* _VolumeTextures = nullptr;
	CCloudMaskTexture* _ClampTexture = nullptr;
	// The current and the previous billboard: side in texels, RGBA memory owned by the texture.
	uint32 _BillSize = 0;
	uint8* _BillMem = nullptr;
	VXMISC::CSmartPtr<CTextureMem> _TexBill;
	uint32 _OldBillSize = 0;
	uint8* _OldBillMem = nullptr;
	VXMISC::CSmartPtr<CTextureMem> _TexOldBill;
	// Billboards still to make before the cloud shows again (2 after it wrapped).
	uint8 _WaitCount = 0;
	VXMISC::CVector _BillViewer = VXMISC::CVector(0.f, 0.f, 0.f);
	VXMISC::CVector _BillCenter = VXMISC::CVector(0.f, 0.f, 0.f);
	VXMISC::CVector _OldBillCenter = VXMISC::CVector(0.f, 0.f, 0.f);
	IDriver* _Driver;

private:
	// Corner positions of the shared quad, then texture coordinates of both sets on a rectangle.
	void setQuad(const VXMISC::CVector (&corners)[4]);
	void setQuadUV(float u0, float v0, float u1, float v1);
	void drawQuad(CMaterial& material);
};

} // namespace VX3D

#endif
