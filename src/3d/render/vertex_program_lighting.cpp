// Vertex-program lighting: the program text that lights with the sun and up to three point
// lights, the lighted program's constant indices, and the render traversal's constant setup.
#include <algorithm>
#include <cstdio>
#include <string>

#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/vertex_program_lighted.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// One line of program text. An empty Op marks a line that holds just a comment. fragment() reads
// the first character of Op and Comment without a null test, so unused fields must be empty
// strings, not null.
struct CVPLine
{
	const char* Op;
	const char* Args;
	const char* Comment;
};

// Turns a table into text, one tab-indented line per entry. N is deduced from the array, so lines
// can be added to a table without keeping a count. The CTS+k placeholders pass through untouched
// and are resolved at the end of getLightVPFragmentVyxVP().
template <size_t N> std::string fragment(const CVPLine (&lines)[N])
{
	std::string text;
	for (const CVPLine& l : lines)
	{
		if (!*l.Op)
		{
			text += "\t";
			text += l.Comment;
		}
		else
		{
			text += "\t";
			text += l.Op;
			text += "\t";
			text += l.Args;
			if (*l.Comment)
			{
				text += "\t\t";
				text += l.Comment;
			}
		}
		text += "\n";
	}
	return text;
}

// R6.w serves as scratch for the squared length and then its inverse root. A normal of (0, 3, 4)
// gives 25, then 0.2, and ends as (0, 0.6, 0.8).
const CVPLine NormalizeLines[] = {
    {"", "", "# normalize normal"},
    {"DP3", "R6.w, R6, R6;", ""},
    {"RSQ", "R6.w, R6.w;", ""},
    {"MUL", "R6, R6, R6.w;", ""},
};

// The surrounding program must have put the vertex position in R5 and the normal in R6, both in
// object space, because beginVPLightSetup() sends directions and positions in that space. R2
// carries the running colour from here to the end fragment, and R0 is scratch.
const CVPLine DiffuseStartLines[] = {
    {"", "", "# Global Ambient."},
    {"MOV", "R2, c[CTS+0];", ""},
    {"", "", "# Diffuse Sun"},
    {"DP3", "R0.x, R6, c[CTS+5];", "# R0.x= normal*-lightDir"},
    {"LIT", "R0.y, R0.xxxx;", "# R0.y= R0.x clamped"},
    {"MAD", "R2, R0.y, c[CTS+1], R2;", "# R2= summed vertex color."},
};

// The vector to the light is normalized and its length is then dropped, so distance does not dim
// the light. R0.w is free as scratch here, unlike in the specular variant.
const CVPLine DiffusePointLight0Lines[] = {
    {"", "", "# Diffuse PointLight 0."},
    {"ADD", "R0, c[CTS+6], -R5;", "# R0= lightPos-vertex"},
    {"DP3", "R0.w, R0, R0;", "# normalize R0."},
    {"RSQ", "R0.w, R0.w;", ""},
    {"MUL", "R0, R0, R0.w;", ""},
    {"DP3", "R0.x, R6, R0;", "# R0.x= normal*lightDir"},
    {"LIT", "R0.y, R0.xxxx;", "# R0.y= R0.x clamped"},
    {"MAD", "R2, R0.y, c[CTS+2], R2;", "# R2= summed vertex color."},
};

// LIT derives its y result from the x component alone, so passing R0 gives the same value as the
// R0.xxxx used for light 0.
const CVPLine DiffusePointLight1Lines[] = {
    {"", "", "# Diffuse PointLight 1."},
    {"ADD", "R0, c[CTS+7], -R5;", "# R0= lightPos-vertex"},
    {"DP3", "R0.w, R0, R0;", "# normalize R0."},
    {"RSQ", "R0.w, R0.w;", ""},
    {"MUL", "R0, R0, R0.w;", ""},
    {"DP3", "R0.x, R6, R0;", "# R0.x= normal*lightDir"},
    {"LIT", "R0.y, R0;", "# R0.y= R0.x clamped"},
    {"MAD", "R2, R0.y, c[CTS+3], R2;", "# R2= summed vertex color."},
};

