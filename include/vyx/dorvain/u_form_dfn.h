// Public interface of form definitions (.dfn files).
#ifndef VX_DORVAIN_U_FORM_DFN_H
#define VX_DORVAIN_U_FORM_DFN_H

#include <set>
#include <string>

#include "vyx/misc/smart_ptr.h"
#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

// Declares the interface for inspecting a form definition: its entries are reached by index or by
// name, and its parent definitions by index. The lookups return a bool and deliver their answer
// through an output parameter, so the result has to be tested before the output is used.
class UType;

class UFormDfn : public VXMISC::CRefCount
{
public:
	enum TEntryType
	{
		EntryType = 0,
		EntryDfn,
		EntryVirtualDfn,
	};

	virtual ~UFormDfn() {}
	virtual uint32 getEntryCount() const = 0;
	virtual bool getEntryType(uint32 entry, UType** type) = 0;
	// Being an array is reported apart from the kind, so both outputs are needed to know an
	// entry's shape.
	virtual bool getEntryType(uint32 entry, TEntryType& type, bool& array) const = 0;
	virtual bool getEntryName(uint32 entry, std::string& name) const = 0;
	// Here the index is the output and the name the input, although the index comes first.
	virtual bool getEntryIndexByName(uint32& entry, const std::string& name) const = 0;
	virtual bool getEntryFilename(uint32 entry, std::string& filename) const = 0;
	virtual bool getEntryFilenameExt(uint32 entry, std::string& filename) const = 0;
	virtual bool getEntryDfn(uint32 entry, UFormDfn** dfn) = 0;
	virtual bool getEntryDfnByName(const std::string& name, UFormDfn** dfn) = 0;
	virtual bool isArrayEntryByName(const std::string& name) const = 0;
	virtual uint32 getParentCount() const = 0;
	virtual bool getParent(uint32 parent, UFormDfn** dfn) = 0;
	virtual bool getParentFilename(uint32 parent, std::string& filename) const = 0;
	virtual const std::string& getComment() const = 0;
	virtual void getDependencies(std::set<std::string>& dependencies) const = 0;
};

} // namespace VXDORVAIN

#endif
