// Elements of a form's tree.
#include "vyx/dorvain/form_elm.h"

#include <algorithm>
#include <map>

#include <cstdlib>
#include <cstring>

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include "dorvain_private.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/dorvain/value_conversion.h"
#include "vyx/misc/debug.h"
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

bool isElement(const xmlNode* node, const char* name)
{
	return node->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const char* nodeName(const xmlNode* node)
{
	return reinterpret_cast<const char*>(node->name);
}

// The definitions whose entries make a struct's members, in member order.
void dfnChain(const CFormDfn* dfn, std::vector<const CFormDfn*>& chain)
{
	// Emptied first, so that a null definition gives an empty chain and thus a struct without
	// members.
	chain.clear();
	if (!dfn)
		return;
	chain.reserve(dfn->countParentDfn());
	dfn->getParentDfn(chain);
}

// The members a struct of these definitions holds.
size_t memberCount(const std::vector<const CFormDfn*>& chain)
{
	size_t count = 0;
	for (const CFormDfn* d : chain)
		count += d->Entries.size();
	return count;
}

} // namespace

// OwnerDfn and OwnerIndex name the definition entry that this element fills, and path lookups
// start from them. Array items carry the entry of their array. A top struct has null and
// 0xFFFFFFFF.
CFormElm::CFormElm(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex)
    : Form(form), Parent(parentNode), OwnerDfn(parentDfn), OwnerIndex(parentIndex)
{
}

CFormElm::~CFormElm() {}

// Accessors answered by another kind.
bool CFormElm::getArraySize(uint32&) const
{
	warning(false, "getArraySize", "This node is not an array.");
	return false;
}
bool CFormElm::getArrayNode(const UFormElm**, uint32) const
{
	warning(false, "getArrayNode", "This node is not an array.");
	return false;
}
bool CFormElm::getArrayNode(UFormElm**, uint32)
{
	warning(false, "getArrayNode", "This node is not an array.");
	return false;
}
bool CFormElm::getArrayNodeName(std::string&, uint32) const
{
	warning(false, "getArrayNodeName", "This node is not an array.");
	return false;
}
bool CFormElm::getArrayValue(std::string&, uint32, TEvalMode, TValueOrigin*) const
{
	warning(false, "getArrayValue", "This node is not an array.");
	return false;
}
bool CFormElm::getStructSize(uint32&) const
{
	warning(false, "getStructSize", "This node is not a struct.");
	return false;
}
bool CFormElm::getStructNodeName(uint32, std::string&) const
{
	warning(false, "getStructNodeName", "This node is not a struct.");
	return false;
}
bool CFormElm::getStructNode(uint32, const UFormElm**) const
{
	warning(false, "getStructNode", "This node is not a struct.");
	return false;
}
bool CFormElm::getStructNode(uint32, UFormElm**)
{
	warning(false, "getStructNode", "This node is not a struct.");
	return false;
}
const CType* CFormElm::getType() const
{
	warning(false, "getType", "This node is not an atom.");
	return nullptr;
}
bool CFormElm::getValue(std::string&, TEvalMode) const
{
	warning(false, "getValue", "This node is not an atom.");
	return false;
}

// The typed accessors: each reads or writes the text form and converts it.
#define VX_DORVAIN_TYPED_ACCESSORS(T)                                                                                  \
	bool CFormElm::getArrayValue(T&, uint32, TEvalMode, TValueOrigin*) const                                           \
	{                                                                                                                  \
		warning(false, "getArrayValue", "This node is not an array.");                                                 \
		return false;                                                                                                  \
	}                                                                                                                  \
	bool CFormElm::getValue(T&, TEvalMode) const                                                                       \
	{                                                                                                                  \
		warning(false, "getValue", "This node is not an atom.");                                                       \
		return false;                                                                                                  \
	}                                                                                                                  \
	bool CFormElm::getValueByName(T& result, const char* name, TEvalMode evaluate, TValueOrigin* where, uint32 round)  \
	    const                                                                                                          \
	{                                                                                                                  \
		std::string text;                                                                                              \
		return getValueByName(text, name, evaluate, where, round) &&                                                   \
		       convertValueOf(result, text.c_str(), name ? name : "");                                                 \
	}                                                                                                                  \
	bool CFormElm::setValueByName(T value, const char* name, bool* created)                                            \
	{                                                                                                                  \
		return setValueByName(formatValue(value).c_str(), name, created);                                              \
	}                                                                                                                  \
	bool CFormElmArray::getArrayValue(T& result, uint32 index, TEvalMode evaluate, TValueOrigin* where) const          \
	{                                                                                                                  \
		if (!checkArrayValue(index, true))                                                                             \
			return false;                                                                                              \
		std::string text;                                                                                              \
		return getArrayValue(text, index, evaluate, where) && convertValue(result, text.c_str());                      \
	}                                                                                                                  \
	bool CFormElmAtom::getValue(T& result, TEvalMode evaluate) const                                                   \
	{                                                                                                                  \
		std::string text;                                                                                              \
		return getValue(text, evaluate) && convertValue(result, text.c_str());                                         \
	}

// The typed forms go through the text form, so a value that is found but does not convert also
// returns false. A type added here needs its convertValue in the list further down as well.
VX_DORVAIN_TYPED_ACCESSORS(sint8)
VX_DORVAIN_TYPED_ACCESSORS(uint8)
VX_DORVAIN_TYPED_ACCESSORS(sint16)
VX_DORVAIN_TYPED_ACCESSORS(uint16)
VX_DORVAIN_TYPED_ACCESSORS(sint32)
VX_DORVAIN_TYPED_ACCESSORS(uint32)
VX_DORVAIN_TYPED_ACCESSORS(float)
VX_DORVAIN_TYPED_ACCESSORS(double)
VX_DORVAIN_TYPED_ACCESSORS(bool)
VX_DORVAIN_TYPED_ACCESSORS(VXMISC::CRGBA)

bool CFormElm::getNodeByName(UFormElm** result, const char* name, TValueOrigin* where, bool verbose, uint32 round)
{
	const UFormElm* constResult = nullptr;
	bool ok = static_cast<const CFormElm*>(this)->getNodeByName(&constResult, name, where, verbose, round);
	// The caller's pointer is written on success alone. It may then still become null, when the
	// definitions know the path but no form holds an element there.
	if (ok && result)
		*result = const_cast<UFormElm*>(constResult);
	return ok;
}

bool CFormElm::getNodeByName(const UFormElm** result, const char* name, TValueOrigin* where, bool verbose,
                             uint32 round) const
{
	const CFormDfn* parentDfn = OwnerDfn;
	uint32 indexDfn = OwnerIndex;
	const CFormDfn* nodeDfn = nullptr;
	const CType* nodeType = nullptr;
	// The walk shares one signature with creation and deletion and so takes a mutable pointer.
	// With FindNode it changes no element.
	CFormElm* node = const_cast<CFormElm*>(this);
	UFormDfn::TEntryType type;
	bool array;
	if (!getNodeByName(name, &parentDfn, indexDfn, &nodeDfn, &nodeType, &node, type, array, verbose, round))
		return false;
	if (result)
		*result = node;
	// The element found knows its form. One that belongs to another form than the starting element
	// was reached through the parents. With no element the origin is left as it was.
	if (where && node)
		*where = node->Form == Form ? OriginForm : OriginParentForm;
	return true;
}

bool CFormElm::getNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
                             const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array,
                             bool verbose, uint32 round) const
{
	*parentDfn = OwnerDfn;
	// These arguments carry the start of the walk in and the result out: the walk begins at this
	// element and at the entry that owns it.
	indexDfn = OwnerIndex;
	*nodeDfn = nullptr;
	*nodeType = nullptr;
	*node = const_cast<CFormElm*>(this);
	bool created;
	return getInternalNodeByName(Form, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, FindNode,
	                             created, verbose, round);
}