const CVPLine DiffusePointLight2Lines[] = {
    {"", "", "# Diffuse PointLight 2."},
    {"ADD", "R0, c[CTS+8], -R5;", "# R0= lightPos-vertex"},
    {"DP3", "R0.w, R0, R0;", "# normalize R0."},
    {"RSQ", "R0.w, R0.w;", ""},
    {"MUL", "R0, R0, R0.w;", ""},
    {"DP3", "R0.x, R6, R0;", "# R0.x= normal*lightDir"},
    {"LIT", "R0.y, R0;", "# R0.y= R0.x clamped"},
    {"MAD", "R2, R0.y, c[CTS+4], R2;", "# R2= summed vertex color."},
};

const CVPLine DiffuseEndLines[] = {
    {"", "", "# output to o[COL0] only, replacing alpha with material alpha."},
    {"MAD", "o[COL0], R2, c[CTS+9].zzzx, c[CTS+9].xxxw;", ""},
};

// LIT takes the exponent from the w of its operand, so R0.w must survive from here through the
// last light. That is why later writes to R0 are masked to xyz, x or yz, and why lengths are
// computed in R1.w. R4 keeps the vertex-to-eye vector for the point lights, and R3 starts the
// specular sum.
const CVPLine SpecularStartLines[] = {
    {"", "", "# Global Ambient."},
    {"MOV", "R2, c[CTS+0];", ""},
    {"", "", "# Always keep Specular exponent in R0.w"},
    {"MOV", "R0.w, c[CTS+5].w;", ""},
    {"", "", "# Compute vertex-to-eye vector normed."},
    {"ADD", "R4, c[CTS+11], -R5;", ""},
    {"DP3", "R1.w, R4, R4;", ""},
    {"RSQ", "R1.w, R1.w;", ""},
    {"MUL", "R4, R4, R1.w;", ""},
    {"", "", "# Diffuse-Specular Sun"},
    {"", "", "# Compute R1= halfAngleVector= (lightDir+R4).normed()."},
    {"ADD", "R1.xyz, c[CTS+9], R4;", "# R1= halfAngleVector"},
    {"DP3", "R1.w, R1, R1;", "# normalize R1."},
    {"RSQ", "R1.w, R1.w;", ""},
    {"MUL", "R1.xyz, R1, R1.w;", ""},
    {"", "", "# Compute Factors and colors."},
    {"DP3", "R0.x, R6, c[CTS+9];", "# R0.x= normal*-lightDir"},
    {"DP3", "R0.yz, R6, R1;", "# R0.yz= normal*halfAngleVector"},
    {"LIT", "R0.yz, R0;", "# R0.y= R0.x clamped, R0.z= pow(spec, R0.w) clamp"},
    {"MAD", "R2, R0.y, c[CTS+1], R2;", "# R2= summed vertex color."},
    {"MUL", "R3, R0.z, c[CTS+5];", "# R3= specular color."},
};

