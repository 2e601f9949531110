// Form definitions.
#include "vyx/dorvain/form_dfn.h"

#include <algorithm>
#include <cstring>

#include "dorvain_private.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

namespace
{
const xmlChar* X(const char* text)
{
	return reinterpret_cast<const xmlChar*>(text);
}
// Accepts null because read reports a missing root through the same message as a wrong one.
const char* nodeName(const xmlNode* node)
{
	return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}
bool equalsNoCase(const std::string& a, const char* b)
{
	return toLower(a) == toLower(std::string(b));
}
} // namespace

// A new entry is a single value of a type not chosen yet, with the extension that write treats as
// the default.
CFormDfn::CEntry::CEntry() : TypeElement(UFormDfn::EntryType), Array(false), FilenameExt("*.*") {}

// The three setters keep an entry to one kind: choosing a type drops the definition, choosing a
// definition drops the type, and a virtual entry drops both and its file name.
void CFormDfn::CEntry::setType(CFormLoader& loader, const std::string& filename)
{
	TypeElement = UFormDfn::EntryType;
	setDfnPtr(nullptr);
	Filename = filename;
	Type = loader.loadType(filename.c_str());
}

void CFormDfn::CEntry::setDfn(CFormLoader& loader, const std::string& filename)
{
	TypeElement = UFormDfn::EntryDfn;
	Filename = filename;
	Type = nullptr;
	setDfnPtr(loader.loadFormDfn(filename.c_str()));
}

// A virtual entry names no file, because its definition is chosen by each element in a form
// through its DfnName.
void CFormDfn::CEntry::setDfnPointer()
{
	TypeElement = UFormDfn::EntryVirtualDfn;
	Filename.clear();
	Type = nullptr;
	setDfnPtr(nullptr);
}

CFormDfn::CFormDfn() {}

CFormDfn::~CFormDfn() {}

// The locals are destroyed at the end of the function, when both members are already empty. A call
// that comes back here during the release then finds nothing left to free.
void CFormDfn::clear()
{
	// Moved out first: releasing a holder may come back to this definition.
	std::vector<CParent> parents;
	std::vector<CEntry> entries;
	parents.swap(Parents);
	entries.swap(Entries);
}

// Replaces the strong links that close a loop with plain pointers kept in LoopParent or LoopDfn.
// Parents and sub-definitions are numbered in one sequence, because a loop may run through both
// kinds.
void CFormDfn::breakLoops(const std::vector<CFormDfn*>& dfns)
{
	// A definition's links: its parents, then its sub-definitions.
	CLoopLinks<CFormDfn> loops = findLoopLinks(dfns,
	                                           [](CFormDfn* dfn)
	                                           {
		                                           std::vector<CFormDfn*> links;
		                                           for (const CParent& parent : dfn->Parents)
			                                           links.push_back(parent.Parent.getPtr());
		                                           // Entries without a definition add a null, which
		                                           // keeps the link number equal to the entry's
		                                           // position after the parents.
		                                           for (const CEntry& entry : dfn->Entries)
			                                           links.push_back(entry.Dfn.getPtr());
		                                           return links;
	                                           });
	if (loops.Links.empty())
		return;

	// Held while the links change; the loops nothing else holds go when these are released.
	std::vector<CSmartPtr<CFormDfn>> keep(loops.Reached.begin(), loops.Reached.end());
	for (const auto& [dfn, index] : loops.Links)
		if (index < dfn->Parents.size())
		{
			CParent& parent = dfn->Parents[index];
			parent.LoopParent = parent.Parent.getPtr();
			parent.Parent = nullptr;
		}
		else
		{
			// With 2 parents and 3 entries, links 0 and 1 are the parents and link 3 is entry 1.
			// Both lists keep their size in this loop, so the numbers stay valid.
			CEntry& entry = dfn->Entries[index - dfn->Parents.size()];
			entry.LoopDfn = entry.Dfn.getPtr();
			entry.Dfn = nullptr;
		}
}