bool CFormElm::createNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                                const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                                UFormDfn::TEntryType& type, bool& array, bool& created)
{
	*parentDfn = OwnerDfn;
	// Same start as for a search, but missing elements along the path are made. The walk refuses
	// to begin at an element of another form, and created tells whether something was added.
	indexDfn = OwnerIndex;
	*nodeDfn = nullptr;
	*nodeType = nullptr;
	*node = this;
	return getInternalNodeByName(Form, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, CreateNode,
	                             created, true, 0);
}

bool CFormElm::deleteNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                                const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                                UFormDfn::TEntryType& type, bool& array)
{
	*parentDfn = OwnerDfn;
	// Resolves the path without making anything, then removes the element and the ancestors left
	// unused. A miss is reported, as for creation.
	indexDfn = OwnerIndex;
	*nodeDfn = nullptr;
	*nodeType = nullptr;
	*node = this;
	bool created;
	return getInternalNodeByName(Form, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, DeleteNode,
	                             created, true, 0);
}

namespace
{

// A fresh element of an entry kind, or null when the kind has none (virtual structs in arrays).
CFormElm* newItem(CForm* form, CFormElm* parent, const CFormDfn* ownerDfn, uint32 ownerIndex, UFormDfn::TEntryType type,
                  const CFormDfn* nodeDfn)
{
	if (type == UFormDfn::EntryType)
		return new CFormElmAtom(form, parent, ownerDfn, ownerIndex);
	if (type == UFormDfn::EntryDfn)
	{
		CFormElmStruct* item = new CFormElmStruct(form, parent, ownerDfn, ownerIndex);
		// Building gives the struct its named but empty member slots. The path walk indexes these
		// slots, so an unbuilt struct could not be entered.
		item->build(nodeDfn);
		return item;
	}
	return nullptr;
}

// The elements one new item of an array makes: an atom, or a struct and its members.
uint32 itemElements(UFormDfn::TEntryType type, const CFormDfn* dfn)
{
	// An atom costs 1 and a struct costs 1 plus its direct members, so a struct of 9 members
	// counts as 10. The result is at least 1 and at most MaxArrayGrowth, so dividing that bound by
	// it gives at least one item.
	if (type != UFormDfn::EntryDfn || !dfn)
		return 1;
	std::vector<const CFormDfn*> chain;
	dfnChain(dfn, chain);
	return uint32(std::min<size_t>(1 + memberCount(chain), CFormElm::MaxArrayGrowth));
}

// A path for a report: a long one is given by its end, where the walk stopped, so that the
// reason still fits in the log's line of 255 characters.
std::string pathEnd(const std::string& path)
{
	// A path of 40 characters becomes "..." and its last 32, 35 in total.
	const size_t kept = 32;
	return path.size() <= kept ? path : "..." + path.substr(path.size() - kept);
}

// How deep an element lies below its form's root, counted no further than past the bound.
uint32 elementDepth(const CFormElm* element)
{
	// A form's root has depth 0. The count stops at MaxElementDepth + 1, which is enough to see
	// that the bound is passed and keeps the climb short.
	uint32 depth = 0;
	for (const CFormElm* e = element; e && e->Parent && depth <= CFormElm::MaxElementDepth; e = e->Parent)
		++depth;
	return depth;
}

// False, with the error, when a child of parent would lie deeper than a form file holds.
bool childFits(const CFormElm* parent, const std::string& token, char* error, size_t size)
{
	// A parent one level above the bound may still get a child, which then lies exactly at the
	// bound. A parent at the bound may not.
	if (elementDepth(parent) < CFormElm::MaxElementDepth)
		return true;
	formatToBuffer(error, size, "Can't create the node (%s): a form file holds elements at most %u deep.",
	               token.c_str(), CFormElm::MaxElementDepth);
	return false;
}

// The pieces of an element path. An array index has no kind of its own and arrives as a TokenName
// between the two brackets.
enum TToken
{
	TokenEnd,
	TokenArrayBegin,
	TokenArrayEnd,
	TokenPoint,
	TokenName,
};

// Takes one token from the path and moves the cursor past it. "a.b[2]" gives the name a, a point,
// the name b, an opening bracket, the name 2, a closing bracket and the end. At the end the cursor
// stays, so asking again gives TokenEnd again.
TToken nextToken(const char*& cursor, std::string& token)
{
	token.clear();
	switch (*cursor)
	{
		case 0:
			return TokenEnd;
		case '[':
			token = "[";
			++cursor;
			return TokenArrayBegin;
		case ']':
			token = "]";
			++cursor;
			return TokenArrayEnd;
		case '.':
			token = ".";
			++cursor;
			return TokenPoint;
		default:
			while (*cursor && *cursor != '.' && *cursor != '[' && *cursor != ']')
				token += *cursor++;
			return TokenName;
	}
}

} // namespace

namespace
{

// The forms searched for one path during one lookup through parents: those still being
// searched (on the chain) and those done.
class CParentSearch
{
public:
	enum TState
	{
		New,
		OnChain,
		Done
	};

	// The outermost search of a thread lends its map through Current, and searches nested in it
	// enter themselves there. The objects live on the call stack, so the lender is destroyed last
	// and Current does not outlast the map it points to.
	CParentSearch(const CForm* form, const std::string& path) : _Key(form, path)
	{
		if (!Current)
		{
			Current = &_Own;
			_Outer = true;
		}
		(*Current)[_Key] = OnChain;
	}
	// The form stays in the map as Done, so that another path through the parents skips it. The
	// outermost search then detaches the map, and the next lookup starts with nothing marked.
	~CParentSearch()
	{
		(*Current)[_Key] = Done;
		if (_Outer)
			Current = nullptr;
	}
	// Current may point into this object, so a copy would confuse which one lends the map.
	CParentSearch(const CParentSearch&) = delete;
	CParentSearch& operator=(const CParentSearch&) = delete;

	// The path is part of the key: a form being searched for one path still counts as New for
	// another.
	TState stateOf(const CForm* form) const
	{
		auto it = Current->find(TKey(form, _Key.second));
		return it == Current->end() ? New : it->second;
	}

private:
	typedef std::pair<const CForm*, std::string> TKey;
	// One per thread, so lookups running in different threads do not see each other's marks.
	static thread_local std::map<TKey, TState>* Current;
	std::map<TKey, TState> _Own;
	TKey _Key;
	bool _Outer = false;
};

thread_local std::map<CParentSearch::TKey, CParentSearch::TState>* CParentSearch::Current = nullptr;

} // namespace

