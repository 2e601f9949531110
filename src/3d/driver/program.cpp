/*
 * Holds the sources of a GPU program and the table of its built-in parameter indices. Sources are
 * added first; buildInfo then fixes the current one and looks up each built-in name through the
 * driver record, which unlinks itself from its driver when it is destroyed.
 */
#include "vyx/3d/program.h"

#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

const char* const IProgram::BuiltinParameterNames[IProgram::NumBuiltinParameters] = {
    "modelView",
    "modelViewInverse",
    "modelViewTranspose",
    "modelViewInverseTranspose",
    "projection",
    "projectionInverse",
    "projectionTranspose",
    "projectionInverseTranspose",
    "modelViewProjection",
    "modelViewProjectionInverse",
    "modelViewProjectionTranspose",
    "modelViewProjectionInverseTranspose",
    "fog",
};

IProgramDrvInfos::IProgramDrvInfos(IDriver* drv, ItGPUPrgDrvInfoPtrList it) : _Driver(drv), _DriverIterator(it) {}

IProgramDrvInfos::~IProgramDrvInfos()
{
	if (_Driver)
		_Driver->unlinkProgramRecord(_DriverIterator);
}

void IProgram::CSource::setSource(const std::string& source)
{
	SourceCopy = source;
	// SourceText points into SourceCopy, so it is taken again after each assignment, which may
	// have moved the characters.
	SourceText = SourceCopy.c_str();
	SourceLen = uint32(SourceCopy.size());
}

void IProgram::CSource::setSource(const char* source)
{
	setSource(std::string(source ? source : ""));
}

IProgram::IProgram()
{
	for (uint32& i : m_BuiltinIndices)
		i = ~0u;
}

IProgram::~IProgram()
{
	// The record unlinks itself from its driver.
	m_DrvInfo.kill();
	m_Source = nullptr;
	m_Sources.clear();
}

uint32 IProgram::addSource(CSource* source)
{
	// No source may be added once buildInfo has chosen the current one.
	vxassert(!m_Source);
	m_Sources.push_back(source);
	return uint32(m_Sources.size() - 1);
}

void IProgram::buildInfo(CSource* source)
{
	m_Source = source;
	IProgramDrvInfos* drvInfo = m_DrvInfo;
	// Without a driver record every index becomes ~0u, the value the constructor also sets.
	for (uint32 i = 0; i < NumBuiltinParameters; ++i)
		m_BuiltinIndices[i] = drvInfo ? drvInfo->getUniformIndex(BuiltinParameterNames[i]) : ~0u;
	buildInfo();
}

} // namespace VX3D