// Fills the definition from its DFN node and loads the files it names. Problems throw rather than
// leave a partial entry to be used, so the lines after each check rely on it. The name is set
// first because the reports print it.
void CFormDfn::read(xmlNodePtr root, CFormLoader& loader, const std::string& filename)
{
	_Filename = CFile::getFilename(filename);

	if (!root || strcmp(nodeName(root), "DFN") != 0)
		warning(true, "read", "XML Syntax error in block line %d, node (%s) should be DFN.", nodeLine(root),
		        nodeName(root));

	// A chain of definitions past the loader's bound is refused, whatever order it is read in.
	Depth = 0;
	// Records that this definition uses another one, as a parent or as a sub-definition. Depth
	// becomes one more than the deepest of them: using definitions of depth 0 and 2 gives 3, and
	// one that uses none stays at 0. One already at MaxNesting is refused.
	const auto named = [&](const CFormDfn& dfn)
	{
		if (dfn.Depth >= CFormLoader::MaxNesting)
			warning(true, "read", "Can't use the dfn file (%s): the definitions would nest deeper than %u files.",
			        dfn.getFilename().c_str(), uint32(CFormLoader::MaxNesting));
		Depth = std::max(Depth, dfn.Depth + 1);
	};

	Parents.clear();
	// The list gets its full size before it is filled, so references into it hold during the loop.
	// The index test keeps the loop inside the list.
	Parents.resize(CIXml::countChildren(root, "PARENT"));
	size_t index = 0;
	for (xmlNodePtr child = CIXml::getFirstChildNode(root, "PARENT"); child && index < Parents.size();
	     child = CIXml::getNextChildNode(child, "PARENT"), ++index)
	{
		std::string name;
		if (!getProp(child, "Name", name))
			warning(true, "read", "XML Syntax error in block (%s) line %d, aguments Name not found.", nodeName(child),
			        nodeLine(child));
		// The name is kept apart from the loaded definition, because write emits the name.
		Parents[index].ParentFilename = name;
		Parents[index].set(loader.loadFormDfn(name.c_str()));
		if (!Parents[index].get())
			warning(true, "read", "Can't load parent DFN file (%s).", name.c_str());
		named(*Parents[index].get());
	}

	Entries.clear();
	Entries.resize(CIXml::countChildren(root, "ELEMENT"));
	index = 0;
	for (xmlNodePtr child = CIXml::getFirstChildNode(root, "ELEMENT"); child && index < Entries.size();
	     child = CIXml::getNextChildNode(child, "ELEMENT"), ++index)
	{
		CEntry& entry = Entries[index];
		std::string name;
		if (!getProp(child, "Name", name))
			warning(true, "read", "XML Syntax error in block (%s) line %d, aguments Name not found.", nodeName(child),
			        nodeLine(child));
		entry.Name = name;
		entry.Type = nullptr;
		entry.setDfnPtr(nullptr);
		entry.Default.clear();

		// getProp leaves its result alone when the attribute is absent, so the fallback has to be
		// set by hand here and for the extension below.
		if (!getProp(child, "Filename", entry.Filename))
			entry.Filename.clear();
		if (!getProp(child, "FilenameExt", entry.FilenameExt))
			entry.FilenameExt = "*.*";

		std::string type;
		if (!getProp(child, "Type", type))
			warning(true, "read",
			        "XML Syntax error in block (%s) line %d, element has no type name attribut \"Type = "
			        "[Type][Dfn][DfnPointer]\".",
			        nodeName(child), nodeLine(child));

		// The kind is compared without regard to case, so "dfn" and "Dfn" mean the same. An
		// unknown word throws.
		if (equalsNoCase(type, "Type"))
		{
			entry.TypeElement = UFormDfn::EntryType;
			if (entry.Filename.empty())
				warning(true, "read", "XML In block (%s) line %d, no filename found for the .typ file.",
				        nodeName(child), nodeLine(child));
			entry.Type = loader.loadType(entry.Filename.c_str());
			if (!entry.Type)
				warning(true, "read", "In XML block (%s) line %d, file not found %s.", nodeName(child), nodeLine(child),
				        entry.Filename.c_str());
			// Optional: the default was cleared above and stays empty when the attribute is
			// absent.
			getProp(child, "Default", entry.Default);
		}
		else if (equalsNoCase(type, "Dfn"))
		{
			entry.TypeElement = UFormDfn::EntryDfn;
			if (entry.Filename.empty())
				warning(true, "read", "XML In block (%s) line %d, no filename found for the .typ file.",
				        nodeName(child), nodeLine(child));
			entry.setDfnPtr(loader.loadFormDfn(entry.Filename.c_str()));
			if (!entry.getDfnPtr())
				warning(true, "read", "XML In block (%s) line %d, file not found %s.", nodeName(child), nodeLine(child),
				        entry.Filename.c_str());
			// Sub-definitions count towards the depth just as parents do. A DfnPointer entry does
			// not, since it loads no definition here.
			named(*entry.getDfnPtr());
		}
		else if (equalsNoCase(type, "DfnPointer"))
			entry.TypeElement = UFormDfn::EntryVirtualDfn;
		else
			warning(true, "read",
			        "XML Syntax error in block (%s) line %d, element has not a valid type name attribut \"Type = "
			        "%s\".",
			        nodeName(child), nodeLine(child), type.c_str());

		std::string array;
		// An absent attribute, or a text other than "true" in any case, makes a single element.
		entry.Array = getProp(child, "Array", array) && equalsNoCase(array, "true");
	}

	Header.read(root);
}

