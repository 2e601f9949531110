// Kest primitives: trees of nodes, points, paths, zones and aliases carrying named properties.
#ifndef VX_KEST_PRIMITIVE_H
#define VX_KEST_PRIMITIVE_H

#include <map>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/misc/class_registry.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXKEST
{

using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

class CKestConfig;
class CPrimitives;

// One vertex of a point, path or zone.
class CPrimVertex : public VXMISC::CVector
{
public:
	CPrimVertex() = default;
	CPrimVertex(const VXMISC::CVector& v) : VXMISC::CVector(v) {}
	CPrimVertex(float px, float py, float pz) : VXMISC::CVector(px, py, pz) {}

	// x, y, z then the selection flag.
	void serial(VXMISC::IStream& f);

	bool Selected = false;
};

// ---------------------------------------------------------------------------------------------
// Properties

class IProperty : public VXMISC::IStreamable
{
public:
	IProperty() = default;
	~IProperty() override {}

	// The value came from the class definition's default: such a property is not written to files.
	bool Default = false;
};

class CPropertyString : public IProperty
{
public:
	CPropertyString() = default;
	CPropertyString(const char* str) : String(str ? str : "") {}
	CPropertyString(const std::string& str) : String(str) {}
	CPropertyString(const char* str, bool isDefault) : String(str ? str : "") { Default = isDefault; }

	VXMISC_DECLARE_CLASS(CPropertyString)
	void serial(VXMISC::IStream& f) override;

	std::string String;
};

class CPropertyStringArray : public IProperty
{
public:
	CPropertyStringArray() = default;
	CPropertyStringArray(const std::vector<std::string>& array) : StringArray(array) {}
	CPropertyStringArray(const std::vector<std::string>& array, bool isDefault) : StringArray(array)
	{
		Default = isDefault;
	}

	VXMISC_DECLARE_CLASS(CPropertyStringArray)
	void serial(VXMISC::IStream& f) override;

	std::vector<std::string> StringArray;
};

class CPropertyColor : public IProperty
{
public:
	CPropertyColor() = default;

	VXMISC_DECLARE_CLASS(CPropertyColor)
	void serial(VXMISC::IStream& f) override;

	VXMISC::CRGBA Color;
};

// ---------------------------------------------------------------------------------------------
// Primitive tree

// Index asking addChild to append after the last child.
constexpr uint32 AtTheEnd = 0xFFFFFFFF;

class IPrimitive : public VXMISC::IStreamable
{
public:
	IPrimitive() = default;
	// Deep copy of the base part (children cloned, properties copied); no hook is called.
	IPrimitive(const IPrimitive& other);
	// Destroys the children and the properties; calls no hook.
	~IPrimitive() override;

	// Stream form (property count, properties, ChildId, children).
	void serial(VXMISC::IStream& f) override;

	// Deep copy of the base part; Parent stays as it was.
	virtual IPrimitive& operator=(const IPrimitive& other);

	// XML form of the primitive's own element.
	virtual bool read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config);
	virtual void write(xmlNodePtr xmlNode, const char* filename) const;

	virtual uint32 getPointCount() const = 0;
	virtual const CPrimVertex* getPoints() const = 0;
	virtual CPrimVertex* getPoints() = 0;

	// A new object of the same kind, copied from this one; the caller owns it.
	virtual IPrimitive* clone() const = 0;

	virtual void onAttachToParent() {}
	virtual void onDetachFromParent() {}
	virtual void onBranchLink() {}
	virtual void onBranchUnlink() {}
	virtual void onPrimitiveModified(CPrimitives& /*primitives*/) {}

	// Properties, in byte-wise name order.
	uint32 getPropertyCount() const { return uint32(_Properties.size()); }
	bool getProperty(uint32 index, std::string& name, const IProperty*& property) const;
	bool getProperty(uint32 index, std::string& name, IProperty*& property);

	bool getPropertyByName(const char* name, const IProperty*& result) const;
	bool getPropertyByName(const char* name, IProperty*& result);
	bool getPropertyByName(const char* name, std::string*& result);
	bool getPropertyByName(const char* name, std::string& result) const;
	bool getPropertyByName(const char* name, std::vector<std::string>*& result);
	bool getPropertyByName(const char* name, const std::vector<std::string>*& result) const;
	bool getPropertyByName(const char* name, VXMISC::CRGBA& result) const;

	bool hasProperty(const std::string& name) const;
	// Takes ownership on success; an existing name leaves the caller owning the property.
	bool addPropertyByName(const char* name, IProperty* property);
	// Both removals hand the property object back to the caller, undestroyed.
	bool removeProperty(uint32 index);
	bool removePropertyByName(const char* name);
	void deleteProperties();

	// The "name" string property, empty when there is none.
	std::string getName() const;

	// Fills the properties that the primitive's class declares and the primitive lacks or leaves empty.
	void initDefaultValues(CKestConfig& config);

	// Children.
	uint32 getNumChildren() const { return uint32(_Children.size()); }
	IPrimitive* getParent() const { return _Parent; }
	bool getChild(const IPrimitive*& result, uint32 index) const;
	bool getChild(IPrimitive*& result, uint32 index);
	// The caller passes one of this primitive's children.
	bool getChildIndex(uint32& index, const IPrimitive* child) const;
	// Takes ownership of primitive; false (nothing changed) for an index past the count.
	bool addChild(IPrimitive* primitive, uint32 index = AtTheEnd);
	bool removeChild(uint32 index);
	bool removeChild(IPrimitive* child);
	// Takes the child out without destroying it; the caller owns it afterwards.
	bool unlinkChild(IPrimitive* child);
	void deleteChildren();

	const IPrimitive* findByPath(const std::string& path) const;

	// onBranchLink / onBranchUnlink on this primitive, then on its descendants (pre-order).
	void linkBranch();
	void unlinkBranch();

	const std::string& getComment() const { return _Comment; }
	void setComment(const std::string& comment) { _Comment = comment; }

protected:
	// The registry name of a const primitive.
	std::string className() const { return const_cast<IPrimitive*>(this)->getClassName(); }

private:
	void renumberChildren(uint32 from);

	uint32 _ChildId = 0;
	IPrimitive* _Parent = nullptr;
	std::vector<IPrimitive*> _Children;
	std::map<std::string, IProperty*> _Properties;
	std::string _Comment;

	friend class CPrimitives;
};