// Walks a path such as "list[2].x" along two tracks: the definitions, which give kind, type and
// array flag, and the elements, which may end early and leave *node null. On entry the reference
// arguments describe the start, on return the place reached. CreateNode fills gaps on the way,
// DeleteNode removes the target at the end, and FindNode without an element goes on into the
// parent forms. True with a null node means that the path is valid but unset.
bool CFormElm::getInternalNodeByName(CForm* form, const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                                     const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                                     UFormDfn::TEntryType& type, bool& array, TPathAction action, bool& created,
                                     bool verbose, uint32 round)
{
	created = false;
	if (!name)
		name = "";
	vxassert(*parentDfn || *node);
	if (!*parentDfn && !*node)
		return false;

	if (*parentDfn)
	{
		// The entry describes the start. A virtual entry has no definition of its own, so the
		// definition comes from the element, if there is one.
		const CFormDfn::CEntry& entry = (*parentDfn)->getEntry(indexDfn);
		type = entry.getType();
		*nodeType = entry.getTypePtr();
		array = entry.getArrayFlag();
		if (type == UFormDfn::EntryVirtualDfn)
			*nodeDfn = *node ? static_cast<CFormElmStruct*>(*node)->FormDfn.getPtr() : nullptr;
		else
			*nodeDfn = entry.getDfnPtr();
	}
	else
	{
		// A start without an owning entry, such as a form's root, is described by the element
		// itself.
		indexDfn = 0xFFFFFFFF;
		CFormElm* start = *node;
		*nodeType = start->isAtom() ? static_cast<CFormElmAtom*>(start)->Type : nullptr;
		*nodeDfn = start->isStruct() ? static_cast<CFormElmStruct*>(start)->FormDfn.getPtr() : nullptr;
		type = start->isAtom() ? UFormDfn::EntryType
		                       : (start->isVirtualStruct() ? UFormDfn::EntryVirtualDfn : UFormDfn::EntryDfn);
		array = false;
	}
	// Elements are made in the form being edited and not in one that it inherits from, so a start
	// that is missing or belongs to another form is refused.
	if (action == CreateNode && (!*node || (*node)->Form != form))
		return false;

	// Kept because *node moves along the path, while the search in the parent forms has to rebuild
	// the full path from the start.
	CFormElm* startNode = *node;
	std::string consumed;
	if (startNode)
		startNode->getFormName(consumed);

	// An element that is itself an array item cannot be indexed again.
	if (startNode && array && !startNode->isArray())
		array = false;

	// The first character doubles as a failure flag. A break inside a nested loop leaves that loop
	// alone, so the code after it tests error[0] to leave the walk too.
	char error[512];
	error[0] = 0;
	// inArray is set between the brackets. wantArray is set after an array member until its
	// closing bracket, and arrayIndex is -1 until an index has been read.
	bool inArray = false;
	bool wantArray = false;
	sint32 arrayIndex = -1;
	const char* cursor = name;
	std::string token;
	bool ok = false;
	for (;;)
	{
		TToken kind = nextToken(cursor, token);
		if (kind == TokenEnd)
		{
			ok = true;
			break;
		}
		if (!inArray)
		{
			if (kind == TokenName || kind == TokenPoint)
			{
				// An array must be indexed before its items can be entered: "list.x" stops here,
				// while "list[0].x" goes on. A path may end at the array itself.
				if (wantArray)
				{
					formatToBuffer(error, sizeof(error), "Token (%s) should be an array index.", token.c_str());
					break;
				}
				if (type != UFormDfn::EntryDfn && type != UFormDfn::EntryVirtualDfn)
				{
					formatToBuffer(error, sizeof(error), "Not a struct element. Can't open the node (%s).",
					               token.c_str());
					break;
				}
				// A point changes no state, so a leading one is accepted. The paths from
				// getFormName begin with one.
				if (kind == TokenPoint)
				{
					consumed += token;
					continue;
				}
				// To create below a virtual struct that has no definition yet, the walk borrows
				// one from the first parent form that holds an element at the same path. It takes
				// over the name, which is what gets written to the file, along with the
				// definition.
				if (type == UFormDfn::EntryVirtualDfn && !*nodeDfn && *node && action == CreateNode)
				{
					CFormElmVirtualStruct* vs = static_cast<CFormElmVirtualStruct*>(*node);
					std::string vsPath;
					vs->getFormName(vsPath);
					for (const CForm::CParentLink& link : form->Parents)
					{
						CForm* parent = link.getForm();
						if (!parent)
							continue;
						const UFormElm* found = nullptr;
						if (parent->Root.getNodeByName(&found, vsPath.c_str(), nullptr, verbose, round + 1) && found)
						{
							const CFormElm* foundElm = static_cast<const CFormElm*>(found);
							if (!foundElm->isVirtualStruct())
							{
								formatToBuffer(error, sizeof(error), "Internal node parsing error.");
								break;
							}
							const CFormElmVirtualStruct* other = static_cast<const CFormElmVirtualStruct*>(foundElm);
							vs->DfnName = other->DfnName;
							// build makes the empty member slots that the member lookup below
							// needs.
							vs->build(other->FormDfn.getPtr());
							*nodeDfn = other->FormDfn.getPtr();
							break;
						}
					}
					if (error[0])
						break;
				}
				// No parent could supply a definition, or nothing is being created: without one
				// there are no member names to look for.
				if (type == UFormDfn::EntryVirtualDfn && !*nodeDfn)
				{
					formatToBuffer(error, sizeof(error),
					               "Empty virtual struct element. Can't look into it while it is not defined.");
					break;
				}
				// Member lookup over the definition chain.
				std::vector<const CFormDfn*> chain;
				// k counts over the whole chain, in the order in which build laid out the member
				// slots, while e counts within one definition. With 3 inherited entries, the
				// second own entry has e = 1 and k = 4. If several definitions use the name, the
				// first in the chain wins.
				dfnChain(*nodeDfn, chain);
				bool found = false;
				uint32 k = 0;
				for (const CFormDfn* dfn : chain)
				{
					for (uint32 e = 0; e < dfn->Entries.size(); ++e, ++k)
					{
						const CFormDfn::CEntry& entry = dfn->Entries[e];
						if (entry.getName() != token)
							continue;
						found = true;
						*parentDfn = dfn;
						// From here the owner arguments name the member's entry, even if no
						// element exists for it.
						indexDfn = e;
						*nodeDfn = entry.getDfnPtr();
						*nodeType = entry.getTypePtr();
						type = entry.getType();
						array = entry.getArrayFlag();
						wantArray = array;
						// Once an element is missing, the walk goes on through the definitions
						// alone. That is how the type of an unset member is still found.
						if (*node)
						{
							CFormElmStruct* st = static_cast<CFormElmStruct*>(*node);
							vxassert(k < st->Elements.size());
							// The slots were laid out when the struct was built, so the index is
							// checked against their number and not against the definition's
							// present size.
							if (k >= st->Elements.size())
							{
								formatToBuffer(error, sizeof(error), "Internal node parsing error.");
								break;
							}
							CFormElm* child = st->Elements[k].Element;
							if (!child && action == CreateNode)
							{
								if (!childFits(st, token, error, sizeof(error)))
									break;
								// The array flag goes first: an array of any kind is one
								// CFormElmArray, and its items are made later, when an index asks
								// for them.
								if (array)
									child = new CFormElmArray(form, *nodeDfn, *nodeType, st, dfn, e);
								else if (type == UFormDfn::EntryVirtualDfn)
									child = new CFormElmVirtualStruct(form, st, dfn, e);
								else
									child = newItem(form, st, dfn, e, type, *nodeDfn);
								// The slot owns the new element from here on, so a later error on
								// the path does not lose it; what was created stays in the form.
								st->Elements[k].Element = child;
								created = true;
							}
							*node = child;
							// A virtual struct's members come from the definition that the element
							// carries, as its entry has none.
							if (child && child->isVirtualStruct())
								*nodeDfn = static_cast<CFormElmStruct*>(child)->FormDfn.getPtr();
						}
						break;
					}
					if (found)
						break;
				}
				if (error[0])
					break;
				if (!found)
				{
					formatToBuffer(error, sizeof(error), "Struct does not contain element named (%s).", token.c_str());
					break;
				}
			}
			else if (kind == TokenArrayBegin)
			{
				// The flag is cleared at a closing bracket, so a second index as in "list[0][1]"
				// is refused.
				if (!array)
				{
					formatToBuffer(error, sizeof(error), "Not an array element. Can't open the node (%s).",
					               token.c_str());
					break;
				}
				inArray = true;
				// Reset so that empty brackets are noticed at the closing one.
				arrayIndex = -1;
			}
			else
			{
				formatToBuffer(error, sizeof(error), "Syntax error at keyword (%s).", token.c_str());
				break;
			}
		}
		else
		{
			if (kind == TokenName)
			{
				if (sscanf(token.c_str(), "%d", &arrayIndex) != 1)
				{
					formatToBuffer(error, sizeof(error), "Keyword (%s) is not an array index.", token.c_str());
					break;
				}
				// The array has no element in this form. The walk fails here, but *node is null,
				// so a search may still find the item in a parent form.
				if (!*node)
				{
					formatToBuffer(error, sizeof(error), "Array is not defined.");
					break;
				}
				CFormElmArray* arr = static_cast<CFormElmArray*>(*node);
				uint32 size = uint32(arr->Elements.size());
				// The cast turns a negative index into a very large one, so a single comparison
				// catches both ends. The sign is tested again before anything is created.
				if (uint32(arrayIndex) >= size)
				{
					if (action != CreateNode || arrayIndex < 0 || arr->Form != form)
					{
						formatToBuffer(error, sizeof(error), "Out of array bounds (%d >= %d).", arrayIndex, int(size));
						break;
					}
					// Bounds the elements that one path can make, not just the items: structs that
					// cost 10 elements each allow a tenth of the items that atoms do.
					const uint32 maxItems = MaxArrayGrowth / itemElements(type, *nodeDfn);
					if (uint32(arrayIndex) >= maxItems)
					{
						formatToBuffer(error, sizeof(error), "Array index (%d) is too large, at most %u items.",
						               arrayIndex, maxItems);
						break;
					}
					if (type == UFormDfn::EntryVirtualDfn)
					{
						formatToBuffer(error, sizeof(error), "Can't create items in an array of virtual structs.");
						break;
					}
					if (!childFits(arr, token, error, sizeof(error)))
						break;
					// The items in between are made too, so growth leaves no gaps: an array of 2
					// items asked for index 5 grows to 6 and gets new items 2 to 5.
					arr->Elements.resize(uint32(arrayIndex) + 1);
					for (uint32 i = size; i < arr->Elements.size(); ++i)
						arr->Elements[i].Element = newItem(form, arr, *parentDfn, indexDfn, type, *nodeDfn);
					created = true;
				}
			}
			else if (kind == TokenArrayEnd)
			{
				wantArray = false;
				// Still -1 when no index stood between the brackets. An index that got this far
				// was checked against the array, or the array was grown to hold it, so the access
				// below stays in range.
				if (arrayIndex < 0)
				{
					formatToBuffer(error, sizeof(error), "Missing array index.");
					break;
				}
				CFormElmArray* arr = static_cast<CFormElmArray*>(*node);
				// An item shares its array's entry, so kind and type are taken from there again.
				// Clearing the array flag makes the result describe one item.
				const CFormDfn::CEntry& entry = (*parentDfn)->getEntry(indexDfn);
				*nodeDfn = entry.getDfnPtr();
				*nodeType = entry.getTypePtr();
				type = entry.getType();
				array = false;
				CFormElm* item = arr->Elements[uint32(arrayIndex)].Element;
				// A slot inside the bounds can be empty, for instance after unlink. Creation fills
				// it in place.
				if (!item && action == CreateNode)
				{
					if (type == UFormDfn::EntryVirtualDfn)
					{
						formatToBuffer(error, sizeof(error), "Can't create items in an array of virtual structs.");
						break;
					}
					if (!childFits(arr, token, error, sizeof(error)))
						break;
					item = newItem(form, arr, *parentDfn, indexDfn, type, *nodeDfn);
					arr->Elements[uint32(arrayIndex)].Element = item;
					created = true;
				}
				*node = item;
				if (item && item->isVirtualStruct())
					*nodeDfn = static_cast<CFormElmStruct*>(item)->FormDfn.getPtr();
				inArray = false;
			}
			else
			{
				formatToBuffer(error, sizeof(error), "Keyword (%s) is not an array index.", token.c_str());
				break;
			}
		}
		// A token that fails leaves the loop before this line, so the report shows the path up to
		// the last token accepted.
		consumed += token;
	}

	// Deletion, with the ancestors left empty.
	if (ok && action == DeleteNode && *node)
	{
		CFormElm* current = *node;
		// An array item is not removed here, since taking it out has to move the items behind it.
		// arrayDeleteNodeByName does that.
		if (current->Parent && !current->Parent->isArray())
		{
			CFormElm* parent = current->Parent;
			// The slot is emptied before the delete; otherwise the parent would keep a dangling
			// pointer and delete it a second time in clean.
			parent->unlink(current);
			delete current;
			current = parent;
			// Climbs while the ancestor holds nothing used in this form. It stops at the root,
			// which has no parent, at an array item, and at virtual structs and the form's own
			// arrays, which count as used even when empty.
			while (current->Parent && !current->isUsed(form) && !current->Parent->isArray())
			{
				parent = current->Parent;
				parent->unlink(current);
				delete current;
				current = parent;
			}
			*node = nullptr;
		}
	}

	// Parent forms.
	if (action == FindNode && !*node && startNode && form)
	{
		// Each step into a parent form raises round by one, so this ends a chain that is too long
		// or that loops.
		if (round > 100)
		{
			VXDORVAIN::warning(false,
			                   "(CFormElm::%s) on node (%s) in form (%s) : Recursive call on the same node (%s), look "
			                   "for loop references or inheritances.",
			                   "getInternalNodeByName", consumed.c_str(), form->getFilename().c_str(), name);
			return false;
		}
		// A parent is searched from its root, so the path has to start there as well: from the
		// element ".a.b", the name "c" becomes ".a.b.c". At the root the prefix is empty and the
		// name is used as it stands.
		std::string fullPath;
		startNode->getFormName(fullPath);
		if (!fullPath.empty() && fullPath.back() != '.' && fullPath.back() != '[')
			fullPath += ".";
		fullPath += name;
		bool parentOk = false;
		const CFormDfn *pParentDfn = nullptr, *pNodeDfn = nullptr;
		const CType* pNodeType = nullptr;
		CFormElm* pNode = nullptr;
		uint32 pIndex = 0xFFFFFFFF;
		UFormDfn::TEntryType pType = type;
		bool pArray = false, pCreated = false;
		// Each form is searched once for the path in one lookup: a parent listed twice, shared
		// or in a loop would otherwise make the search grow exponentially with the depth.
		CParentSearch search(form, fullPath);
		for (const CForm::CParentLink& link : form->Parents)
		{
			CForm* parent = link.getForm();
			if (!parent)
				continue;
			// Forms are told apart by file name here, so a parent of the same name ends the whole
			// lookup with an error.
			if (parent->getFilename() == form->getFilename())
			{
				vxerror("parent is identical to current sheet %s!", form->getFilename().c_str());
				return false;
			}
			CParentSearch::TState state = search.stateOf(parent);
			// The parent is already being searched for this path further up, so entering it again
			// would go round the loop. It is reported, and the other parents are still tried.
			if (state == CParentSearch::OnChain)
			{
				VXDORVAIN::warning(false,
				                   "(CFormElm::%s) on node (%s) in form (%s) : Recursive call on the same node (%s), "
				                   "look for loop references or inheritances.",
				                   "getInternalNodeByName", consumed.c_str(), form->getFilename().c_str(), name);
				continue;
			}
			// Had that form led to an element, the search would have ended there, so a second
			// visit cannot add one.
			if (state == CParentSearch::Done)
				continue;
			const CFormDfn *qParentDfn = nullptr, *qNodeDfn = nullptr;
			const CType* qNodeType = nullptr;
			// The search of one parent works on its own set of results, so a failed attempt leaves
			// the best answer so far untouched.
			CFormElm* qNode = &parent->Root;
			uint32 qIndex = 0xFFFFFFFF;
			UFormDfn::TEntryType qType;
			bool qArray = false, qCreated = false;
			// Quiet, because a path missing from one parent is no error while another may have it.
			// The nested call goes on into that parent's own parents, so an ancestor of the first
			// parent comes before the second parent.
			if (!getInternalNodeByName(parent, fullPath.c_str(), &qParentDfn, qIndex, &qNodeDfn, &qNodeType, &qNode,
			                           qType, qArray, FindNode, qCreated, false, round + 1))
				continue;
			// The first parent that knows the path gives the provisional answer, perhaps without
			// an element. A later one replaces it if it has the element, and the search then
			// stops.
			if (qNode || !parentOk)
			{
				pParentDfn = qParentDfn;
				pIndex = qIndex;
				pNodeDfn = qNodeDfn;
				pNodeType = qNodeType;
				pNode = qNode;
				pType = qType;
				pArray = qArray;
				pCreated = qCreated;
				parentOk = true;
			}
			if (qNode)
				break;
		}
		// An answer from a parent overrides a failure in this form. If "list" is absent here,
		// "list[2]" fails above, yet succeeds when a parent holds three items.
		if (parentOk)
		{
			*parentDfn = pParentDfn;
			indexDfn = pIndex;
			*nodeDfn = pNodeDfn;
			*nodeType = pNodeType;
			*node = pNode;
			type = pType;
			array = pArray;
			created = pCreated;
			ok = true;
			error[0] = 0;
		}
	}

	// Applies the same bound to an element found directly, which the test in the parent search
	// does not cover.
	if (ok && *node && round > 100)
	{
		std::string nodePath;
		(*node)->getFormName(nodePath);
		VXDORVAIN::warning(false,
		                   "(CFormElm::%s) on node (%s) in form (%s) : Recursive call on the same node (%s), look for "
		                   "loop references or inheritances.",
		                   "getInternalNodeByName", nodePath.c_str(), form ? form->getFilename().c_str() : "", name);
		return false;
	}

	if (!ok && verbose)
		VXDORVAIN::warning(false, "(CFormElm::%s) on node (%s) in form (%s) : Getting the node (%s) : %s",
		                   "getInternalNodeByName", pathEnd(consumed).c_str(), form ? form->getFilename().c_str() : "",
		                   pathEnd(name).c_str(), error);
	return ok;
}