// Writes the attributes that read expects, from the stored names and not from the loaded objects.
// An extension of "*.*" and an empty default are left out, since read supplies both itself.
void CFormDfn::write(xmlDocPtr doc, const std::string& filename)
{
	_Filename = CFile::getFilename(filename);
	xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("DFN"), nullptr);
	xmlDocSetRootElement(doc, root);

	// read has to load a definition for each PARENT, so one without a file name is not written.
	for (const CParent& parent : Parents)
		if (!parent.ParentFilename.empty())
		{
			xmlNodePtr node = xmlNewChild(root, nullptr, X("PARENT"), nullptr);
			xmlSetProp(node, X("Name"), X(parent.ParentFilename.c_str()));
		}

	for (const CEntry& entry : Entries)
	{
		xmlNodePtr node = xmlNewChild(root, nullptr, X("ELEMENT"), nullptr);
		xmlSetProp(node, X("Name"), X(entry.Name.c_str()));
		switch (entry.TypeElement)
		{
			case UFormDfn::EntryType:
				xmlSetProp(node, X("Type"), X("Type"));
				xmlSetProp(node, X("Filename"), X(entry.Filename.c_str()));
				if (!entry.FilenameExt.empty() && entry.FilenameExt != "*.*")
					xmlSetProp(node, X("FilenameExt"), X(entry.FilenameExt.c_str()));
				break;
			case UFormDfn::EntryDfn:
				xmlSetProp(node, X("Type"), X("Dfn"));
				xmlSetProp(node, X("Filename"), X(entry.Filename.c_str()));
				break;
			case UFormDfn::EntryVirtualDfn:
				xmlSetProp(node, X("Type"), X("DfnPointer"));
				break;
		}
		if (entry.Array)
			xmlSetProp(node, X("Array"), X("true"));
		// read looks for a default on Type entries, so it is written for these alone.
		if (entry.TypeElement == UFormDfn::EntryType && !entry.Default.empty())
			xmlSetProp(node, X("Default"), X(entry.Default.c_str()));
	}

	Header.write(root);
}

// The walks of the parents stop at the depth limit; once one branch has met it, the others are
// cut too, so that a loop through several parents stays one walk, not one per path.
uint32 CFormDfn::countParentDfn(uint32 depth) const
{
	// The flag is shared by reference through the whole walk, so that a branch that is cut also
	// stops its siblings.
	bool cut = false;
	return countParents(depth, cut);
}

// Counts this definition and its ancestors once per path that leads to them. If A has parents B
// and C and both have parent D, the count for A is 5, with D in it twice. This matches the list
// that collectParents makes, so callers use it to reserve room.
uint32 CFormDfn::countParents(uint32 depth, bool& cut) const
{
	if (depth > 100)
	{
		warning(false, "countParentDfn", "Recursive call on the same DFN, look for loop inheritances.");
		cut = true;
		return 0;
	}
	uint32 count = 1;
	for (const CParent& parent : Parents)
		if (const CFormDfn* dfn = parent.get(); dfn && !cut)
			count += dfn->countParents(depth + 1, cut);
	return count;
}

void CFormDfn::getParentDfn(std::vector<CFormDfn*>& parents, uint32 depth)
{
	// The const overload does the walk. Its list is appended, so what parents already holds is
	// kept.
	std::vector<const CFormDfn*> list;
	static_cast<const CFormDfn*>(this)->getParentDfn(list, depth);
	for (const CFormDfn* dfn : list)
		parents.push_back(const_cast<CFormDfn*>(dfn));
}

void CFormDfn::getParentDfn(std::vector<const CFormDfn*>& parents, uint32 depth) const
{
	bool cut = false;
	collectParents(parents, depth, cut);
}