// The lines shared by the three specular point lights, up to their colour accumulation.
#define VX3D_SPECULAR_POINT_LIGHT(index, posCt)                                                                        \
	{"", "", "# Diffuse-Specular PointLight " #index "."}, {"", "", "# Compute R0= (lightPos-vertex).normed()."},      \
	    {"ADD", "R0.xyz, c[CTS+" #posCt "], -R5;", "# R0= lightPos-vertex"},                                           \
	    {"DP3", "R1.w, R0, R0;", "# normalize R0."}, {"RSQ", "R1.w, R1.w;", ""}, {"MUL", "R0.xyz, R0, R1.w;", ""},     \
	    {"", "", "# Compute R1= halfAngleVector= (R0+R4).normed()."},                                                  \
	    {"ADD", "R1.xyz, R0, R4;", "# R1= halfAngleVector"}, {"DP3", "R1.w, R1, R1;", "# normalize R1."},              \
	    {"RSQ", "R1.w, R1.w;", ""}, {"MUL", "R1.xyz, R1, R1.w;", ""}, {"", "", "# Compute Factors and colors."},       \
	    {"DP3", "R0.x, R6, R0;", "# R0.x= normal*lightDir"},                                                           \
	    {"DP3", "R0.yz, R6, R1;", "# R0.yz= normal*halfAngleVector"},                                                  \
	{                                                                                                                  \
		"LIT", "R0.yz, R0;", "# R0.y= R0.x clamped, R0.z= pow(spec, R0.w) clamp"                                       \
	}

// Point light 0 is light 1 of the constant tables, since the sun is light 0. Its diffuse colour is
// therefore at CTS+2, its specular at CTS+6 and its position at CTS+12.
const CVPLine SpecularPointLight0Lines[] = {
    VX3D_SPECULAR_POINT_LIGHT(0, 12),
    {"MAD", "R2, R0.y, c[CTS+2], R2;", "# R2= summed vertex color."},
    {"MAD", "R3, R0.z, c[CTS+6], R3;", "# R3= summed specular color."},
};

const CVPLine SpecularPointLight1Lines[] = {
    VX3D_SPECULAR_POINT_LIGHT(1, 13),
    {"MAD", "R2, R0.y, c[CTS+3], R2;", "# R2= summed vertex color."},
    {"MAD", "R3, R0.z, c[CTS+7], R3;", "# R3= summed specular color."},
};

// The last light's specular goes straight into the end fragment.
const CVPLine SpecularPointLight2Lines[] = {
    VX3D_SPECULAR_POINT_LIGHT(2, 14),
    {"MAD", "R2, R0.y, c[CTS+4], R2;", "# R2= summed vertex color."},
};

#undef VX3D_SPECULAR_POINT_LIGHT

// This multiplies the R0.z of whichever light ran last by the specular colour of light 3. With
// fewer than three point lights that colour must be black, or the last light would be added twice;
// beginVPLightSetup() sends black to the unused slots for this reason.
const CVPLine SpecularEndLines[] = {
    {"", "", "# output directly to secondary color."},
    {"MAD", "o[COL1], R0.z, c[CTS+8], R3;", "# final summed specular color."},
    {"", "", "# output diffuse to o[COL0], replacing alpha with material alpha."},
    {"MAD", "o[COL0], R2, c[CTS+10].zzzx, c[CTS+10].xxxw;", ""},
};

CRGBAF toF(CRGBA c)
{
	return CRGBAF(c.R / 255.f, c.G / 255.f, c.B / 255.f, c.A / 255.f);
}

CRGBAF mul(const CRGBAF& a, const CRGBAF& b)
{
	return CRGBAF(a.R * b.R, a.G * b.G, a.B * b.B, a.A * b.A);
}

// Values are clamped and then truncated, not rounded: 0.5 becomes 127 and 1.5 becomes 255.
// Products of light and material colours may thus be passed in without a range check.
CRGBA toByteColor(const CRGBAF& c)
{
	auto ch = [](float v) { return uint8(std::clamp(v * 255.f, 0.f, 255.f)); };
	return CRGBA(ch(c.R), ch(c.G), ch(c.B), ch(c.A));
}

// An index of ~0u means that the program has no such constant, so the call does nothing. Callers
// can pass table entries without testing them.
void setConstant(IDriver* drv, uint32 index, const CRGBAF& c)
{
	if (index != ~0u)
		drv->setProgramConstant4f(CRenderTrav::VertexProgramConstants, index, c.R, c.G, c.B, c.A);
}

} // namespace

// The lighted program.

void CVertexProgramLighted::buildInfo()
{
	CVertexProgram::buildInfo();
	if (m_Source && m_Source->Profile == vyxvp)
	{
		// These offsets must match the CTS+k numbers in the fragments above. With specular and a
		// start of 24, ambient is 24, diffuse 25 to 28, specular 29 to 32, the sun direction 33,
		// the alpha constant 34, the eye 35 and the point-light positions 36 to 38.
		const uint32 s = m_FeaturesLighted.CtStartVyxVP;
		m_IdxLighted.Ambient = s;
		for (uint32 i = 0; i < MaxLight; ++i)
			m_IdxLighted.Diffuse[i] = s + 1 + i;
		if (m_FeaturesLighted.SupportSpecular)
		{
			for (uint32 i = 0; i < MaxLight; ++i)
				m_IdxLighted.Specular[i] = s + 5 + i;
			m_IdxLighted.DirOrPos[0] = s + 9;
			for (uint32 i = 1; i < MaxLight; ++i)
				m_IdxLighted.DirOrPos[i] = s + 11 + i;
			m_IdxLighted.DiffuseAlpha = s + 10;
			m_IdxLighted.EyePosition = s + 11;
		}
		else
		{
			// Without specular the block closes up: the sun direction and the positions follow the
			// diffuse colours at s+5 to s+8, and the alpha constant is at s+9. The specular and
			// eye entries become ~0u, so they are skipped when constants are sent.
			for (uint32 i = 0; i < MaxLight; ++i)
			{
				m_IdxLighted.Specular[i] = ~0u;
				m_IdxLighted.DirOrPos[i] = s + 5 + i;
			}
			m_IdxLighted.DiffuseAlpha = s + 9;
			m_IdxLighted.EyePosition = ~0u;
		}
	}
	vxassert(m_IdxLighted.Diffuse[0] != ~0u);
	if (m_FeaturesLighted.SupportSpecular)
	{
		vxassert(m_IdxLighted.Specular[0] != ~0u);
		vxassert(m_IdxLighted.EyePosition != ~0u);
	}
	vxassert(m_IdxLighted.DirOrPos[0] != ~0u);
	vxassert(m_IdxLighted.DiffuseAlpha != ~0u);
}

// The render traversal's part.

std::string CRenderTrav::getLightVPFragmentVyxVP(uint32 numActivePointLights, uint32 ctStart, bool supportSpecular,
                                                 bool normalize)
{
	vxassert(numActivePointLights<=MaxVPLight-1);
	// The clamp keeps the loops below inside the three-entry light arrays even where the assert is
	// compiled out.
	numActivePointLights = std::min(numActivePointLights, MaxVPLight - 1);
	std::string ret;
	if (normalize)
		ret += fragment(NormalizeLines);
	if (supportSpecular)
	{
		ret += fragment(SpecularStartLines);
		const std::string lights[3] = {fragment(SpecularPointLight0Lines), fragment(SpecularPointLight1Lines),
		                               fragment(SpecularPointLight2Lines)};
		for (uint32 i = 0; i < numActivePointLights; ++i)
			ret += lights[i];
		ret += fragment(SpecularEndLines);
	}
	else
	{
		ret += fragment(DiffuseStartLines);
		const std::string lights[3] = {fragment(DiffusePointLight0Lines), fragment(DiffusePointLight1Lines),
		                               fragment(DiffusePointLight2Lines)};
		for (uint32 i = 0; i < numActivePointLights; ++i)
			ret += lights[i];
		ret += fragment(DiffuseEndLines);
	}
	// Downwards, so that "CTS+1" never matches inside "CTS+14".
	for (sint k = 14; k >= 0; --k)
	{
		char from[32], to[32];
		std::snprintf(from, sizeof(from), "CTS+%d", k);
		// With ctStart 24, c[CTS+14] becomes c[38] and c[CTS+0] becomes c[24]. 14 is the highest
		// offset in the fragments, so a fragment that uses a higher one needs a higher loop start
		// too.
		std::snprintf(to, sizeof(to), "%d", sint(ctStart) + k);
		const size_t fromLen = std::char_traits<char>::length(from);
		// The search restarts from the front after each replacement. It ends because the inserted
		// text is plain digits and cannot match again.
		for (size_t pos = ret.find(from); pos != std::string::npos; pos = ret.find(from))
			ret.replace(pos, fromLen, to);
	}
	using std::string;
	vxassert(ret.find("CTS+")==string::npos);
	return ret;
}

void CRenderTrav::prepareVPLightSetup()
{
	// Must run before beginVPLightSetup(), which reads _VPNumLights to tell the used light slots
	// from those to be blacked out.
	_VPNumLights = std::min(_NumLightEnabled, MaxVPLight);
	_VPMaterialCacheDirty = true;
}

// Sends what depends on the lights, the camera and the object. Colours that also depend on the
// material are kept in the _VPLight members, and changeVPLightSetupMaterial() multiplies and sends
// them later. With a null program the setup is just cleared.
void CRenderTrav::beginVPLightSetup(CVertexProgramLighted* program, const CMatrix& invObjectWM)
{
	_VPCurrent = program;
	_VPCurrentPtr = program;
	if (!program || !_Driver)
		return;
	const CVertexProgramLighted::CIdxLighted& idx = program->m_IdxLighted;
	const bool specular = program->m_FeaturesLighted.SupportSpecular;
	const uint32 n = _VPNumLights;
	const CRGBAF black(0, 0, 0, 0);

	// The ambient terms are summed into one colour, so the program needs a single ambient constant
	// however many lights are on.
	_VPFinalAmbient = toF(AmbientGlobal);
	for (uint32 i = 0; i < n; ++i)
		_VPFinalAmbient += toF(_DriverLight[i].AmbientColor);
	for (uint32 i = 0; i < MaxVPLight; ++i)
	{
		if (i < n)
			_VPLightDiffuse[i] = toF(_DriverLight[i].DiffuseColor);
		else
		{
			_VPLightDiffuse[i] = black;
			// Unused slots are sent here because changeVPLightSetupMaterial() loops over the
			// enabled lights alone. Without this a slot would keep the colour of an earlier setup.
			setConstant(_Driver, idx.Diffuse[i], black);
		}
	}
	if (specular)
		for (uint32 i = 0; i < MaxVPLight; ++i)
		{
			if (i < n)
				_VPLightSpecular[i] = toF(_DriverLight[i].SpecularColor);
			else
			{
				_VPLightSpecular[i] = black;
				setConstant(_Driver, idx.Specular[i], black);
			}
		}

	// The direction is negated because the program takes its dot product with the normal, which
	// must be positive on the side facing the sun. The inverse object matrix brings it into the
	// space of the vertices.
	const CVector sunDir = invObjectWM.mulVector(-_DriverLight[0].Direction.normed());
	if (idx.DirOrPos[0] != ~0u)
		_Driver->setProgramConstant3f(VertexProgramConstants, idx.DirOrPos[0], sunDir);
	if (specular && idx.EyePosition != ~0u)
		_Driver->setProgramConstant3f(VertexProgramConstants, idx.EyePosition, invObjectWM.mulPoint(CamPos));
	for (uint32 i = 1; i < n; ++i)
		if (idx.DirOrPos[i] != ~0u)
			_Driver->setProgramConstant3f(VertexProgramConstants, idx.DirOrPos[i],
			                              invObjectWM.mulPoint(_DriverLight[i].Position));
	// The constants may now sit at other indices or combine with other lights, so the next
	// material must be sent even if it equals the cached one.
	_VPMaterialCacheDirty = true;
}

void CRenderTrav::changeVPLightSetupMaterial(const CMaterial& mat, bool excludeStrongest)
{
	CVertexProgramLighted* program = _VPCurrentPtr;
	vxassert(program);
	if (!program || !_Driver)
		return;
	const bool specular = program->m_FeaturesLighted.SupportSpecular;
	// Skips the upload when the material matches the last one sent. For a program without
	// specular, a change of specular colour or shininess is no reason to send again.
	if (!_VPMaterialCacheDirty && mat.getEmissive() == _VPMaterialCacheEmissive &&
	    mat.getAmbient() == _VPMaterialCacheAmbient && mat.getDiffuse() == _VPMaterialCacheDiffuse)
	{
		if (!specular)
			return;
		if (mat.getSpecular() == _VPMaterialCacheSpecular && mat.getShininess() == _VPMaterialCacheShininess)
			return;
	}
	_VPMaterialCacheDirty = false;
	_VPMaterialCacheEmissive = mat.getEmissive();
	_VPMaterialCacheAmbient = mat.getAmbient();
	_VPMaterialCacheDiffuse = mat.getDiffuse();
	_VPMaterialCacheSpecular = mat.getSpecular();
	_VPMaterialCacheShininess = mat.getShininess();

	const CVertexProgramLighted::CIdxLighted& idx = program->m_IdxLighted;
	const uint32 n = _VPNumLights;
	// Without any light the strongest index is -1: every light is sent, none is excluded.
	const sint strongest = excludeStrongest ? getStrongestLightIndex() : -1;
	// n serves as the value for no exclusion: the loops below stop before n, so i never equals m
	// in that case.
	const uint32 m = strongest >= 0 ? uint32(strongest) : n;
	const CRGBAF zero(0, 0, 0, 0);

	setConstant(_Driver, idx.Ambient, mul(_VPFinalAmbient, toF(mat.getAmbient())) + toF(mat.getEmissive()));

	const CRGBAF matDiffuse = toF(mat.getDiffuse());
	for (uint32 i = 0; i < n && i < MaxVPLight; ++i)
	{
		const CRGBAF c = mul(_VPLightDiffuse[i], matDiffuse);
		if (i == m)
		{
			// The excluded light is sent as black, and its colour with the material applied is
			// kept for getStrongestLightColors().
			_StrongestLightDiffuse = toByteColor(c);
			setConstant(_Driver, idx.Diffuse[i], zero);
		}
		else
			setConstant(_Driver, idx.Diffuse[i], c);
	}
	if (specular)
	{
		CRGBAF matSpecular = toF(mat.getSpecular());
		for (uint32 i = 0; i < n && i < MaxVPLight; ++i)
		{
			CRGBAF c = mul(_VPLightSpecular[i], matSpecular);
			if (i == m)
			{
				_StrongestLightSpecular = toByteColor(c);
				c = zero;
			}
			// Written after the possible zeroing, so the exponent stays valid when light 0 is the
			// excluded one: the program reads it from the w of the first specular constant.
			c.A = mat.getShininess();
			setConstant(_Driver, idx.Specular[i], c);
		}
	}
	if (idx.DiffuseAlpha != ~0u)
		_Driver->setProgramConstant4f(VertexProgramConstants, idx.DiffuseAlpha, 0.f, 0.f, 1.f,
		                              mat.getDiffuse().A / 255.f);
}

// Compares just the first two lights, by the sum of their diffuse and specular components, so the
// result is -1, 0 or 1. On a tie light 1 wins. The colours come from beginVPLightSetup(), which
// must have run for the current lights.
sint CRenderTrav::getStrongestLightIndex() const
{
	const uint32 n = std::min(_NumLightEnabled, MaxVPLight);
	if (n == 0)
		return -1;
	if (n == 1)
		return 0;
	const CRGBAF& d0 = _VPLightDiffuse[0];
	const CRGBAF& s0 = _VPLightSpecular[0];
	const CRGBAF& d1 = _VPLightDiffuse[1];
	const CRGBAF& s1 = _VPLightSpecular[1];
	const float a = d0.R + d0.G + d0.B + d0.A + s0.R + s0.G + s0.B + s0.A;
	const float b = d1.R + d1.G + d1.B + d1.A + s1.R + s1.G + s1.B + s1.A;
	return b >= a ? 1 : 0;
}

// Apart from the case without lights, this returns what the last changeVPLightSetupMaterial() that
// excluded the strongest light stored, so it belongs after that call.
void CRenderTrav::getStrongestLightColors(CRGBA& diffuse, CRGBA& specular)
{
	if (getStrongestLightIndex() == -1)
	{
		diffuse = CRGBA(0, 0, 0, 255);
		specular = CRGBA(0, 0, 0, 255);
		return;
	}
	diffuse = _StrongestLightDiffuse;
	specular = _StrongestLightSpecular;
}

} // namespace VX3D