bool CFormElm::getValueByName(std::string& result, const char* name, TEvalMode evaluate, TValueOrigin* where,
                              uint32 round) const
{
	const CFormDfn* parentDfn;
	uint32 indexDfn;
	const CFormDfn* nodeDfn;
	const CType* nodeType;
	CFormElm* node;
	UFormDfn::TEntryType type;
	bool array;
	// A null node with success is an expected outcome: the path is valid but no form sets it. The
	// type then gets a null atom together with the entry that owns it.
	if (!getNodeByName(name, &parentDfn, indexDfn, &nodeDfn, &nodeType, &node, type, array, true, round))
	{
		warning(false, "getValueByName", "Can't find the node (%s).", name);
		return false;
	}
	// Three ways to miss a value: the entry is a struct, the element exists but is the array and
	// not an item of it, or there is no element and the entry is an array.
	if (type != UFormDfn::EntryType || (node && !node->isAtom()) || (!node && array))
	{
		warning(false, "getValueByName", "The node (%s) is not an atom element. Can't return a value.", name);
		return false;
	}
	if (!nodeType || !parentDfn)
	{
		warning(false, "getValueByName", "The node (%s) has no type.", name);
		return false;
	}
	return nodeType->getValue(result, Form, static_cast<const CFormElmAtom*>(node), *parentDfn, indexDfn, evaluate,
	                          where, round, name);
}