// Gives the inheritance chain with parents ahead of the definition that names them: C with parents
// A and B gives A, B, C. This order fixes the numbering of struct members and of flattened
// entries, so changing it would pair elements with the wrong entries.
void CFormDfn::collectParents(std::vector<const CFormDfn*>& parents, uint32 depth, bool& cut) const
{
	if (depth > 100)
	{
		warning(false, "getParentDfn", "Recursive call on the same DFN, look for loop inheritances.");
		cut = true;
		return;
	}
	for (const CParent& parent : Parents)
		if (const CFormDfn* dfn = parent.get(); dfn && !cut)
			dfn->collectParents(parents, depth + 1, cut);
	parents.push_back(this);
}

// Turns an index over the whole chain into a definition and an index within it. With 3 inherited
// entries and 2 own ones, index 4 passes the first definition, becomes 1 and gives the second
// entry of the derived one. An index past the end gives null.
const CFormDfn* CFormDfn::getSubDfn(uint32 entry, uint32& dfnEntry) const
{
	std::vector<const CFormDfn*> parents;
	parents.reserve(countParentDfn());
	getParentDfn(parents);
	dfnEntry = entry;
	for (const CFormDfn* dfn : parents)
	{
		if (dfnEntry < dfn->Entries.size())
			return dfn;
		dfnEntry -= uint32(dfn->Entries.size());
	}
	vxassert(false && "flattened entry index out of range");
	return nullptr;
}

CFormDfn* CFormDfn::getSubDfn(uint32 entry, uint32& dfnEntry)
{
	return const_cast<CFormDfn*>(static_cast<const CFormDfn*>(this)->getSubDfn(entry, dfnEntry));
}

void CFormDfn::getDependencies(std::set<std::string>& dependencies) const
{
	// An insertion that fails means the file was already visited, which ends the recursion when
	// definitions use each other.
	if (!dependencies.insert(toLower(CFile::getFilename(_Filename))).second)
		return;
	for (const CParent& parent : Parents)
		if (CFormDfn* dfn = parent.get())
			dfn->getDependencies(dependencies);
	for (const CEntry& entry : Entries)
	{
		// A sub-definition adds its own name in its call, while a type is added by file name right
		// here. A virtual entry has neither and adds nothing.
		if (CFormDfn* dfn = entry.getDfnPtr())
			dfn->getDependencies(dependencies);
		else if (entry.Type)
			dependencies.insert(toLower(CFile::getFilename(entry.Filename)));
	}
}

// The index counts this definition's own entries, without the inherited ones; getSubDfn converts a
// flattened index first. A null type asks just whether the entry is a type.
bool CFormDfn::getEntryType(uint32 entry, UType** type)
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryType", "Wrong entry ID.");
		return false;
	}
	if (Entries[entry].TypeElement != UFormDfn::EntryType)
	{
		warning(false, "getEntryType", "This entry is not a type.");
		return false;
	}
	if (type)
		*type = Entries[entry].Type;
	return true;
}

bool CFormDfn::getEntryType(uint32 entry, TEntryType& type, bool& array) const
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryType", "Wrong entry ID.");
		return false;
	}
	type = Entries[entry].TypeElement;
	array = Entries[entry].Array;
	return true;
}

bool CFormDfn::getEntryName(uint32 entry, std::string& name) const
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryName", "Wrong entry ID.");
		return false;
	}
	name = Entries[entry].Name;
	return true;
}

// The first entry of that name wins, while getEntryByName searches from the end. If entries 0 and
// 2 share a name, this gives 0 and the other gives entry 2. Inherited entries are not searched,
// and a miss sets 0xFFFFFFFF.
bool CFormDfn::getEntryIndexByName(uint32& entry, const std::string& name) const
{
	for (uint32 i = 0; i < Entries.size(); ++i)
		if (Entries[i].Name == name)
		{
			entry = i;
			return true;
		}
	entry = 0xFFFFFFFF;
	return false;
}

bool CFormDfn::getEntryFilename(uint32 entry, std::string& filename) const
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryFilename", "Wrong entry ID.");
		return false;
	}
	// A virtual entry has no file to name, so asking for one is reported as an error and leaves
	// filename alone.
	if (Entries[entry].TypeElement == UFormDfn::EntryVirtualDfn)
	{
		warning(false, "getEntryFilename", "The entry is a virtual DFN.");
		return false;
	}
	filename = Entries[entry].Filename;
	return true;
}

bool CFormDfn::getEntryFilenameExt(uint32 entry, std::string& filename) const
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryFilenameExt", "Wrong entry ID.");
		return false;
	}
	filename = Entries[entry].FilenameExt;
	return true;
}

