// Public interface of forms (data sheets).
#ifndef VX_DORVAIN_U_FORM_H
#define VX_DORVAIN_U_FORM_H

#include <set>
#include <string>

#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

// Declares the interface of a loaded sheet, whose values are reached from its root element. It is
// reference counted, so holders keep it in a smart pointer, as loadForm() does.
class UFormElm;

class UForm : public VXMISC::CRefCount
{
public:
	virtual ~UForm() {}
	virtual UFormElm& getRootNode() = 0;
	virtual const UFormElm& getRootNode() const = 0;
	virtual void write(VXMISC::IStream& stream) = 0;
	virtual uint32 getParentCount() const = 0;
	virtual UForm* getParentForm(uint32 parent) const = 0;
	virtual const std::string& getFilename() const = 0;
	virtual const std::string& getComment() const = 0;
	// loadForm() asserts that the form's own file name is in this set.
	virtual void getDependencies(std::set<std::string>& dependencies) const = 0;
};

} // namespace VXDORVAIN

#endif
