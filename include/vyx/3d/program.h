// GPU programs: source variants for the driver to compile, and the driver's record of the
// variant it compiled.
#ifndef VX3D_PROGRAM_H
#define VX3D_PROGRAM_H

#include <list>
#include <map>
#include <string>
#include <vector>

#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint32;

class IDriver;
class IProgramDrvInfos;

typedef std::list<IProgramDrvInfos*> TGPUPrgDrvInfoPtrList;
typedef TGPUPrgDrvInfoPtrList::iterator ItGPUPrgDrvInfoPtrList;

// The driver's record of a compiled program. It leaves its driver's list when it dies.
class IProgramDrvInfos : public VXMISC::CRefCount
{
public:
	IProgramDrvInfos(IDriver* drv, ItGPUPrgDrvInfoPtrList it);
	virtual ~IProgramDrvInfos();

	// Constant index of a parameter in the compiled program.
	virtual uint32 getUniformIndex(const char* name) const = 0;

protected:
	friend class IDriver;
	IDriver* _Driver;
	ItGPUPrgDrvInfoPtrList _DriverIterator;
};

class IProgram : public VXMISC::CRefCount
{
public:
	// One variant of the program, written for one profile.
	class CSource : public VXMISC::CRefCount
	{
	public:
		std::string DisplayName;
		uint32 Profile = 0;
		const char* SourceText = nullptr;
		uint32 SourceLen = 0;
		std::map<std::string, uint32> ParamIndices;
		std::string SourceCopy;

		void setSource(const std::string& source);
		void setSource(const char* source);
	};

	// The built-in parameters whose indices the driver resolves after compiling.
	enum TBuiltinParameter
	{
		ModelView = 0,
		ModelViewInverse,
		ModelViewTranspose,
		ModelViewInverseTranspose,
		Projection,
		ProjectionInverse,
		ProjectionTranspose,
		ProjectionInverseTranspose,
		ModelViewProjection,
		ModelViewProjectionInverse,
		ModelViewProjectionTranspose,
		ModelViewProjectionInverseTranspose,
		Fog,
		NumBuiltinParameters
	};
	static const char* const BuiltinParameterNames[NumBuiltinParameters];

	IProgram();
	virtual ~IProgram();

	// Appends a variant (not allowed once compiled) and returns its index.
	uint32 addSource(CSource* source);

	// Called by the driver once it compiled source and stored its record in m_DrvInfo.
	void buildInfo(CSource* source);

	// Read access for drivers.
	uint32 getSourceNb() const { return uint32(m_Sources.size()); }
	CSource* getSource(uint32 i) const { return m_Sources[i]; }
	CSource* getCompiledSource() const { return m_Source; }
	uint32 getBuiltinIndex(TBuiltinParameter p) const { return m_BuiltinIndices[p]; }

protected:
	// The concrete program's own parameter look-ups, run after the built-in ones.
	virtual void buildInfo() {}

	std::vector<VXMISC::CSmartPtr<CSource>> m_Sources;
	VXMISC::CSmartPtr<CSource> m_Source;
	uint32 m_BuiltinIndices[NumBuiltinParameters];

public:
	// The driver's record; empty until a driver compiles the program.
	VXMISC::CRefPtr<IProgramDrvInfos> m_DrvInfo;
};

} // namespace VX3D

#endif