// A group, and the root of a primitive file.
class CPrimNode : public IPrimitive
{
public:
	VXMISC_DECLARE_CLASS(CPrimNode)

	uint32 getPointCount() const override { return 0; }
	const CPrimVertex* getPoints() const override { return nullptr; }
	CPrimVertex* getPoints() override { return nullptr; }
	IPrimitive* clone() const override { return new CPrimNode(*this); }
};

class CPrimPoint : public IPrimitive
{
public:
	CPrimPoint() = default;
	CPrimPoint(const CPrimPoint& other) = default;
	CPrimPoint& operator=(const CPrimPoint& other) = default;

	VXMISC_DECLARE_CLASS(CPrimPoint)
	void serial(VXMISC::IStream& f) override;
	bool read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config) override;
	void write(xmlNodePtr xmlNode, const char* filename) const override;

	uint32 getPointCount() const override { return 1; }
	const CPrimVertex* getPoints() const override { return &Point; }
	CPrimVertex* getPoints() override { return &Point; }
	IPrimitive* clone() const override { return new CPrimPoint(*this); }

	CPrimVertex Point;
	float Angle = 0.f;
};

// An open polyline.
class CPrimPath : public IPrimitive
{
public:
	VXMISC_DECLARE_CLASS(CPrimPath)
	void serial(VXMISC::IStream& f) override;
	bool read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config) override;
	void write(xmlNodePtr xmlNode, const char* filename) const override;

	uint32 getPointCount() const override { return uint32(Points.size()); }
	const CPrimVertex* getPoints() const override { return Points.empty() ? nullptr : Points.data(); }
	CPrimVertex* getPoints() override { return Points.empty() ? nullptr : Points.data(); }
	IPrimitive* clone() const override { return new CPrimPath(*this); }

	std::vector<CPrimVertex> Points;
};

