/*
 * Implements a tree of primitives in which a node owns its named properties and its children, and
 * copies, destroys, searches and streams them. A child is linked both ways, by its place in the
 * parent's list and by its own parent pointer and index, and changes to the list have to keep the
 * two in step. Attaching and unlinking run hooks over the moved branch. Reading a stream creates
 * objects through the helpers of KestStreamRead and attaches the children only once all of them
 * are read.
 */
#include "vyx/kest/primitive.h"

#include <typeinfo>

#include "kest_assert.h"
#include "kest_stream_read.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive_class.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXKEST
{

// ---------------------------------------------------------------------------------------------
// Vertices and properties

void CPrimVertex::serial(IStream& f)
{
	CVector::serial(f);
	f.serial(Selected);
}

void CPropertyString::serial(IStream& f)
{
	// Has to come before the fields are read: readOwned takes a property that was not noted for
	// one it did not create, and refuses it.
	if (f.isReading())
		KestStreamRead::noteObject(this);
	f.serial(Default);
	f.serial(String);
}

void CPropertyStringArray::serial(IStream& f)
{
	if (f.isReading())
		KestStreamRead::noteObject(this);
	f.serial(Default);
	f.serialCont(StringArray);
}

void CPropertyColor::serial(IStream& f)
{
	if (f.isReading())
		KestStreamRead::noteObject(this);
	f.serial(Default);
	f.serial(Color.R);
	f.serial(Color.G);
	f.serial(Color.B);
	f.serial(Color.A);
}

namespace
{
// A new property of the same kind, value and Default flag; null for an unknown kind.
IProperty* copyProperty(const IProperty* prop)
{
	// The kinds are told apart by dynamic_cast, so a new property kind needs a branch here;
	// without one, operator= leaves the property out of the copy.
	if (const CPropertyString* propString = dynamic_cast<const CPropertyString*>(prop))
	{
		CPropertyString* copy = new CPropertyString(propString->String);
		copy->Default = propString->Default;
		return copy;
	}
	if (const CPropertyStringArray* propArray = dynamic_cast<const CPropertyStringArray*>(prop))
		return new CPropertyStringArray(propArray->StringArray, propArray->Default);
	const CPropertyColor* propColor = dynamic_cast<const CPropertyColor*>(prop);
	vxassert(propColor);
	if (!propColor)
		return nullptr;
	CPropertyColor* copy = new CPropertyColor;
	copy->Color = propColor->Color;
	copy->Default = propColor->Default;
	return copy;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Copy and destruction

IPrimitive::IPrimitive(const IPrimitive& other) : IStreamable(other)
{
	IPrimitive::operator=(other);
}

IPrimitive::~IPrimitive()
{
	// The node does not take itself out of its parent's list. An attached child has to be
	// destroyed through its parent, as removeChild does, or be unlinked first, or the parent keeps
	// a dangling pointer.
	deleteChildren();
	deleteProperties();
}

IPrimitive& IPrimitive::operator=(const IPrimitive& other)
{
	if (&other == this)
		return *this;

	// Copy first: other may live inside the subtree that is about to be destroyed.
	std::vector<IPrimitive*> children;
	children.reserve(other._Children.size());
	for (const IPrimitive* child : other._Children)
		children.push_back(child->clone());
	std::map<std::string, IProperty*> properties;
	for (const auto& entry : other._Properties)
	{
		if (IProperty* copy = copyProperty(entry.second))
			properties.emplace(entry.first, copy);
	}
	std::string comment = other._Comment;
	uint32 childId = other._ChildId;

	deleteChildren();
	deleteProperties();

	_Comment = comment;
	_ChildId = childId;
	_Children = std::move(children);
	// The clones get their new parent without the attach and link hooks that addChild runs. This
	// object's own parent link is left alone.
	for (IPrimitive* child : _Children)
		child->_Parent = this;
	_Properties = std::move(properties);
	return *this;
}

// ---------------------------------------------------------------------------------------------
// Properties

bool IPrimitive::getProperty(uint32 index, std::string& name, const IProperty*& property) const
{
	if (index >= _Properties.size())
	{
		vxwarning("VXKEST::IPrimitive::getProperty : invalid index (index : %d, size : %d).", sint32(index),
		          sint32(_Properties.size()));
		return false;
	}
	// The index counts in the map's name order, so adding or removing a property shifts the
	// indices after it.
	auto it = _Properties.begin();
	std::advance(it, index);
	name = it->first;
	property = it->second;
	return true;
}

bool IPrimitive::getProperty(uint32 index, std::string& name, IProperty*& property)
{
	const IProperty* found = nullptr;
	if (!static_cast<const IPrimitive*>(this)->getProperty(index, name, found))
		return false;
	property = const_cast<IProperty*>(found);
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, const IProperty*& result) const
{
	auto it = _Properties.find(name ? name : "");
	if (it == _Properties.end())
		return false;
	result = it->second;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, IProperty*& result)
{
	auto it = _Properties.find(name ? name : "");
	if (it == _Properties.end())
		return false;
	result = it->second;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, std::string*& result)
{
	IProperty* prop;
	if (!getPropertyByName(name, prop))
		return false;
	CPropertyString* propString = dynamic_cast<CPropertyString*>(prop);
	if (!propString)
	{
		vxwarning("VXKEST::IPrimitive::getPropertyByName : property (%s) in not a string.", name);
		return false;
	}
	// Points into the property itself: valid until the property is destroyed, and a write through
	// it leaves the Default flag as it was.
	result = &propString->String;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, std::string& result) const
{
	const IProperty* prop;
	if (!getPropertyByName(name, prop))
		return false;
	const CPropertyString* propString = dynamic_cast<const CPropertyString*>(prop);
	if (!propString)
	{
		vxwarning("VXKEST::IPrimitive::getPropertyByName : property (%s) in not a string.", name);
		return false;
	}
	result = propString->String;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, std::vector<std::string>*& result)
{
	IProperty* prop;
	if (!getPropertyByName(name, prop))
		return false;
	CPropertyStringArray* propArray = dynamic_cast<CPropertyStringArray*>(prop);
	if (!propArray)
	{
		vxwarning("VXKEST::IPrimitive::getPropertyByName : property (%s) in not a string.", name);
		return false;
	}
	result = &propArray->StringArray;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, const std::vector<std::string>*& result) const
{
	const IProperty* prop;
	if (!getPropertyByName(name, prop))
		return false;
	const CPropertyStringArray* propArray = dynamic_cast<const CPropertyStringArray*>(prop);
	if (!propArray)
	{
		vxwarning("VXKEST::IPrimitive::getPropertyByName : property (%s) in not a string.", name);
		return false;
	}
	result = &propArray->StringArray;
	return true;
}

bool IPrimitive::getPropertyByName(const char* name, CRGBA& result) const
{
	const IProperty* prop;
	if (!getPropertyByName(name, prop))
		return false;
	const CPropertyColor* propColor = dynamic_cast<const CPropertyColor*>(prop);
	if (!propColor)
	{
		vxwarning("VXKEST::IPrimitive::getPropertyByName : property (%s) in not a color.", name);
		return false;
	}
	result = propColor->Color;
	return true;
}

bool IPrimitive::hasProperty(const std::string& name) const
{
	return _Properties.find(name) != _Properties.end();
}

bool IPrimitive::addPropertyByName(const char* name, IProperty* property)
{
	if (!property)
		return false;
	// On true the primitive owns the property. On false, for a null property or a name already
	// taken, the old property stays and the caller still owns the new one.
	return _Properties.emplace(name ? name : "", property).second;
}

bool IPrimitive::removeProperty(uint32 index)
{
	if (index >= _Properties.size())
	{
		vxwarning("VXKEST::IPrimitive::removeProperty : invalid index (index : %d, size : %d).", sint32(index),
		          sint32(_Properties.size()));
		return false;
	}
	auto it = _Properties.begin();
	std::advance(it, index);
	_Properties.erase(it);
	return true;
}

bool IPrimitive::removePropertyByName(const char* name)
{
	auto it = _Properties.find(name ? name : "");
	if (it == _Properties.end())
		return false;
	_Properties.erase(it);
	return true;
}

void IPrimitive::deleteProperties()
{
	std::map<std::string, IProperty*> properties;
	properties.swap(_Properties);
	for (auto& entry : properties)
		delete entry.second;
}

std::string IPrimitive::getName() const
{
	std::string name;
	if (getPropertyByName("name", name))
		return name;
	return std::string();
}

void IPrimitive::initDefaultValues(CKestConfig& config)
{
	// Works in two passes: the first adds a property for each class parameter the primitive lacks,
	// the second fills those that are empty and keeps the others. Parameters are filled in class
	// order, so a pattern naming an earlier parameter reads its stored value, while one naming a
	// later, still empty parameter has that default computed on the spot.
	const CPrimitiveClass* primClass = config.getPrimitiveClass(*this);
	if (!primClass)
		return;

	for (const CPrimitiveClass::CParameter& parameter : primClass->Parameters)
	{
		if (hasProperty(parameter.Name))
			continue;
		IProperty* result;
		if (parameter.Type == CPrimitiveClass::CParameter::StringArray ||
		    parameter.Type == CPrimitiveClass::CParameter::ConstStringArray)
			result = new CPropertyStringArray;
		else
			result = new CPropertyString;
		bool added = addPropertyByName(parameter.Name.c_str(), result);
		kestassert(added, "addPropertyByName (parameter.Name.c_str(), result)");
		if (!added)
			delete result;
	}

	for (const CPrimitiveClass::CParameter& parameter : primClass->Parameters)
	{
		IProperty* result = nullptr;
		bool found = getPropertyByName(parameter.Name.c_str(), result);
		kestassert(found, "getPropertyByName (parameter.Name.c_str(), result)");
		if (!found)
			continue;
		// Goes by the property's real kind, since one that was there before may differ from the
		// parameter's type. A colour matches neither branch and is kept.
		if (CPropertyString* propString = dynamic_cast<CPropertyString*>(result))
		{
			if (propString->String.empty())
			{
				// Computed apart: the pattern may read this very property.
				std::string value;
				parameter.computeDefaultValue(value, *this, *primClass);
				propString->Default = true;
				propString->String = value;
			}
		}
		else if (CPropertyStringArray* propArray = dynamic_cast<CPropertyStringArray*>(result))
		{
			if (propArray->StringArray.empty())
			{
				std::vector<std::string> values;
				parameter.computeDefaultValues(values, *this, *primClass);
				propArray->Default = true;
				propArray->StringArray = values;
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Children

void IPrimitive::renumberChildren(uint32 from)
{
	// Keeps _Children[i]->_ChildId == i, on which getChildIndex relies. Places before from are not
	// affected: an insertion at 2 into a list of 5 renumbers 2 to 5.
	for (uint32 i = from; i < _Children.size(); ++i)
		_Children[i]->_ChildId = i;
}

bool IPrimitive::getChild(const IPrimitive*& result, uint32 index) const
{
	if (index >= _Children.size())
	{
		vxwarning("VXKEST::IPrimitive::getChild : invalid index (index : %d, size %d).", sint32(index),
		          sint32(_Children.size()));
		return false;
	}
	result = _Children[index];
	return true;
}

bool IPrimitive::getChild(IPrimitive*& result, uint32 index)
{
	const IPrimitive* found = nullptr;
	if (!static_cast<const IPrimitive*>(this)->getChild(found, index))
		return false;
	result = const_cast<IPrimitive*>(found);
	return true;
}

bool IPrimitive::getChildIndex(uint32& index, const IPrimitive* child) const
{
	// The child's own number, checked so that a stranger is never taken for the child at its place.
	if (!child || child->_Parent != this || child->_ChildId >= _Children.size() || _Children[child->_ChildId] != child)
		return false;
	index = child->_ChildId;
	return true;
}

bool IPrimitive::addChild(IPrimitive* primitive, uint32 index)
{
	// Replaced before the range check. An index equal to the size also appends; a larger one is
	// refused without a warning. On false the caller still owns the primitive.
	if (index == AtTheEnd)
		index = uint32(_Children.size());
	if (index > _Children.size())
		return false;

	// A primitive has one owner, and a tree no cycle.
	if (!primitive || primitive->_Parent)
	{
		vxwarning("VXKEST::IPrimitive::addChild : the primitive is null or already has a parent.");
		return false;
	}
	// The primitive has no parent here, so a cycle can arise only if it is the root above this
	// node. The walk up finds that, and its first step catches a node added to itself.
	for (const IPrimitive* p = this; p; p = p->_Parent)
	{
		if (p == primitive)
		{
			vxwarning("VXKEST::IPrimitive::addChild : a primitive can't be a child of itself or of its descendants.");
			return false;
		}
	}

	// The list, the indices and the parent link are complete before the hooks run, so a hook sees
	// the final position. onAttachToParent runs on the attached node alone, linkBranch on its
	// whole subtree.
	_Children.insert(_Children.begin() + index, primitive);
	renumberChildren(index);
	primitive->_Parent = this;
	primitive->onAttachToParent();
	primitive->linkBranch();
	return true;
}

bool IPrimitive::removeChild(uint32 index)
{
	if (index >= _Children.size())
	{
		vxwarning("VXKEST::IPrimitive::removeChild : invalid index (index : %d, size %d).", sint32(index),
		          sint32(_Children.size()));
		return false;
	}
	// Taken off the list before it is destroyed, so the list does not hold a deleted pointer. The
	// detach and unlink hooks are not called from here, unlike in unlinkChild.
	IPrimitive* child = _Children[index];
	_Children.erase(_Children.begin() + index);
	renumberChildren(index);
	delete child;
	return true;
}

bool IPrimitive::removeChild(IPrimitive* child)
{
	uint32 index;
	if (!getChildIndex(index, child))
		return false;
	return removeChild(index);
}

bool IPrimitive::unlinkChild(IPrimitive* child)
{
	uint32 index;
	if (!getChildIndex(index, child))
		return false;
	// The hooks run first, while the child still has its parent and its place. Afterwards the
	// caller owns the child, and the cleared parent link lets addChild accept it again.
	child->onDetachFromParent();
	child->unlinkBranch();
	_Children.erase(_Children.begin() + index);
	renumberChildren(index);
	child->_Parent = nullptr;
	child->_ChildId = 0;
	return true;
}

void IPrimitive::deleteChildren()
{
	std::vector<IPrimitive*> children;
	children.swap(_Children);
	for (IPrimitive* child : children)
		delete child;
}

const IPrimitive* IPrimitive::findByPath(const std::string& path) const
{
	// Walks the path element by element: a leading // starts at the root, .. goes to the parent,
	// and another element names a child by its class property, ignoring case. From a child of P,
	// "../bot" moves to P, drops the slash and takes P's first child whose class is Bot. An empty
	// path gives this node; going above the root, or an element without a match, gives null.
	const IPrimitive* current = this;
	std::string rest = path;
	if (rest.compare(0, 2, "//") == 0)
	{
		while (current->_Parent)
			current = current->_Parent;
		rest.erase(0, 2);
	}
	while (!rest.empty())
	{
		if (rest[0] == '/')
		{
			rest.erase(0, 1);
			continue;
		}
		if (rest.compare(0, 2, "..") == 0)
		{
			current = current->_Parent;
			if (!current)
				return nullptr;
			rest.erase(0, 2);
			continue;
		}
		std::string::size_type slash = rest.find('/');
		std::string element = toUpper(rest.substr(0, slash));
		rest.erase(0, slash == std::string::npos ? rest.size() : slash);

		const IPrimitive* found = nullptr;
		for (const IPrimitive* child : current->_Children)
		{
			std::string className;
			if (child->getPropertyByName("class", className) && toUpper(className) == element)
			{
				// The first match in child order is final: if a later element fails below it,
				// siblings of the same class are not tried.
				found = child;
				break;
			}
		}
		if (!found)
			return nullptr;
		current = found;
	}
	return current;
}

void IPrimitive::linkBranch()
{
	// The node comes before its children. The hook can run more than once on a node while a tree
	// is read: with R over A over B, B is linked when A attaches it and again when R attaches A.
	onBranchLink();
	for (IPrimitive* child : _Children)
		child->linkBranch();
}

void IPrimitive::unlinkBranch()
{
	onBranchUnlink();
	for (IPrimitive* child : _Children)
		child->unlinkBranch();
}

// ---------------------------------------------------------------------------------------------
// Stream forms

void IPrimitive::serial(IStream& f)
{
	if (f.isReading())
	{
		// The order matters: noteObject records nothing unless a scope is open, and the depth is
		// checked before a nested read can begin.
		KestStreamRead::CScope scope;
		KestStreamRead::noteObject(this);
		KestStreamRead::CLevel level(f);

		uint32 count;
		f.serial(count);
		for (uint32 i = 0; i < count; ++i)
		{
			std::string name;
			f.serial(name);
			IProperty* prop = KestStreamRead::readOwned<IProperty>(f);
			auto it = _Properties.find(name);
			if (it != _Properties.end())
			{
				// A name that is met twice or already present keeps the last property read. The
				// replaced one is not deleted at once, because a later back reference in the
				// stream may still lead to it.
				KestStreamRead::retire(it->second);
				it->second = prop;
			}
			else
				_Properties.emplace(name, prop);
		}

		// Provisional for a child: addChild sets it again from the real position when the parent
		// attaches this node.
		f.serial(_ChildId);

		// Holds the children until all are read. They have no parent yet, so after a failure
		// nothing else would delete them.
		std::vector<IPrimitive*> children;
		try
		{
			f.xmlPushBegin("VECTOR");
			f.xmlSetAttrib("size");
			sint32 n;
			f.serial(n);
			// Refused while still signed: -1 converted to uint32 would become 4294967295.
			if (n < 0)
				throw EInvalidDataStream(f, "Invalid data format");
			f.checkAvailableSize(uint32(n));
			f.xmlPushEnd();
			for (sint32 i = 0; i < n; ++i)
				children.push_back(KestStreamRead::readOwned<IPrimitive>(f));
			f.xmlPop();
		}
		catch (...)
		{
			for (IPrimitive* child : children)
				delete child;
			throw;
		}
		for (uint32 i = 0; i < children.size(); ++i)
			addChild(children[i], i);
	}
	else
	{
		// Writes the sequence the reading branch expects: named properties, the index, then the
		// sized list of children. A change to one branch has to be made in the other.
		uint32 count = uint32(_Properties.size());
		f.serial(count);
		for (auto& entry : _Properties)
		{
			std::string name = entry.first;
			f.serial(name);
			IStreamable* prop = entry.second;
			f.serialIStreamable(prop);
		}

		f.serial(_ChildId);

		f.xmlPushBegin("VECTOR");
		f.xmlSetAttrib("size");
		sint32 n = sint32(_Children.size());
		f.serial(n);
		f.xmlPushEnd();
		for (IPrimitive* child : _Children)
		{
			IStreamable* p = child;
			f.serialIStreamable(p);
		}
		f.xmlPop();
	}
}

void CPrimPoint::serial(IStream& f)
{
	IPrimitive::serial(f);
	Point.serial(f);
	f.serial(Angle);
}

void CPrimPath::serial(IStream& f)
{
	IPrimitive::serial(f);
	f.serialCont(Points);
}

void CPrimZone::serial(IStream& f)
{
	IPrimitive::serial(f);
	f.serialCont(Points);
}

// ---------------------------------------------------------------------------------------------

CKestContext& CKestContext::instance()
{
	// Created on first use and never deleted, so it stays usable while other static objects are
	// destroyed at exit.
	static CKestContext* context = new CKestContext;
	return *context;
}

void registerPrimitiveClasses()
{
	VXMISC_REGISTER_CLASS(CPropertyString);
	VXMISC_REGISTER_CLASS(CPropertyStringArray);
	VXMISC_REGISTER_CLASS(CPropertyColor);
	VXMISC_REGISTER_CLASS(CPrimNode);
	VXMISC_REGISTER_CLASS(CPrimPoint);
	VXMISC_REGISTER_CLASS(CPrimPath);
	VXMISC_REGISTER_CLASS(CPrimZone);
	VXMISC_REGISTER_CLASS(CPrimAlias);
}

} // namespace VXKEST
