// The primitive document: construction, copying, its XML and stream forms and the conversion
// of older region files.
#include "vyx/kest/primitive_file.h"

#include <cstring>

#include "kest_stream_read.h"
#include "kest_text.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{
const xmlChar* X(const char* text)
{
	return reinterpret_cast<const xmlChar*>(text);
}

// A primitive of a registered class; the class itself when the registration was not made.
template <class T> IPrimitive* createPrimitive(const char* className)
{
	IClassable* object = CClassRegistry::create(className);
	IPrimitive* primitive = dynamic_cast<IPrimitive*>(object);
	vxassert(primitive);
	if (!primitive)
	{
		delete object;
		primitive = new T;
	}
	return primitive;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copy, destruction

IPrimitive* CPrimitives::createRoot()
{
	return createPrimitive<CPrimNode>("CPrimNode");
}

CPrimitives::CPrimitives()
{
	_KestConfig = CKestContext::instance().CurrentKestConfig;
	RootNode = createRoot();
}

CPrimitives::CPrimitives(const CPrimitives& other)
{
	RootNode = createRoot();
	*this = other;
}

CPrimitives& CPrimitives::operator=(const CPrimitives& other)
{
	if (&other == this)
		return *this;

	// The tree held is destroyed first, so its aliases leave the table.
	delete RootNode;
	RootNode = nullptr;

	_StaticAliasPart = other._StaticAliasPart;
	_LastGeneratedAlias = other._LastGeneratedAlias;
	_KestConfig = CKestContext::instance().CurrentKestConfig;

	CKestContext& ctx = CKestContext::instance();
	CPrimitives* previous = ctx.CurrentPrimitive;
	ctx.CurrentPrimitive = this;
	RootNode = other.RootNode->clone();
	RootNode->linkBranch();
	ctx.CurrentPrimitive = previous;
	return *this;
}

CPrimitives::~CPrimitives()
{
	// The alias primitives release their aliases while the table still exists.
	delete RootNode;
	RootNode = nullptr;
	// Aliases registered here from outside this tree no longer name this document.
	for (auto& entry : _AliasInUse)
	{
		if (entry.second && entry.second->_Container == this)
			entry.second->_Container = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// XML form

bool CPrimitives::read(xmlNodePtr xmlNode, const char* filename, CKestConfig& config)
{
	vxassert(xmlNode);
	if (!xmlNode)
		return false;
	const char* name = filename ? filename : "";

	_Filename = CFile::getFilename(name);
	if (_KestConfig)
		_StaticAliasPart = _KestConfig->getStaticAliasOfFile(_Filename);

	RootNode->deleteChildren();
	RootNode->deleteProperties();

	if (std::strcmp(reinterpret_cast<const char*>(xmlNode->name), "PRIMITIVES") != 0)
	{
		NodeError(xmlNode, name, "This XML document is not a Vyx primitive file");
		return false;
	}

	std::string versionText;
	if (!ReadAttribute(versionText, xmlNode, "VERSION", name))
		return false;
	uint32 version = uint32(KestText::toInt(versionText.c_str()));
	if (version > 1)
	{
		Error(name, "CPrimitives::read : Unknown file version (%d)", sint32(version));
		return false;
	}

	xmlNodePtr rootPrimitive;
	if (!FindChildNode(rootPrimitive, xmlNode, "ROOT_PRIMITIVE", name))
		return true;

	_LastGeneratedAlias = 0;
	if (version == 1)
	{
		xmlNodePtr aliasNode;
		if (FindChildNode(aliasNode, rootPrimitive, "ALIAS", name))
		{
			if (!ReadUIntAttribute(_LastGeneratedAlias, aliasNode, "LAST_GENERATED", name))
				_LastGeneratedAlias = 0;
		}
	}

	RootNode->read(rootPrimitive, name, version, config);
	return true;
}

void CPrimitives::write(xmlDocPtr xmlDoc, const char* filename) const
{
	vxassert(xmlDoc);
	if (!xmlDoc)
		return;
	xmlNodePtr root = xmlNewDocNode(xmlDoc, nullptr, X("PRIMITIVES"), nullptr);
	// A root element the document held before is replaced; the library hands it back unlinked.
	xmlNodePtr previous = xmlDocSetRootElement(xmlDoc, root);
	if (previous)
		xmlFreeNode(previous);
	write(root, filename);
}

void CPrimitives::write(xmlNodePtr root, const char* filename) const
{
	vxassert(root);
	if (!root)
		return;
	xmlSetProp(root, X("VERSION"), X("1"));
	xmlNodePtr rootPrimitive = xmlNewChild(root, nullptr, X("ROOT_PRIMITIVE"), nullptr);
	xmlNodePtr aliasNode = xmlNewChild(rootPrimitive, nullptr, X("ALIAS"), nullptr);
	WriteUIntAttribute(aliasNode, "LAST_GENERATED", _LastGeneratedAlias);
	RootNode->write(rootPrimitive, filename ? filename : "");
}

// ---------------------------------------------------------------------------------------------
// Stream form

void CPrimitives::serial(IStream& f)
{
	f.serialVersion(1);
	if (f.isReading())
	{
		KestStreamRead::CScope scope;
		RootNode->deleteChildren();
		RootNode->deleteProperties();
		// The root read replaces the one held, which is destroyed; a failed read keeps it.
		IPrimitive* root = KestStreamRead::readOwned<IPrimitive>(f);
		delete RootNode;
		RootNode = root;
		f.serial(_Filename);
		if (_KestConfig)
			_StaticAliasPart = _KestConfig->getStaticAliasOfFile(_Filename);
	}
	else
	{
		IStreamable* root = RootNode;
		f.serialIStreamable(root);
		f.serial(_Filename);
	}
}

// ---------------------------------------------------------------------------------------------
// Older region files

void CLegacyRegion::serial(IStream& f)
{
	f.xmlPushBegin("REGION");
	f.xmlSetAttrib("NAME");
	f.serial(Name);
	f.xmlPushEnd();

	uint32 version = f.serialVersion(2);
	f.serialCheckValue(std::string("REGION"));

	f.xmlPush("POINTS");
	f.serialCont(VPoints);
	f.xmlPop();
	f.xmlPush("PATHES");
	f.serialCont(VPaths);
	f.xmlPop();
	f.xmlPush("ZONES");
	f.serialCont(VZones);
	f.xmlPop();

	if (version >= 2)
	{
		f.xmlPush("HIDEPOINTS");
		f.serialCont(VHidePoints);
		f.xmlPop();
		f.xmlPush("HIDEZONES");
		f.serialCont(VHideZones);
		f.xmlPop();
		f.xmlPush("HIDEPATHS");
		f.serialCont(VHidePaths);
		f.xmlPop();
	}
	else if (f.isReading())
	{
		VHidePoints.assign(VPoints.size(), false);
		VHideZones.assign(VZones.size(), false);
		VHidePaths.assign(VPaths.size(), false);
	}

	f.xmlPop();
}

void CPrimitives::convertRegion(const CLegacyRegion& region)
{
	RootNode->deleteChildren();
	RootNode->deleteProperties();

	// The flag lists are stored apart from the primitive lists: a missing flag reads as shown.
	auto hidden = [](const std::vector<bool>& flags, size_t i) { return i < flags.size() && flags[i]; };
	for (size_t i = 0; i < region.VPoints.size(); ++i)
		convertPrimitive(&region.VPoints[i], hidden(region.VHidePoints, i));
	for (size_t i = 0; i < region.VPaths.size(); ++i)
		convertPrimitive(&region.VPaths[i], hidden(region.VHidePaths, i));
	for (size_t i = 0; i < region.VZones.size(); ++i)
		convertPrimitive(&region.VZones[i], hidden(region.VHideZones, i));
}

void CPrimitives::convertPrimitive(const IPrimitive* prim, bool hidden)
{
	if (!prim)
		return;

	IPrimitive* group = createPrimitive<CPrimNode>("CPrimNode");
	CPropertyString* groupName = new CPropertyString("");
	if (!group->addPropertyByName("name", groupName))
		delete groupName;
	RootNode->addChild(group);

	IPrimitive* copy;
	if (const CPrimPoint* point = dynamic_cast<const CPrimPoint*>(prim))
	{
		copy = createPrimitive<CPrimPoint>("CPrimPoint");
		copy->IPrimitive::operator=(*prim);
		if (CPrimPoint* target = dynamic_cast<CPrimPoint*>(copy))
		{
			target->Point = point->Point;
			target->Angle = point->Angle;
		}
	}
	else if (const CPrimPath* path = dynamic_cast<const CPrimPath*>(prim))
	{
		copy = createPrimitive<CPrimPath>("CPrimPath");
		copy->IPrimitive::operator=(*prim);
		if (CPrimPath* target = dynamic_cast<CPrimPath*>(copy))
			target->Points = path->Points;
	}
	else
	{
		copy = createPrimitive<CPrimZone>("CPrimZone");
		copy->IPrimitive::operator=(*prim);
		const CPrimZone* zone = dynamic_cast<const CPrimZone*>(prim);
		CPrimZone* target = dynamic_cast<CPrimZone*>(copy);
		if (zone && target)
			target->Points = zone->Points;
	}

	CPropertyString* name = new CPropertyString("");
	if (!copy->addPropertyByName("name", name))
		delete name;
	if (hidden)
	{
		CPropertyString* hiddenProp = new CPropertyString("");
		if (!copy->addPropertyByName("hidden", hiddenProp))
			delete hiddenProp;
	}
	group->addChild(copy);
}

} // namespace VXKEST
