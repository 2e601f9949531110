// Public interface of the value types of form sheets.
#ifndef VX_DORVAIN_U_TYPE_H
#define VX_DORVAIN_U_TYPE_H

#include <set>
#include <string>

#include "vyx/misc/smart_ptr.h"
#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

// Describes one value type through const accessors; default, limits and increment come back as
// text whatever getType reports, so arithmetic on them needs a conversion first.
class UType : public VXMISC::CRefCount
{
public:
	enum TType
	{
		UnsignedInt = 0,
		SignedInt,
		Double,
		String,
		Color,
		// Equals 5 because the values above run consecutively from 0; a new type must go before it
		// to be counted.
		TypeCount,
	};

	enum TUI
	{
		Edit = 0,
		EditSpin,
		NonEditableCombo,
		FileBrowser,
		BigEdit,
		ColorEdit,
		// Counts the widgets the same way, giving 6.
		UITypeCount,
	};

	virtual ~UType() {}
	virtual TType getType() const = 0;
	virtual const std::string& getDefault() const = 0;
	virtual const std::string& getMin() const = 0;
	virtual const std::string& getMax() const = 0;
	virtual const std::string& getIncrement() const = 0;
	virtual uint32 getDefinitionCount() const = 0;
	// Results come back through label and value, leaving the return value free to signal success.
	virtual bool getDefinition(uint32 index, std::string& label, std::string& value) const = 0;
	virtual const std::string& getComment() const = 0;
	virtual void getDependencies(std::set<std::string>& dependencies) const = 0;
};

} // namespace VXDORVAIN

#endif
