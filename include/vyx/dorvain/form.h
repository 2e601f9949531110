// Forms: data sheets shaped by a definition, with parent forms.
#ifndef VX_DORVAIN_FORM_H
#define VX_DORVAIN_FORM_H

#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/dorvain/form_elm.h"
#include "vyx/dorvain/form_warning.h"
#include "vyx/dorvain/header.h"
#include "vyx/dorvain/u_form.h"

namespace VXDORVAIN
{

class CFormDfn;
class CFormLoader;

class CForm : public UForm
{
public:
	class CParentLink
	{
	public:
		std::string Filename;
		VXMISC::CSmartPtr<CForm> Form;
		// A link that closed a loop of parents: made weak when the loader goes, so that the
		// loop is freed with its last outside holder.
		VXMISC::CRefPtr<CForm> LoopForm;
		CForm* getForm() const { return Form ? Form.getPtr() : LoopForm.get(); }
	};

	enum
	{
		HeldElementCount = 4
	};

	CForm();
	~CForm() override;

	// UForm
	UFormElm& getRootNode() override { return Root; }
	const UFormElm& getRootNode() const override { return Root; }
	void write(VXMISC::IStream& stream) override;
	uint32 getParentCount() const override { return uint32(Parents.size()); }
	UForm* getParentForm(uint32 parent) const override;
	const std::string& getFilename() const override { return Filename; }
	const std::string& getComment() const override { return Header.Comments; }
	void getDependencies(std::set<std::string>& dependencies) const override;

	// Fills the form from its FORM root element; errors throw EXmlParsingError.
	void read(xmlNodePtr node, CFormLoader& loader, CFormDfn* dfn, const char* filename);
	// Builds the document of the form; a path renames the form.
	void write(xmlDocPtr doc, const char* filename = nullptr);

	void readParent(const char* parent, CFormLoader& loader);
	bool insertParent(uint32 before, const char* filename, CForm* parent);
	CForm* getParent(uint32 parent) const;
	const std::string& getParentFilename(uint32 parent) const;
	void removeParent(uint32 parent);
	void clearParents() { Parents.clear(); }
	// Makes weak the parent links that close loops among the forms and those they reach: the
	// forms that something else holds keep their parents, and loops nothing else holds are freed.
	static void breakParentLoops(const std::vector<CForm*>& forms);

	void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

	CFileHeader Header;
	CFormElmStruct Root;
	CFormElmStruct* ExtraElements[HeldElementCount];
	std::vector<CParentLink> Parents;
	std::string Filename;
	// The longest chain of parents read above this form.
	uint32 ParentDepth = 0;
	// The struct members its last read made (the loader's formMemberLimit bounds them).
	uint32 ReadMembers = 0;
};

} // namespace VXDORVAIN

#endif
