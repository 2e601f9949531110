// The driver base's GPU programs and program constants.
#include <cstring>

#include "driver_base.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
// The array's size counts the closing null, so the checks below use sizeof minus one: 8 - 1 = 7
// characters to match.
const char VertexProgramHeader[] = "!!VP1.0";

// The first variant of the vertex-program profile whose text has the program header.
IProgram::CSource* compilableSource(const IProgram& program)
{
	// Variants are tried in index order and the first match wins, so the order in which a program
	// lists its sources decides which one is compiled.
	for (uint32 i = 0; i < program.getSourceNb(); ++i)
	{
		IProgram::CSource* source = program.getSource(i);
		// The length test comes before the comparison, so a text of fewer than 7 characters is
		// rejected first. Only the prefix is compared; the instructions after the header are not
		// checked here.
		if (source && source->Profile == CVertexProgram::vyxvp && source->SourceText &&
		    source->SourceLen >= sizeof(VertexProgramHeader) - 1 &&
		    std::strncmp(source->SourceText, VertexProgramHeader, sizeof(VertexProgramHeader) - 1) == 0)
			return source;
	}
	return nullptr;
}
} // namespace

// Both the capability flag and the exact profile must agree. compileVertexProgram does not consult
// this answer, so a caller has to ask for itself.
bool CDriverBase::supportVertexProgram(uint32 profile) const
{
	return Caps.VertexProgram && profile == CVertexProgram::vyxvp;
}

// Returns true at once when the program already carries a record owned by this driver, which makes
// repeated calls cheap. Otherwise it picks a source, makes a record and attaches it to the
// program. False means a null program or no usable variant.
bool CDriverBase::compileVertexProgram(CVertexProgram* program)
{
	note("compileVertexProgram");
	if (!program)
		return false;
	// The cast gives null both for a program with no record and for a record of an unrelated type,
	// so either case goes on to a compile.
	if (auto* record = dynamic_cast<CProgramDrvInfosBase*>(program->m_DrvInfo.get()))
		if (record->Owner == this)
			return true;
	// The source is looked up before the existing record is touched, so a failure here leaves the
	// program's record as it was.
	IProgram::CSource* source = compilableSource(*program);
	if (!source)
	{
		vxwarning("%s: no variant of the program is a \"%s\" text", _WarningName, VertexProgramHeader);
		return false;
	}
	// A record of another driver goes: this driver compiles its own.
	if (IProgramDrvInfos* other = program->m_DrvInfo.get())
		delete other;
	// The list slot is made first, because the record's constructor takes an iterator to its own
	// place in the list. The null placeholder is replaced as soon as the record exists.
	_GPUPrgDrvInfos.push_front(nullptr);
	CProgramDrvInfosBase* record = new CProgramDrvInfosBase(this, _GPUPrgDrvInfos.begin(), source);
	_GPUPrgDrvInfos.front() = record;
	program->m_DrvInfo = record;
	program->buildInfo(source);
	return true;
}

// Compiles on demand, so the program need not be compiled beforehand. Null switches vertex
// programs off and counts as success.
bool CDriverBase::activeVertexProgram(CVertexProgram* program)
{
	note(program ? "activeVertexProgram" : "activeVertexProgram null");
	if (program && !compileVertexProgram(program))
	{
		// A failed compile leaves no program active, rather than keeping the previous one.
		_ActiveVertexProgram = nullptr;
		return false;
	}
	_ActiveVertexProgram = program;
	return true;
}

bool CDriverBase::supportSecondaryProgram(uint32 /* profile */) const
{
	return Caps.SecondaryProgram;
}

bool CDriverBase::compileSecondaryProgram(IProgram* /* program */)
{
	note("compileSecondaryProgram");
	return false;
}

bool CDriverBase::activeSecondaryProgram(IProgram* program)
{
	note(program ? "activeSecondaryProgram" : "activeSecondaryProgram null");
	// No program of this kind is ever compiled: only switching it off succeeds.
	return program == nullptr;
}

bool CDriverBase::supportTertiaryProgram(uint32 /* profile */) const
{
	return Caps.TertiaryProgram;
}

bool CDriverBase::compileTertiaryProgram(IProgram* /* program */)
{
	note("compileTertiaryProgram");
	return false;
}

bool CDriverBase::activeTertiaryProgram(IProgram* program)
{
	note(program ? "activeTertiaryProgram" : "activeTertiaryProgram null");
	return program == nullptr;
}

// The float setters end here. A register is keyed by kind and index, and a second write replaces
// all four components: setting 1f after 4f clears y, z and w to 0.
void CDriverBase::setConstant(uint32 kind, uint32 index, const CVector4& v)
{
	_Constants[{kind, index}] = v;
}

// Integer registers live in a table of their own, so writing one leaves a float constant with the
// same kind and index in place.
void CDriverBase::setIntConstant(uint32 kind, uint32 index, const std::array<sint32, 4>& v)
{
	_IntConstants[{kind, index}] = v;
}

CVector4 CDriverBase::getProgramConstant(uint32 kind, uint32 index) const
{
	auto found = _Constants.find({kind, index});
	return found == _Constants.end() ? CVector4() : found->second;
}

std::array<sint32, 4> CDriverBase::getProgramConstantInt(uint32 kind, uint32 index) const
{
	auto found = _IntConstants.find({kind, index});
	// A register that was never set reads as four zeros, the same as one explicitly set to zero.
	return found == _IntConstants.end() ? std::array<sint32, 4>{} : found->second;
}