namespace
{

// UTF-8 text of the characters an XML file can hold: a value holding anything else would be
// written into a form that no longer reads.
bool isXmlText(const char* text)
{
	// Read as unsigned bytes, since UTF-8 lead and continuation bytes are above 127.
	const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
	size_t left = strlen(text);
	while (left > 0)
	{
		// On entry length says how many bytes may be read, at most the 4 of the longest UTF-8
		// character; on return it says how many were used. Capping it by what is left keeps the
		// decoder inside the text.
		int length = int(std::min<size_t>(left, 4));
		int c = xmlGetUTF8Char(cursor, &length);
		// Malformed or cut sequences give a negative character, and control characters such as 1
		// are not XML characters. A zero length is refused too, so that the loop always advances.
		if (c < 0 || length <= 0 || !xmlIsCharQ(c))
			return false;
		cursor += length;
		left -= size_t(length);
	}
	return true;
}

} // namespace

bool CFormElm::setValueByName(const char* value, const char* name, bool* created)
{
	// Tested before the path is walked, so a refused value leaves no newly created elements
	// behind. A null value skips the test and is passed on to the atom.
	if (value && !isXmlText(value))
	{
		warning(false, "setValueByName",
		        "Can't set the node (%s): its value is not UTF-8 text of characters a form file can hold.",
		        name ? name : "");
		if (created)
			*created = false;
		return false;
	}
	const CFormDfn* parentDfn;
	uint32 indexDfn;
	const CFormDfn* nodeDfn;
	const CType* nodeType;
	CFormElm* node;
	UFormDfn::TEntryType type;
	bool array;
	bool wasCreated = false;
	// Makes the elements missing along the path, so setting a value in a form that merely inherits
	// it gives the form an element of its own.
	if (!createNodeByName(name, &parentDfn, indexDfn, &nodeDfn, &nodeType, &node, type, array, wasCreated))
	{
		warning(false, "setValueByName", "Can't created / set the node (%s).", name);
		if (created)
			*created = false;
		return false;
	}
	if (type != UFormDfn::EntryType || !node || !node->isAtom())
	{
		warning(false, "setValueByName", "The node (%s) is not an atom element. Can't set the value.", name);
		return false;
	}
	static_cast<CFormElmAtom*>(node)->setValue(value);
	if (created)
		*created = wasCreated;
	return true;
}

namespace
{

// Walks from elm to the node of name, creating the path, and gives the array that holds that
// node when arrayIndex lies inside it; null otherwise. sameForm also asks for a node of elm's form.
CFormElmArray* holdingArray(CFormElm& elm, const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                            const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                            UFormDfn::TEntryType& type, bool& array, bool verbose, uint32 arrayIndex, bool sameForm)
{
	*parentDfn = elm.OwnerDfn;
	// Starts at elm itself, in the same way as the other lookups by name.
	indexDfn = elm.OwnerIndex;
	*nodeDfn = nullptr;
	*nodeType = nullptr;
	*node = &elm;
	bool created;
	if (!CFormElm::getInternalNodeByName(elm.Form, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array,
	                                     CFormElm::CreateNode, created, verbose, 0))
		return nullptr;
	// The name must lead to an item, such as "list[0]". The plain "list" gives the array, whose
	// parent is a struct, and is refused.
	if (!*node || (sameForm && (*node)->Form != elm.Form) || !(*node)->Parent || !(*node)->Parent->isArray())
		return nullptr;
	CFormElmArray* arr = static_cast<CFormElmArray*>((*node)->Parent);
	// The index has to name an existing item, so an insertion goes in front of an item and not
	// behind the last one.
	if (arrayIndex >= arr->Elements.size())
		return nullptr;
	return arr;
}

} // namespace

// Inserts a fresh item at arrayIndex and moves the items from there on up by one: index 1 in an
// array of 3 gives 4 items, with the old items 1 and 2 now at 2 and 3. The node handed back is
// still the one that the name led to, not the new item.
bool CFormElm::arrayInsertNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                                     const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                                     UFormDfn::TEntryType& type, bool& array, bool verbose, uint32 arrayIndex)
{
	CFormElmArray* arr =
	    holdingArray(*this, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, verbose, arrayIndex, true);
	if (!arr)
		return false;
	// Made before the gap is opened, so that a kind without items leaves the array as it was.
	CFormElm* item = newItem(Form, arr, *parentDfn, indexDfn, type, *nodeDfn);
	if (!item)
	{
		warning(false, "arrayInsertNodeByName", "Can't create items in an array of virtual structs.");
		return false;
	}
	arr->Elements.insert(arr->Elements.begin() + arrayIndex, CFormElmArray::CElement());
	arr->Elements[arrayIndex].Element = item;
	return true;
}

