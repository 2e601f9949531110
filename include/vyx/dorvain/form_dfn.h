// Form definitions: named entries (atoms of a type, nested structures, virtual structures,
// arrays of those), inherited from parent definitions.
#ifndef VX_DORVAIN_FORM_DFN_H
#define VX_DORVAIN_FORM_DFN_H

#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/dorvain/header.h"
#include "vyx/dorvain/type.h"
#include "vyx/dorvain/u_form_dfn.h"
#include "vyx/misc/common.h"

namespace VXDORVAIN
{

class CFormLoader;

class CFormDfn : public UFormDfn
{
public:
	class CParent
	{
	public:
		std::string ParentFilename;
		VXMISC::CSmartPtr<CFormDfn> Parent;
		// A link that closed a loop of definitions: made weak when the loader goes, so that the
		// loop is freed with its last outside holder.
		VXMISC::CRefPtr<CFormDfn> LoopParent;
		CFormDfn* get() const { return Parent ? Parent.getPtr() : LoopParent.get(); }
		void set(CFormDfn* parent)
		{
			Parent = parent;
			LoopParent = nullptr;
		}
	};

	class CEntry
	{
	public:
		CEntry();

		const std::string& getName() const { return Name; }
		void setName(const std::string& name) { Name = name; }
		UFormDfn::TEntryType getType() const { return TypeElement; }
		bool getArrayFlag() const { return Array; }
		void setArrayFlag(bool array) { Array = array; }
		const std::string& getFilename() const { return Filename; }
		void setFilename(const std::string& filename) { Filename = filename; }
		const std::string& getFilenameExt() const { return FilenameExt; }
		void setFilenameExt(const std::string& ext) { FilenameExt = ext; }
		const std::string& getDefault() const { return Default; }
		void setDefault(const std::string& def) { Default = def; }
		CType* getTypePtr() const { return Type; }
		CFormDfn* getDfnPtr() const { return Dfn ? Dfn.getPtr() : LoopDfn.get(); }

		// A type entry of that .typ file (null type when it does not load).
		void setType(CFormLoader& loader, const std::string& filename);
		// A definition entry of that .dfn file.
		void setDfn(CFormLoader& loader, const std::string& filename);
		// A virtual entry: the form names the definition.
		void setDfnPointer();

	private:
		friend class CFormDfn;
		std::string Name;
		UFormDfn::TEntryType TypeElement;
		bool Array;
		std::string Filename;
		std::string Default;
		std::string FilenameExt;
		VXMISC::CSmartPtr<CType> Type;
		VXMISC::CSmartPtr<CFormDfn> Dfn;
		// Weak in place of Dfn when the link closed a loop of definitions (as LoopParent).
		VXMISC::CRefPtr<CFormDfn> LoopDfn;
		void setDfnPtr(CFormDfn* dfn)
		{
			Dfn = dfn;
			LoopDfn = nullptr;
		}
	};

	CFormDfn();
	~CFormDfn() override;

	// UFormDfn
	uint32 getEntryCount() const override { return uint32(Entries.size()); }
	bool getEntryType(uint32 entry, UType** type) override;
	bool getEntryType(uint32 entry, TEntryType& type, bool& array) const override;
	bool getEntryName(uint32 entry, std::string& name) const override;
	bool getEntryIndexByName(uint32& entry, const std::string& name) const override;
	bool getEntryFilename(uint32 entry, std::string& filename) const override;
	bool getEntryFilenameExt(uint32 entry, std::string& filename) const override;
	bool getEntryDfn(uint32 entry, UFormDfn** dfn) override;
	bool getEntryDfnByName(const std::string& name, UFormDfn** dfn) override;
	bool isArrayEntryByName(const std::string& name) const override;
	uint32 getParentCount() const override { return uint32(Parents.size()); }
	bool getParent(uint32 parent, UFormDfn** dfn) override;
	bool getParentFilename(uint32 parent, std::string& filename) const override;
	const std::string& getComment() const override { return Header.Comments; }
	void getDependencies(std::set<std::string>& dependencies) const override;

	// Fills an empty definition from its DFN root element; errors throw EXmlParsingError.
	void read(xmlNodePtr root, CFormLoader& loader, const std::string& filename);
	// Builds the DFN root element of the document and records the file name.
	void write(xmlDocPtr doc, const std::string& filename);

	// The flattened inheritance: every ancestor, depth first, then this definition.
	uint32 countParentDfn(uint32 depth = 0) const;
	void getParentDfn(std::vector<CFormDfn*>& parents, uint32 depth = 0);
	void getParentDfn(std::vector<const CFormDfn*>& parents, uint32 depth = 0) const;
	// The definition holding flattened entry "entry", and the entry's own index there.
	CFormDfn* getSubDfn(uint32 entry, uint32& dfnEntry);
	const CFormDfn* getSubDfn(uint32 entry, uint32& dfnEntry) const;

	const CEntry& getEntry(uint32 entry) const;
	CEntry& getEntry(uint32 entry);
	bool getEntryByName(const std::string& name, const CEntry** entry) const;

	// Twins of the parent accessors that do not report; the index must be valid.
	uint32 getNumParent() const { return uint32(Parents.size()); }
	CFormDfn* getParent(uint32 parent) const;
	const std::string& getParentFilename(uint32 parent) const;

	// Editing.
	void addEntry(const char* name);
	void removeEntry(uint32 entry);
	void setEntryCount(uint32 size);
	void setParentCount(uint32 size);
	void setParent(uint32 parent, CFormLoader& loader, const char* filename);

	const std::string& getFilename() const { return _Filename; }

	// Drops every parent and entry record, so that a definition taken in a loop of references
	// releases what it holds.
	void clear();
	// Makes weak the links (parents and sub-definitions) that close loops among the definitions
	// and those they reach: the definitions that something else holds keep what they name, and
	// loops nothing else holds are freed.
	static void breakLoops(const std::vector<CFormDfn*>& dfns);

	virtual void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

	CFileHeader Header;
	// The longest chain of definitions read below this one, through parents and sub-definitions.
	uint32 Depth = 0;

private:
	uint32 countParents(uint32 depth, bool& cut) const;
	void collectParents(std::vector<const CFormDfn*>& parents, uint32 depth, bool& cut) const;

	std::vector<CParent> Parents;

public:
	std::vector<CEntry> Entries;

private:
	std::string _Filename;
};

} // namespace VXDORVAIN

#endif
