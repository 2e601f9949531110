// One cloud of the cloud layer: an ellipsoid of noise drawn as a billboard. The scheduling state
// the layer keeps on it lives here, with its two billboard textures; the generation, lighting and
// billboard drawing steps only count their calls so far.
#ifndef VX3D_CLOUD_H
#define VX3D_CLOUD_H

#include <vector>

#include "vyx/3d/texture_mem.h"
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

	// Sizes rounded to powers of two, octave offsets and a size drawn from the 15-bit generator.
	void init(uint32 w, uint32 h, uint32 d, float noiseScale, uint32 nbOctaves);
	// Two transparent 4 x 4 billboards.
	void reset(CCamera* camera);
	// Each octave's offsets advance by 2^octave x noiseDelta / 5000.
	void anim(double noiseDelta, double windDelta);
	void generate(CCloudNoise3D& noise);
	void light();
	// The current billboard becomes the old one; a new one of billSize texels (at most 128) is
	// made on the driver.
	void genBill(CCamera* camera, uint32 billSize = 128);
	void dispBill(CCamera* camera);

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
	uint32 _BillSize = 0;
	uint32 _OldBillSize = 0;
	// RGBA render targets; each owns its memory.
	VXMISC::CSmartPtr<CTextureMem> _TexBill;
	VXMISC::CSmartPtr<CTextureMem> _TexOldBill;
	// 2 after the cloud wrapped to the other side of the sky.
	uint8 _WaitCount = 0;
	IDriver* _Driver;

	// Calls of the steps not drawn yet.
	uint32 NumGenerates = 0, NumLights = 0, NumGenBills = 0, NumDispBills = 0, NumResets = 0;
};

} // namespace VX3D

#endif