// Removes the item at arrayIndex, which need not be the one that the name leads to: the name finds
// the array, and the index chooses the item. Later items move down by one.
bool CFormElm::arrayDeleteNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
                                     const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
                                     UFormDfn::TEntryType& type, bool& array, bool verbose, uint32 arrayIndex)
{
	CFormElmArray* arr = holdingArray(*this, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, verbose,
	                                  arrayIndex, false);
	if (!arr)
		return false;
	// The caller's pointer is cleared when it refers to the item about to be deleted.
	if (arr->Elements[arrayIndex].Element == *node)
		*node = nullptr;
	delete arr->Elements[arrayIndex].Element;
	arr->Elements.erase(arr->Elements.begin() + arrayIndex);
	return true;
}

// Common end of the typed accessors. The callback turns a conversion message into a warning on
// this element. A name is given when the value was found by path, since the element reporting is
// then the start of the path and not the holder of the value.
template <class T> bool CFormElm::convertValueOf(T& result, const char* value, const char* name) const
{
	return convertText(result, value,
	                   [this, name](const char* message)
	                   {
		                   if (name)
			                   warning(false, "convertValue", "The node (%s): %s", name, message);
		                   else
			                   warning(false, "convertValue", "%s", message);
	                   });
}

#define VX_CONVERT_MEMBER(T)                                                                                           \
	bool CFormElm::convertValue(T& result, const char* value) const                                                    \
	{                                                                                                                  \
		return convertValueOf(result, value, nullptr);                                                                 \
	}

// The same types as in the accessor list above, which calls these overloads.
VX_CONVERT_MEMBER(sint8)
VX_CONVERT_MEMBER(uint8)
VX_CONVERT_MEMBER(sint16)
VX_CONVERT_MEMBER(uint16)
VX_CONVERT_MEMBER(sint32)
VX_CONVERT_MEMBER(uint32)
VX_CONVERT_MEMBER(float)
VX_CONVERT_MEMBER(double)
VX_CONVERT_MEMBER(bool)
VX_CONVERT_MEMBER(VXMISC::CRGBA)

#undef VX_CONVERT_MEMBER

#define VX_ELM_WARNING(CLASS)                                                                                          \
	void CLASS::warning(bool exception, const char* function, const char* format, ...) const                           \
	{                                                                                                                  \
		VX_DORVAIN_FORMAT(message, format);                                                                            \
		std::string path;                                                                                              \
		getFormName(path);                                                                                             \
		VXDORVAIN::warning(exception, "(" #CLASS "::%s) on node (%s) in form (%s) : %s", function, path.c_str(),       \
		                   Form ? Form->getFilename().c_str() : "", message);                                          \
	}

VX_ELM_WARNING(CFormElm)
VX_ELM_WARNING(CFormElmStruct)
VX_ELM_WARNING(CFormElmVirtualStruct)
VX_ELM_WARNING(CFormElmArray)
VX_ELM_WARNING(CFormElmAtom)

#undef VX_ELM_WARNING

// Structs

CFormElmStruct::CFormElmStruct(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex)
    : CFormElm(form, parentNode, parentDfn, parentIndex)
{
}

// A struct owns its members, so deleting it deletes the whole subtree.
CFormElmStruct::~CFormElmStruct()
{
	clean();
}

bool CFormElmStruct::getStructSize(uint32& size) const
{
	size = uint32(Elements.size());
	return true;
}

// Slots have their names from the definition, so this answers for members that have no element
// too.
bool CFormElmStruct::getStructNodeName(uint32 element, std::string& result) const
{
	if (element >= Elements.size())
	{
		warning(false, "getStructNodeName", "Index (%d) out of bound (%d).", int(element), int(Elements.size()));
		return false;
	}
	result = Elements[element].Name;
	return true;
}

// True with a null result means that the member exists in the definition but is not set in this
// form.
bool CFormElmStruct::getStructNode(uint32 element, const UFormElm** result) const
{
	if (element >= Elements.size())
	{
		warning(false, "getStructNode", "Index (%d) out of bound (%d).", int(element), int(Elements.size()));
		return false;
	}
	*result = Elements[element].Element;
	return true;
}

bool CFormElmStruct::getStructNode(uint32 element, UFormElm** result)
{
	const UFormElm* constResult = nullptr;
	if (!static_cast<const CFormElmStruct*>(this)->getStructNode(element, &constResult))
		return false;
	*result = const_cast<UFormElm*>(constResult);
	return true;
}

const CFormDfn* CFormElmStruct::getStructDfn() const
{
	return FormDfn.getPtr();
}

// Empties the slots but keeps their number and names, so the struct can still be walked. An array
// drops its slots as well.
void CFormElmStruct::clean()
{
	for (CMember& member : Elements)
	{
		delete member.Element;
		member.Element = nullptr;
	}
}

// A struct has no use of its own: it counts when some element below it does. One without such an
// element is left out by write unless forced, and is removed when a deletion climbs past it.
bool CFormElmStruct::isUsed(const CForm* form) const
{
	for (const CMember& member : Elements)
		if (member.Element && member.Element->isUsed(form))
			return true;
	return false;
}

// The call made on the element itself has no child and clears the result. Each level then asks its
// parent first and adds the step to its child afterwards, so the text grows from the root down: an
// atom x in the struct pos of the root gives ".pos.x".
void CFormElmStruct::getFormName(std::string& result, const CFormElm* child) const
{
	if (!child)
		result.clear();
	if (Parent)
		Parent->getFormName(result, this);
	if (child)
	{
		// The child is found by address, so it must already be in its slot when its path is asked
		// for, which a warning does.
		for (const CMember& member : Elements)
			if (member.Element == child)
			{
				result += ".";
				result += member.Name;
				return;
			}
		warning(false, "getFormName", "Child node not found.");
	}
}

// Adds the definition's files even when no member is set, then what the elements present need,
// such as the definitions of virtual structs.
void CFormElmStruct::getDependencies(std::set<std::string>& dependencies) const
{
	if (FormDfn)
		FormDfn->getDependencies(dependencies);
	for (const CMember& member : Elements)
		if (member.Element)
			member.Element->getDependencies(dependencies);
}

// Empties the slot without deleting the child, which the caller does next. The slot remains, as
// its position belongs to an entry.
void CFormElmStruct::unlink(CFormElm* child)
{
	for (CMember& member : Elements)
		if (member.Element == child)
		{
			member.Element = nullptr;
			return;
		}
	vxassert(false && "unlink of a node that is not a child");
}

xmlNodePtr CFormElmStruct::writeAs(xmlNodePtr root, const char* name, const char* dfnName, const char* structName) const
{
	xmlNodePtr node = xmlNewChild(root, nullptr, X(name), nullptr);
	if (dfnName)
		xmlSetProp(node, X("DfnName"), X(dfnName));
	if (structName)
		xmlSetProp(node, X("Name"), X(structName));
	// Members are not forced, so a nested struct without values leaves no node in the file.
	for (const CMember& member : Elements)
		if (member.Element)
			member.Element->write(node, Form, member.Name.c_str(), false);
	return node;
}

// The root and array items are forced: the first must be there to be read back, and the others
// keep their place in the array.
xmlNodePtr CFormElmStruct::write(xmlNodePtr root, const CForm* form, const char* structName, bool forceWrite) const
{
	if (!isUsed(form) && !forceWrite)
		return nullptr;
	return writeAs(root, "STRUCT", nullptr, structName);
}

void CFormElmStruct::build(const CFormDfn* dfn)
{
	std::vector<const CFormDfn*> chain;
	dfnChain(dfn, chain);
	build(dfn, chain);
}

// Takes the chain from the caller, because read needs it before and after building. The old
// members are deleted first, as assign would merely drop their pointers.
void CFormElmStruct::build(const CFormDfn* dfn, const std::vector<const CFormDfn*>& chain)
{
	clean();
	FormDfn = const_cast<CFormDfn*>(dfn);
	Elements.assign(memberCount(chain), CMember());
	// Slot numbers run through the definitions in chain order, which is the numbering that the
	// path walk and read use.
	size_t k = 0;
	for (const CFormDfn* d : chain)
		for (const CFormDfn::CEntry& entry : d->Entries)
			Elements[k++].Name = entry.getName();
}