std::pair<uint32, uint32> CDriverBase::getProgramConstantMatrix(uint32 kind, uint32 index) const
{
	auto found = _MatrixConstants.find({kind, index});
	// The pair of ~0u values (4294967295 each) marks a register with no matrix bound.
	return found == _MatrixConstants.end() ? std::pair<uint32, uint32>(~0u, ~0u) : found->second;
}

void CDriverBase::setProgramConstant1f(uint32 kind, uint32 index, float f0)
{
	setConstant(kind, index, CVector4(f0, 0, 0, 0));
}

void CDriverBase::setProgramConstant2f(uint32 kind, uint32 index, float f0, float f1)
{
	setConstant(kind, index, CVector4(f0, f1, 0, 0));
}

void CDriverBase::setProgramConstant3f(uint32 kind, uint32 index, const CVector& v)
{
	setConstant(kind, index, CVector4(v.x, v.y, v.z, 0));
}

void CDriverBase::setProgramConstant3f(uint32 kind, uint32 index, float f0, float f1, float f2)
{
	setConstant(kind, index, CVector4(f0, f1, f2, 0));
}

void CDriverBase::setProgramConstant4f(uint32 kind, uint32 index, const CVector4& v)
{
	setConstant(kind, index, v);
}

void CDriverBase::setProgramConstant4f(uint32 kind, uint32 index, const CVector& v, float f3)
{
	setConstant(kind, index, CVector4(v.x, v.y, v.z, f3));
}

void CDriverBase::setProgramConstant4f(uint32 kind, uint32 index, float f0, float f1, float f2, float f3)
{
	setConstant(kind, index, CVector4(f0, f1, f2, f3));
}

void CDriverBase::setProgramConstant1i(uint32 kind, uint32 index, sint32 i0)
{
	setIntConstant(kind, index, {i0, 0, 0, 0});
}

void CDriverBase::setProgramConstant2i(uint32 kind, uint32 index, sint32 i0, sint32 i1)
{
	setIntConstant(kind, index, {i0, i1, 0, 0});
}

void CDriverBase::setProgramConstant3i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2)
{
	setIntConstant(kind, index, {i0, i1, i2, 0});
}

void CDriverBase::setProgramConstant4i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2, sint32 i3)
{
	setIntConstant(kind, index, {i0, i1, i2, i3});
}

// Unsigned values share the signed table and are converted on the way in: 4294967295 is stored,
// and read back, as -1.
void CDriverBase::setProgramConstant1u(uint32 kind, uint32 index, uint32 u0)
{
	setIntConstant(kind, index, {sint32(u0), 0, 0, 0});
}

void CDriverBase::setProgramConstant2u(uint32 kind, uint32 index, uint32 u0, uint32 u1)
{
	setIntConstant(kind, index, {sint32(u0), sint32(u1), 0, 0});
}

void CDriverBase::setProgramConstant3u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2)
{
	setIntConstant(kind, index, {sint32(u0), sint32(u1), sint32(u2), 0});
}

void CDriverBase::setProgramConstant4u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2, uint32 u3)
{
	setIntConstant(kind, index, {sint32(u0), sint32(u1), sint32(u2), sint32(u3)});
}

void CDriverBase::setProgramConstant4x4(uint32 kind, uint32 index, const CMatrix& m)
{
	// One row of the matrix a register.
	float e[16];
	m.get(e);
	// Elements of one row lie four apart in the array, so row 1 takes e[1], e[5], e[9] and e[13].
	// The matrix fills registers index to index + 3.
	for (uint32 row = 0; row < 4; ++row)
		setConstant(kind, index + row, CVector4(e[row], e[4 + row], e[8 + row], e[12 + row]));
}

void CDriverBase::setProgramConstantVectors(uint32 kind, uint32 index, uint32 num, const float* src)
{
	// A null array is refused only when there is something to read; with num at 0 the call does
	// nothing.
	if (!src && num)
	{
		vxwarning("%s: %u program constants from a null array", _WarningName, num);
		return;
	}
	// The source must hold 4 * num floats. With index 5 and num 2, register 5 takes src[0] to
	// src[3] and register 6 takes src[4] to src[7].
	for (uint32 i = 0; i < num; ++i)
		setConstant(kind, index + i, CVector4(src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]));
}

void CDriverBase::setProgramConstantInts(uint32 kind, uint32 index, uint32 num, const sint32* src)
{
	if (!src && num)
	{
		vxwarning("%s: %u program constants from a null array", _WarningName, num);
		return;
	}
	for (uint32 i = 0; i < num; ++i)
		setIntConstant(kind, index + i, {src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]});
}

void CDriverBase::setProgramConstantUints(uint32 kind, uint32 index, uint32 num, const uint32* src)
{
	if (!src && num)
	{
		vxwarning("%s: %u program constants from a null array", _WarningName, num);
		return;
	}
	for (uint32 i = 0; i < num; ++i)
		setIntConstant(kind, index + i,
		               {sint32(src[4 * i]), sint32(src[4 * i + 1]), sint32(src[4 * i + 2]), sint32(src[4 * i + 3])});
}

// Records which matrix and transform the register is bound to, without computing any values or
// writing to the float table. A later call for the same register replaces the pair.
void CDriverBase::setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform)
{
	note(toString("setProgramConstantMatrix %u %u %u %u", kind, index, matrix, transform));
	_MatrixConstants[{kind, index}] = {matrix, transform};
}

void CDriverBase::setProgramConstantFog(uint32 kind, uint32 index)
{
	note(toString("setProgramConstantFog %u %u", kind, index));
	// Only the register's key is kept; no fog values are stored with it.
	_FogConstants.insert({kind, index});
}

} // namespace VX3D
