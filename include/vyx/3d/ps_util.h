// CPSUtil: static helpers shared by the particle code: trigonometric tables in the particle angle
// unit (256 per turn), a noise table, basis building, 3D text and the wire drawings of the tool
// display; and the registration of every particle class.
#ifndef VX3D_PS_UTIL_H
#define VX3D_PS_UTIL_H

#include <string>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IDriver;
class CFontGenerator;
class CFontManager;

class CPSUtil
{
public:
	// Registers every particle class with the class registry, builds the tables, then the
	// renderers' tables. Once per process (a second call throws at its
	// first name).
	static void registerParticleClasses();
	// The families, in registration order.
	static void registerPSRenderers();
	static void registerPSForces();
	static void registerPSEmitters();
	static void registerPSZones();
	static void registerPSAttribMakers();
	// The tables of the renderers, built once the classes are registered.
	static void buildRendererTables();

	// Trigonometric tables: 256 entries, entry i for the angle 2 pi i / 256.
	static void buildCosTable();
	static float getCos(VXMISC::sint32 angle)
	{
		vxassert(_CosTableInitialized == true);
		return _CosValues[angle & 0xff];
	}
	static float getSin(VXMISC::sint32 angle)
	{
		vxassert(_CosTableInitialized == true);
		return _SinValues[angle & 0xff];
	}
	static bool isCosTableInitialized() { return _CosTableInitialized; }

	// 1024 values in [0, 1) drawn from the 15-bit generator when the classes are registered.
	static void buildNoiseTable();
	static const float* getNoiseTable() { return _NoiseValues; }
	static bool isNoiseTableInitialized() { return _NoiseTableInitialized; }
	static const VXMISC::uint32 NoiseTableSize = 1024;

	// Writes into dest's rotation an orthonormal basis whose K axis is the direction of v (a null
	// v gives a null K); the translation is left as it is.
	static void buildBasisFromVector(const VXMISC::CVector& v, VXMISC::CMatrix& dest);

	// Text centred on pos, facing the viewer.
	static void print(IDriver* driver, const std::string& text, CFontGenerator& fg, CFontManager& fm,
	                  const VXMISC::CVector& pos, float size, VXMISC::CRGBA col = VXMISC::CRGBA::White);
	// The wire drawings, under the driver's current model matrix.
	static void drawWireBox(IDriver& driver, const VXMISC::CAABBox& box, VXMISC::CRGBA col);
	static void drawArrow(IDriver& driver, const VXMISC::CVector& start, const VXMISC::CVector& v, float size,
	                      VXMISC::CRGBA lineColor, VXMISC::CRGBA headColor);
	static void displayBasis(IDriver* driver, const VXMISC::CMatrix& modelMat, const VXMISC::CMatrix& basis, float size,
	                         CFontGenerator& fg, CFontManager& fm);
	static void drawWireSphere(IDriver& driver, float radius, const VXMISC::CVector& center, VXMISC::uint32 nbSubdiv,
	                           VXMISC::CRGBA col);
	static void drawWireDisc(IDriver& driver, float radius, const VXMISC::CVector& center, const VXMISC::CMatrix& basis,
	                         VXMISC::uint32 nbSubdiv, VXMISC::CRGBA col);
	static void drawWireCylinder(IDriver& driver, const VXMISC::CVector& center, const VXMISC::CMatrix& basis,
	                             const VXMISC::CVector& dim, VXMISC::uint32 nbSubdiv, VXMISC::CRGBA col);
	static void drawLines(IDriver& driver, const VXMISC::CVector* ends, VXMISC::uint32 nbLines, VXMISC::CRGBA col);
	static void drawWireQuad(IDriver& driver, const VXMISC::CVector& p1, const VXMISC::CVector& p2,
	                         const VXMISC::CVector& p3, const VXMISC::CVector& p4, VXMISC::CRGBA col);

private:
	static float _CosValues[256];
	static float _SinValues[256];
	static bool _CosTableInitialized;
	static float _NoiseValues[NoiseTableSize];
	static bool _NoiseTableInitialized;
};

} // namespace VX3D

#endif