// A closed polygon (the last vertex joins the first), with its geometry.
class CPrimZone : public IPrimitive
{
public:
	VXMISC_DECLARE_CLASS(CPrimZone)
	void serial(VXMISC::IStream& f) override;
	bool read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config) override;
	void write(xmlNodePtr xmlNode, const char* filename) const override;

	uint32 getPointCount() const override { return uint32(Points.size()); }
	const CPrimVertex* getPoints() const override { return Points.empty() ? nullptr : Points.data(); }
	CPrimVertex* getPoints() override { return Points.empty() ? nullptr : Points.data(); }
	IPrimitive* clone() const override { return new CPrimZone(*this); }

	// Inside tests in the horizontal plane; distances in three dimensions.
	static bool contains(const VXMISC::CVector& v, const std::vector<CPrimVertex>& points);
	static bool contains(const VXMISC::CVector& v, const std::vector<VXMISC::CVector>& points);
	static bool contains(const VXMISC::CVector& v, const std::vector<CPrimVertex>& points, float& distance,
	                     VXMISC::CVector& nearest, bool isPath);
	static bool contains(const VXMISC::CVector& v, const std::vector<VXMISC::CVector>& points, float& distance,
	                     VXMISC::CVector& nearest, bool isPath);
	static float distanceToSegment(VXMISC::CVector v, const VXMISC::CVector& p1, const VXMISC::CVector& p2,
	                               VXMISC::CVector& nearest);

	VXMISC::CVector getCentroid() const;
	void getBoundingBox(VXMISC::CVector& cornerMin, VXMISC::CVector& cornerMax) const;
	float getBoundingBoxArea() const;

	std::vector<CPrimVertex> Points;
};

// The child that gives its parent an alias, registered in the document it is linked into.
class CPrimAlias : public IPrimitive
{
public:
	CPrimAlias() = default;
	// The copy is unregistered.
	CPrimAlias(const CPrimAlias& other);
	// Registration is not copied: only the base part may be assigned (IPrimitive::operator=).
	CPrimAlias& operator=(const CPrimAlias& other) = delete;
	using IPrimitive::operator=;
	~CPrimAlias() override;

	VXMISC_DECLARE_CLASS(CPrimAlias)
	void serial(VXMISC::IStream& f) override;
	bool read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config) override;
	void write(xmlNodePtr xmlNode, const char* filename) const override;

	uint32 getPointCount() const override { return 0; }
	const CPrimVertex* getPoints() const override { return nullptr; }
	CPrimVertex* getPoints() override { return nullptr; }
	IPrimitive* clone() const override { return new CPrimAlias(*this); }

	void onBranchLink() override;
	void onBranchUnlink() override;

	uint32 getDynamicAlias() const { return _DynamicAlias; }
	uint32 getFullAlias() const;
	void regenAlias();

	// The document this alias is registered in, null while unregistered.
	CPrimitives* getContainer() const { return _Container; }

private:
	// A registered primitive moves its table entry with the number.
	void setDynamicAlias(uint32 alias);

	uint32 _DynamicAlias = 0;
	CPrimitives* _Container = nullptr;

	friend class CPrimitives;
};

// ---------------------------------------------------------------------------------------------

// Process-wide (per module) state of the primitive code; created on first use, never destroyed.
class CKestContext
{
public:
	static CKestContext& instance();

	// The configuration every new document takes.
	CKestConfig* CurrentKestConfig = nullptr;
	// The document whose tree is being linked (read by alias primitives).
	CPrimitives* CurrentPrimitive = nullptr;

private:
	CKestContext() = default;
};

// Registers the property and primitive classes with the class registry; call once before any
// primitive is read or any document is built.
void registerPrimitiveClasses();

} // namespace VXKEST

#endif
