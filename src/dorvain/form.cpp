// Forms, and the reporting function of the form-sheet module.
#include "vyx/dorvain/form.h"

#include "dorvain_private.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

// With exception set this does not return, so callers rely on the tested condition holding in the
// lines after the call.
void warning(bool exception, const char* format, ...)
{
	VX_DORVAIN_FORMAT(message, format);
	if (exception)
	{
		std::string reason = std::string("Vyx::Dorvain ") + message;
		// The prefix has 13 characters, so a message of 1023 makes 1036, which is cut back to
		// 1023.
		if (reason.size() > MessageSize - 1)
			reason.resize(MessageSize - 1);
		throw EXmlParsingError(reason);
	}
	vxwarning("Vyx::Dorvain %s", message);
}

// Root and the extra elements are top structs: they have no parent element and no owning entry,
// which the null pointers and the index 0xFFFFFFFF express. Path lookups recognise a top struct by
// its null owner definition. They have no members until read builds them from a definition.
CForm::CForm() : Root(this, nullptr, nullptr, 0xFFFFFFFF)
{
	for (CFormElmStruct*& extra : ExtraElements)
		extra = new CFormElmStruct(this, nullptr, nullptr, 0xFFFFFFFF);
}

CForm::~CForm()
{
	for (CFormElmStruct* extra : ExtraElements)
		delete extra;
}

UForm* CForm::getParentForm(uint32 parent) const
{
	vxassert(parent < Parents.size());
	return parent < Parents.size() ? Parents[parent].getForm() : nullptr;
}

CForm* CForm::getParent(uint32 parent) const
{
	vxassert(parent < Parents.size());
	return parent < Parents.size() ? Parents[parent].getForm() : nullptr;
}

// The static string gives an index out of range something to refer to that outlives the call.
const std::string& CForm::getParentFilename(uint32 parent) const
{
	static const std::string empty;
	vxassert(parent < Parents.size());
	return parent < Parents.size() ? Parents[parent].Filename : empty;
}

void CForm::removeParent(uint32 parent)
{
	vxassert(parent < Parents.size());
	if (parent < Parents.size())
		Parents.erase(Parents.begin() + parent);
}

// The document is built in memory by the other overload and sent to the stream by flush. The null
// filename passed there leaves the form's own name as it is.
void CForm::write(IStream& stream)
{
	COXml output;
	if (!output.init(&stream, "1.0"))
	{
		EStream error("Can't write the form (" + Filename + ")" +
		              (stream.getStreamName().empty() ? "" : " into '" + stream.getStreamName() + "'") +
		              ": the stream is not an output stream");
		error.SourceName = stream.getStreamName();
		throw error;
	}
	write(output.getXmlDocument(), nullptr);
	output.flush();
}

void CForm::write(xmlDocPtr doc, const char* filename)
{
	if (filename)
		Filename = CFile::getFilename(filename);
	xmlNodePtr node = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("FORM"), nullptr);
	xmlDocSetRootElement(doc, node);
	// A link without a file name cannot be found again by read, which skips such a PARENT, so it
	// is not written.
	for (const CParentLink& link : Parents)
		if (!link.Filename.empty())
		{
			xmlNodePtr parent = xmlNewChild(node, nullptr, reinterpret_cast<const xmlChar*>("PARENT"), nullptr);
			xmlSetProp(parent, reinterpret_cast<const xmlChar*>("Filename"),
			           reinterpret_cast<const xmlChar*>(link.Filename.c_str()));
		}
	// Forced, so that a form with no values of its own still gets its STRUCT nodes. The reader
	// takes them by position and throws if there is not even one: the first is Root, the following
	// ones are the extra elements in order.
	Root.write(node, this, nullptr, true);
	for (CFormElmStruct* extra : ExtraElements)
		extra->write(node, this, nullptr, true);
	Header.write(node);
}

void CForm::getDependencies(std::set<std::string>& dependencies) const
{
	// The insertion doubles as the visited mark: a form whose name is already in the set returns
	// at once, which ends the walk on shared parents and on loops. Names are compared in lower
	// case without their path.
	if (!dependencies.insert(toLower(CFile::getFilename(Filename))).second)
		return;
	for (const CParentLink& link : Parents)
		if (CForm* parent = link.getForm())
			parent->getDependencies(dependencies);
	Root.getDependencies(dependencies);
}