// Builds the slots from the definition, then fills those for which the file has a node of the
// right name and kind. The definition decides what exists: nodes with an unknown name are ignored,
// and entries without a node stay empty.
void CFormElmStruct::read(xmlNodePtr node, CFormLoader& loader, const CFormDfn* dfn, CForm* form)
{
	std::vector<const CFormDfn*> chain;
	dfnChain(dfn, chain);
	// Each struct of a file makes a member for every entry of its definitions, however little
	// the file holds of it: the members a form makes are bounded before they are made.
	if (form)
	{
		const size_t members = memberCount(chain);
		const uint32 limit = loader.formMemberLimit();
		// The first test makes the subtraction in the second one valid, and comparing this way
		// avoids a sum that could overflow. With a limit of 1000 and 990 members made, a struct of
		// 10 passes and one of 11 is refused.
		if (form->ReadMembers > limit || members > limit - form->ReadMembers)
			warning(true, "read", "Too many struct members (more than %u).", limit);
		form->ReadMembers += uint32(members);
	}
	// Done before the node is tested, so that a struct without a node still has its slots.
	build(dfn, chain);
	if (!node)
		return;
	// The child elements of each name, in document order: one pass over the children, however
	// many entries the definitions have.
	std::map<std::string, std::vector<xmlNodePtr>> named;
	for (xmlNodePtr child = node->children; child; child = child->next)
	{
		std::string childName;
		if (child->type == XML_ELEMENT_NODE && getProp(child, "Name", childName))
			named[childName].push_back(child);
	}
	const std::vector<xmlNodePtr> none;
	uint32 k = 0;
	for (const CFormDfn* d : chain)
	{
		for (uint32 e = 0; e < d->Entries.size(); ++e, ++k)
		{
			const CFormDfn::CEntry& entry = d->Entries[e];
			// The first node of this name with a fitting kind is used and later ones are ignored.
			// A node of another known kind is reported and passed over, so a definition that
			// changed costs this value and not the whole form.
			xmlNodePtr fit = nullptr;
			auto candidates = named.find(entry.getName());
			for (xmlNodePtr child : candidates == named.end() ? none : candidates->second)
			{
				bool known = true, fits = false;
				if (isElement(child, "ATOM"))
					fits = entry.getType() == UFormDfn::EntryType && !entry.getArrayFlag();
				else if (isElement(child, "ARRAY"))
					fits = entry.getArrayFlag() &&
					       (entry.getType() == UFormDfn::EntryType || entry.getType() == UFormDfn::EntryDfn);
				else if (isElement(child, "STRUCT"))
					fits = entry.getType() == UFormDfn::EntryDfn && !entry.getArrayFlag();
				else if (isElement(child, "VSTRUCT"))
					fits = entry.getType() == UFormDfn::EntryVirtualDfn && !entry.getArrayFlag();
				else
					known = false;
				// An unknown tag, unlike a changed kind, makes the read fail. It is noticed when
				// its name matches an entry.
				if (!known)
					warning(true, "read",
					        "XML Syntax error in block line %d, node (%s) name should be STRUCT, ATOM or ARRAY.",
					        nodeLine(child), nodeName(child));
				if (fits)
				{
					fit = child;
					break;
				}
				warning(false, "read", "In block line %d, node (%s) type in DFN have changed.", nodeLine(child),
				        nodeName(child));
			}
			if (!fit)
				continue;
			if (entry.getArrayFlag())
			{
				// The array gets either a definition or a type and null for the other, which is
				// how its read tells STRUCT items from ATOM items.
				CFormElmArray* arr = new CFormElmArray(
				    form, entry.getType() == UFormDfn::EntryDfn ? entry.getDfnPtr() : nullptr,
				    entry.getType() == UFormDfn::EntryType ? entry.getTypePtr() : nullptr, this, d, e);
				// Put into its slot before it is read, here and for the other kinds: if reading
				// throws, the tree already owns it, and warnings inside can name its path.
				Elements[k].Element = arr;
				arr->read(fit, loader, form);
			}
			else if (entry.getType() == UFormDfn::EntryDfn)
			{
				CFormElmStruct* st = new CFormElmStruct(form, this, d, e);
				Elements[k].Element = st;
				st->read(fit, loader, entry.getDfnPtr(), form);
			}
			else if (entry.getType() == UFormDfn::EntryVirtualDfn)
			{
				CFormElmVirtualStruct* vs = new CFormElmVirtualStruct(form, this, d, e);
				Elements[k].Element = vs;
				vs->read(fit, loader, form);
			}
			else
			{
				CFormElmAtom* atom = new CFormElmAtom(form, this, d, e);
				Elements[k].Element = atom;
				atom->read(fit, loader, entry.getTypePtr(), form);
			}
		}
	}
}

// Virtual structs

CFormElmVirtualStruct::CFormElmVirtualStruct(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn,
                                             uint32 parentIndex)
    : CFormElmStruct(form, parentNode, parentDfn, parentIndex)
{
}

bool CFormElmVirtualStruct::getDfnName(std::string& dfnName) const
{
	dfnName = DfnName;
	return true;
}

// A virtual struct carries data even without members, namely the name of its definition, so it is
// written and is not swept away when a deletion climbs.
bool CFormElmVirtualStruct::isUsed(const CForm*) const
{
	return true;
}

xmlNodePtr CFormElmVirtualStruct::write(xmlNodePtr root, const CForm* form, const char* structName,
                                        bool forceWrite) const
{
	if (!isUsed(form) && !forceWrite)
		return nullptr;
	return writeAs(root, "VSTRUCT", DfnName.c_str(), structName);
}

// The definition comes from the file and not from the entry. After loading it, the read goes on as
// for a plain struct, including the count of members.
void CFormElmVirtualStruct::read(xmlNodePtr node, CFormLoader& loader, CForm* form)
{
	if (!getProp(node, "DfnName", DfnName))
		warning(true, "read", "XML Syntax error in virtual struct in block line %d, should have a DfnName property.",
		        nodeLine(node));
	// Not given its definition yet: written so when a walk made it, it reads back so.
	if (DfnName.empty())
		return build(nullptr);
	CFormDfn* dfn = loader.loadFormDfn(DfnName.c_str());
	if (!dfn)
		warning(true, "read", "Can't find DFN filename (%s).", DfnName.c_str());
	CFormElmStruct::read(node, loader, dfn, form);
}

// Arrays

CFormElmArray::CFormElmArray(CForm* form, const CFormDfn* formDfn, const CType* type, CFormElm* parentNode,
                             const CFormDfn* parentDfn, uint32 parentIndex)
    : CFormElm(form, parentNode, parentDfn, parentIndex), FormDfn(const_cast<CFormDfn*>(formDfn)), Type(type)
{
}

CFormElmArray::~CFormElmArray()
{
	clean();
}

bool CFormElmArray::getArraySize(uint32& size) const
{
	size = uint32(Elements.size());
	return true;
}

bool CFormElmArray::getArrayNode(const UFormElm** result, uint32 index) const
{
	if (index >= Elements.size())
	{
		warning(false, "getArrayNode", "Index (%d) out of bound (%d).", int(index), int(Elements.size()));
		return false;
	}
	*result = Elements[index].Element;
	return true;
}

bool CFormElmArray::getArrayNode(UFormElm** result, uint32 index)
{
	const UFormElm* constResult = nullptr;
	if (!static_cast<const CFormElmArray*>(this)->getArrayNode(&constResult, index))
		return false;
	*result = const_cast<UFormElm*>(constResult);
	return true;
}

// An item without a name is given one from its position, such as "#2" for index 2.
bool CFormElmArray::getArrayNodeName(std::string& result, uint32 index) const
{
	if (index >= Elements.size())
	{
		warning(false, "getArrayNodeName", "Index (%d) out of bound (%d).", int(index), int(Elements.size()));
		return false;
	}
	result = Elements[index].Name.empty() ? "#" + std::to_string(index) : Elements[index].Name;
	return true;
}