// Succeeds for Dfn entries alone. For a type or a virtual entry it returns false and leaves the
// caller's pointer unset.
bool CFormDfn::getEntryDfn(uint32 entry, UFormDfn** dfn)
{
	if (entry >= Entries.size())
	{
		warning(false, "getEntryDfn", "Wrong entry ID.");
		return false;
	}
	if (Entries[entry].TypeElement != UFormDfn::EntryDfn)
	{
		warning(false, "getEntryDfn", "This entry is not a DFN.");
		return false;
	}
	if (dfn)
		*dfn = Entries[entry].getDfnPtr();
	return true;
}

// The pointer handed out points into Entries, so adding, removing or resizing entries makes it
// invalid. A miss sets it to null.
bool CFormDfn::getEntryByName(const std::string& name, const CEntry** entry) const
{
	for (size_t i = Entries.size(); i-- > 0;)
		if (Entries[i].Name == name)
		{
			if (entry)
				*entry = &Entries[i];
			return true;
		}
	if (entry)
		*entry = nullptr;
	return false;
}

// Success means that the name exists, not that it has a definition: for a Type entry the call
// returns true with a null pointer.
bool CFormDfn::getEntryDfnByName(const std::string& name, UFormDfn** dfn)
{
	const CEntry* entry;
	if (!getEntryByName(name, &entry))
	{
		if (dfn)
			*dfn = nullptr;
		return false;
	}
	if (dfn)
		*dfn = entry->getDfnPtr();
	return true;
}

bool CFormDfn::isArrayEntryByName(const std::string& name) const
{
	const CEntry* entry;
	return getEntryByName(name, &entry) && entry->Array;
}

bool CFormDfn::getParent(uint32 parent, UFormDfn** dfn)
{
	if (parent >= Parents.size())
	{
		warning(false, "getParent", "Wrong parent ID.");
		return false;
	}
	if (dfn)
		*dfn = Parents[parent].get();
	return true;
}

bool CFormDfn::getParentFilename(uint32 parent, std::string& filename) const
{
	if (parent >= Parents.size())
	{
		warning(false, "getParentFilename", "Wrong parent ID.");
		return false;
	}
	filename = Parents[parent].ParentFilename;
	return true;
}

// The index is a precondition here: the assertion is the sole test, and a reference leaves no way
// to report a miss. The accessors that return bool check it at run time.
const CFormDfn::CEntry& CFormDfn::getEntry(uint32 entry) const
{
	vxassert(entry < Entries.size());
	return Entries[entry];
}

CFormDfn::CEntry& CFormDfn::getEntry(uint32 entry)
{
	vxassert(entry < Entries.size());
	return Entries[entry];
}

CFormDfn* CFormDfn::getParent(uint32 parent) const
{
	vxassert(parent < Parents.size());
	return Parents[parent].get();
}

const std::string& CFormDfn::getParentFilename(uint32 parent) const
{
	vxassert(parent < Parents.size());
	return Parents[parent].ParentFilename;
}

// The new entry starts as a single Type entry without a type. Growing the list may move it, so
// references from getEntry do not outlive this call.
void CFormDfn::addEntry(const char* name)
{
	Entries.emplace_back();
	Entries.back().Name = name ? name : "";
}

void CFormDfn::removeEntry(uint32 entry)
{
	vxassert(entry < Entries.size());
	if (entry < Entries.size())
		Entries.erase(Entries.begin() + entry);
}

// Shrinking drops entries from the end, and growing adds entries in their default state.
void CFormDfn::setEntryCount(uint32 size)
{
	Entries.resize(size);
}

void CFormDfn::setParentCount(uint32 size)
{
	Parents.resize(size);
}

// Sets the name and the loaded definition together. A null or empty name clears the parent without
// asking the loader, and write then leaves it out.
void CFormDfn::setParent(uint32 parent, CFormLoader& loader, const char* filename)
{
	vxassert(parent < Parents.size());
	if (parent >= Parents.size())
		return;
	Parents[parent].ParentFilename = filename ? filename : "";
	if (Parents[parent].ParentFilename.empty())
		Parents[parent].set(nullptr);
	else
		Parents[parent].set(loader.loadFormDfn(filename));
}

void CFormDfn::warning(bool exception, const char* function, const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CFormDfn::%s) in form DFN (%s) : %s", function, _Filename.c_str(), message);
}

} // namespace VXDORVAIN