// Reads the structs first and the parents after them, because insertParent compares the parent's
// definition with the one that Root receives here. The name is set before anything else, as the
// reports print it.
void CForm::read(xmlNodePtr node, CFormLoader& loader, CFormDfn* dfn, const char* filename)
{
	Filename = CFile::getFilename(filename ? filename : "");
	Parents.clear();
	ParentDepth = 0;
	// Counts the struct members made for the whole file. CFormElmStruct::read adds to it at each
	// nested struct and compares it with the loader's limit.
	ReadMembers = 0;
	if (!node || node->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(node->name), "FORM") != 0)
		warning(true, "read", "XML Syntax error in block line %d, node (%s) should be FORM.", nodeLine(node),
		        node ? reinterpret_cast<const char*>(node->name) : "");
	xmlNodePtr child = node->children;
	while (child &&
	       !(child->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(child->name), "STRUCT") == 0))
		child = child->next;
	if (!child)
		warning(true, "read", "Syntax error in block line %d, node (%s) should have a STRUCT child node.",
		        nodeLine(node), reinterpret_cast<const char*>(node->name));
	Root.read(child, loader, dfn, this);
	uint32 extra = 0;
	// Goes on from the sibling after Root's node. Further STRUCT nodes fill the extra elements in
	// order, those beyond HeldElementCount are passed over, and extra elements left without a node
	// are built empty so that they still have their members.
	for (child = child->next; child && extra < HeldElementCount; child = child->next)
		if (child->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(child->name), "STRUCT") == 0)
			ExtraElements[extra++]->read(child, loader, dfn, this);
	for (; extra < HeldElementCount; ++extra)
		ExtraElements[extra]->build(dfn);
	std::string parent;
	// The attribute is linked ahead of the PARENT children. The order counts, since a lookup stops
	// at the first parent that holds the node.
	if (getProp(node, "Parent", parent))
		readParent(parent.c_str(), loader);
	for (child = node->children; child; child = child->next)
	{
		if (child->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(child->name), "PARENT") != 0)
			continue;
		if (!getProp(child, "Filename", parent) || parent.empty())
		{
			warning(false, "read", "In block line %d, PARENT without Filename skipped.", nodeLine(child));
			continue;
		}
		readParent(parent.c_str(), loader);
	}
	Header.read(node);
}

// A chain that is too deep is reported and leaves the form without this parent, while a parent
// that cannot be loaded or linked throws and ends the read.
void CForm::readParent(const char* parent, CFormLoader& loader)
{
	// A chain of parents past the bound is cut where it passes it; the form keeps its own values.
	const auto tooDeep = [&]()
	{
		warning(false, "readParent",
		        "The parent FORM named (%s) is not linked: the chain of parents would be deeper than %u forms.", parent,
		        uint32(CFormLoader::MaxNesting));
	};
	// This bounds the loads in progress before another begins. The test after loading looks at the
	// depth the parent itself has recorded.
	if (loader.formNesting() >= CFormLoader::MaxNesting)
		return tooDeep();
	CForm* loaded = loader.loadForm(parent);
	// Not taken: a parent too deep to link stays read for the forms that can.
	if (loaded && loaded->ParentDepth >= CFormLoader::MaxNesting)
		return tooDeep();
	// Held while it is linked, so a parent that cannot be linked is freed.
	CSmartPtr<CForm> form = loaded;
	if (!form)
		warning(true, "readParent", "Can't load the parent FORM named (%s).", parent);
	// A form read as its own parent would hold itself for ever.
	if (form.getPtr() == this || !insertParent(getParentCount(), parent, form.getPtr()))
		warning(true, "readParent",
		        "Can't set the parent FORM named (%s). Check if it is the same form or if it use a differnt formDfn.",
		        parent);
	// One more than the deepest parent: parents of depth 0 and 3 give 4, whichever is read first.
	// A form without parents stays at 0.
	ParentDepth = std::max(ParentDepth, form->ParentDepth + 1);
}

// Both forms must use the same definition object, since a path of this form is looked up unchanged
// in its parents. A position past the end is clamped, so any large value appends.
bool CForm::insertParent(uint32 before, const char* filename, CForm* parent)
{
	if (!parent)
		return false;
	if (parent->Root.FormDfn.getPtr() != Root.FormDfn.getPtr())
	{
		warning(false, "insertParent", "Can't insert parent form (%s) that has not the same DFN.", filename);
		return false;
	}
	if (before > Parents.size())
		before = uint32(Parents.size());
	CParentLink link;
	link.Filename = filename ? filename : "";
	link.Form = parent;
	Parents.insert(Parents.begin() + before, link);
	return true;
}

// Turns the strong links that close a loop of parents into plain pointers, so that reference
// counts can reach zero. Link numbers are positions in Parents, which keeps its size throughout.
void CForm::breakParentLoops(const std::vector<CForm*>& forms)
{
	CLoopLinks<CForm> loops = findLoopLinks(forms,
	                                        [](CForm* form)
	                                        {
		                                        std::vector<CForm*> parents;
		                                        for (const CParentLink& link : form->Parents)
			                                        parents.push_back(link.Form.getPtr());
		                                        return parents;
	                                        });
	if (loops.Links.empty())
		return;

	// Held while the links change; the loops nothing else holds go when these are released.
	std::vector<CSmartPtr<CForm>> keep(loops.Reached.begin(), loops.Reached.end());
	for (const auto& [form, index] : loops.Links)
	{
		CParentLink& link = form->Parents[index];
		// The pointer is noted before the strong link is cleared, and keep holds the target, so
		// clearing the link cannot free a form that is still to be visited.
		link.LoopForm = link.Form.getPtr();
		link.Form = nullptr;
	}
}

void CForm::warning(bool exception, const char* function, const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CForm::%s) in form (%s) : %s", function, Filename.c_str(), message);
}

} // namespace VXDORVAIN