// Makes both checks in an order the caller chooses, which decides the warning when both fail. With
// structFirst the first step tests the kind and the second the index; without it, the index goes
// first. Passing means that Type is set and the index is in range.
bool CFormElmArray::checkArrayValue(uint32 index, bool structFirst) const
{
	for (int step = 0; step < 2; ++step)
	{
		bool structCheck = (step == 0) == structFirst;
		if (structCheck && !Type)
		{
			warning(false, "getArrayValue", "This array is not an array of atom. This is an array of structure.");
			return false;
		}
		if (!structCheck && index >= Elements.size())
		{
			warning(false, "getArrayValue", "Access out of bound, trying to access array index %u, array size is %u.",
			        index, uint32(Elements.size()));
			return false;
		}
	}
	return true;
}

bool CFormElmArray::getArrayValue(std::string& result, uint32 index, TEvalMode evaluate, TValueOrigin* where) const
{
	if (!checkArrayValue(index, false))
		return false;
	const CFormElm* item = Elements[index].Element;
	// An empty slot is allowed and reaches the type as a null atom. An item that is present must
	// be an atom for the cast below.
	if (!OwnerDfn || (item && !item->isAtom()))
		return false;
	return Type->getValue(result, Form, static_cast<const CFormElmAtom*>(item), *OwnerDfn, OwnerIndex, evaluate, where,
	                      0, nullptr);
}

void CFormElmArray::clean()
{
	for (CElement& element : Elements)
		delete element.Element;
	Elements.clear();
}

// An array of the form counts even without items, so an empty one is written. It also hides the
// parents' array: a lookup past its end fails without searching them, since an element was found.
bool CFormElmArray::isUsed(const CForm* form) const
{
	return Form == form;
}

// Works as for structs, but the step is the item's index, as in ".list[2]".
void CFormElmArray::getFormName(std::string& result, const CFormElm* child) const
{
	if (!child)
		result.clear();
	if (Parent)
		Parent->getFormName(result, this);
	if (child)
	{
		const size_t count = Elements.size();
		for (size_t n = 0; n < count; ++n)
		{
			// The search starts at the item found last time, which makes repeated questions about
			// the same or the next item quick. With 5 items and 3 remembered it tries 3, 4, 0, 1,
			// 2. The remainder also brings a remembered index back into range after the array has
			// shrunk.
			const size_t i = (_NamedItem + n) % count;
			if (Elements[i].Element == child)
			{
				_NamedItem = i;
				char step[32];
				snprintf(step, sizeof(step), "[%d]", int(i));
				result += step;
				return;
			}
		}
		warning(false, "getFormName", "Child node not found.");
	}
}

void CFormElmArray::getDependencies(std::set<std::string>& dependencies) const
{
	if (FormDfn)
	{
		FormDfn->getDependencies(dependencies);
		// Struct items may hold virtual structs with files of their own, so they are asked one by
		// one. For atoms the shared type answers once.
		for (const CElement& element : Elements)
			if (element.Element)
				element.Element->getDependencies(dependencies);
	}
	if (Type)
		Type->getDependencies(dependencies);
}

// The slot stays and becomes empty, so the other items keep their indexes.
void CFormElmArray::unlink(CFormElm* child)
{
	for (CElement& element : Elements)
		if (element.Element == child)
		{
			element.Element = nullptr;
			return;
		}
	vxassert(false && "unlink of a node that is not an item");
}

xmlNodePtr CFormElmArray::write(xmlNodePtr root, const CForm* form, const char* structName, bool forceWrite) const
{
	if (!isUsed(form) && !forceWrite)
		return nullptr;
	xmlNodePtr node = xmlNewChild(root, nullptr, X("ARRAY"), nullptr);
	if (structName)
		xmlSetProp(node, X("Name"), X(structName));
	// Items are forced: skipping an unused struct would move those after it to lower indexes when
	// the file is read back.
	for (const CElement& element : Elements)
		if (element.Element)
			element.Element->write(node, form, element.Name.empty() ? nullptr : element.Name.c_str(), true);
	return node;
}

void CFormElmArray::read(xmlNodePtr node, CFormLoader& loader, CForm* form)
{
	clean();
	if (!node)
		return;
	// Items are atoms when the array has a type and structs otherwise. Nodes of another kind are
	// passed over, and with neither type nor definition the array stays empty.
	const char* itemName = Type ? "ATOM" : "STRUCT";
	if (!Type && !FormDfn)
		return;
	size_t count = 0;
	for (xmlNodePtr child = node->children; child; child = child->next)
		if (isElement(child, itemName))
			++count;
	// Sized once from the count, so the slots do not move while the items are read into them.
	Elements.resize(count);
	size_t i = 0;
	for (xmlNodePtr child = node->children; child; child = child->next)
	{
		if (!isElement(child, itemName))
			continue;
		getProp(child, "Name", Elements[i].Name);
		if (Type)
		{
			// An item takes over the array's owning entry, so its value is read with that entry
			// and a path walk can start from it.
			CFormElmAtom* atom = new CFormElmAtom(form, this, OwnerDfn, OwnerIndex);
			Elements[i].Element = atom;
			atom->read(child, loader, Type, form);
		}
		else
		{
			CFormElmStruct* st = new CFormElmStruct(form, this, OwnerDfn, OwnerIndex);
			Elements[i].Element = st;
			st->read(child, loader, FormDfn.getPtr(), form);
		}
		++i;
	}
}

// Atoms

CFormElmAtom::CFormElmAtom(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex)
    : CFormElm(form, parentNode, parentDfn, parentIndex), Type(nullptr)
{
}

// Reads through the type with the owning entry at hand, so both are needed. An atom fresh from the
// constructor has no type until read sets one.
bool CFormElmAtom::getValue(std::string& result, TEvalMode evaluate) const
{
	if (!Type || !OwnerDfn)
	{
		warning(false, "getValue", "This atom has no type.");
		return false;
	}
	return Type->getValue(result, Form, this, *OwnerDfn, OwnerIndex, evaluate, nullptr, 0, "");
}

// The atom is the last step of a path, so it adds nothing itself: its parent supplies the atom's
// name or index.
void CFormElmAtom::getFormName(std::string& result, const CFormElm* child) const
{
	vxassert(!child);
	(void)child;
	result.clear();
	if (Parent)
		Parent->getFormName(result, this);
}

void CFormElmAtom::unlink(CFormElm*)
{
	vxassert(false && "an atom has no children");
}

xmlNodePtr CFormElmAtom::write(xmlNodePtr root, const CForm* form, const char* structName, bool forceWrite) const
{
	if (!isUsed(form) && !forceWrite)
		return nullptr;
	xmlNodePtr node = xmlNewChild(root, nullptr, X("ATOM"), nullptr);
	if (structName)
		xmlSetProp(node, X("Name"), X(structName));
	if (!Value.empty())
	{
		// XML parsers turn raw line breaks in an attribute into spaces, so a value with several
		// lines goes into a text node. An empty value writes neither.
		if (Value.find('\n') == std::string::npos)
			xmlSetProp(node, X("Value"), X(Value.c_str()));
		else
			xmlAddChild(node, xmlNewText(X(Value.c_str())));
	}
	return node;
}

void CFormElmAtom::read(xmlNodePtr node, CFormLoader&, const CType* type, CForm*)
{
	// Set even without a node, so that the atom can still answer through its type.
	Type = type;
	if (!node)
		return;
	// Takes the attribute first and otherwise the node's text, which covers both forms that write
	// produces. With neither, the value is empty. The content is copied before it is freed, as the
	// caller owns it.
	if (!getProp(node, "Value", Value))
	{
		xmlChar* content = xmlNodeGetContent(node);
		Value = content ? reinterpret_cast<const char*>(content) : "";
		xmlFree(content);
	}
}

} // namespace VXDORVAIN
